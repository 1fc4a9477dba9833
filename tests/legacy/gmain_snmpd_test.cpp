// The gmain family against net-snmp's snmpd, on both roads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fixtures/registry_file.h"
#include "fixtures/snmpd.h"
#include "legacy/gmain_fixture.h"
#include "platform/sockets.h"
#include "snmp/load_test_util.h"
#include "tarnwick.h"

namespace {

using namespace tarnwick;
using tarnwick::test::MessageBlock;
using tarnwick::test::OpenDescriptors;
using tarnwick::test::RegistryFile;
using tarnwick::test::Results;
using tarnwick::test::WriteIpv6Preference;

const char kSysLocation[] = "1.3.6.1.2.1.1.6.0";
const char kSysObjectId[] = "1.3.6.1.2.1.1.2.0";
const char kSysServices[] = "1.3.6.1.2.1.1.7.0";
const char kMissing[] = "1.3.6.1.2.1.1.99.0";

class GmainSnmpd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("CONF", TW_SOURCE_DIR "/tests/legacy/snmpd_legacy.conf", 1);
    ASSERT_TRUE(agent_.Start());
  }
  static void TearDownTestSuite() { agent_.Stop(); }
  void TearDown() override { EXPECT_FALSE(WinsockStarted()); }

  static tarnwick::test::Snmpd agent_;
  RegistryFile registry_;
  MessageBlock block_;
};
tarnwick::test::Snmpd GmainSnmpd::agent_;

TEST_F(GmainSnmpd, BothRoadsReadTheSameValues) {
  struct Case {
    int preference;
    const char *host;
  } cases[] = {{0, "127.0.0.1"}, {0, "localhost"}, {1, "127.0.0.1"}, {1, "::1"}, {2, "::1"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.preference) + " " + c.host);
    WriteIpv6Preference(registry_, c.preference);
    block_.Names({kSysLocation, kSysObjectId, kSysServices});
    snmp_init(block_.msg(), 3);
    Results results;
    ASSERT_EQ(gmain2(block_.msg(), results.vars(), 3, c.host), 0);
    EXPECT_EQ(results.Text(0), "Building 7, room 12");
    EXPECT_EQ(block_.msg()->vars[1].type, SNMP_TYPE_OID);
    EXPECT_EQ(block_.OidValue(1).rfind("1.3.6.1.4.1.8072.", 0), 0u) << block_.OidValue(1);
    EXPECT_TRUE(results.Untouched(1));
    EXPECT_EQ(results.var(2).intValue, 72);
    EXPECT_EQ(block_.Name(0), kSysLocation) << "the answer's names";
    EXPECT_EQ(block_.msg()->pduType, 2) << "GetResponse";
  }
}

TEST_F(GmainSnmpd, AnIpv6AddressNeedsTheIpv6AwareRoad) {
  WriteIpv6Preference(registry_, 0);
  block_.Names({kSysLocation});
  snmp_init(block_.msg(), 1);
  Results results;
  EXPECT_EQ(gmain2(block_.msg(), results.vars(), 1, "::1"), 5) << "no IPv4 address to look up";
}

TEST_F(GmainSnmpd, GmainChecksTheExpectedTypes) {
  WriteIpv6Preference(registry_, 0);
  {
    ASSERT_EQ(WSAStartup(0x0101), 0);
    EXPECT_EQ(SetIP2("x127.0.0.1 snmpd"), 1);
    WSACleanup();
  }
  block_.Names({kSysLocation, kSysServices});
  Results results;
  results.var(0).type = SNMP_TYPE_OCTETS;
  results.var(1).type = SNMP_TYPE_INTEGER;
  snmp_init(block_.msg(), 2);
  ASSERT_EQ(gmain(block_.msg(), results.vars(), 2), 0);
  EXPECT_EQ(results.Text(0), "Building 7, room 12");
  EXPECT_EQ(results.var(1).intValue, 72);

  Results wrong;
  wrong.var(0).type = SNMP_TYPE_INTEGER;
  snmp_init(block_.msg(), 1);
  EXPECT_EQ(gmain(block_.msg(), wrong.vars(), 1), 5);
  EXPECT_TRUE(wrong.Untouched(0));
}

TEST_F(GmainSnmpd, NoSuchNameLeavesTheResults) {
  for (int preference : {0, 1}) {
    SCOPED_TRACE(preference);
    WriteIpv6Preference(registry_, preference);
    block_.Names({kSysLocation, kMissing});
    snmp_init(block_.msg(), 2);
    Results results;
    EXPECT_EQ(gmain2(block_.msg(), results.vars(), 2, "127.0.0.1"), 2);
    EXPECT_EQ(block_.msg()->errorIndex, 2);
    EXPECT_TRUE(results.Untouched(0));
    EXPECT_TRUE(results.Untouched(1));
  }
}

TEST_F(GmainSnmpd, AWrongCommunityGetsNoAnswer) {
  WriteIpv6Preference(registry_, 0);
  block_.Names({kSysLocation});
  char community[] = "not-public";
  block_.msg()->community.data = reinterpret_cast<unsigned char *>(community);
  snmp_init2(block_.msg(), 1);
  Results results;
  EXPECT_EQ(gmain2_timeout(block_.msg(), results.vars(), 1, "127.0.0.1", 1), 5);
  EXPECT_TRUE(results.Untouched(0));
}

TEST_F(GmainSnmpd, ReadsLeaveNoSocketOpen) {
  {
    ASSERT_EQ(WSAStartup(0x0101), 0);
    ASSERT_EQ(SetIP2("x127.0.0.1 snmpd"), 1);
    WSACleanup();
  }
  // Answered reads on both roads, and on the IPv4 road one that the agent
  // refuses (127.0.0.2 has no agent) and one that gets no wait at all.
  const int before = OpenDescriptors();
  for (int preference : {0, 1}) {
    SCOPED_TRACE(preference);
    WriteIpv6Preference(registry_, preference);
    for (int i = 0; i < 5; ++i) {
      block_.Names({kSysServices});
      Results results;
      results.var(0).type = SNMP_TYPE_INTEGER;
      snmp_init(block_.msg(), 1);
      EXPECT_EQ(gmain(block_.msg(), results.vars(), 1), 0);
      snmp_init(block_.msg(), 1);
      EXPECT_EQ(gmain2(block_.msg(), results.vars(), 1, "127.0.0.1"), 0);
      snmp_init(block_.msg(), 1);
      EXPECT_EQ(gmain2_timeout(block_.msg(), results.vars(), 1, "127.0.0.1", 1), 0);
    }
  }
  WriteIpv6Preference(registry_, 0);
  Results results;
  snmp_init(block_.msg(), 1);
  EXPECT_EQ(gmain2_timeout(block_.msg(), results.vars(), 1, "127.0.0.2", 1), 5);
  snmp_init(block_.msg(), 1);
  EXPECT_EQ(gmain2_timeout(block_.msg(), results.vars(), 1, "127.0.0.1", 0), 5);
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
