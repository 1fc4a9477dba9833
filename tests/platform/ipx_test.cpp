// The IPX stand-in against a UDP socket that plays the tunnel peer on
// 127.0.0.1:213, the default of the IpxTunnelPeer setting.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixtures/hosts_file.h"
#include "fixtures/registry_file.h"
#include "platform/ipx.h"
#include "platform/sockets.h"

namespace {

using namespace tarnwick;

using Bytes = std::vector<unsigned char>;

SOCKADDR_IPX IpxAddress(const Bytes &net, const Bytes &node, uint16_t socketNumber) {
  SOCKADDR_IPX a{};
  a.sa_family = kAF_IPX;
  std::memcpy(a.sa_netnum, net.data(), 4);
  std::memcpy(a.sa_nodenum, node.data(), 6);
  a.sa_socket = htons(socketNumber);
  return a;
}

// An IPX header as the tunnel peer would send it.
Bytes Header(uint16_t length, const SOCKADDR_IPX &to, const SOCKADDR_IPX &from) {
  Bytes h = {0xFF, 0xFF, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length), 0, 4};
  h.insert(h.end(), to.sa_netnum, to.sa_netnum + 4);
  h.insert(h.end(), to.sa_nodenum, to.sa_nodenum + 6);
  h.insert(h.end(), reinterpret_cast<const unsigned char *>(&to.sa_socket),
           reinterpret_cast<const unsigned char *>(&to.sa_socket) + 2);
  h.insert(h.end(), from.sa_netnum, from.sa_netnum + 4);
  h.insert(h.end(), from.sa_nodenum, from.sa_nodenum + 6);
  h.insert(h.end(), reinterpret_cast<const unsigned char *>(&from.sa_socket),
           reinterpret_cast<const unsigned char *>(&from.sa_socket) + 2);
  return h;
}

class IpxTunnel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(WSAStartup(0x0101), 0);
    peer_ = winsock::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(peer_, INVALID_SOCKET);
    sockaddr_in a = Loopback(213);
    ASSERT_EQ(winsock::bind(peer_, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  }
  void TearDown() override {
    winsock::closesocket(peer_);
    WSACleanup();
  }

  static sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }

  // A bound IPX socket and its UDP port.
  SOCKET BoundIpx(uint16_t *port) {
    SOCKET s = ipx::socket(kAF_IPX, SOCK_DGRAM, NSPROTO_IPX);
    EXPECT_NE(s, INVALID_SOCKET);
    SOCKADDR_IPX any{};
    any.sa_family = kAF_IPX;
    EXPECT_EQ(ipx::bind(s, reinterpret_cast<sockaddr *>(&any), sizeof any), 0);
    SOCKADDR_IPX local{};
    int len = sizeof local;
    EXPECT_EQ(ipx::getsockname(s, reinterpret_cast<sockaddr *>(&local), &len), 0);
    *port = ntohs(local.sa_socket);
    return s;
  }

  // What the peer received, and from which UDP port.
  Bytes PeerReceive(uint16_t *fromPort = nullptr) {
    unsigned char buffer[2048];
    sockaddr_in from{};
    int len = sizeof from;
    winsock::fd_set r;
    winsock::fd_zero(&r);
    winsock::fd_add(peer_, &r);
    timeval tv{2, 0};
    if (winsock::select(0, &r, nullptr, nullptr, &tv) != 1) return {};
    int n = winsock::recvfrom(peer_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &len);
    if (n < 0) return {};
    if (fromPort) *fromPort = ntohs(from.sin_port);
    return Bytes(buffer, buffer + n);
  }

  void PeerSend(const Bytes &data, uint16_t port) {
    sockaddr_in to = Loopback(port);
    ASSERT_EQ(winsock::sendto(peer_, data.data(), static_cast<int>(data.size()), 0, reinterpret_cast<sockaddr *>(&to),
                              sizeof to),
              static_cast<int>(data.size()));
  }

  static bool Readable(SOCKET s) {
    winsock::fd_set r;
    winsock::fd_zero(&r);
    winsock::fd_add(s, &r);
    timeval tv{2, 0};
    return winsock::select(0, &r, nullptr, nullptr, &tv) == 1;
  }

  SOCKET peer_ = INVALID_SOCKET;
};

