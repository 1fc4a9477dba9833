#include "platform/ipx.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/settings.h"

namespace tarnwick {
namespace {

constexpr uint16_t kDefaultTunnelPort = 213;  // the port RFC 1234 names
constexpr unsigned char kPacketTypeSnmp = 4;

int Fail(int code) {
  WSASetLastError(code);
  return SOCKET_ERROR;
}

int FailErrno() { return Fail(WinsockErrorFromErrno(errno)); }

// The tunnel peer of the settings: "host:port", "[v6]:port", or a host alone
// for port 213. Numeric addresses are read directly; anything else goes to
// the resolver.
bool ResolvePeer(sockaddr_storage *peer, socklen_t *length) {
  std::string text = settings::IpxTunnelPeer();
  std::string host = text;
  unsigned long port = kDefaultTunnelPort;
  std::string portText;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return false;
      portText = text.substr(close + 2);
    }
  } else if (text.find(':') == text.rfind(':') && text.find(':') != std::string::npos) {
    host = text.substr(0, text.find(':'));
    portText = text.substr(text.find(':') + 1);
  }
  if (!portText.empty()) {
    char *end = nullptr;
    port = std::strtoul(portText.c_str(), &end, 10);
    if (*end != '\0' || port == 0 || port > 0xFFFF) return false;
  }

  std::memset(peer, 0, sizeof *peer);
  auto *v4 = reinterpret_cast<sockaddr_in *>(peer);
  auto *v6 = reinterpret_cast<sockaddr_in6 *>(peer);
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    *length = sizeof *v4;
    return true;
  }
  if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    *length = sizeof *v6;
    return true;
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *list = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  bool found = list->ai_addrlen <= sizeof *peer;
  if (found) {
    std::memcpy(peer, list->ai_addr, list->ai_addrlen);
    *length = list->ai_addrlen;
    if (peer->ss_family == AF_INET) v4->sin_port = htons(static_cast<uint16_t>(port));
    else if (peer->ss_family == AF_INET6) v6->sin6_port = htons(static_cast<uint16_t>(port));
    else found = false;
  }
  ::freeaddrinfo(list);
  return found;
}

bool Connected(SOCKET s) {
  sockaddr_storage peer;
  socklen_t length = sizeof peer;
  return ::getpeername(s, reinterpret_cast<sockaddr *>(&peer), &length) == 0;
}

int ConnectToPeer(SOCKET s) {
  sockaddr_storage peer;
  socklen_t length = 0;
  if (!ResolvePeer(&peer, &length)) return Fail(WSAHOST_NOT_FOUND);
  return ::connect(s, reinterpret_cast<sockaddr *>(&peer), length) == 0 ? 0 : FailErrno();
}

// The UDP port of the socket (network byte order), 0 when it has none yet.
uint16_t LocalPort(SOCKET s) {
  sockaddr_storage local;
  socklen_t length = sizeof local;
  if (::getsockname(s, reinterpret_cast<sockaddr *>(&local), &length) != 0) return 0;
  if (local.ss_family == AF_INET) return reinterpret_cast<sockaddr_in *>(&local)->sin_port;
  if (local.ss_family == AF_INET6) return reinterpret_cast<sockaddr_in6 *>(&local)->sin6_port;
  return 0;
}

int SocketFamily(SOCKET s) {
  sockaddr_storage local;
  socklen_t length = sizeof local;
  if (::getsockname(s, reinterpret_cast<sockaddr *>(&local), &length) != 0) return AF_UNSPEC;
  return local.ss_family;
}

bool AllZero(const unsigned char *bytes, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (bytes[i]) return false;
  return true;
}

}  // namespace

