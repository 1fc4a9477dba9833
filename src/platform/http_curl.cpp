// The WinHTTP stand-in on libcurl's easy interface: one easy handle per
// request handle, so that the connection (and an NTLM handshake on it) is
// kept from one send to the next.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/http.h"
#include "platform/http_auth.h"
#include "platform/settings.h"

namespace tarnwick {
namespace {

HttpFaultHook &FaultHook() {
  static HttpFaultHook hook;
  return hook;
}

// The hook's verdict on a call; true when the call is to go on.
bool Allowed(HttpCall call) {
  const HttpFaultHook &hook = FaultHook();
  if (!hook) return true;
  DWORD code = hook(call);
  if (code == 0) return true;
  SetLastError(code);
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

std::string Utf8(const wchar_t *text) {
  if (text == nullptr || *text == 0) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.pop_back();  // the NUL
  return out;
}

struct Timeouts {
  int resolve = 0;
  int connect = 60000;
  int send = 30000;
  int receive = 30000;
};

using Clock = std::chrono::steady_clock;

enum class Kind { kSession, kConnection, kRequest };

constexpr uint32_t kMagic = 0x54574854;

struct Handle {
  explicit Handle(Kind k) : kind(k) {}
  virtual ~Handle() { magic = 0; }
  uint32_t magic = kMagic;
  Kind kind;
};

struct Session : Handle {
  Session() : Handle(Kind::kSession) {}
  bool hasAgent = false;
  std::string agent;
  Timeouts timeouts;
};

struct Connection : Handle {
  Connection() : Handle(Kind::kConnection) {}
  bool hasAgent = false;
  std::string agent;
  Timeouts timeouts;
  std::string host;  // as it stands in a URL
  bool hostValid = false;
  INTERNET_PORT port = 0;
};

struct Request : Handle {
  Request() : Handle(Kind::kRequest) {}
  ~Request() override {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
  CURL *curl = nullptr;
  bool hasAgent = false;
  std::string agent;
  Timeouts timeouts;
  bool secure = false;
  std::string url;
  bool hostValid = false;
  std::string verb;
  long httpVersion = CURL_HTTP_VERSION_1_1;
  DWORD securityFlags = 0;
  DWORD credentialScheme = 0;  // server credentials; 0 when none are set
  std::string user;
  std::string password;

  // The outcome of the last send.
  bool sent = false;             // a send went out; its answer is pending
  DWORD receiveError = 0;        // the answer's headers did not come
  bool received = false;         // WinHttpReceiveResponse succeeded
  bool requestStarted = false;   // the connection stood and a request went out
  bool headersComplete = false;  // the last answer's headers came whole
  long status = 0;
  std::vector<std::string> headerLines;  // of the last answer
  std::vector<std::string> pieces;       // the body as it came
  size_t piece = 0;                      // the current piece
  size_t offset = 0;                     // bytes of it read
  DWORD bodyError = 0;                   // the body stopped short with this code

  // The bound of each answer's body, from the end of its headers on (0:
  // none), and where the transfer under way stands with it.
  std::chrono::milliseconds bodyLimit{0};
  bool bodyComing = false;  // the current answer's headers are complete
  Clock::time_point bodyStart;
  bool bodyTimedOut = false;  // the transfer was ended at the bound

  void ForgetAnswer() {
    sent = received = requestStarted = headersComplete = false;
    receiveError = bodyError = 0;
    status = 0;
    headerLines.clear();
    pieces.clear();
    piece = offset = 0;
  }
};

template <typename T>
T *As(HINTERNET handle, Kind kind) {
  Handle *h = static_cast<Handle *>(handle);
  if (h == nullptr || h->magic != kMagic) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (h->kind != kind) {
    SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return static_cast<T *>(h);
}

// A send or receive that the fault hook refused: the request is left
// without an answer, as after a real failure of that step.
bool RefuseExchangeStep(HINTERNET request) {
  Handle *h = static_cast<Handle *>(request);
  if (h != nullptr && h->magic == kMagic && h->kind == Kind::kRequest) static_cast<Request *>(h)->ForgetAnswer();
  return false;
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

// A host as it stands in a URL: IPv6 address text in brackets, its zone's
// '%' written as "%25".
std::string UrlHost(const std::string &host) {
  if (host.find(':') == std::string::npos || host.front() == '[') return host;
  std::string out = "[";
  for (char c : host) out += c == '%' ? std::string("%25") : std::string(1, c);
  return out + "]";
}

// Whether the text can only name a host: letters, digits, '-', '.' and '_'
// for names and IPv4 addresses, or an IPv6 address (brackets optional) with
// an optional zone of the same characters after '%'. Anything else would
// let the text reach into the URL's other parts (a user before '@', a path
// after '/'), so it names no host and its sends fail as for a name that
// does not resolve.
bool PlainHost(const std::string &host) {
  auto plain = [](const std::string &text) {
    if (text.empty()) return false;
    for (unsigned char c : text) {
      bool letterOrDigit = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
      if (!letterOrDigit && c != '.' && c != '-' && c != '_') return false;
    }
    return true;
  };
  std::string h = host;
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (h.find(':') == std::string::npos) return h.size() == host.size() && plain(h);
  size_t zone = h.find('%');
  if (zone != std::string::npos && !plain(h.substr(zone + 1))) return false;
  in6_addr address;
  return inet_pton(AF_INET6, h.substr(0, zone).c_str(), &address) == 1;
}

// WinHTTP's default escaping of an object name: every byte that may not
// stand in a URL is percent-encoded, '%' itself is left alone.
std::string UrlPath(const std::string &path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = path.empty() || path.front() != '/' ? "/" : "";
  for (unsigned char c : path) {
    if (c <= 0x20 || c >= 0x7F || std::strchr("\"#<>\\^`{|}", c) != nullptr) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

DWORD FromCurl(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_WINHTTP_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
      return ERROR_WINHTTP_SECURE_FAILURE;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
      return ERROR_WINHTTP_SECURE_CHANNEL_ERROR;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return ERROR_WINHTTP_CONNECTION_ERROR;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case CURLE_TOO_MANY_REDIRECTS:
      return ERROR_WINHTTP_REDIRECT_FAILED;
    case CURLE_URL_MALFORMAT:
      return ERROR_WINHTTP_INVALID_URL;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_WRITE_ERROR:  // the body could not be kept
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_WINHTTP_INTERNAL_ERROR;
  }
}

size_t OnHeader(char *data, size_t size, size_t count, void *user) {
  Request *r = static_cast<Request *>(user);
  size_t n = size * count;
  try {
    std::string line(data, n);
    if (line.compare(0, 5, "HTTP/") == 0) {
      // A new answer (after a redirect or an authentication round trip):
      // only the last one is handed out.
      r->headerLines.clear();
      r->pieces.clear();
      r->headersComplete = false;
      r->bodyComing = false;
    } else if (line == "\r\n" || line == "\n") {
      r->headersComplete = true;
      r->bodyComing = true;
      r->bodyStart = Clock::now();
    } else {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      r->headerLines.push_back(std::move(line));
    }
  } catch (...) {
    return 0;  // no exception may cross libcurl
  }
  return n;
}

size_t OnBody(char *data, size_t size, size_t count, void *user) {
  Request *r = static_cast<Request *>(user);
  size_t n = size * count;
  try {
    if (n > 0) r->pieces.emplace_back(data, n);
  } catch (...) {
    return 0;
  }
  return n;
}

// Ends a transfer whose body is still coming when its bound has passed.
int OnProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Request *r = static_cast<Request *>(user);
  if (r->bodyLimit.count() > 0 && r->bodyComing && Clock::now() - r->bodyStart >= r->bodyLimit) {
    r->bodyTimedOut = true;
    return 1;
  }
  return 0;
}

int OnRequestStart(void *user, char *, char *, int, int) {
  static_cast<Request *>(user)->requestStarted = true;
  return CURL_PREREQFUNC_OK;
}

long CurlScheme(DWORD scheme) {
  switch (scheme) {
    case WINHTTP_AUTH_SCHEME_BASIC: return CURLAUTH_BASIC;
    case WINHTTP_AUTH_SCHEME_NTLM: return CURLAUTH_NTLM;
    case WINHTTP_AUTH_SCHEME_DIGEST: return CURLAUTH_DIGEST;
    case WINHTTP_AUTH_SCHEME_NEGOTIATE: return CURLAUTH_NEGOTIATE;
    default: return CURLAUTH_NONE;
  }
}

// Whether this libcurl can carry out the scheme.
bool CurlCanDo(DWORD scheme) {
  const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
  switch (scheme) {
    case WINHTTP_AUTH_SCHEME_BASIC:
    case WINHTTP_AUTH_SCHEME_DIGEST:
      return true;
    case WINHTTP_AUTH_SCHEME_NTLM:
      return (info->features & CURL_VERSION_NTLM) != 0;
    case WINHTTP_AUTH_SCHEME_NEGOTIATE:
      return (info->features & CURL_VERSION_SPNEGO) != 0;
    default:
      return false;  // Passport
  }
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The certificate checks of one send, from the settings.
void ApplyCertificatePolicy(CURL *curl, std::string *caBundle) {
  if (!settings::VerifyDeviceCertificate()) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    return;
  }
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string extra = settings::CertificateAuthorityFile();
  if (extra.empty()) return;
  // libcurl takes one CA file; the system bundle and the extra file go in
  // together as one PEM text. An extra file that cannot be read adds
  // nothing: only the system's CAs are trusted then.
  const char *systemBundle = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CAINFO, &systemBundle);
  *caBundle = systemBundle != nullptr ? ReadFile(systemBundle) : std::string();
  *caBundle += "\n";
  *caBundle += ReadFile(extra);
  curl_blob blob{};
  blob.data = &(*caBundle)[0];
  blob.len = caBundle->size();
  blob.flags = CURL_BLOB_COPY;
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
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

long Seconds(int ms) { return ms <= 0 ? 0L : static_cast<long>((ms + 999) / 1000); }

// Sets every option of one send on the request's easy handle.
void Prepare(Request *r, DWORD scheme, curl_slist *headers, const char *body, DWORD bodyLength,
             std::string *caBundle) {
  CURL *c = r->curl;
  curl_easy_reset(c);  // keeps the connection, its TLS session and NTLM state
  curl_easy_setopt(c, CURLOPT_URL, r->url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, r->httpVersion);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, r->secure ? "https" : "http,https");
  if (r->hasAgent) curl_easy_setopt(c, CURLOPT_USERAGENT, r->agent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

  // libcurl has one bound from the name to the end of the TLS handshake,
  // where WinHTTP bounds each step by its own time-out: the larger of the
  // two, not their sum, so that a host that drops every packet holds a send
  // one time-out, as under WinHTTP.
  const Timeouts &t = r->timeouts;
  const bool bounded = t.resolve > 0 && t.connect > 0;
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, bounded ? static_cast<long>(std::max(t.resolve, t.connect)) : 0L);
  long stall = std::max(Seconds(t.send), Seconds(t.receive));
  if (stall > 0) {
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stall);
  }
  // Each read of the body waits at most the stall time-out, but a device
  // that sends a byte now and then would hold the caller without end: the
  // body as a whole gets the four time-outs together.
  r->bodyLimit = std::chrono::milliseconds(0);
  if (bounded && t.send > 0 && t.receive > 0) {
    r->bodyLimit = std::chrono::milliseconds(static_cast<int64_t>(t.resolve) + t.connect + t.send + t.receive);
  }
  r->bodyComing = r->bodyTimedOut = false;

  if (r->verb == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (r->verb == "GET" && bodyLength == 0) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, bodyLength > 0 ? body : "");
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength));
    if (r->verb != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, r->verb.c_str());
  }

