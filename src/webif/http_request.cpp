#include "webif/http_request.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/load_order.h"
#include "webif/ansi_text.h"
#include "webif/web_log.h"
#include "webif/webif_result.h"

namespace tarnwick {

// The agent name: the User-Agent of every request.
static TW_PROCESS_OBJECT(TW_LOAD_ORDER_TEXTS) const std::string PROGRAM_TAG = "tarnwick";

namespace {

constexpr int kStepTimeoutMs = 5000;
constexpr int kSendAttempts = 3;

// One exchange: what it has opened so far, and its result. The destructor
// is the exchange's one clean-up: it runs exactly once on every way out, a
// return or the out-of-memory exception alike, so no handle outlives the
// call.
struct Exchange {
  explicit Exchange(const std::string &h) : log(OpenWebLog()), host(h) {}
  Exchange(const Exchange &) = delete;
  Exchange &operator=(const Exchange &) = delete;
  ~Exchange() { close_http_handles(log, session, connection, request, bodyCopy, readBuffer); }

  CKvDbgOutA *const log;
  const std::string &host;
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  char *bodyCopy = nullptr;
  DWORD bodyLength = 0;
  char *readBuffer = nullptr;
  HTTP_RESULT result{false, kWebifNotSent, std::string()};
};

void LogStepError(CKvDbgOutA *log, const char *step, DWORD code, const std::string &host) {
  TW_WEB_TRACE(log, kLogLevel, "Error on %s %d (%s)\n", step, static_cast<int>(code), host.c_str());
}

// A step of the HTTP layer that failed with code: logged, and the exchange
// stands at 1000. Always false.
bool StepFailed(Exchange &x, const char *step, DWORD code) {
  LogStepError(x.log, step, code, x.host);
  x.result.status = kWebifHttpsStepFailed;
  return false;
}

// A step of the credentials round that failed: logged, and the exchange
// ends with 401. Always false.
bool CredentialsStepFailed(Exchange &x, const char *step, DWORD code) {
  LogStepError(x.log, step, code, x.host);
  x.result.status = kWebifUnauthorized;
  return false;
}

// The session with its time-outs, the connection to the host's port 443
// and the secure request: recorded only, nothing goes out yet.
bool OpenRequest(Exchange &x, const std::string &verb, const std::string &path) {
  const std::wstring agent = AnsiToWide(PROGRAM_TAG);
  x.session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!x.session) return StepFailed(x, "WinHttpOpen", GetLastError());
  if (!WinHttpSetTimeouts(x.session, kStepTimeoutMs, kStepTimeoutMs, kStepTimeoutMs, kStepTimeoutMs))
    return StepFailed(x, "WinHttpSetTimeouts", GetLastError());
  const std::wstring wideHost = AnsiToWide(x.host);
  x.connection = WinHttpConnect(x.session, wideHost.c_str(), INTERNET_DEFAULT_HTTPS_PORT, 0);
  if (!x.connection) return StepFailed(x, "WinHttpConnect", GetLastError());
  const std::wstring wideVerb = AnsiToWide(verb);
  const std::wstring widePath = AnsiToWide(path);
  x.request = WinHttpOpenRequest(x.connection, wideVerb.c_str(), widePath.c_str(), nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
  if (!x.request) return StepFailed(x, "WinHttpOpenRequest", GetLastError());
  return true;
}

// The devices' certificates are mostly self-made, so the request asks to
// overlook an unknown issuer, another name and the dates. The HTTP layer
// keeps the flags but still checks the certificate (against the system's
// CAs and the CertificateAuthorityFile setting) unless the setting
// VerifyDeviceCertificate turns checking off: accepting any certificate
// would hand the caller's credentials to whoever answers.
bool SetSecurityFlags(Exchange &x) {
  DWORD flags = 0;
  DWORD flagsLength = sizeof flags;
  if (!WinHttpQueryOption(x.request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, &flagsLength))
    return StepFailed(x, "WinHttpQueryOption", GetLastError());
  flags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
  if (!WinHttpSetOption(x.request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags))
    return StepFailed(x, "WinHttpSetOption", GetLastError());
  return true;
}

// The body as the sends hand it over, NUL-terminated. Without memory for it
// nothing is sent: the exchange stays at 99.
bool CopyBody(Exchange &x, const std::string &body) {
  try {
    x.bodyCopy = new char[body.size() + 1];
  } catch (...) {
    LogStepError(x.log, "WideCharToMultiByte", GetLastError(), x.host);
    return false;
  }
  std::memcpy(x.bodyCopy, body.data(), body.size());
  x.bodyCopy[body.size()] = '\0';
  x.bodyLength = static_cast<DWORD>(body.size());
  return true;
}

enum class Sent {
  kAnswered,  // the answer's status is in
  kRetry,     // the send failed, or the device asks for it again: one attempt used
  kEnd,       // the exchange ends with 1000
};

// One send and the status line of its answer.
Sent SendOnce(Exchange &x, DWORD *status) {
  if (!WinHttpSendRequest(x.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, x.bodyCopy, x.bodyLength, x.bodyLength, 0)) {
    StepFailed(x, "WinHttpSendRequest", GetLastError());
    return Sent::kRetry;
  }
  if (!WinHttpReceiveResponse(x.request, nullptr)) {
    const DWORD code = GetLastError();
    StepFailed(x, "WinHttpReceiveResponse", code);
    return code == ERROR_WINHTTP_RESEND_REQUEST ? Sent::kRetry : Sent::kEnd;
  }
  DWORD statusLength = sizeof *status;
  if (!WinHttpQueryHeaders(x.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, status, &statusLength, WINHTTP_NO_HEADER_INDEX)) {
    StepFailed(x, "WinHttpQueryHeaders", GetLastError());
    return Sent::kEnd;
  }
  x.result.status = static_cast<int32_t>(*status);
  return Sent::kAnswered;
}

// The caller's credentials for the next send, by the scheme
// choose_auth_scheme takes from those the 401 offers.
bool SetCredentials(Exchange &x, const std::string &user, const std::string &password) {
  DWORD supported = 0;
  DWORD firstScheme = 0;
  DWORD target = 0;
  if (!WinHttpQueryAuthSchemes(x.request, &supported, &firstScheme, &target))
    return CredentialsStepFailed(x, "WinHttpQueryAuthSchemes", GetLastError());
  const DWORD scheme = choose_auth_scheme(supported);
  if (scheme == 0) {
    TW_WEB_TRACE(x.log, kLogLevel, "Error on choose_auth_scheme: %d \n", 0);
    x.result.status = kWebifUnauthorized;
    return false;
  }
  const std::wstring wideUser = AnsiToWide(user);
  const std::wstring widePassword = AnsiToWide(password);
  if (!WinHttpSetCredentials(x.request, target, scheme, wideUser.c_str(), widePassword.c_str(), nullptr))
    return CredentialsStepFailed(x, "WinHttpSetCredentials", GetLastError());
  return true;
}

// Sends until the device answers 200: up to kSendAttempts failed sends, and
// one round with the credentials after a 401.
bool SendUntilAnswered(Exchange &x, const std::string &user, const std::string &password) {
  CKvDbgOutA *const log = x.log;
  // A send repeated after a 401 uses no attempt; one set of credentials is
  // offered per exchange, so a second 401 in a row ends it.
  int attemptsLeft = kSendAttempts;
  bool previousWas401 = false;
  while (attemptsLeft > 0) {
    DWORD status = 0;
    const Sent sent = SendOnce(x, &status);
    if (sent == Sent::kEnd) return false;
    if (sent == Sent::kRetry) {
      --attemptsLeft;
      continue;
    }
    if (status == kWebifStatusOk) {
      TW_WEB_TRACE(log, kLogLevel, "The resource was successfully retrieved.\n");
      return true;
    }
    if (status != kWebifUnauthorized) {
      TW_WEB_TRACE(log, kLogLevel, "The status code does not indicate success: %d \n", x.result.status);
      return false;
    }
    TW_WEB_TRACE(log, kLogLevel, "The server requires authentication. Sending credentials\n");
    if (previousWas401) {
      TW_WEB_TRACE(log, kLogLevel, "Two consecutive 401\n");
      x.result.status = kWebifUnauthorized;
      return false;
    }
    if (!SetCredentials(x, user, password)) return false;
    previousWas401 = true;
  }
  return false;  // the last attempt failed: 1000
}

// The answer's body, piece by piece as the HTTP layer hands it out.
bool ReadBody(Exchange &x) {
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(x.request, &available)) {
      LogStepError(x.log, "InternetQueryDataAvailable", 0, x.host);
      return false;
    }
    if (available == 0) return true;
    x.readBuffer = new char[available + 1]();
    DWORD read = 0;
    if (!WinHttpReadData(x.request, x.readBuffer, available, &read)) {
      LogStepError(x.log, "InternetReadFile", 0, x.host);
      return false;
    }
    // Answers are texts: each piece counts up to its first NUL byte (the
    // rest of that piece is lost, later pieces still count).
    x.result.response += x.readBuffer;
    delete[] x.readBuffer;
    x.readBuffer = nullptr;
  }
}

}  // namespace

HTTP_RESULT http_request(const std::string &verb, const std::string &path, const std::string &host, std::string user,
                         std::string password, const std::string &body) {
  Exchange x(host);
  x.result.ok = OpenRequest(x, verb, path) && SetSecurityFlags(x) && CopyBody(x, body) &&
                SendUntilAnswered(x, user, password) && ReadBody(x);
  return std::move(x.result);
}

DWORD choose_auth_scheme(DWORD supported) {
  // Basic would send the password readable to anyone who can decode the
  // header; it is never offered.
  for (DWORD scheme : {WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NTLM, WINHTTP_AUTH_SCHEME_PASSPORT,
                       WINHTTP_AUTH_SCHEME_DIGEST})
    if (supported & scheme) return scheme;
  return 0;
}

void close_http_handles(CKvDbgOutA *log, HINTERNET session, HINTERNET connection, HINTERNET request, char *bodyCopy,
                        char *readBuffer) {
  if (session) WinHttpCloseHandle(session);
  if (connection) WinHttpCloseHandle(connection);
  if (request) WinHttpCloseHandle(request);
  delete[] bodyCopy;
  delete[] readBuffer;
  delete log;
}

}  // namespace tarnwick
