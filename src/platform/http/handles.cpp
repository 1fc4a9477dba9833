#include "platform/http/handles.h"

#include <utility>

namespace tarnwick {
namespace http_detail {
namespace {

HttpFaultHook &FaultHook() {
  static HttpFaultHook hook;
  return hook;
}

}  // namespace

Request::~Request() {
  if (curl != nullptr) curl_easy_cleanup(curl);
}

void Request::ForgetAnswer() {
  sent = received = requestStarted = headersComplete = interim = false;
  receiveError = bodyError = 0;
  status = 0;
  headerLines.clear();
  pieces.clear();
  bodyBytes = piece = offset = 0;
}

bool Allowed(HttpCall call) {
  const HttpFaultHook &hook = FaultHook();
  if (!hook) return true;
  DWORD code = hook(call);
  if (code == 0) return true;
  SetLastError(code);
  return false;
}

bool RefuseExchangeStep(HINTERNET request) {
  Handle *h = static_cast<Handle *>(request);
  if (h != nullptr && h->magic == kMagic && h->kind == Kind::kRequest) static_cast<Request *>(h)->ForgetAnswer();
  return false;
}

bool Fail(DWORD code) {
  SetLastError(code);
  return false;
}

bool Succeed() {
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace http_detail

void SetHttpFaultHook(HttpFaultHook hook) { http_detail::FaultHook() = std::move(hook); }

}  // namespace tarnwick
