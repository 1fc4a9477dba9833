// Windows Sockets stand-in. Every socket call of the library goes through
// here, so that the library sees what it would see on Windows:
//  - sockets can be made and the host name read only while the process-wide
//    start count (WSAStartup/WSACleanup) is above 0;
//  - a datagram longer than the receive buffer is an error (WSAEMSGSIZE),
//    not a silently cut datagram;
//  - select takes sets of socket handles (no descriptor bit masks, so any
//    descriptor number works) and ignores its first argument;
//  - bind takes only an address that the host owns (INADDR_ANY, loopback,
//    an interface's address): broadcast, multicast and other hosts'
//    addresses fail with WSAEADDRNOTAVAIL;
//  - socket and accept never hand out 0, which callers keep for "no
//    socket"; closesocket of a handle that names no socket (0, standard
//    input, a file) and select on 0 or INVALID_SOCKET fail with WSAENOTSOCK
//    at once and leave the descriptor alone;
//  - failures are SOCKET_ERROR / INVALID_SOCKET with a Windows Sockets code
//    in WSAGetLastError().
// The calls whose names POSIX also has live in namespace winsock, so that
// library code says winsock::sendto(...) and never reaches the POSIX call.
#ifndef TARNWICK_PLATFORM_SOCKETS_H
#define TARNWICK_PLATFORM_SOCKETS_H

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <cstdint>

namespace tarnwick {

// Raises the start count for the version asked (major in the low byte);
// 0 on success as WSAStartup, else a Windows Sockets error code.
int WSAStartup(uint16_t versionRequested);
// Lowers the start count; 0, or SOCKET_ERROR when it was already 0.
int WSACleanup();
// True while the start count is above 0.
bool WinsockStarted();

// One start of Windows Sockets (version 1.1) for the length of a scope, so
// that every way out of a call, an exception included, ends it. Only a start
// that happened is ended: ending after a failed one would end a start that
// belongs to the caller.
class WinsockScope {
 public:
  WinsockScope() : started_(WSAStartup(0x0101) == 0) {}
  ~WinsockScope() {
    if (started_) WSACleanup();
  }
  WinsockScope(const WinsockScope &) = delete;
  WinsockScope &operator=(const WinsockScope &) = delete;

 private:
  bool started_;
};
// The calling thread's last Windows Sockets error code.
int WSAGetLastError();
void WSASetLastError(int code);

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
constexpr uint32_t INADDR_NONE_VALUE = 0xFFFFFFFFu;

// Windows Sockets error codes.
constexpr int WSAEINTR = 10004;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// Maps an errno value to the Windows Sockets code.
int WinsockErrorFromErrno(int err);
// Maps a host-entry look-up's h_errno value to the Windows Sockets code.
int WinsockErrorFromHerrno(int herr);

namespace winsock {

// A set of sockets for select, as Windows keeps it: a count and the handles.
constexpr unsigned kFdSetSize = 64;
struct fd_set {
  unsigned fd_count;
  SOCKET fd_array[kFdSetSize];
};
// (FD_ZERO, FD_SET and FD_ISSET are POSIX macros, hence the lower-case names.)
void fd_zero(fd_set *set);
void fd_add(SOCKET s, fd_set *set);
bool fd_isset(SOCKET s, const fd_set *set);

SOCKET socket(int family, int type, int protocol);
int closesocket(SOCKET s);
int bind(SOCKET s, const sockaddr *address, int length);
int connect(SOCKET s, const sockaddr *address, int length);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr *address, int *length);
int getsockname(SOCKET s, sockaddr *address, int *length);
int getpeername(SOCKET s, sockaddr *address, int *length);
int setsockopt(SOCKET s, int level, int option, const void *value, int length);
// kFIONBIO (FIONBIO) with a non-zero *argument makes the socket non-blocking.
constexpr long kFIONBIO = 0x8004667E;  // FIONBIO, which POSIX has as a macro
int ioctlsocket(SOCKET s, long command, unsigned long *argument);
// Waits until a socket of the sets is ready or the time-out passes (null:
// no limit). Returns the number of ready sockets, 0 on time-out, or
// SOCKET_ERROR; the sets are left holding the ready sockets.
int select(int ignored, fd_set *readSet, fd_set *writeSet, fd_set *exceptSet, const timeval *timeout);
int sendto(SOCKET s, const void *data, int length, int flags, const sockaddr *to, int toLength);
int recvfrom(SOCKET s, void *buffer, int size, int flags, sockaddr *from, int *fromLength);
int send(SOCKET s, const void *data, int length, int flags);
int recv(SOCKET s, void *buffer, int size, int flags);

int gethostname(char *name, int length);
// The host-entry calls are in host_entry.cpp, beside the resolver.
// Host entries live in thread-local storage until the thread's next call.
// The addresses come in the resolver's own order (the hosts file's or the
// name server's), which callers that take "the first address" rely on.
hostent *gethostbyname(const char *name);
hostent *gethostbyaddr(const void *address, int length, int family);
uint32_t inet_addr(const char *text);
// The text lives in thread-local storage until the thread's next call.
char *inet_ntoa(in_addr address);

}  // namespace winsock

// Waits until one socket is ready for reading or for writing, or the wait
// passes: select over that socket alone, whose deadline a signal does not
// move. A wait of 0 or less only looks. 1 ready, 0 the wait passed,
// SOCKET_ERROR a failure.
enum class Readiness { kRead, kWrite };
int WaitForSocket(SOCKET s, Readiness readiness, std::chrono::microseconds wait);

// Owns one socket (an IPX socket too: it is a UDP socket) and closes it when
// it goes, so that no way out of an exchange leaves it open. release() hands
// the socket over without closing it.
class ScopedSocket {
 public:
  explicit ScopedSocket(SOCKET s = INVALID_SOCKET) : socket_(s) {}
  ~ScopedSocket() { reset(); }
  ScopedSocket(const ScopedSocket &) = delete;
  ScopedSocket &operator=(const ScopedSocket &) = delete;

  SOCKET get() const { return socket_; }
  bool valid() const { return socket_ != INVALID_SOCKET; }
  SOCKET release() {
    const SOCKET s = socket_;
    socket_ = INVALID_SOCKET;
    return s;
  }
  // Closes the socket held, if any, and holds s instead.
  void reset(SOCKET s = INVALID_SOCKET) {
    if (socket_ != INVALID_SOCKET) winsock::closesocket(socket_);
    socket_ = s;
  }

 private:
  SOCKET socket_;
};

}  // namespace tarnwick

#endif
