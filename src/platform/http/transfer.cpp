#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <utility>

#include "platform/http/internal.h"

namespace tarnwick {
namespace http_detail {
namespace {

// Whether a status line ("HTTP/1.1 100 Continue") is an interim answer's.
bool InterimStatus(const std::string &line) {
  const size_t space = line.find(' ');
  return space != std::string::npos && space + 1 < line.size() && line[space + 1] == '1';
}

size_t OnHeader(char *data, size_t size, size_t count, void *user) {
  Request *r = static_cast<Request *>(user);
  size_t n = size * count;
  try {
    std::string line(data, n);
    if (line.compare(0, 5, "HTTP/") == 0) {
      // A new answer (an interim one, or one after a redirect or an
      // authentication round trip): only the last final one is handed out.
      r->headerLines.clear();
      r->pieces.clear();
      r->bodyBytes = 0;
      r->headersComplete = false;
      r->interim = InterimStatus(line);
    } else if (line == "\r\n" || line == "\n") {
      // An interim answer is never the answer: its end leaves the wait for
      // the final one, and that wait's bound, running.
      if (!r->interim) {
        r->headersComplete = true;
        r->awaitingAnswer = false;
        r->bodyStart = Clock::now();
      }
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
  // Past the cap the part that fits is kept and the transfer ends as a body
  // that could not be kept (a failed body read once that part is read).
  const size_t kept = std::min(n, kBodyCap - r->bodyBytes);
  try {
    if (kept > 0) r->pieces.emplace_back(data, kept);
  } catch (...) {
    return 0;
  }
  r->bodyBytes += kept;
  return kept;
}

// Whether a byte has come in on one of the request's connections, or gone
// out to its peer, since the last look: header bytes and TLS records count
// as much as body bytes.
bool SocketsMoved(Request *r) {
  bool moved = false;
  for (Request::WatchedSocket &s : r->sockets) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(s.fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) continue;
    if (info.tcpi_bytes_received != s.received || info.tcpi_bytes_acked != s.acked) moved = true;
    s.received = info.tcpi_bytes_received;
    s.acked = info.tcpi_bytes_acked;
  }
  return moved;
}

// Ends a transfer at its bounds: a body still coming when its bound has
// passed; a request whose final answer's headers have not all come within
// their bound of its end; or nothing moving for the time-out of the
// direction that matters, the request's body while it is going out, the
// answer after. libcurl's own low-speed check would count the bytes just
// sent in its average, and so stretch the wait for the answer after a
// larger request.
int OnProgress(void *user, curl_off_t, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
  Request *r = static_cast<Request *>(user);
  const Clock::time_point now = Clock::now();
  if (r->phaseLimit.count() > 0 && r->headersComplete && now - r->bodyStart >= r->phaseLimit) {
    r->timedOut = true;
    return 1;
  }
  if (!r->stallWatched) return 0;  // still connecting: the connect time-out bounds that
  const bool sending = ulnow < ultotal;
  if (!sending && !r->headersComplete && !r->awaitingAnswer) {
    r->awaitingAnswer = true;  // the request is out: the wait for its answer starts
    r->headerStart = now;
  }
  if (r->phaseLimit.count() > 0 && r->awaitingAnswer && now - r->headerStart >= r->phaseLimit) {
    r->timedOut = true;
    return 1;
  }
  const bool moved = SocketsMoved(r);
  if (moved || dlnow != r->downloaded || ulnow != r->uploaded) {
    r->downloaded = dlnow;
    r->uploaded = ulnow;
    r->lastMoved = now;
  }
  const std::chrono::milliseconds stall = sending ? r->sendStall : r->receiveStall;
  if (stall.count() > 0 && now - r->lastMoved >= stall) {
    r->timedOut = true;
    r->sendStalled = sending;
    return 1;
  }
  return 0;
}

int OnRequestStart(void *user, char *, char *, int, int) {
  Request *r = static_cast<Request *>(user);
  r->requestStarted = r->stallWatched = true;
  // Each request of the transfer (after a redirect or within a scheme's
  // handshake) has a wait for its own answer.
  r->headersComplete = r->awaitingAnswer = false;
  r->lastMoved = Clock::now();
  return CURL_PREREQFUNC_OK;
}

int OnSocketOpened(void *user, curl_socket_t fd, curlsocktype) {
  Request *r = static_cast<Request *>(user);
  try {
    r->sockets.push_back(Request::WatchedSocket{fd, 0, 0});
  } catch (...) {
    return CURL_SOCKOPT_ERROR;
  }
  return CURL_SOCKOPT_OK;
}

int OnSocketClosing(void *user, curl_socket_t fd) {
  Request *r = static_cast<Request *>(user);
  r->sockets.erase(std::remove_if(r->sockets.begin(), r->sockets.end(),
                                  [fd](const Request::WatchedSocket &s) { return s.fd == fd; }),
                   r->sockets.end());
  return close(fd);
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
  r->sendStall = std::chrono::milliseconds(std::max(t.send, 0));
  r->receiveStall = std::chrono::milliseconds(std::max(t.receive, 0));
  r->stallWatched = false;
  r->uploaded = r->downloaded = 0;
  // Each next byte waits at most the receive time-out, but a device that
  // sends a byte now and then would hold the caller without end: the
  // answer's headers, interim answers included, and then its body each get
  // the four time-outs together as a whole (20 s at the library's 5 s).
  r->phaseLimit = std::chrono::milliseconds(0);
  if (bounded && t.send > 0 && t.receive > 0) {
    r->phaseLimit = std::chrono::milliseconds(static_cast<int64_t>(t.resolve) + t.connect + t.send + t.receive);
  }
  // A second send of one request (the NTLM fallback) starts with no answer.
  r->headersComplete = r->interim = r->awaitingAnswer = r->timedOut = r->sendStalled = false;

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
  curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, OnSocketOpened);
  curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, r);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, OnSocketClosing);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, r);
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, OnRequestStart);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, r);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, r);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
}

}  // namespace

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

CURLcode Perform(Request *r, DWORD scheme, curl_slist *headers, const char *body, DWORD bodyLength, long *status) {
  std::string caBundle;
  Prepare(r, scheme, headers, body, bodyLength, &caBundle);
  CURLcode code = curl_easy_perform(r->curl);
  if (code == CURLE_ABORTED_BY_CALLBACK && r->timedOut) code = CURLE_OPERATION_TIMEDOUT;
  curl_easy_setopt(r->curl, CURLOPT_HTTPHEADER, nullptr);
  *status = 0;
  curl_easy_getinfo(r->curl, CURLINFO_RESPONSE_CODE, status);
  return code;
}

}  // namespace http_detail
}  // namespace tarnwick
