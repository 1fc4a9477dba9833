#include "webif/http_request.h"

#include <cstring>

#include "platform/load_order.h"
#include "webif/ansi_text.h"
#include "webif/web_log.h"

namespace tarnwick {

// The agent name: the User-Agent of every request.
static TW_PROCESS_OBJECT(TW_LOAD_ORDER_TEXTS) const std::string PROGRAM_TAG = "tarnwick";

namespace {

constexpr int32_t kNotSent = 99;
constexpr int32_t kStepFailed = 1000;
constexpr int32_t kCredentialsRefused = 401;
constexpr DWORD kStatusOk = 200;
constexpr DWORD kStatusUnauthorized = 401;
constexpr int kStepTimeoutMs = 5000;
constexpr int kSendAttempts = 3;

// What one exchange has opened so far. The destructor is the exchange's one
// clean-up: it runs exactly once on every way out, a return or the
// out-of-memory exception alike, so no handle outlives the call.
struct OpenedSoFar {
  CKvDbgOutA *log = nullptr;
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  char *bodyCopy = nullptr;
  char *readBuffer = nullptr;

  OpenedSoFar() = default;
  OpenedSoFar(const OpenedSoFar &) = delete;
  OpenedSoFar &operator=(const OpenedSoFar &) = delete;
  ~OpenedSoFar() { close_http_handles(log, session, connection, request, bodyCopy, readBuffer); }
};

void LogStepError(CKvDbgOutA *log, const char *step, DWORD code, const std::string &host) {
  if (log) log->Trace(kLogLevel, "%s Error on %s %d (%s)\n", kLogTag, step, static_cast<int>(code), host.c_str());
}

}  // namespace

HTTP_RESULT http_request(const std::string &verb, const std::string &path, const std::string &host, std::string user,
                         std::string password, const std::string &body) {
  OpenedSoFar x;
  x.log = OpenWebLog();
  CKvDbgOutA *const log = x.log;
  HTTP_RESULT result{false, kNotSent, std::string()};

  const std::wstring agent = AnsiToWide(PROGRAM_TAG);
  x.session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!x.session) {
    LogStepError(log, "WinHttpOpen", GetLastError(), host);
    result.status = kStepFailed;
    return result;
  }
  if (!WinHttpSetTimeouts(x.session, kStepTimeoutMs, kStepTimeoutMs, kStepTimeoutMs, kStepTimeoutMs)) {
    LogStepError(log, "WinHttpSetTimeouts", GetLastError(), host);
    result.status = kStepFailed;
    return result;
  }
  const std::wstring wideHost = AnsiToWide(host);
  x.connection = WinHttpConnect(x.session, wideHost.c_str(), INTERNET_DEFAULT_HTTPS_PORT, 0);
  if (!x.connection) {
    LogStepError(log, "WinHttpConnect", GetLastError(), host);
    result.status = kStepFailed;
    return result;
  }
  const std::wstring wideVerb = AnsiToWide(verb);
  const std::wstring widePath = AnsiToWide(path);
  x.request = WinHttpOpenRequest(x.connection, wideVerb.c_str(), widePath.c_str(), nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
  if (!x.request) {
    LogStepError(log, "WinHttpOpenRequest", GetLastError(), host);
    result.status = kStepFailed;
    return result;
  }

  // The devices' certificates are mostly self-made, so the request asks to
  // overlook an unknown issuer, another name and the dates. The HTTP layer
  // keeps the flags but still checks the certificate (against the system's
  // CAs and the CertificateAuthorityFile setting) unless the setting
  // VerifyDeviceCertificate turns checking off: accepting any certificate
  // would hand the caller's credentials to whoever answers.
  DWORD flags = 0;
  DWORD flagsLength = sizeof flags;
  if (!WinHttpQueryOption(x.request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, &flagsLength)) {
    LogStepError(log, "WinHttpQueryOption", GetLastError(), host);
    result.status = kStepFailed;
    return result;
  }
  flags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
  if (!WinHttpSetOption(x.request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags)) {
    LogStepError(log, "WinHttpSetOption", GetLastError(), host);
    result.status = kStepFailed;
    return result;
  }

  try {
    x.bodyCopy = new char[body.size() + 1];
  } catch (...) {
    LogStepError(log, "WideCharToMultiByte", GetLastError(), host);
    return result;
  }
  std::memcpy(x.bodyCopy, body.data(), body.size());
  x.bodyCopy[body.size()] = '\0';
  const DWORD bodyLength = static_cast<DWORD>(body.size());

  // A send repeated after a 401 uses no attempt; one set of credentials is
  // offered per exchange, so a second 401 in a row ends it.
  int attemptsLeft = kSendAttempts;
  bool previousWas401 = false;
  bool answered = false;
  while (attemptsLeft > 0 && !answered) {
    if (!WinHttpSendRequest(x.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, x.bodyCopy, bodyLength, bodyLength, 0)) {
      LogStepError(log, "WinHttpSendRequest", GetLastError(), host);
      result.status = kStepFailed;
      --attemptsLeft;
      continue;
    }
    if (!WinHttpReceiveResponse(x.request, nullptr)) {
      const DWORD code = GetLastError();
      LogStepError(log, "WinHttpReceiveResponse", code, host);
      result.status = kStepFailed;
      if (code != ERROR_WINHTTP_RESEND_REQUEST) return result;
      --attemptsLeft;
      continue;
    }
    DWORD status = 0;
    DWORD statusLength = sizeof status;
    if (!WinHttpQueryHeaders(x.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusLength, WINHTTP_NO_HEADER_INDEX)) {
      LogStepError(log, "WinHttpQueryHeaders", GetLastError(), host);
      result.status = kStepFailed;
      return result;
    }
    result.status = static_cast<int32_t>(status);

    if (status == kStatusOk) {
      if (log) log->Trace(kLogLevel, "%s The resource was successfully retrieved.\n", kLogTag);
      answered = true;
    } else if (status == kStatusUnauthorized) {
      if (log) log->Trace(kLogLevel, "%s The server requires authentication. Sending credentials\n", kLogTag);
      if (previousWas401) {
        if (log) log->Trace(kLogLevel, "%s Two consecutive 401\n", kLogTag);
        result.status = kCredentialsRefused;
        return result;
      }
      DWORD supported = 0;
      DWORD firstScheme = 0;
      DWORD target = 0;
      if (!WinHttpQueryAuthSchemes(x.request, &supported, &firstScheme, &target)) {
        LogStepError(log, "WinHttpQueryAuthSchemes", GetLastError(), host);
        result.status = kCredentialsRefused;
        return result;
      }
      const DWORD scheme = choose_auth_scheme(supported);
      if (scheme == 0) {
        if (log) log->Trace(kLogLevel, "%s Error on choose_auth_scheme: %d \n", kLogTag, 0);
        result.status = kCredentialsRefused;
        return result;
      }
      const std::wstring wideUser = AnsiToWide(user);
      const std::wstring widePassword = AnsiToWide(password);
      if (!WinHttpSetCredentials(x.request, target, scheme, wideUser.c_str(), widePassword.c_str(), nullptr)) {
        LogStepError(log, "WinHttpSetCredentials", GetLastError(), host);
        result.status = kCredentialsRefused;
        return result;
      }
      previousWas401 = true;
    } else {
      if (log) log->Trace(kLogLevel, "%s The status code does not indicate success: %d \n", kLogTag, result.status);
      return result;
    }
  }
  if (!answered) return result;  // the last attempt failed: 1000

  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(x.request, &available)) {
      LogStepError(log, "InternetQueryDataAvailable", 0, host);
      return result;
    }
    if (available == 0) break;
    x.readBuffer = new char[available + 1]();
    DWORD read = 0;
    if (!WinHttpReadData(x.request, x.readBuffer, available, &read)) {
      LogStepError(log, "InternetReadFile", 0, host);
      return result;
    }
    // Answers are texts: each piece counts up to its first NUL byte (the
    // rest of that piece is lost, later pieces still count).
    result.response += x.readBuffer;
    delete[] x.readBuffer;
    x.readBuffer = nullptr;
  }
  result.ok = true;
  return result;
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
