// Runs in a private network namespace: listens and connects on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fixtures/registry_file.h"
#include "net/address_list.h"
#include "net/get_host_info.h"
#include "net/read_ip_prior.h"
#include "net/v6_connection_ctrl.h"

namespace {

using namespace tarnwick;
using tarnwick::test::AddressList;
using tarnwick::test::Entry;
using tarnwick::test::RegistryFile;
using tarnwick::test::WriteIpv6Preference;

class ConnectPreferred : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(WSAStartup(0x0202), 0);
    v4Port_ = Listen(AF_INET, "127.0.0.1");
    v6Port_ = Listen(AF_INET6, "::1");
    v4Refused_ = UnusedPort(AF_INET, "127.0.0.1");
    v6Refused_ = UnusedPort(AF_INET6, "::1");
  }
  void TearDown() override {
    for (SOCKET s : listeners_) winsock::closesocket(s);
    WSACleanup();
  }

  static void Fill(int family, const char *text, uint16_t port, sockaddr_storage *address, int *length) {
    std::memset(address, 0, sizeof *address);
    if (family == AF_INET) {
      auto *a = reinterpret_cast<sockaddr_in *>(address);
      a->sin_family = AF_INET;
      a->sin_port = htons(port);
      inet_pton(AF_INET, text, &a->sin_addr);
      *length = sizeof(sockaddr_in);
    } else {
      auto *a = reinterpret_cast<sockaddr_in6 *>(address);
      a->sin6_family = AF_INET6;
      a->sin6_port = htons(port);
      inet_pton(AF_INET6, text, &a->sin6_addr);
      *length = sizeof(sockaddr_in6);
    }
  }

  static uint16_t Bound(SOCKET s) {
    sockaddr_storage a{};
    int length = sizeof a;
    EXPECT_EQ(winsock::getsockname(s, reinterpret_cast<sockaddr *>(&a), &length), 0);
    return ntohs(reinterpret_cast<sockaddr_in *>(&a)->sin_port);  // same place in both families
  }

  uint16_t Listen(int family, const char *text) {
    SOCKET s = winsock::socket(family, SOCK_STREAM, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    sockaddr_storage a;
    int length;
    Fill(family, text, 0, &a, &length);
    EXPECT_EQ(winsock::bind(s, reinterpret_cast<sockaddr *>(&a), length), 0);
    EXPECT_EQ(winsock::listen(s, 8), 0);
    listeners_.push_back(s);
    return Bound(s);
  }

  // A port that was just free: nothing listens there, so a connect is refused.
  static uint16_t UnusedPort(int family, const char *text) {
    SOCKET s = winsock::socket(family, SOCK_STREAM, 0);
    sockaddr_storage a;
    int length;
    Fill(family, text, 0, &a, &length);
    EXPECT_EQ(winsock::bind(s, reinterpret_cast<sockaddr *>(&a), length), 0);
    uint16_t port = Bound(s);
    winsock::closesocket(s);
    return port;
  }

  // The connected peer of a socket as family and port, or {0, 0}.
  static std::pair<int, uint16_t> Peer(SOCKET s) {
    sockaddr_storage a{};
    int length = sizeof a;
    if (winsock::getpeername(s, reinterpret_cast<sockaddr *>(&a), &length) != 0) return {0, 0};
    return {a.ss_family, ntohs(reinterpret_cast<sockaddr_in *>(&a)->sin_port)};
  }

  uint16_t v4Port_ = 0, v6Port_ = 0, v4Refused_ = 0, v6Refused_ = 0;
  std::vector<SOCKET> listeners_;
};

