#include <gtest/gtest.h>

#include <string>

#include "fixtures/registry_file.h"
#include "legacy/gmain.h"
#include "legacy/legacy_state.h"
#include "legacy/gmain_fixture.h"
#include "tarnwick.h"

namespace {

using namespace tarnwick;
using tarnwick::test::MessageBlock;
using tarnwick::test::OidBuffer;
using tarnwick::test::RegistryFile;

std::string CommunityOf(const SNMP_MSG *msg) {
  return std::string(reinterpret_cast<const char *>(msg->community.data), msg->community.length);
}

TEST(CompareOid, OrdersByArcsThenByLength) {
  struct Case {
    const char *a;
    const char *b;
    int expected;
  } cases[] = {
      {"1.3.6", "1.3.6.1", -1},
      {"1.3.6.1", "1.3.6", 0},  // b is a prefix of a
      {"1.3.7", "1.3.6.1", 1},
      {"1.3.6.1", "1.3.6.1", 0},
      {"1.3.6.1.2", "1.3.6.1.10", -1},
      {"1.3.6.1.4294967295", "1.3.6.1.1", 1},  // arcs compare unsigned
      {"1.3.6.1.1", "1.3.6.1.2147483648", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    OidBuffer a, b;
    a.Set(c.a);
    b.Set(c.b);
    EXPECT_EQ(CompareOid(&a.oid, &b.oid), c.expected);
  }
  OidBuffer none, some;
  some.Set("1.3");
  EXPECT_EQ(CompareOid(&none.oid, &some.oid), -1);
  EXPECT_EQ(CompareOid(&none.oid, &none.oid), 0);
}

TEST(SnmpInit, PreparesTheBlockWithTheDefaultCommunity) {
  RegistryFile registry;  // no file: the built-in default
  MessageBlock block;
  SNMP_MSG *msg = block.msg();
  msg->version = 7;
  msg->pduType = 3;
  msg->requestId = 4711;
  msg->errorStatus = 2;
  msg->errorIndex = 1;
  for (int i = 0; i < 4; ++i) block.var(i).type = SNMP_TYPE_OCTETS;
  snmp_init(msg, 3);
  EXPECT_EQ(msg->version, 0);
  EXPECT_EQ(CommunityOf(msg), "public");
  EXPECT_EQ(msg->community.capacity, 35);
  EXPECT_EQ(msg->community.data, LegacyCommunity);
  EXPECT_EQ(msg->errorStatus, 0);
  EXPECT_EQ(msg->errorIndex, 0);
  EXPECT_EQ(msg->count, 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(block.var(i).type, SNMP_TYPE_NULL) << i;
  EXPECT_EQ(block.var(3).type, SNMP_TYPE_OCTETS) << "beyond count";
  EXPECT_EQ(msg->pduType, 3) << "left to the read";
  EXPECT_EQ(msg->requestId, 4711) << "left to the read";
}

TEST(SnmpInit, CommunitiesAreCutToTheirBuffers) {
  const std::string fortyFour(44, 'c');
  struct Case {
    const char *what;
    bool second;
    std::string text;
    std::string expected;
  } cases[] = {
      {"setting of 35", false, std::string(35, 'a'), std::string(35, 'a')},
      {"setting of 36", false, std::string(36, 'b'), std::string(35, 'b')},
      {"setting of 60", false, std::string(60, 'b'), std::string(35, 'b')},
      {"text of 43", true, std::string(43, 'c'), std::string(43, 'c')},
      {"text of 44", true, fortyFour, std::string(43, 'c')},
      {"empty text", true, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RegistryFile registry;
    MessageBlock block;
    SNMP_MSG *msg = block.msg();
    if (c.second) {
      std::string text = c.text;
      msg->community.data = reinterpret_cast<unsigned char *>(text.data());
      snmp_init2(msg, 1);
      EXPECT_EQ(msg->community.data, LegacyCommunity2);
      EXPECT_EQ(msg->community.capacity, 43);
      EXPECT_EQ(LegacyCommunity2[c.expected.size()], 0) << "followed by its NUL";
    } else {
      registry.Write(
          "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Tarnwick]\n"
          "\"DefaultReadCommunity\"=\"" +
          c.text + "\"\n");
      snmp_init(msg, 1);
      EXPECT_EQ(msg->community.data, LegacyCommunity);
      EXPECT_EQ(msg->community.capacity, 35);
      EXPECT_EQ(LegacyCommunity[c.expected.size()], 0) << "followed by its NUL";
    }
    EXPECT_EQ(CommunityOf(msg), c.expected);
  }
}

TEST(SnmpInit2, APreparedBlockKeepsItsCommunity) {
  MessageBlock block;
  SNMP_MSG *msg = block.msg();
  char text[] = "kovarin-rw";
  msg->community.data = reinterpret_cast<unsigned char *>(text);
  snmp_init2(msg, 1);
  ASSERT_EQ(msg->community.data, LegacyCommunity2);
  // Reusing the block: its community now points at the shared buffer itself.
  snmp_init2(msg, 2);
  EXPECT_EQ(CommunityOf(msg), "kovarin-rw");
  EXPECT_EQ(msg->count, 2u);

  // Every block of snmp_init2 shares the one buffer.
  MessageBlock other;
  char second[] = "second";
  other.msg()->community.data = reinterpret_cast<unsigned char *>(second);
  snmp_init2(other.msg(), 1);
  EXPECT_STREQ(reinterpret_cast<const char *>(msg->community.data), "second");
}

}  // namespace
