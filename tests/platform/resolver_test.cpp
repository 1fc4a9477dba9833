#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>

#include <string>

#include "platform/resolver.h"

namespace {

using namespace tarnwick;

TEST(ResolverCodes, EveryEaiValueHasAWindowsSocketsCode) {
  struct Case {
    const char *name;
    int eai;
    int code;
  };
  const Case cases[] = {
      {"success", 0, 0},
      {"EAI_NONAME", EAI_NONAME, 11001},
      {"EAI_AGAIN", EAI_AGAIN, 11002},
      {"EAI_FAIL", EAI_FAIL, 11003},
      {"EAI_NODATA", EAI_NODATA, 11004},
      {"EAI_FAMILY", EAI_FAMILY, 10047},
      {"EAI_SOCKTYPE", EAI_SOCKTYPE, 10044},
      {"EAI_SERVICE", EAI_SERVICE, 10109},
      {"EAI_BADFLAGS", EAI_BADFLAGS, 10022},
      {"EAI_MEMORY", EAI_MEMORY, 8},
      {"EAI_ADDRFAMILY", EAI_ADDRFAMILY, 11004},
      {"EAI_OVERFLOW", EAI_OVERFLOW, 10014},
      {"EAI_SYSTEM", EAI_SYSTEM, 11003},
      {"an unknown value", -999, 11003},
  };
  for (const Case &c : cases) EXPECT_EQ(WinsockErrorFromEai(c.eai), c.code) << c.name;
}

TEST(Getaddrinfo, FailuresAsTheWindowsResolverReportsThem) {
  struct Case {
    const char *what;
    const char *host, *service;
    int family, socketType, flags;
    int code;
  };
  const Case cases[] = {
      {"neither host nor service", nullptr, nullptr, AF_UNSPEC, SOCK_DGRAM, 0, 11001},
      {"not a numeric host", "not-an-address", "161", AF_UNSPEC, SOCK_DGRAM, AI_NUMERICHOST, 11001},
      {"unknown service", "127.0.0.1", "no-such-service-here", AF_UNSPEC, SOCK_DGRAM, 0, 10109},
      {"unknown socket type", "127.0.0.1", "161", AF_UNSPEC, 12345, 0, 10044},
      {"unknown family", "127.0.0.1", "161", 12345, SOCK_DGRAM, 0, 10047},
      {"bad flags", nullptr, "161", AF_UNSPEC, SOCK_DGRAM, AI_CANONNAME, 10022},
      {"an IPv6 host for IPv4 only", "::1", "161", AF_INET, SOCK_DGRAM, 0, 11004},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    addrinfo hints{};
    hints.ai_family = c.family;
    hints.ai_socktype = c.socketType;
    hints.ai_flags = c.flags;
    addrinfo *list = reinterpret_cast<addrinfo *>(0x1);
    WSASetLastError(0);
    EXPECT_EQ(winsock::getaddrinfo(c.host, c.service, &hints, &list), c.code);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(WSAGetLastError(), c.code);
  }
}

TEST(Getaddrinfo, NumericHostsOfBothFamilies) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *list = nullptr;
  ASSERT_EQ(winsock::getaddrinfo("192.0.2.7", "161", &hints, &list), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ai_family, AF_INET);
  EXPECT_EQ(list->ai_next, nullptr);
  auto *v4 = reinterpret_cast<sockaddr_in *>(list->ai_addr);
  EXPECT_EQ(ntohs(v4->sin_port), 161);
  EXPECT_EQ(v4->sin_addr.s_addr, inet_addr("192.0.2.7"));
  winsock::freeaddrinfo(list);

  ASSERT_EQ(winsock::getaddrinfo("2001:db8::5", "161", &hints, &list), 0);
  EXPECT_EQ(list->ai_family, AF_INET6);
  EXPECT_EQ(list->ai_socktype, SOCK_DGRAM);
  winsock::freeaddrinfo(list);
  winsock::freeaddrinfo(nullptr);
}

TEST(Getnameinfo, NumericTextsAndBufferRules) {
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(161);
  inet_pton(AF_INET6, "2001:db8::5", &v6.sin6_addr);
  char host[1025];
  char service[32];
  const int numeric = NI_NUMERICHOST | NI_NUMERICSERV;
  ASSERT_EQ(winsock::getnameinfo(reinterpret_cast<sockaddr *>(&v6), sizeof v6, host, sizeof host, service,
                                 sizeof service, numeric),
            0);
  EXPECT_STREQ(host, "2001:db8::5");
  EXPECT_STREQ(service, "161");

  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(161);
  v4.sin_addr.s_addr = inet_addr("192.0.2.7");
  char tiny[4];
  EXPECT_EQ(winsock::getnameinfo(reinterpret_cast<sockaddr *>(&v4), sizeof v4, tiny, sizeof tiny, service,
                                 sizeof service, numeric),
            10014)
      << "a host buffer too small";
  EXPECT_EQ(WSAGetLastError(), 10014);
  sockaddr_in other = v4;
  other.sin_family = 12345;
  EXPECT_EQ(winsock::getnameinfo(reinterpret_cast<sockaddr *>(&other), sizeof other, host, sizeof host, service,
                                 sizeof service, numeric),
            10047);
}

}  // namespace
