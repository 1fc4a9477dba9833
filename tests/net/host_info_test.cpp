#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "fixtures/fake_version.h"
#include "net/address_list.h"
#include "net/get_host_info.h"
#include "net/v6_connection_ctrl.h"
#include "platform/os_version.h"

namespace {

using tarnwick::test::FakeVersion;

using namespace tarnwick;
using tarnwick::test::AddressList;
using tarnwick::test::Entry;


TEST(GetAddressFamily, ByOperatingSystemVersion) {
  struct Case {
    DWORD major, minor;
    int family;
  };
  const Case cases[] = {{4, 10, AF_INET}, {5, 0, AF_INET},  {5, 1, AF_INET6},  {5, 2, AF_INET6},
                        {6, 0, AF_INET6}, {6, 1, AF_INET6}, {10, 0, AF_INET6}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    FakeVersion version(c.major, c.minor);
    int family = -7;
    EXPECT_EQ(GetHostInfo().GetAddressFamily(&family), 0);
    EXPECT_EQ(family, c.family);
  }
}

TEST(GetAddressFamily, FailingQueryLeavesTheFamilyAlone) {
  FakeVersion version(10, 0, /*fails=*/true);
  int family = -7;
  EXPECT_EQ(GetHostInfo().GetAddressFamily(&family), -1);
  EXPECT_EQ(family, -7);
}

TEST(GetAddressFamily, ThisPlatformOffersIpv6) {
  int family = -7;
  EXPECT_EQ(GetHostInfo().GetAddressFamily(&family), 0);
  EXPECT_EQ(family, AF_INET6);
}

// A walker as a function of the object, for tables.
using Walker = int (GetHostInfo::*)(int, ADDRINFOA **);

// The records a walker hands out for index 0, 1, ... until it says -2,
// as positions in the list.
std::vector<int> Walk(GetHostInfo &info, AddressList &list, size_t length, Walker walker) {
  std::vector<int> order;
  for (int i = 0; i <= static_cast<int>(length); ++i) {
    ADDRINFOA *record = reinterpret_cast<ADDRINFOA *>(0x1);
    int rc = (info.*walker)(i, &record);
    if (rc == -2) {
      EXPECT_EQ(record, reinterpret_cast<ADDRINFOA *>(0x1)) << "not written for a missing record";
      break;
    }
    EXPECT_EQ(rc, 0);
    for (size_t k = 0; k < length; ++k)
      if (list.at(k) == record) order.push_back(static_cast<int>(k));
  }
  return order;
}

struct ListCase {
  const char *what;
  std::vector<Entry> entries;
  int count, v4Count;
  std::vector<int> v4Only, v4First, v6First;
};

const ListCase kLists[] = {
    {"mixed families",
     {{AF_INET6, "2001:db8::b1", 161}, {AF_INET, "192.0.2.1", 161}, {AF_INET6, "2001:db8::b2", 161},
      {AF_INET, "192.0.2.2", 161}},
     4, 2, {1, 3}, {1, 3, 0, 2}, {0, 2, 1, 3}},
    {"a third family among them",
     {{AF_INET, "192.0.2.1", 161}, {AF_UNIX, "", 0}, {AF_INET6, "2001:db8::b1", 161}},
     3, 1, {0}, {0, 2}, {2, 0}},
    {"IPv6 only", {{AF_INET6, "::1", 161}, {AF_INET6, "2001:db8::1", 161}}, 2, 0, {}, {0, 1}, {0, 1}},
    {"IPv4 only", {{AF_INET, "192.0.2.9", 161}, {AF_INET, "127.0.0.1", 161}}, 2, 2, {0, 1}, {0, 1}, {0, 1}},
    {"only another family", {{AF_UNIX, "", 0}}, 1, 0, {}, {}, {}},
};

TEST(AddressWalkers, OrdersAndCountsOnHandBuiltLists) {
  for (const ListCase &c : kLists) {
    SCOPED_TRACE(c.what);
    AddressList list(c.entries);
    GetHostInfo info;
    list.Attach(&info);
    int count = -7;
    EXPECT_EQ(info.CountAddresses(&count), 0);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(info.CountV4Addresses(&count), 0);
    EXPECT_EQ(count, c.v4Count);
    EXPECT_EQ(Walk(info, list, c.entries.size(), &GetHostInfo::GetNthV4Address), c.v4Only);
    EXPECT_EQ(Walk(info, list, c.entries.size(), &GetHostInfo::GetNthAddressV4First), c.v4First);
    EXPECT_EQ(Walk(info, list, c.entries.size(), &GetHostInfo::GetNthAddressV6First), c.v6First);
    for (Walker walker : {&GetHostInfo::GetNthV4Address, &GetHostInfo::GetNthAddressV4First,
                          &GetHostInfo::GetNthAddressV6First}) {
      ADDRINFOA *record = nullptr;
      EXPECT_EQ((info.*walker)(-1, &record), -2);
    }
    AddressList::Detach(&info);
  }
}

TEST(AddressWalkers, WithoutAListEveryoneSaysMinusOne) {
  GetHostInfo info;
  int count = -7;
  EXPECT_EQ(info.CountAddresses(&count), -1);
  EXPECT_EQ(count, 0);
  count = -7;
  EXPECT_EQ(info.CountV4Addresses(&count), -1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(info.CountAddresses(nullptr), -1);
  EXPECT_EQ(info.CountV4Addresses(nullptr), -1);
  ADDRINFOA *record = reinterpret_cast<ADDRINFOA *>(0x1);
  EXPECT_EQ(info.GetNthV4Address(0, &record), -1);
  EXPECT_EQ(info.GetNthAddressV4First(0, &record), -1);
  EXPECT_EQ(info.GetNthAddressV6First(0, &record), -1);
  EXPECT_EQ(record, reinterpret_cast<ADDRINFOA *>(0x1));

  AddressList list({{AF_INET, "192.0.2.1", 161}});
  list.Attach(&info);
  EXPECT_EQ(info.CountAddresses(nullptr), -1) << "a null out pointer, even with a list";
  AddressList::Detach(&info);
}

TEST(ResolveAddresses, NumericHostsWithTheSocketTypeAsTheOnlyHint) {
  GetHostInfo info;
  ASSERT_EQ(info.ResolveAddresses(SOCK_DGRAM, "127.0.0.1", "161"), 0);
  EXPECT_EQ(info.hints.ai_socktype, SOCK_DGRAM);
  EXPECT_EQ(info.hints.ai_family, AF_UNSPEC);
  EXPECT_EQ(info.hints.ai_flags, 0);
  EXPECT_EQ(info.hints.ai_protocol, 0);
  int count = 0;
  EXPECT_EQ(info.CountAddresses(&count), 0);
  EXPECT_EQ(count, 1);
  ADDRINFOA *record = nullptr;
  ASSERT_EQ(info.GetNthV4Address(0, &record), 0);
  EXPECT_EQ(record->ai_socktype, SOCK_DGRAM);
  EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in *>(record->ai_addr)->sin_port), 161);