  if (scheme != 0) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CurlScheme(scheme));
    curl_easy_setopt(c, CURLOPT_USERNAME, r->user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, r->password.c_str());
  }
  if (r->secure) ApplyCertificatePolicy(c, caBundle);

  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, r);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, r);
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, OnRequestStart);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, r);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, r);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
}

// The header lines of a send: libcurl's own Accept, Content-Type and Expect
// switched off (WinHTTP sends none of them), then the caller's lines.
curl_slist *HeaderList(const std::string &extra) {
  curl_slist *list = nullptr;
  for (const char *off : {"Accept:", "Content-Type:", "Expect:"}) list = curl_slist_append(list, off);
  std::istringstream lines(extra);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) list = curl_slist_append(list, line.c_str());
  }
  return list;
}

}  // namespace

void SetHttpFaultHook(HttpFaultHook hook) { FaultHook() = std::move(hook); }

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
  long status = 0;
  auto perform = [&](DWORD scheme) {
    std::string caBundle;
    Prepare(r, scheme, list.get(), static_cast<const char *>(optional), optionalLength, &caBundle);
    CURLcode code = curl_easy_perform(r->curl);
    if (code == CURLE_ABORTED_BY_CALLBACK && r->bodyTimedOut) code = CURLE_OPERATION_TIMEDOUT;
    curl_easy_setopt(r->curl, CURLOPT_HTTPHEADER, nullptr);
    status = 0;
    curl_easy_getinfo(r->curl, CURLINFO_RESPONSE_CODE, &status);
    return code;
  };
  CURLcode result = perform(r->credentialScheme);
  // The system's Negotiate package falls back to NTLM where no Kerberos
  // ticket can be had; libcurl's does not. So when the device turned the
  // Negotiate attempt down and offers NTLM too, the send goes on with NTLM.
  if (result == CURLE_OK && status == 401 && r->credentialScheme == WINHTTP_AUTH_SCHEME_NEGOTIATE &&
      (AnswerSchemes(*r, status).supported & WINHTTP_AUTH_SCHEME_NTLM) != 0 &&
      CurlCanDo(WINHTTP_AUTH_SCHEME_NTLM)) {
    result = perform(WINHTTP_AUTH_SCHEME_NTLM);
  }
  if (result != CURLE_OK && (!r->requestStarted || result == CURLE_SEND_ERROR)) {
    // The request did not get out: the connection, its TLS handshake or the
    // sending failed.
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
