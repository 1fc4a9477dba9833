#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "fixtures/isolation.h"
#include "fixtures/net_bed.h"
#include "fixtures/signal_timer.h"
#include "platform/sockets.h"
#include "platform/ticks.h"

namespace {

using namespace tarnwick;

class Started : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(WSAStartup(0x0101), 0); }
  void TearDown() override { WSACleanup(); }

  static sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }

  // A bound UDP socket on 127.0.0.1 and its address.
  static SOCKET BoundUdp(sockaddr_in *address) {
    SOCKET s = winsock::socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    sockaddr_in a = Loopback(0);
    EXPECT_EQ(winsock::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    int len = sizeof *address;
    EXPECT_EQ(winsock::getsockname(s, reinterpret_cast<sockaddr *>(address), &len), 0);
    return s;
  }
};

TEST(WinsockStartCount, SocketsAndHostNameNeedAStart) {
  ASSERT_FALSE(WinsockStarted());
  EXPECT_EQ(winsock::socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  char name[256];
  EXPECT_EQ(winsock::gethostname(name, sizeof name), SOCKET_ERROR);
  EXPECT_EQ(winsock::gethostbyname("127.0.0.1"), nullptr);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR) << "nothing to clean up";

  ASSERT_EQ(WSAStartup(0x0101), 0);
  SOCKET s = winsock::socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_NE(s, INVALID_SOCKET);
  EXPECT_EQ(winsock::closesocket(s), 0);
  EXPECT_EQ(winsock::gethostname(name, sizeof name), 0);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_FALSE(WinsockStarted());
  EXPECT_NE(WSAStartup(0x0000), 0) << "version 0.0 does not exist";
  EXPECT_FALSE(WinsockStarted());
}

