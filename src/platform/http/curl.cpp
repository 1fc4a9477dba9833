// The WinHTTP-shaped calls of the stand-in (platform/http/http.h) on libcurl's
// easy interface: each checks its handle and arguments as WinHTTP does and
// keeps what the later calls hand out. The handles are in
// platform/http/handles.h; a send's work on the easy handle is in
// transfer.cpp.
#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/http/auth.h"
#include "platform/http/http.h"
#include "platform/http/internal.h"

namespace tarnwick {

using http_detail::Allowed;
using http_detail::As;
using http_detail::Connection;
using http_detail::CurlCanDo;
using http_detail::Fail;
using http_detail::FromCurl;
using http_detail::Handle;
using http_detail::HeaderList;
using http_detail::Kind;
using http_detail::kMagic;
using http_detail::Perform;
using http_detail::PlainHost;
using http_detail::RefuseExchangeStep;
using http_detail::Request;
using http_detail::Session;
using http_detail::Succeed;
using http_detail::Timeouts;
using http_detail::UrlHost;
using http_detail::UrlPath;

namespace {

std::string Utf8(const wchar_t *text) {
  if (text == nullptr || *text == 0) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.pop_back();  // the NUL
  return out;
}

bool ValidTimeout(int ms) { return ms >= -1; }

bool GlobalInit() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  // libcurl's global state lives as long as the process: freeing it at
  // unload could race with another user of libcurl in the same process.
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result == CURLE_OK;
}

// The schemes of the last answer's challenges: WWW-Authenticate for a 401,
// Proxy-Authenticate for a 407.
HttpAuthSchemes AnswerSchemes(const Request &r, long status) {
  const char *header = status == 407 ? "Proxy-Authenticate" : "WWW-Authenticate";
  const size_t length = std::strlen(header);
  std::vector<std::string> values;
  for (const std::string &line : r.headerLines) {
    if (line.size() > length && line[length] == ':' && strncasecmp(line.c_str(), header, length) == 0) {
      values.push_back(line.substr(length + 1));
    }
  }
  return ParseAuthChallenges(values);
}

}  // namespace

HINTERNET WinHttpOpen(const wchar_t *agent, DWORD accessType, const wchar_t *proxyName, const wchar_t *proxyBypass,
                      DWORD flags) {
  if (!Allowed(HttpCall::kOpen)) return nullptr;
  if (accessType != WINHTTP_ACCESS_TYPE_NO_PROXY || proxyName != nullptr || proxyBypass != nullptr || flags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!GlobalInit()) {
    SetLastError(ERROR_WINHTTP_INTERNAL_ERROR);
    return nullptr;
  }
  auto session = std::make_unique<Session>();
  session->hasAgent = agent != nullptr;
  session->agent = Utf8(agent);
  Succeed();
  return session.release();
}