namespace ipx {

SOCKET socket(int family, int type, int protocol) {
  if (!WinsockStarted()) {
    WSASetLastError(WSANOTINITIALISED);
    return INVALID_SOCKET;
  }
  if (family != kAF_IPX) {
    WSASetLastError(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  if (type != SOCK_DGRAM) {
    WSASetLastError(WSAESOCKTNOSUPPORT);
    return INVALID_SOCKET;
  }
  if (protocol != NSPROTO_IPX && protocol != 0) {
    WSASetLastError(WSAEPROTONOSUPPORT);
    return INVALID_SOCKET;
  }
  sockaddr_storage peer;
  socklen_t length = 0;
  if (!ResolvePeer(&peer, &length)) {
    WSASetLastError(WSAHOST_NOT_FOUND);
    return INVALID_SOCKET;
  }
  return winsock::socket(peer.ss_family, SOCK_DGRAM, 0);
}

int bind(SOCKET s, const sockaddr *address, int length) {
  if (!address || length < static_cast<int>(sizeof(SOCKADDR_IPX))) return Fail(WSAEFAULT);
  SOCKADDR_IPX ipx;
  std::memcpy(&ipx, address, sizeof ipx);
  if (ipx.sa_family != kAF_IPX) return Fail(WSAEAFNOSUPPORT);
  if (!AllZero(ipx.sa_netnum, sizeof ipx.sa_netnum) || !AllZero(ipx.sa_nodenum, sizeof ipx.sa_nodenum))
    return Fail(WSAEADDRNOTAVAIL);

  sockaddr_storage local{};
  int localLength;
  int family = SocketFamily(s);
  if (family == AF_INET6) {
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&local);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_any;
    v6->sin6_port = ipx.sa_socket;
    localLength = sizeof *v6;
  } else if (family == AF_INET) {
    auto *v4 = reinterpret_cast<sockaddr_in *>(&local);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_ANY);
    v4->sin_port = ipx.sa_socket;
    localLength = sizeof *v4;
  } else {
    return Fail(WSAENOTSOCK);
  }
  if (winsock::bind(s, reinterpret_cast<sockaddr *>(&local), localLength) != 0) return SOCKET_ERROR;
  return ConnectToPeer(s);
}

int getsockname(SOCKET s, sockaddr *address, int *length) {
  if (!address || !length || *length < static_cast<int>(sizeof(SOCKADDR_IPX))) return Fail(WSAEFAULT);
  if (SocketFamily(s) == AF_UNSPEC) return FailErrno();
  SOCKADDR_IPX ipx{};
  ipx.sa_family = kAF_IPX;
  ipx.sa_socket = LocalPort(s);
  std::memcpy(address, &ipx, sizeof ipx);
  *length = sizeof ipx;
  return 0;
}

int sendto(SOCKET s, const void *data, int length, int flags, const sockaddr *to, int toLength) {
  if (length < 0 || !to || toLength < static_cast<int>(sizeof(SOCKADDR_IPX))) return Fail(WSAEFAULT);
  if (length > 0xFFFF - kIpxHeaderSize) return Fail(WSAEMSGSIZE);
  SOCKADDR_IPX dest;
  std::memcpy(&dest, to, sizeof dest);
  if (dest.sa_family != kAF_IPX) return Fail(WSAEAFNOSUPPORT);
  // An unbound socket is bound implicitly by its first send, as on Windows.
  if (!Connected(s) && ConnectToPeer(s) != 0) return SOCKET_ERROR;

  unsigned char header[kIpxHeaderSize];
  const uint16_t total = static_cast<uint16_t>(kIpxHeaderSize + length);
  const uint16_t localSocket = LocalPort(s);
  header[0] = 0xFF;  // checksum FFFF: none
  header[1] = 0xFF;
  header[2] = static_cast<unsigned char>(total >> 8);
  header[3] = static_cast<unsigned char>(total);
  header[4] = 0;  // transport control
  header[5] = kPacketTypeSnmp;
  std::memcpy(header + 6, dest.sa_netnum, 4);
  std::memcpy(header + 10, dest.sa_nodenum, 6);
  std::memcpy(header + 16, &dest.sa_socket, 2);
  std::memset(header + 18, 0, 10);  // this network, this node
  std::memcpy(header + 28, &localSocket, 2);

  iovec parts[2] = {{header, sizeof header}, {const_cast<void *>(data), static_cast<size_t>(length)}};
  msghdr msg{};
  msg.msg_iov = parts;
  msg.msg_iovlen = 2;
  ssize_t n = ::sendmsg(s, &msg, flags | MSG_NOSIGNAL);
  if (n < 0) return FailErrno();
  return static_cast<int>(n) - kIpxHeaderSize;
}

int recvfrom(SOCKET s, void *buffer, int size, int flags, sockaddr *from, int *fromLength) {
  if (size < 0) return Fail(WSAEINVAL);
  if (from && (!fromLength || *fromLength < static_cast<int>(sizeof(SOCKADDR_IPX)))) return Fail(WSAEFAULT);
  for (int attempt = 0;; ++attempt) {
    unsigned char header[kIpxHeaderSize];
    iovec parts[2] = {{header, sizeof header}, {buffer, static_cast<size_t>(size)}};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = 2;
    // After a dropped datagram only what is already queued is looked at, so
    // a blocking socket that select found readable never blocks here.
    ssize_t n;
    do {
      n = ::recvmsg(s, &msg, attempt == 0 ? flags : flags | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return FailErrno();
    if (msg.msg_flags & MSG_TRUNC) return Fail(WSAEMSGSIZE);
    if (n < kIpxHeaderSize) continue;
    const int declared = (header[2] << 8) | header[3];
    if (declared < kIpxHeaderSize || declared > n) continue;

    if (from) {
      SOCKADDR_IPX sender;
      sender.sa_family = kAF_IPX;
      std::memcpy(sender.sa_netnum, header + 18, 4);
      std::memcpy(sender.sa_nodenum, header + 22, 6);
      std::memcpy(&sender.sa_socket, header + 28, 2);
      std::memcpy(from, &sender, sizeof sender);
      *fromLength = sizeof sender;
    }
    // Bytes beyond the IPX length are the tunnel's padding, not payload.
    return declared - kIpxHeaderSize;
  }
}

int closesocket(SOCKET s) { return winsock::closesocket(s); }

}  // namespace ipx
}  // namespace tarnwick