TEST_F(Started, DatagramLongerThanTheBufferIsAnError) {
  sockaddr_in to{};
  SOCKET receiver = BoundUdp(&to);
  SOCKET sender = winsock::socket(AF_INET, SOCK_DGRAM, 0);
  unsigned char data[100];
  std::memset(data, 0xAB, sizeof data);
  ASSERT_EQ(winsock::sendto(sender, data, 100, 0, reinterpret_cast<sockaddr *>(&to), sizeof to), 100);
  ASSERT_EQ(winsock::sendto(sender, data, 10, 0, reinterpret_cast<sockaddr *>(&to), sizeof to), 10);

  unsigned char buffer[50];
  sockaddr_in from{};
  int fromLen = sizeof from;
  EXPECT_EQ(winsock::recvfrom(receiver, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLen),
            SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  fromLen = sizeof from;
  EXPECT_EQ(winsock::recvfrom(receiver, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLen), 10)
      << "the next datagram is still received";
  EXPECT_EQ(fromLen, static_cast<int>(sizeof(sockaddr_in)));
  EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  winsock::closesocket(sender);
  winsock::closesocket(receiver);
}

TEST_F(Started, SelectReportsReadinessAndTimesOut) {
  sockaddr_in to{};
  SOCKET receiver = BoundUdp(&to);
  winsock::fd_set readable;
  winsock::fd_zero(&readable);
  winsock::fd_add(receiver, &readable);
  timeval zero{0, 0};
  EXPECT_EQ(winsock::select(0, &readable, nullptr, nullptr, &zero), 0);
  EXPECT_FALSE(winsock::fd_isset(receiver, &readable));

  SOCKET sender = winsock::socket(AF_INET, SOCK_DGRAM, 0);
  winsock::fd_set writable;
  winsock::fd_zero(&writable);
  winsock::fd_add(sender, &writable);
  EXPECT_EQ(winsock::select(0, nullptr, &writable, nullptr, &zero), 1);
  EXPECT_TRUE(winsock::fd_isset(sender, &writable));

  ASSERT_EQ(winsock::sendto(sender, "x", 1, 0, reinterpret_cast<sockaddr *>(&to), sizeof to), 1);
  winsock::fd_zero(&readable);
  winsock::fd_add(receiver, &readable);
  timeval second{1, 0};
  EXPECT_EQ(winsock::select(0, &readable, nullptr, nullptr, &second), 1);
  EXPECT_TRUE(winsock::fd_isset(receiver, &readable));

  winsock::fd_set none;
  winsock::fd_zero(&none);
  EXPECT_EQ(winsock::select(0, &none, nullptr, nullptr, &zero), SOCKET_ERROR) << "empty sets are invalid";
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  winsock::closesocket(sender);
  winsock::closesocket(receiver);
}

// A signal that interrupts a wait leaves it the time that was left, however
// often it comes: with a signal every 100 ms a wait that started again in
// full after each would never end.
TEST_F(Started, WaitsUnderASignalTimerEndWhenTheirTimeIsUp) {
  using namespace std::chrono_literals;
  sockaddr_in address{};
  SOCKET silent = BoundUdp(&address);
  struct Case {
    const char *name;
    double seconds;
    std::function<int()> wait;
  } const cases[] = {
      {"readable, 1 s", 1.0, [&] { return WaitForSocket(silent, Readiness::kRead, 1s); }},
      {"readable, 0.75 s", 0.75, [&] { return WaitForSocket(silent, Readiness::kRead, 750ms); }},
      {"sleep, 1 s", 1.0, [] { Sleep(1000); return 0; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(test::ReturnedAfter(test::UnderSignalTimer(8, c.wait), c.seconds, 0));
  }
  winsock::closesocket(silent);
}

TEST_F(Started, NonBlockingReceiveWouldBlock) {
  sockaddr_in to{};
  SOCKET s = BoundUdp(&to);
  unsigned long on = 1;
  ASSERT_EQ(winsock::ioctlsocket(s, winsock::kFIONBIO, &on), 0);
  char buffer[8];
  EXPECT_EQ(winsock::recvfrom(s, buffer, sizeof buffer, 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  winsock::closesocket(s);
}

// Callers keep 0 for "no socket": with standard input closed, neither a new
// socket nor an accepted one is descriptor 0.
TEST_F(Started, NoSocketIsDescriptorZero) {
  const int savedInput = dup(0);
  ASSERT_GE(savedInput, 0);
  ASSERT_EQ(close(0), 0);
  SOCKET listener = winsock::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  int length = sizeof address;
  winsock::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
  winsock::listen(listener, 1);
  winsock::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
  // The client is made while 0 is free again, so the accepted socket could
  // take it.
  SOCKET client = winsock::socket(AF_INET, SOCK_STREAM, 0);
  SOCKET accepted = INVALID_SOCKET;
  if (client > 0 && winsock::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
    accepted = winsock::accept(listener, nullptr, nullptr);
  const SOCKET made[] = {listener, client, accepted};
  // Standard input comes back before anything is judged.
  ASSERT_EQ(dup2(savedInput, 0), 0);
  close(savedInput);
  for (SOCKET s : made) {
    EXPECT_NE(s, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    if (s > 0) winsock::closesocket(s);
  }
}

// Windows answers a datagram too long for UDP with WSAEMSGSIZE.
TEST_F(Started, DatagramTooLongToSendIsAnError) {
  sockaddr_in to{};
  SOCKET receiver = BoundUdp(&to);
  SOCKET sender = winsock::socket(AF_INET, SOCK_DGRAM, 0);
  std::vector<char> data(65508, 'x');  // one more than UDP over IPv4 carries
  EXPECT_EQ(winsock::sendto(sender, data.data(), static_cast<int>(data.size()), 0, reinterpret_cast<sockaddr *>(&to),
                            sizeof to),
            SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(winsock::sendto(sender, data.data(), 65507, 0, reinterpret_cast<sockaddr *>(&to), sizeof to), 65507);
  winsock::closesocket(sender);
  winsock::closesocket(receiver);
}

// A pending error (here the port-unreachable answer to a connected
// datagram socket) makes the socket readable, as on Windows, so that the
// caller's next receive reports it instead of waiting out its time.
TEST_F(Started, APendingErrorMakesTheSocketReadable) {
  sockaddr_in closedPort{};
  winsock::closesocket(BoundUdp(&closedPort));
  SOCKET s = winsock::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_EQ(winsock::connect(s, reinterpret_cast<sockaddr *>(&closedPort), sizeof closedPort), 0);
  ASSERT_EQ(winsock::send(s, "x", 1, 0), 1);
  winsock::fd_set readable;
  winsock::fd_zero(&readable);
  winsock::fd_add(s, &readable);
  timeval wait{3, 0};
  EXPECT_EQ(winsock::select(0, &readable, nullptr, nullptr, &wait), 1);
  EXPECT_TRUE(winsock::fd_isset(s, &readable));
  char buffer[8];
  EXPECT_EQ(winsock::recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
  winsock::closesocket(s);
}

TEST_F(Started, AddressTextsAndHostEntries) {
  struct Case {
    const char *text;
    uint32_t hostOrder;
  } cases[] = {{"10.0.0.1", 0x0A000001}, {"192.168.0.255", 0xC0A800FF}, {"127.1", 0x7F000001},
               {"not an address", 0xFFFFFFFF}, {"", 0xFFFFFFFF}, {"1.2.3.256", 0xFFFFFFFF}};
  for (const Case &c : cases) EXPECT_EQ(ntohl(winsock::inet_addr(c.text)), c.hostOrder) << c.text;

  in_addr a{};
  a.s_addr = htonl(0xC0A80001);
  EXPECT_STREQ(winsock::inet_ntoa(a), "192.168.0.1");

  hostent *h = winsock::gethostbyname("127.0.0.1");
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->h_addr_list[0], nullptr);
  EXPECT_EQ(reinterpret_cast<in_addr *>(h->h_addr_list[0])->s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(h->h_addr_list[1], nullptr);
  EXPECT_EQ(winsock::gethostbyname("no-such-host.invalid"), nullptr);
  // Without a reachable name server the resolver cannot tell "no such host"
  // from "try again"; either is a Windows Sockets host error.
  EXPECT_TRUE(WSAGetLastError() == WSAHOST_NOT_FOUND || WSAGetLastError() == 11002) << WSAGetLastError();
}

// Windows binds only to an address that the host owns. Here the namespace
// gets an interface with 10.73.0.1/24 and lets the kernel bind any address at
// all (ip_nonlocal_bind), so that each refusal below is the stand-in's: Linux
// itself would take every one of them.
TEST_F(Started, BindTakesOnlyAnAddressThatTheHostOwns) {
  ASSERT_EQ(std::system("ip link add twsock0 type bridge && ip addr add 10.73.0.1/24 brd + dev twsock0 && "
                        "ip link set twsock0 up"),
            0);
  std::ofstream("/proc/sys/net/ipv4/ip_nonlocal_bind") << "1\n";
  struct Case {
    const char *address;
    bool bound;
  } const cases[] = {
      {"0.0.0.0", true},           {"127.0.0.1", true},         {"127.0.0.2", true},   {"10.73.0.1", true},
      {"255.255.255.255", false},  {"10.73.0.255", false},      {"127.255.255.255", false},
      {"224.0.0.1", false},        {"239.255.255.250", false},  {"10.73.0.7", false},  {"192.0.2.1", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.address);
    SOCKET s = winsock::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = winsock::inet_addr(c.address);
    WSASetLastError(0);
    const int rc = winsock::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    if (c.bound) {
      EXPECT_EQ(rc, 0) << WSAGetLastError();
    } else {
      EXPECT_EQ(rc, SOCKET_ERROR);
      EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
    }
    winsock::closesocket(s);
  }
  std::ofstream("/proc/sys/net/ipv4/ip_nonlocal_bind") << "0\n";
  EXPECT_EQ(std::system("ip link del twsock0"), 0);
}

TEST(HostEntryCodes, EveryHostErrorHasAWindowsSocketsCode) {
  struct Case {
    const char *name;
    int herr;
    int code;
  };
  const Case cases[] = {
      {"HOST_NOT_FOUND", HOST_NOT_FOUND, 11001}, {"TRY_AGAIN", TRY_AGAIN, 11002},
      {"NO_RECOVERY", NO_RECOVERY, 11003},       {"NO_DATA", NO_DATA, 11004},
      {"NETDB_INTERNAL", NETDB_INTERNAL, 11003}, {"an unknown value", 999, 11003},
  };
  for (const Case &c : cases) EXPECT_EQ(WinsockErrorFromHerrno(c.herr), c.code) << c.name;
}

TEST(Ticks, SleepAdvancesTheTickCount) {
  uint32_t before = GetTickCount();
  Sleep(30);
  EXPECT_GE(static_cast<uint32_t>(GetTickCount() - before), 30u);
}

}  // namespace
