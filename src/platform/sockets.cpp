#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace tarnwick {
namespace {

std::atomic<int> g_startCount{0};
thread_local int t_lastError = 0;

int Fail(int code) {
  t_lastError = code;
  return SOCKET_ERROR;
}

int FailErrno() { return Fail(WinsockErrorFromErrno(errno)); }

bool RequireStarted() {
  if (g_startCount.load() > 0) return true;
  t_lastError = WSANOTINITIALISED;
  return false;
}

// Windows socket handles name sockets only; a descriptor that is no socket
// (standard input, a file) must fail as an unknown handle does there, and
// never be closed or waited on.
bool IsSocket(SOCKET s) {
  struct stat st;
  return s >= 0 && ::fstat(s, &st) == 0 && S_ISSOCK(st.st_mode);
}

// With standard input closed the kernel hands out descriptor 0, which the
// library's callers take for "no socket": such a socket moves to another
// number. INVALID_SOCKET when it cannot.
SOCKET KeepOffZero(int s) {
  if (s != 0) return s;
  int moved = ::fcntl(s, F_DUPFD_CLOEXEC, 1);
  ::close(s);
  if (moved < 0) {
    FailErrno();
    return INVALID_SOCKET;
  }
  return moved;
}

long long MonotonicMicroseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The longest wait that one poll takes, about 24.8 days; a longer time-out
// ends there.
constexpr long long kLongestWaitUs = 0x7FFFFFFFLL * 1000;

// A time-out as microseconds, negative ones as nothing.
long long TimeoutMicroseconds(const timeval &timeout) {
  if (timeout.tv_sec >= kLongestWaitUs / 1000000) return kLongestWaitUs;
  const long long us = static_cast<long long>(timeout.tv_sec) * 1000000 + timeout.tv_usec;
  return us < 0 ? 0 : us;
}

// Windows waits at least what was asked, so a wait in microseconds rounds up
// to poll's milliseconds; what has passed already waits for nothing.
int PollMilliseconds(long long us) {
  if (us <= 0) return 0;
  const long long ms = (us + 999) / 1000;
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

socklen_t ToSockLen(int length) { return length < 0 ? 0 : static_cast<socklen_t>(length); }

// Windows binds a socket only to an address that the host owns: INADDR_ANY,
// the loopback block, or an address of one of its interfaces; anything else
// fails with WSAEADDRNOTAVAIL. Linux also binds to the limited broadcast
// address, a subnet's or the loopback block's broadcast address and any
// multicast address, and with ip_nonlocal_bind to every address, so such a
// bind is refused here before the kernel sees it. 0, or SOCKET_ERROR.
int RequireOwnIpv4Address(const sockaddr *address, int length) {
  if (!address || address->sa_family != AF_INET || length < static_cast<int>(sizeof(sockaddr_in))) return 0;
  sockaddr_in local;
  std::memcpy(&local, address, sizeof local);
  const uint32_t a = ntohl(local.sin_addr.s_addr);
  if (a == INADDR_ANY) return 0;
  if (a >> 24 == 127) return a == 0x7FFFFFFFu ? Fail(WSAEADDRNOTAVAIL) : 0;
  ifaddrs *list = nullptr;
  if (::getifaddrs(&list) != 0) return FailErrno();
  bool owned = false;
  for (const ifaddrs *i = list; i && !owned; i = i->ifa_next) {
    owned = i->ifa_addr && i->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr == local.sin_addr.s_addr;
  }
  ::freeifaddrs(list);
  return owned ? 0 : Fail(WSAEADDRNOTAVAIL);
}

}  // namespace

int WSAStartup(uint16_t versionRequested) {
  const unsigned major = versionRequested & 0xFF;
  if (major < 1) return WSAVERNOTSUPPORTED;
  ++g_startCount;
  return 0;
}

int WSACleanup() {
  int count = g_startCount.load();
  while (count > 0) {
    if (g_startCount.compare_exchange_weak(count, count - 1)) return 0;
  }
  return Fail(WSANOTINITIALISED);
}

bool WinsockStarted() { return g_startCount.load() > 0; }
int WSAGetLastError() { return t_lastError; }
void WSASetLastError(int code) { t_lastError = code; }

int WinsockErrorFromErrno(int err) {
  switch (err) {
    case EINTR: return WSAEINTR;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEWOULDBLOCK;  // a non-blocking connect on Windows
    case EALREADY: return WSAEINPROGRESS;
    case ENOTSOCK: case EBADF: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
  }
}

namespace winsock {

void fd_zero(fd_set *set) { set->fd_count = 0; }

void fd_add(SOCKET s, fd_set *set) {
  for (unsigned i = 0; i < set->fd_count; ++i)
    if (set->fd_array[i] == s) return;
  if (set->fd_count < kFdSetSize) set->fd_array[set->fd_count++] = s;
}

bool fd_isset(SOCKET s, const fd_set *set) {
  for (unsigned i = 0; i < set->fd_count; ++i)
    if (set->fd_array[i] == s) return true;
  return false;
}

SOCKET socket(int family, int type, int protocol) {
  if (!RequireStarted()) return INVALID_SOCKET;
  int s = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (s < 0) {
    FailErrno();
    return INVALID_SOCKET;
  }
  return KeepOffZero(s);
}

int closesocket(SOCKET s) {
  if (!IsSocket(s)) return Fail(WSAENOTSOCK);
  return ::close(s) == 0 ? 0 : FailErrno();
}

int bind(SOCKET s, const sockaddr *address, int length) {
  if (RequireOwnIpv4Address(address, length) != 0) return SOCKET_ERROR;
  return ::bind(s, address, ToSockLen(length)) == 0 ? 0 : FailErrno();
}

int connect(SOCKET s, const sockaddr *address, int length) {
  return ::connect(s, address, ToSockLen(length)) == 0 ? 0 : FailErrno();
}

int listen(SOCKET s, int backlog) { return ::listen(s, backlog) == 0 ? 0 : FailErrno(); }

SOCKET accept(SOCKET s, sockaddr *address, int *length) {
  socklen_t len = length ? ToSockLen(*length) : 0;
  int client = ::accept4(s, address, length ? &len : nullptr, SOCK_CLOEXEC);
  if (client < 0) {
    FailErrno();
    return INVALID_SOCKET;
  }
  if (length) *length = static_cast<int>(len);
  return KeepOffZero(client);
}

int getsockname(SOCKET s, sockaddr *address, int *length) {
  socklen_t len = ToSockLen(*length);
  if (::getsockname(s, address, &len) != 0) return FailErrno();
  *length = static_cast<int>(len);
  return 0;
}

int getpeername(SOCKET s, sockaddr *address, int *length) {
  socklen_t len = ToSockLen(*length);
  if (::getpeername(s, address, &len) != 0) return FailErrno();
  *length = static_cast<int>(len);
  return 0;
}

int setsockopt(SOCKET s, int level, int option, const void *value, int length) {
  return ::setsockopt(s, level, option, value, ToSockLen(length)) == 0 ? 0 : FailErrno();
}

int ioctlsocket(SOCKET s, long command, unsigned long *argument) {
  if (command != kFIONBIO) return Fail(WSAEINVAL);
  int flags = ::fcntl(s, F_GETFL);
  if (flags < 0) return FailErrno();
  flags = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(s, F_SETFL, flags) == 0 ? 0 : FailErrno();
}

int select(int, fd_set *readSet, fd_set *writeSet, fd_set *exceptSet, const timeval *timeout) {
  pollfd fds[3 * kFdSetSize];
  nfds_t n = 0;
  // Handles at or below 0 never name a socket here (socket and accept keep
  // off 0); refusing them before the wait costs no system call, where a
  // wait on them would poll standard input or nothing at all.
  bool allSockets = true;
  auto add = [&](fd_set *set, short events) {
    if (!set) return;
    for (unsigned i = 0; i < set->fd_count; ++i) {
      allSockets = allSockets && set->fd_array[i] > 0;
      fds[n++] = pollfd{set->fd_array[i], events, 0};
    }
  };
  add(readSet, POLLIN);
  add(writeSet, POLLOUT);
  add(exceptSet, POLLPRI);
  if (n == 0) return Fail(WSAEINVAL);
  if (!allSockets) return Fail(WSAENOTSOCK);

  // A signal that interrupts the wait leaves it what remains until its end,
  // never its full time-out again: a process that takes a signal more often
  // than it waits (a profiler's, a timer's) would otherwise wait for ever.
  const long long deadlineUs = timeout ? MonotonicMicroseconds() + TimeoutMicroseconds(*timeout) : 0;
  int ready;
  do {
    ready = ::poll(fds, n, timeout ? PollMilliseconds(deadlineUs - MonotonicMicroseconds()) : -1);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return FailErrno();

  nfds_t k = 0;
  int count = 0;
  auto collect = [&](fd_set *set, short events) {
    if (!set) return;
    unsigned kept = 0;
    for (unsigned i = 0; i < set->fd_count; ++i, ++k) {
      // An error or hang-up condition makes a socket readable/writable, as
      // on Windows: the next call reports the error.
      if (fds[k].revents & (events | POLLERR | POLLHUP | POLLNVAL)) set->fd_array[kept++] = set->fd_array[i];
    }
    set->fd_count = kept;
    count += static_cast<int>(kept);
  };
  collect(readSet, POLLIN);
  collect(writeSet, POLLOUT);
  if (exceptSet) {
    unsigned kept = 0;
    for (unsigned i = 0; i < exceptSet->fd_count; ++i, ++k)
      if (fds[k].revents & POLLPRI) exceptSet->fd_array[kept++] = exceptSet->fd_array[i];
    exceptSet->fd_count = kept;
    count += static_cast<int>(kept);
  }
  return count;
}

int sendto(SOCKET s, const void *data, int length, int flags, const sockaddr *to, int toLength) {
  if (length < 0) return Fail(WSAEINVAL);
  ssize_t n = ::sendto(s, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL, to, ToSockLen(toLength));
  return n < 0 ? FailErrno() : static_cast<int>(n);
}

int recvfrom(SOCKET s, void *buffer, int size, int flags, sockaddr *from, int *fromLength) {
  if (size < 0) return Fail(WSAEINVAL);
  iovec iov{buffer, static_cast<size_t>(size)};
  msghdr msg{};
  msg.msg_name = from;
  msg.msg_namelen = from && fromLength ? ToSockLen(*fromLength) : 0;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  ssize_t n;
  do {
    n = ::recvmsg(s, &msg, flags);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return FailErrno();
  if (from && fromLength) *fromLength = static_cast<int>(msg.msg_namelen);
  // Windows reports a datagram that did not fit as an error; the bytes that
  // fitted are in the buffer but the count is not handed out.
  if (msg.msg_flags & MSG_TRUNC) return Fail(WSAEMSGSIZE);
  return static_cast<int>(n);
}

int send(SOCKET s, const void *data, int length, int flags) {
  if (length < 0) return Fail(WSAEINVAL);
  ssize_t n = ::send(s, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
  return n < 0 ? FailErrno() : static_cast<int>(n);
}

int recv(SOCKET s, void *buffer, int size, int flags) {
  if (size < 0) return Fail(WSAEINVAL);
  ssize_t n;
  do {
    n = ::recv(s, buffer, static_cast<size_t>(size), flags);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? FailErrno() : static_cast<int>(n);
}

int gethostname(char *name, int length) {
  if (!RequireStarted()) return SOCKET_ERROR;
  if (length <= 0) return Fail(WSAEFAULT);
  if (::gethostname(name, static_cast<size_t>(length)) != 0) return Fail(WSAEFAULT);
  name[length - 1] = '\0';
  return 0;
}

}  // namespace winsock

int WaitForSocket(SOCKET s, Readiness readiness, std::chrono::microseconds wait) {
  // Cut to select's longest wait first, so that the seconds fit a 32-bit time_t.
  const long long us = std::min<long long>(std::max<long long>(wait.count(), 0), kLongestWaitUs);
  const timeval timeout{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
  winsock::fd_set set;
  winsock::fd_zero(&set);
  winsock::fd_add(s, &set);
  const bool read = readiness == Readiness::kRead;
  return winsock::select(0, read ? &set : nullptr, read ? nullptr : &set, nullptr, &timeout);
}

}  // namespace tarnwick
