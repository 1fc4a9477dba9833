// IPX stand-in. Linux has no IPX any more, so IPX datagrams travel over UDP as
// RFC 1234 tunnels them: each IPX datagram (a 30-byte big-endian header, then
// the payload) is the payload of one UDP datagram exchanged with the tunnel
// peer named by settings::IpxTunnelPeer() (default 127.0.0.1:213).
//
//  - An IPX socket is a UDP socket (so winsock::select, ioctlsocket,
//    setsockopt and closesocket work on it unchanged); it needs a started
//    Windows Sockets like any other socket.
//  - Binding to the all-zero IPX address takes a system-chosen UDP port,
//    which is the local socket number; the local network and node numbers
//    are 0. Once bound (or at the first send of an unbound socket) the UDP
//    socket is connected to the tunnel peer, so nothing but the peer's
//    datagrams reach it.
//  - Sent datagrams carry checksum FFFF, transport control 0, packet type 4
//    (the type SNMP over IPX uses) and the local address as the source.
//  - The sender of a received datagram is the source network, node and socket
//    of its IPX header. A datagram too short for its header, or whose header
//    length disagrees with what arrived, is dropped as if it had never come;
//    when nothing else is waiting the receive fails with WSAEWOULDBLOCK.
//  - Broadcast is destination node FF:FF:FF:FF:FF:FF; the tunnel peer
//    delivers it to every node of the destination network.
//  - Calls with a socket number take and give it in network byte order, as
//    the sa_socket field holds it.
#ifndef TARNWICK_PLATFORM_IPX_H
#define TARNWICK_PLATFORM_IPX_H

#include <cstdint>

#include "platform/sockets.h"

namespace tarnwick {

// The IPX address family and protocol numbers of the Windows Sockets API
// (Linux's own AF_IPX macro has another value and is not used).
constexpr int kAF_IPX = 6;
constexpr int NSPROTO_IPX = 1000;

// An IPX socket address.
struct SOCKADDR_IPX {
  uint16_t sa_family;           // kAF_IPX
  unsigned char sa_netnum[4];   // network number
  unsigned char sa_nodenum[6];  // node number
  uint16_t sa_socket;           // socket number, network byte order
};
static_assert(sizeof(SOCKADDR_IPX) == 14, "the IPX address record is 14 bytes");

constexpr int kIpxHeaderSize = 30;

namespace ipx {

// (kAF_IPX, SOCK_DGRAM, NSPROTO_IPX or 0): a new IPX socket, else
// INVALID_SOCKET (WSAEAFNOSUPPORT, WSAESOCKTNOSUPPORT, WSAEPROTONOSUPPORT, a
// tunnel peer that does not resolve: WSAHOST_NOT_FOUND).
SOCKET socket(int family, int type, int protocol);
// Binds to the socket number of address (0: one of the system's choice);
// its network and node numbers must be 0 (WSAEADDRNOTAVAIL otherwise).
int bind(SOCKET s, const sockaddr *address, int length);
// The local IPX address: network 0, node 0, the socket number.
int getsockname(SOCKET s, sockaddr *address, int *length);
// Sends one IPX datagram to the SOCKADDR_IPX at to; the payload length sent,
// or SOCKET_ERROR.
int sendto(SOCKET s, const void *data, int length, int flags, const sockaddr *to, int toLength);
// Receives one IPX datagram's payload; its sender as a SOCKADDR_IPX in from.
// A payload longer than size is an error (WSAEMSGSIZE), as for UDP.
int recvfrom(SOCKET s, void *buffer, int size, int flags, sockaddr *from, int *fromLength);
int closesocket(SOCKET s);

}  // namespace ipx
}  // namespace tarnwick

#endif