BOOL WinHttpSetTimeouts(HINTERNET handle, int resolveTimeout, int connectTimeout, int sendTimeout,
                        int receiveTimeout) {
  if (!Allowed(HttpCall::kSetTimeouts)) return false;
  Handle *h = static_cast<Handle *>(handle);
  if (h == nullptr || h->magic != kMagic) return Fail(ERROR_INVALID_HANDLE);
  Timeouts *t = nullptr;
  if (h->kind == Kind::kSession) t = &static_cast<Session *>(h)->timeouts;
  if (h->kind == Kind::kRequest) t = &static_cast<Request *>(h)->timeouts;
  if (t == nullptr) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  if (!ValidTimeout(resolveTimeout) || !ValidTimeout(connectTimeout) || !ValidTimeout(sendTimeout) ||
      !ValidTimeout(receiveTimeout)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  *t = Timeouts{resolveTimeout, connectTimeout, sendTimeout, receiveTimeout};
  return Succeed();
}

HINTERNET WinHttpConnect(HINTERNET session, const wchar_t *serverName, INTERNET_PORT port, DWORD reserved) {
  if (!Allowed(HttpCall::kConnect)) return nullptr;
  Session *s = As<Session>(session, Kind::kSession);
  if (s == nullptr) return nullptr;
  std::string host = Utf8(serverName);
  if (host.empty() || reserved != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto connection = std::make_unique<Connection>();
  connection->hasAgent = s->hasAgent;
  connection->agent = s->agent;
  connection->timeouts = s->timeouts;
  connection->host = UrlHost(host);
  connection->hostValid = PlainHost(host);
  connection->port = port;
  Succeed();
  return connection.release();
}

HINTERNET WinHttpOpenRequest(HINTERNET connect, const wchar_t *verb, const wchar_t *objectName,
                             const wchar_t *version, const wchar_t *referrer, const wchar_t **acceptTypes,
                             DWORD flags) {
  if (!Allowed(HttpCall::kOpenRequest)) return nullptr;
  Connection *c = As<Connection>(connect, Kind::kConnection);
  if (c == nullptr) return nullptr;
  std::string versionText = Utf8(version);
  if (referrer != nullptr || acceptTypes != nullptr || (flags & ~WINHTTP_FLAG_SECURE) != 0 ||
      (!versionText.empty() && versionText != "HTTP/1.1" && versionText != "HTTP/1.0")) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto request = std::make_unique<Request>();
  request->curl = curl_easy_init();
  if (request->curl == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  request->hasAgent = c->hasAgent;
  request->agent = c->agent;
  request->timeouts = c->timeouts;
  request->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
  request->hostValid = c->hostValid;
  request->verb = verb != nullptr ? Utf8(verb) : "GET";
  if (versionText == "HTTP/1.0") request->httpVersion = CURL_HTTP_VERSION_1_0;
  INTERNET_PORT port = c->port;
  if (port == INTERNET_DEFAULT_PORT) port = request->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  request->url = std::string(request->secure ? "https://" : "http://") + c->host + ":" + std::to_string(port) +
                 UrlPath(Utf8(objectName));
  Succeed();
  return request.release();
}

BOOL WinHttpQueryOption(HINTERNET request, DWORD option, void *buffer, DWORD *bufferLength) {
  if (!Allowed(HttpCall::kQueryOption)) return false;
  Request *r = As<Request>(request, Kind::kRequest);
  if (r == nullptr) return false;
  if (option != WINHTTP_OPTION_SECURITY_FLAGS) return Fail(ERROR_WINHTTP_INVALID_OPTION);
  if (bufferLength == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (buffer == nullptr || *bufferLength < sizeof(DWORD)) {
    *bufferLength = sizeof(DWORD);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, &r->securityFlags, sizeof(DWORD));
  *bufferLength = sizeof(DWORD);
  return Succeed();
}

BOOL WinHttpSetOption(HINTERNET request, DWORD option, void *buffer, DWORD bufferLength) {
  if (!Allowed(HttpCall::kSetOption)) return false;
  Request *r = As<Request>(request, Kind::kRequest);
  if (r == nullptr) return false;
  if (option != WINHTTP_OPTION_SECURITY_FLAGS) return Fail(ERROR_WINHTTP_INVALID_OPTION);
  if (buffer == nullptr || bufferLength != sizeof(DWORD)) return Fail(ERROR_INVALID_PARAMETER);
  DWORD flags;
  std::memcpy(&flags, buffer, sizeof flags);
  constexpr DWORD kSettable =
      SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
  if ((flags & ~kSettable) != 0) return Fail(ERROR_INVALID_PARAMETER);
  // Kept and reported back only: the certificate checks follow the
  // library's settings, so that the caller's credentials never go to a
  // device that merely claims to be the one asked for.
  r->securityFlags = flags;
  return Succeed();
}

BOOL WinHttpSendRequest(HINTERNET request, const wchar_t *headers, DWORD headersLength, void *optional,
                        DWORD optionalLength, DWORD totalLength, DWORD_PTR context) {
  (void)context;  // synchronous: there is no callback to hand it to
  if (!Allowed(HttpCall::kSendRequest)) return RefuseExchangeStep(request);
  Request *r = As<Request>(request, Kind::kRequest);
  if (r == nullptr) return false;
  r->ForgetAnswer();
  if ((optionalLength > 0 && optional == nullptr) || totalLength != optionalLength) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (!r->hostValid) return Fail(ERROR_WINHTTP_NAME_NOT_RESOLVED);
  std::string extra;
  if (headers != nullptr) {
    extra = headersLength == static_cast<DWORD>(-1) ? Utf8(headers)
                                                    : Utf8(std::wstring(headers, headersLength).c_str());
  }
  std::unique_ptr<curl_slist, void (*)(curl_slist *)> list(HeaderList(extra), curl_slist_free_all);
  const char *body = static_cast<const char *>(optional);
  long status = 0;
  CURLcode result = Perform(r, r->credentialScheme, list.get(), body, optionalLength, &status);
  // The system's Negotiate package falls back to NTLM where no Kerberos
  // ticket can be had; libcurl's does not. So when the device turned the
  // Negotiate attempt down and offers NTLM too, the send goes on with NTLM.
  if (result == CURLE_OK && status == 401 && r->credentialScheme == WINHTTP_AUTH_SCHEME_NEGOTIATE &&
      (AnswerSchemes(*r, status).supported & WINHTTP_AUTH_SCHEME_NTLM) != 0 &&
      CurlCanDo(WINHTTP_AUTH_SCHEME_NTLM)) {
    result = Perform(r, WINHTTP_AUTH_SCHEME_NTLM, list.get(), body, optionalLength, &status);
  }
  if (result != CURLE_OK && (!r->requestStarted || result == CURLE_SEND_ERROR || r->sendStalled)) {
    // The request did not get out: the connection, its TLS handshake or the
    // sending failed, or its body stopped going out (a device that does not
    // read it).
    r->ForgetAnswer();
    return Fail(FromCurl(result));
  }
  r->sent = true;
  if (result == CURLE_UNSUPPORTED_PROTOCOL) {
    if (status >= 300 && status < 400 && r->headersComplete) {
      // A redirect from HTTPS to HTTP, which is not followed: the answer is
      // the redirect itself.
      result = CURLE_OK;
    } else {
      r->receiveError = ERROR_WINHTTP_INVALID_SERVER_RESPONSE;  // no HTTP status line came
    }
  }
  if (result != CURLE_OK && r->receiveError == 0) {
    if (r->headersComplete && status != 0) {
      r->bodyError = FromCurl(result);  // the headers came; the body broke off
    } else {
      r->receiveError = FromCurl(result);
    }
  } else if (result == CURLE_OK && !r->headersComplete) {
    // libcurl takes a connection that closes inside the header block (or
    // after interim answers only) as an answer; it is none.
    r->receiveError = ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
  }
  r->status = status;
  return Succeed();
}

BOOL WinHttpReceiveResponse(HINTERNET request, void *reserved) {
  if (!Allowed(HttpCall::kReceiveResponse)) return RefuseExchangeStep(request);
  Request *r = As<Request>(request, Kind::kRequest);
  if (r == nullptr) return false;
  if (reserved != nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!r->sent) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (r->receiveError != 0) {
    DWORD code = r->receiveError;
    r->ForgetAnswer();
    return Fail(code);
  }
  r->received = true;
  return Succeed();
}

BOOL WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, const wchar_t *name, void *buffer,
                         DWORD *bufferLength, DWORD *index) {
  (void)index;  // one status line per answer: there is nothing to index
  if (!Allowed(HttpCall::kQueryHeaders)) return false;
  Request *r = As<Request>(request, Kind::kRequest);
  if (r == nullptr) return false;
  if (infoLevel != (WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER) || name != nullptr ||
      bufferLength == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (!r->received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (buffer == nullptr || *bufferLength < sizeof(DWORD)) {
    *bufferLength = sizeof(DWORD);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  DWORD status = static_cast<DWORD>(r->status);
  std::memcpy(buffer, &status, sizeof status);
  *bufferLength = sizeof(DWORD);
  return Succeed();
}

BOOL WinHttpQueryAuthSchemes(HINTERNET request, DWORD *supportedSchemes, DWORD *firstScheme, DWORD *authTarget) {
  if (!Allowed(HttpCall::kQueryAuthSchemes)) return false;
  Request *r = As<Request>(request, Kind::kRequest);
  if (r == nullptr) return false;
  if (supportedSchemes == nullptr || firstScheme == nullptr || authTarget == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (!r->received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (r->status != 401 && r->status != 407) return Fail(ERROR_INVALID_OPERATION);
  HttpAuthSchemes schemes = AnswerSchemes(*r, r->status);
  if (schemes.supported == 0) return Fail(ERROR_INVALID_OPERATION);
  *supportedSchemes = schemes.supported;
  *firstScheme = schemes.first;
  *authTarget = r->status == 401 ? WINHTTP_AUTH_TARGET_SERVER : WINHTTP_AUTH_TARGET_PROXY;
  return Succeed();
}

BOOL WinHttpSetCredentials(HINTERNET request, DWORD authTargets, DWORD authScheme, const wchar_t *userName,
                           const wchar_t *password, void *params) {
  if (!Allowed(HttpCall::kSetCredentials)) return false;
  Request *r = As<Request>(request, Kind::kRequest);
  if (r == nullptr) return false;
  if ((authTargets != WINHTTP_AUTH_TARGET_SERVER && authTargets != WINHTTP_AUTH_TARGET_PROXY) ||
      params != nullptr || !CurlCanDo(authScheme)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (authTargets == WINHTTP_AUTH_TARGET_SERVER) {
    r->credentialScheme = authScheme;
    r->user = Utf8(userName);
    r->password = Utf8(password);
  }
  return Succeed();
}

BOOL WinHttpQueryDataAvailable(HINTERNET request, DWORD *available) {
  if (!Allowed(HttpCall::kQueryDataAvailable)) return false;
  Request *r = As<Request>(request, Kind::kRequest);
  if (r == nullptr) return false;
  if (available == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!r->received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (r->piece < r->pieces.size()) {
    size_t left = r->pieces[r->piece].size() - r->offset;
    *available = static_cast<DWORD>(std::min<size_t>(left, 0xFFFFFFFFu));
    return Succeed();
  }
  if (r->bodyError != 0) return Fail(r->bodyError);
  *available = 0;
  return Succeed();
}

BOOL WinHttpReadData(HINTERNET request, void *buffer, DWORD toRead, DWORD *read) {
  if (!Allowed(HttpCall::kReadData)) return false;
  Request *r = As<Request>(request, Kind::kRequest);
  if (r == nullptr) return false;
  if (read == nullptr || (buffer == nullptr && toRead > 0)) return Fail(ERROR_INVALID_PARAMETER);
  if (!r->received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  DWORD done = 0;
  char *out = static_cast<char *>(buffer);
  while (done < toRead && r->piece < r->pieces.size()) {
    const std::string &p = r->pieces[r->piece];
    size_t n = std::min<size_t>(toRead - done, p.size() - r->offset);
    std::memcpy(out + done, p.data() + r->offset, n);
    done += static_cast<DWORD>(n);
    r->offset += n;
    if (r->offset == p.size()) {
      std::string().swap(r->pieces[r->piece]);  // read: the caller holds its copy now
      ++r->piece;
      r->offset = 0;
    }
  }
  if (done == 0 && toRead > 0 && r->bodyError != 0) return Fail(r->bodyError);
  *read = done;
  return Succeed();
}

BOOL WinHttpCloseHandle(HINTERNET handle) {
  Handle *h = static_cast<Handle *>(handle);
  if (h == nullptr || h->magic != kMagic) return Fail(ERROR_INVALID_HANDLE);
  delete h;
  return Succeed();
}

}  // namespace tarnwick