  // A second resolution keeps what the first handed out valid.
  ASSERT_EQ(info.ResolveAddresses(SOCK_DGRAM, "::1", "161"), 0);
  EXPECT_EQ(record->ai_family, AF_INET);
  EXPECT_EQ(info.CountV4Addresses(&count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(info.GetNthV4Address(0, &record), -2);
  ASSERT_EQ(info.GetNthAddressV4First(0, &record), 0);
  EXPECT_EQ(record->ai_family, AF_INET6);

  info.FreeAddresses();
  EXPECT_EQ(info.addressList, nullptr);
  EXPECT_EQ(info.CountAddresses(&count), -1);
}

TEST(ResolveAddresses, FailuresPassTheResolverCodeAndHoldNoList) {
  struct Case {
    const char *host, *service;
    int code;
  };
  const Case cases[] = {
      {nullptr, nullptr, 11001},
      {"127.0.0.1", "no-such-service-here", 10109},
  };
  for (const Case &c : cases) {
    GetHostInfo info;
    ASSERT_EQ(info.ResolveAddresses(SOCK_DGRAM, "127.0.0.1", "161"), 0);
    EXPECT_EQ(info.ResolveAddresses(SOCK_DGRAM, c.host, c.service), c.code);
    EXPECT_EQ(info.addressList, nullptr);
    int count = -7;
    EXPECT_EQ(info.CountAddresses(&count), -1);
  }
  EXPECT_EQ(GetHostInfo().ResolveAddresses(12345, "127.0.0.1", "161"), 10044);
}

TEST(V6ConnectionCtrl, KeepsShortCopiesAndResolvesTheFullTexts) {
  V6ConnectionCtrl control;
  const char host[] = "0000:0000:0000:0000:0000:0:0:1";  // 30 characters: ::1
  const char service[] = "000000000000000000161";       // 21 characters: 161
  ASSERT_EQ(control.ResolveAddresses(SOCK_DGRAM, host, service), 0);
  EXPECT_EQ(std::string(control.hostCopy), std::string(host, 22));
  EXPECT_EQ(std::string(control.serviceCopy), std::string(service, 15));
  ADDRINFOA *record = nullptr;
  ASSERT_EQ(control.GetNthAddressV6First(0, &record), 0);
  auto *address = reinterpret_cast<sockaddr_in6 *>(record->ai_addr);
  EXPECT_EQ(ntohs(address->sin6_port), 161);
  EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&address->sin6_addr));

  control.FreeAddresses();
  ASSERT_EQ(control.ResolveAddresses(SOCK_DGRAM, "127.0.0.1", nullptr), 0);
  EXPECT_STREQ(control.hostCopy, "127.0.0.1");
  EXPECT_STREQ(control.serviceCopy, "") << "a null service leaves its copy empty";

  EXPECT_EQ(control.ResolveAddresses(SOCK_DGRAM, "127.0.0.1", "exactly-15-char"), 10109);
  EXPECT_STREQ(control.serviceCopy, "exactly-15-char") << "copied before resolving, failed or not";
}

}  // namespace
