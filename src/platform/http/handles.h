// The handles of the WinHTTP stand-in (platform/http/http.h): what a session,
// a connection and a request hold, how a call checks the handle it is
// given, and the test seam's verdict on each call. A request owns one
// libcurl easy handle for its whole life, so that the connection (and an
// NTLM handshake on it) is kept from one send to the next.
#ifndef TARNWICK_PLATFORM_HTTP_HANDLES_H
#define TARNWICK_PLATFORM_HTTP_HANDLES_H

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/http/http.h"

namespace tarnwick {
namespace http_detail {

struct Timeouts {
  int resolve = 0;
  int connect = 60000;
  int send = 30000;
  int receive = 30000;
};

using Clock = std::chrono::steady_clock;

// The most of an answer's body a request keeps: a device that sends more
// has its body cut there, as at the body's time bound.
constexpr size_t kBodyCap = size_t{16} << 20;

enum class Kind { kSession, kConnection, kRequest };

// Marks a live handle, so that a stale or foreign pointer is refused
// rather than used.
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
  ~Request() override;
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
  bool headersComplete = false;  // the last final answer's headers came whole
  bool interim = false;          // the headers coming are an interim (1xx) answer's
  long status = 0;
  std::vector<std::string> headerLines;  // of the last answer
  std::vector<std::string> pieces;       // the body as it came; a piece read whole is freed
  size_t bodyBytes = 0;                  // of the pieces, at most kBodyCap
  size_t piece = 0;                      // the current piece
  size_t offset = 0;                     // bytes of it read
  DWORD bodyError = 0;                   // the body stopped short with this code

  // The bound of each of an answer's two phases (0: none): the wait for
  // each request's final answer, headers and interim answers included, from
  // the end of the request (headerStart, once awaitingAnswer) on; then the
  // answer's body, from the end of its headers (bodyStart) on.
  std::chrono::milliseconds phaseLimit{0};
  bool awaitingAnswer = false;
  Clock::time_point headerStart;
  Clock::time_point bodyStart;

  // How long nothing may move once a request is going out (0: no bound):
  // sendStall while its body is still going out, receiveStall while its
  // answer is awaited or read; and when something last moved.
  std::chrono::milliseconds sendStall{0};
  std::chrono::milliseconds receiveStall{0};
  bool stallWatched = false;  // a request of the transfer under way is going out
  Clock::time_point lastMoved;
  curl_off_t uploaded = 0;    // of the request's body, when last looked at
  curl_off_t downloaded = 0;  // of the answer's body, when last looked at
  // The request's open connections with their bytes in and bytes the peer
  // took, when last looked at: libcurl counts body bytes only, and an
  // answer's headers must move byte by byte too.
  struct WatchedSocket {
    curl_socket_t fd;
    uint64_t received;
    uint64_t acked;
  };
  std::vector<WatchedSocket> sockets;

  bool timedOut = false;     // the transfer was ended at one of these bounds
  bool sendStalled = false;  // ... while the request's body was still going out

  void ForgetAnswer();
};

// The handle as a T of that kind; null with ERROR_INVALID_HANDLE (no live
// handle) or ERROR_WINHTTP_INCORRECT_HANDLE_TYPE (another kind) in the
// thread's last error.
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

// The fault hook's verdict on a call; true when the call is to go on, else
// false with the hook's code in the thread's last error.
bool Allowed(HttpCall call);

// A send or receive that the fault hook refused: the request is left
// without an answer, as after a real failure of that step. Always false.
bool RefuseExchangeStep(HINTERNET request);

// A call's two ways out: false with code, or true with ERROR_SUCCESS, in
// the thread's last error.
bool Fail(DWORD code);
bool Succeed();

}  // namespace http_detail
}  // namespace tarnwick

#endif