TEST_F(ConnectPreferred, TriesTheAddressesThePreferenceAsksFor) {
  enum Port { kV4Listening, kV4Refused, kV6Listening, kV6Refused };
  auto entry = [&](Port p) -> Entry {
    switch (p) {
      case kV4Listening: return {AF_INET, "127.0.0.1", v4Port_, SOCK_STREAM};
      case kV4Refused: return {AF_INET, "127.0.0.1", v4Refused_, SOCK_STREAM};
      case kV6Listening: return {AF_INET6, "::1", v6Port_, SOCK_STREAM};
      case kV6Refused: return {AF_INET6, "::1", v6Refused_, SOCK_STREAM};
    }
    return {};
  };
  struct Case {
    const char *what;
    std::vector<Port> list;
    int preference;
    int result;
    int connectedTo;  // position in the list; -1 none (tried and failed), -2 nothing tried
  };
  const Case cases[] = {
      {"off: the first IPv4 address", {kV6Listening, kV4Listening}, kIpv6Off, 0, 1},
      {"after: the first IPv4 address", {kV6Listening, kV4Listening}, kIpv6After, 0, 1},
      {"first: IPv6 before IPv4", {kV4Listening, kV6Listening}, kIpv6First, 0, 1},
      {"off: IPv4 refused, IPv6 not tried", {kV6Listening, kV4Refused}, kIpv6Off, 1, -1},
      {"after: IPv4 refused, then IPv6", {kV6Listening, kV4Refused}, kIpv6After, 0, 0},
      {"off: only the first IPv4 address is tried", {kV4Refused, kV4Listening}, kIpv6Off, 1, -1},
      {"after: the IPv6-first walk reaches the second IPv4 address",
       {kV6Refused, kV4Refused, kV4Listening}, kIpv6After, 0, 2},
      {"first: IPv6 refused, then IPv4", {kV4Listening, kV6Refused}, kIpv6First, 0, 0},
      {"off: IPv6 only", {kV6Listening}, kIpv6Off, 1, -2},
      {"after: IPv6 only", {kV6Listening}, kIpv6After, 0, 0},
      {"first: nothing listens", {kV4Refused, kV6Refused}, kIpv6First, 1, -1},
  };
  RegistryFile file;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WriteIpv6Preference(file, c.preference);
    std::vector<Entry> entries;
    for (Port p : c.list) entries.push_back(entry(p));
    AddressList list(entries);
    GetHostInfo info;
    list.Attach(&info);

    SOCKET s = 0;
    sockaddr address;
    std::memset(&address, 0xEE, sizeof address);
    EXPECT_EQ(info.ConnectPreferred(&s, &address), c.result);
    if (c.connectedTo == -2) {
      EXPECT_EQ(s, 0) << "the handle given is kept";
    } else if (c.connectedTo == -1) {
      EXPECT_EQ(s, INVALID_SOCKET);
    } else {
      const Entry &want = entries[c.connectedTo];
      EXPECT_EQ(Peer(s), std::make_pair(want.family, want.port));
      EXPECT_EQ(std::memcmp(&address, list.at(c.connectedTo)->ai_addr, sizeof address), 0)
          << "the first 16 bytes of the record's address";
      winsock::closesocket(s);
    }
    AddressList::Detach(&info);
  }
}

TEST_F(ConnectPreferred, ClosesTheSocketItIsGiven) {
  RegistryFile file;
  SOCKET old = winsock::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_NE(old, INVALID_SOCKET);
  struct stat before;
  ASSERT_EQ(fstat(old, &before), 0);

  GetHostInfo info;  // no list: nothing to connect to, but the old socket goes
  SOCKET s = old;
  sockaddr address{};
  EXPECT_EQ(info.ConnectPreferred(&s, &address), 1);
  EXPECT_EQ(s, INVALID_SOCKET) << "not left naming the closed socket";
  struct stat after;
  EXPECT_TRUE(fstat(old, &after) != 0 || after.st_ino != before.st_ino) << "the old socket is closed";

  s = 0;  // 0 means no socket: descriptor 0 is not touched
  EXPECT_EQ(info.ConnectPreferred(&s, &address), 1);
  EXPECT_NE(fcntl(0, F_GETFD), -1);
}

TEST_F(ConnectPreferred, ConnectByNameResolvesFirst) {
  RegistryFile file;
  WriteIpv6Preference(file, kIpv6After);
  const std::string port = std::to_string(v6Port_);
  V6ConnectionCtrl control;
  SOCKET s = 0;
  sockaddr address{};
  EXPECT_EQ(control.ConnectByName(SOCK_STREAM, "::1", port.c_str(), &s, &address), 0);
  EXPECT_EQ(Peer(s), std::make_pair(AF_INET6, v6Port_));
  EXPECT_STREQ(control.hostCopy, "::1");
  winsock::closesocket(s);

  V6ConnectionCtrl unresolved;
  s = 0;
  EXPECT_EQ(unresolved.ConnectByName(SOCK_STREAM, "127.0.0.1", "no-such-service-here", &s, &address), 1);
  EXPECT_EQ(s, 0) << "nothing was tried";
}

TEST(ConnectPreferredWithoutWinsock, NoSocketCanBeMade) {
  AddressList list({{AF_INET, "127.0.0.1", 9, SOCK_DGRAM}});
  GetHostInfo info;
  list.Attach(&info);
  SOCKET s = 0;
  sockaddr address{};
  EXPECT_EQ(info.ConnectPreferred(&s, &address), 1);
  EXPECT_EQ(s, INVALID_SOCKET);
  AddressList::Detach(&info);
}

}  // namespace