TEST(IpxSocket, NeedsAStartedWinsock) {
  ASSERT_FALSE(WinsockStarted());
  EXPECT_EQ(ipx::socket(kAF_IPX, SOCK_DGRAM, NSPROTO_IPX), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(IpxSocket, FamilyTypeAndProtocolAreChecked) {
  ASSERT_EQ(WSAStartup(0x0101), 0);
  struct Case {
    int family, type, protocol, error;
  } cases[] = {
      {kAF_IPX, SOCK_DGRAM, NSPROTO_IPX, 0},
      {kAF_IPX, SOCK_DGRAM, 0, 0},
      {AF_INET, SOCK_DGRAM, NSPROTO_IPX, WSAEAFNOSUPPORT},
      {kAF_IPX, SOCK_STREAM, NSPROTO_IPX, WSAESOCKTNOSUPPORT},
      {kAF_IPX, SOCK_DGRAM, 17, WSAEPROTONOSUPPORT},
  };
  for (const Case &c : cases) {
    SOCKET s = ipx::socket(c.family, c.type, c.protocol);
    if (c.error == 0) {
      EXPECT_NE(s, INVALID_SOCKET) << c.family << " " << c.type << " " << c.protocol;
      ipx::closesocket(s);
    } else {
      EXPECT_EQ(s, INVALID_SOCKET) << c.family << " " << c.type << " " << c.protocol;
      EXPECT_EQ(WSAGetLastError(), c.error);
    }
  }
  WSACleanup();
}

TEST_F(IpxTunnel, SendFramesTheDatagramWithTheIpxHeader) {
  uint16_t port = 0;
  SOCKET s = BoundIpx(&port);
  ASSERT_NE(port, 0) << "the all-zero address takes a system-chosen socket number";

  const SOCKADDR_IPX to = IpxAddress({0, 0, 0, 0x0A}, {0, 0, 0x1B, 0x2C, 0x3D, 0x4E}, 0x900F);
  const unsigned char payload[] = {0x30, 0x03, 0x02, 0x01, 0x00};
  ASSERT_EQ(ipx::sendto(s, payload, sizeof payload, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to), 5);

  uint16_t udpPort = 0;
  Bytes got = PeerReceive(&udpPort);
  EXPECT_EQ(udpPort, port) << "the socket number is the UDP port";
  const Bytes expected = {0xFF, 0xFF, 0x00, 35, 0x00, 0x04,               // checksum, length, control, type
                          0x00, 0x00, 0x00, 0x0A,                         // destination network
                          0x00, 0x00, 0x1B, 0x2C, 0x3D, 0x4E,             // destination node
                          0x90, 0x0F,                                     // destination socket
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                   // source network and node
                          static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port),
                          0x30, 0x03, 0x02, 0x01, 0x00};
  EXPECT_EQ(got, expected);
  ipx::closesocket(s);
}

TEST_F(IpxTunnel, UnboundSocketIsBoundByItsFirstSend) {
  SOCKET s = ipx::socket(kAF_IPX, SOCK_DGRAM, NSPROTO_IPX);
  ASSERT_NE(s, INVALID_SOCKET);
  const SOCKADDR_IPX to = IpxAddress({0, 0, 0, 1}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x900F);
  const unsigned char payload[] = {0xAA};
  ASSERT_EQ(ipx::sendto(s, payload, 1, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to), 1);
  uint16_t udpPort = 0;
  Bytes got = PeerReceive(&udpPort);
  ASSERT_EQ(got.size(), 31u);
  EXPECT_EQ(Bytes(got.begin() + 10, got.begin() + 16), Bytes(6, 0xFF)) << "broadcast node passes unchanged";
  EXPECT_EQ((got[28] << 8) | got[29], udpPort);
  SOCKADDR_IPX local{};
  int len = sizeof local;
  ASSERT_EQ(ipx::getsockname(s, reinterpret_cast<sockaddr *>(&local), &len), 0);
  EXPECT_EQ(ntohs(local.sa_socket), udpPort);
  ipx::closesocket(s);
}

TEST_F(IpxTunnel, BindTakesTheSocketNumberButNoOtherNetworkOrNode) {
  SOCKET s = ipx::socket(kAF_IPX, SOCK_DGRAM, NSPROTO_IPX);
  SOCKADDR_IPX other = IpxAddress({0, 0, 0, 7}, {0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(ipx::bind(s, reinterpret_cast<sockaddr *>(&other), sizeof other), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
  other = IpxAddress({0, 0, 0, 0}, {0, 0, 0, 0, 0, 9}, 0);
  EXPECT_EQ(ipx::bind(s, reinterpret_cast<sockaddr *>(&other), sizeof other), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);

  SOCKADDR_IPX fixed = IpxAddress({0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0x4321);
  ASSERT_EQ(ipx::bind(s, reinterpret_cast<sockaddr *>(&fixed), sizeof fixed), 0);
  SOCKADDR_IPX local{};
  int len = sizeof local;
  ASSERT_EQ(ipx::getsockname(s, reinterpret_cast<sockaddr *>(&local), &len), 0);
  EXPECT_EQ(local.sa_family, kAF_IPX);
  EXPECT_EQ(ntohs(local.sa_socket), 0x4321);
  EXPECT_EQ(len, static_cast<int>(sizeof(SOCKADDR_IPX)));
  ipx::closesocket(s);
}

TEST_F(IpxTunnel, ReceiveGivesThePayloadAndTheHeaderSourceAsSender) {
  uint16_t port = 0;
  SOCKET s = BoundIpx(&port);
  const SOCKADDR_IPX me = IpxAddress({0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, port);
  const SOCKADDR_IPX agent = IpxAddress({0x12, 0x34, 0x56, 0x78}, {1, 2, 3, 4, 5, 6}, 0x900F);
  Bytes datagram = Header(30 + 3, me, agent);
  datagram.insert(datagram.end(), {0xA1, 0xB2, 0xC3});
  PeerSend(datagram, port);

  ASSERT_TRUE(Readable(s));
  unsigned char buffer[64];
  SOCKADDR_IPX from{};
  int len = sizeof from;
  ASSERT_EQ(ipx::recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &len), 3);
  EXPECT_EQ(Bytes(buffer, buffer + 3), Bytes({0xA1, 0xB2, 0xC3}));
  EXPECT_EQ(len, static_cast<int>(sizeof(SOCKADDR_IPX)));
  EXPECT_EQ(from.sa_family, kAF_IPX);
  EXPECT_EQ(std::memcmp(from.sa_netnum, agent.sa_netnum, 4), 0);
  EXPECT_EQ(std::memcmp(from.sa_nodenum, agent.sa_nodenum, 6), 0);
  EXPECT_EQ(from.sa_socket, agent.sa_socket);
  ipx::closesocket(s);
}

TEST_F(IpxTunnel, BytesBeyondTheIpxLengthAreNotPayload) {
  uint16_t port = 0;
  SOCKET s = BoundIpx(&port);
  const SOCKADDR_IPX me = IpxAddress({0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, port);
  const SOCKADDR_IPX agent = IpxAddress({0, 0, 0, 1}, {0, 0, 0, 0, 0, 1}, 0x900F);
  Bytes datagram = Header(30 + 2, me, agent);
  datagram.insert(datagram.end(), {0x01, 0x02, 0xEE, 0xEE});
  PeerSend(datagram, port);
  ASSERT_TRUE(Readable(s));
  unsigned char buffer[64];
  SOCKADDR_IPX from{};
  int len = sizeof from;
  EXPECT_EQ(ipx::recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &len), 2);
  ipx::closesocket(s);
}

TEST_F(IpxTunnel, MalformedTunnelDatagramsAreDroppedWithoutBlocking) {
  uint16_t port = 0;
  SOCKET s = BoundIpx(&port);
  const SOCKADDR_IPX me = IpxAddress({0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, port);
  const SOCKADDR_IPX agent = IpxAddress({0, 0, 0, 1}, {0, 0, 0, 0, 0, 1}, 0x900F);
  Bytes declaredTooLong = Header(30 + 10, me, agent);
  declaredTooLong.push_back(0x01);
  Bytes declaredBelowHeader = Header(12, me, agent);
  const Bytes malformed[] = {Bytes{0x01, 0x02, 0x03}, declaredTooLong, declaredBelowHeader};

  unsigned char buffer[64];
  SOCKADDR_IPX from{};
  int len = sizeof from;
  for (const Bytes &bad : malformed) {
    // Alone, it leaves nothing to receive: the blocking socket does not block.
    PeerSend(bad, port);
    ASSERT_TRUE(Readable(s));
    len = sizeof from;
    EXPECT_EQ(ipx::recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &len), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // Followed by a good one, the same receive takes the good one.
    Bytes good = Header(31, me, agent);
    good.push_back(0x77);
    PeerSend(bad, port);
    PeerSend(good, port);
    ASSERT_TRUE(Readable(s));
    len = sizeof from;
    EXPECT_EQ(ipx::recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &len), 1);
    EXPECT_EQ(buffer[0], 0x77);
  }
  ipx::closesocket(s);
}

TEST_F(IpxTunnel, PayloadLongerThanTheBufferIsAnError) {
  uint16_t port = 0;
  SOCKET s = BoundIpx(&port);
  const SOCKADDR_IPX me = IpxAddress({0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, port);
  const SOCKADDR_IPX agent = IpxAddress({0, 0, 0, 1}, {0, 0, 0, 0, 0, 1}, 0x900F);
  Bytes datagram = Header(30 + 11, me, agent);
  datagram.resize(41, 0x55);
  PeerSend(datagram, port);
  ASSERT_TRUE(Readable(s));
  unsigned char buffer[10];
  SOCKADDR_IPX from{};
  int len = sizeof from;
  EXPECT_EQ(ipx::recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &len), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  ipx::closesocket(s);
}

TEST_F(IpxTunnel, OnlyTheTunnelPeerReachesTheSocket) {
  uint16_t port = 0;
  SOCKET s = BoundIpx(&port);
  SOCKET stranger = winsock::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to = Loopback(port);
  const SOCKADDR_IPX me = IpxAddress({0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, port);
  const SOCKADDR_IPX agent = IpxAddress({0, 0, 0, 1}, {0, 0, 0, 0, 0, 1}, 0x900F);
  Bytes framed = Header(31, me, agent);
  framed.push_back(0x11);
  ASSERT_EQ(winsock::sendto(stranger, framed.data(), 31, 0, reinterpret_cast<sockaddr *>(&to), sizeof to), 31);
  framed.back() = 0x22;
  PeerSend(framed, port);

  ASSERT_TRUE(Readable(s));
  unsigned char buffer[64];
  SOCKADDR_IPX from{};
  int len = sizeof from;
  ASSERT_EQ(ipx::recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &len), 1);
  EXPECT_EQ(buffer[0], 0x22) << "the stranger's datagram never arrived";
  winsock::closesocket(stranger);
  ipx::closesocket(s);
}

TEST(IpxTunnelPeerSetting, TheSettingNamesThePeer) {
  // A name known to this binary's hosts file only.
  ASSERT_TRUE(tarnwick::test::WriteHosts("127.0.0.1\ttunnel-peer\n")) << "run through netns_run.sh";
  ASSERT_EQ(WSAStartup(0x0101), 0);
  struct Case {
    const char *setting;
    int family;
    const char *address;
    uint16_t port;
  } cases[] = {
      {"127.0.0.1:2213", AF_INET, "127.0.0.1", 2213},
      {"127.0.0.1", AF_INET, "127.0.0.1", 213},
      {"127.0.0.1:65535", AF_INET, "127.0.0.1", 65535},
      {"[::1]:2213", AF_INET6, "::1", 2213},
      {"[::1]", AF_INET6, "::1", 213},
      {"::1", AF_INET6, "::1", 213},
      // The resolver's address takes the port of the setting.
      {"tunnel-peer:2213", AF_INET, "127.0.0.1", 2213},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.setting);
    tarnwick::test::RegistryFile registry;
    registry.Write("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Tarnwick]\n"
                   "\"IpxTunnelPeer\"=\"" + std::string(c.setting) + "\"\n");
    sockaddr_storage peerAddress{};
    int peerLength;
    if (c.family == AF_INET) {
      auto *a = reinterpret_cast<sockaddr_in *>(&peerAddress);
      a->sin_family = AF_INET;
      a->sin_port = htons(c.port);
      inet_pton(AF_INET, c.address, &a->sin_addr);
      peerLength = sizeof *a;
    } else {
      auto *a = reinterpret_cast<sockaddr_in6 *>(&peerAddress);
      a->sin6_family = AF_INET6;
      a->sin6_port = htons(c.port);
      inet_pton(AF_INET6, c.address, &a->sin6_addr);
      peerLength = sizeof *a;
    }
    SOCKET peer = winsock::socket(c.family, SOCK_DGRAM, 0);
    ASSERT_EQ(winsock::bind(peer, reinterpret_cast<sockaddr *>(&peerAddress), peerLength), 0);

    SOCKET s = ipx::socket(kAF_IPX, SOCK_DGRAM, NSPROTO_IPX);
    ASSERT_NE(s, INVALID_SOCKET);
    const SOCKADDR_IPX to = IpxAddress({0, 0, 0, 1}, {0, 0, 0, 0, 0, 1}, 0x900F);
    const unsigned char payload[] = {0x42};
    EXPECT_EQ(ipx::sendto(s, payload, 1, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to), 1);
    winsock::fd_set r;
    winsock::fd_zero(&r);
    winsock::fd_add(peer, &r);
    timeval tv{2, 0};
    ASSERT_EQ(winsock::select(0, &r, nullptr, nullptr, &tv), 1) << "the peer got nothing";
    unsigned char buffer[64];
    EXPECT_EQ(winsock::recvfrom(peer, buffer, sizeof buffer, 0, nullptr, nullptr), 31);
    ipx::closesocket(s);
    winsock::closesocket(peer);
  }

  for (const char *setting : {"127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:21x", "[::1", "[::1]x", "nowhere.invalid"}) {
    SCOPED_TRACE(setting);
    tarnwick::test::RegistryFile registry;
    registry.Write("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Tarnwick]\n"
                   "\"IpxTunnelPeer\"=\"" + std::string(setting) + "\"\n");
    EXPECT_EQ(ipx::socket(kAF_IPX, SOCK_DGRAM, NSPROTO_IPX), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
  }
  WSACleanup();
}

}  // namespace
