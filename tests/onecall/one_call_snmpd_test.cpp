// The one-call requests against net-snmp's snmpd in the binary's own network
// namespace, on 127.0.0.1:161 and [::1]:161. The loopback MTU is set to 1500
// before the agent starts, so ifMtu.1 is a known INTEGER; snmpget is the
// independent oracle for what the agent holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "onecall/mib_block.h"
#include "fixtures/hosts_file.h"
#include "fixtures/registry_file.h"
#include "fixtures/snmpd.h"
#include "platform/sockets.h"
#include "tarnwick.h"

namespace {

using tarnwick::test::Snmpd;
using tarnwick::test::BlockItem;
using tarnwick::test::MibBlock;
using tarnwick::test::RegistryFile;
using tarnwick::test::WriteIpv6Preference;

const char kSysDescr[] = "1.3.6.1.2.1.1.1.0";
const char kSysObjectId[] = "1.3.6.1.2.1.1.2.0";
const char kSysContact[] = "1.3.6.1.2.1.1.4.0";
const char kSysLocation[] = "1.3.6.1.2.1.1.6.0";
const char kIfMtu1[] = "1.3.6.1.2.1.2.2.1.4.1";
const char kAuthenTraps[] = "1.3.6.1.2.1.11.30.0";
const char kMissing[] = "1.3.6.1.2.1.1.99.0";

// The value snmpget prints for oid (quotes of a string removed).
std::string Oracle(const std::string &oid, const std::string &target = "127.0.0.1") {
  std::string command = "MIBS= snmpget -v1 -r0 -t1 -c public -Oqvn " + target + " " + oid + " 2>&1";
  std::string out;
  if (FILE *p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (out.size() >= 2 && out.front() == '"' && out.back() == '"') out = out.substr(1, out.size() - 2);
  return out;
}

class OneCallAgainstSnmpd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(std::system("ip link set lo mtu 1500"), 0);
    ASSERT_TRUE(tarnwick::test::WriteHosts(""));
    agent_ = new Snmpd;
    ASSERT_TRUE(agent_->Start());
  }
  static void TearDownTestSuite() {
    delete agent_;
    agent_ = nullptr;
  }
  // No IPv6 preference unless a test writes one.
  void SetUp() override { WriteIpv6Preference(registry_, 0); }
  void TearDown() override {
    // Each call started and stopped Windows Sockets exactly once.
    EXPECT_FALSE(tarnwick::WinsockStarted());
  }

  static Snmpd *agent_;
  RegistryFile registry_;
};
Snmpd *OneCallAgainstSnmpd::agent_ = nullptr;

using Entry = int (*)(MIB_REQUEST *);
struct NamedEntry {
  const char *name;
  Entry entry;
};
const NamedEntry kIpv4Entries[] = {{"GetSetMIBs", GetSetMIBs}, {"GetSetMIBs2", GetSetMIBs2}};
const NamedEntry kAllEntries[] = {{"GetSetMIBs", GetSetMIBs},
                                  {"GetSetMIBs2", GetSetMIBs2},
                                  {"GetSetMIBsV6", GetSetMIBsV6},
                                  {"GetSetMIBs2V6", GetSetMIBs2V6}};

TEST_F(OneCallAgainstSnmpd, GetOfABlockWritesEachAnswerBack) {
  const std::string descr = Oracle(kSysDescr);
  const std::string objectId = Oracle(kSysObjectId);
  ASSERT_FALSE(descr.empty());
  for (const NamedEntry &e : kAllEntries) {
    SCOPED_TRACE(e.name);
    MibBlock block(SNMP_OP_GET, "127.0.0.1",
                   {{kSysDescr, SNMP_TYPE_NULL, 0, ""},
                    {kIfMtu1, SNMP_TYPE_INTEGER, 0, ""},
                    {kIfMtu1, SNMP_TYPE_NULL, 0, ""},
                    {kSysObjectId, SNMP_TYPE_NULL, 0, ""},
                    {kSysDescr, SNMP_TYPE_OCTETS, 0, ""}});
    ASSERT_EQ(e.entry(block.request()), 0);
    // A type-5 item takes an OCTET STRING answer as its bytes and a NUL.
    EXPECT_EQ(block.text(0), descr);
    EXPECT_EQ(block.length(0), static_cast<int>(descr.size()));
    // A type-2 item takes the number into its length; its buffer is not touched.
    EXPECT_EQ(block.length(1), 1500);
    EXPECT_EQ(block.item(1).value[0], MibBlock::kFill);
    // A type-5 item answered with an INTEGER: empty text, the number as length.
    EXPECT_EQ(block.text(2), "");
    EXPECT_EQ(block.length(2), 1500);
    // An OBJECT IDENTIFIER answer comes back as dotted text.
    EXPECT_EQ("." + block.text(3), objectId);
    EXPECT_EQ(block.text(4), descr);
    for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(block.GuardIntact(i)) << i;
  }
}

// ifSpecific.1 is zeroDotZero and sysUpTime a TimeTicks: both reach the
// block, with the object between them.
TEST_F(OneCallAgainstSnmpd, ZeroDotZeroAndTimeTicksAreWrittenBack) {
  const char kIfSpecific1[] = "1.3.6.1.2.1.2.2.1.22.1";
  const char kSysUpTime[] = "1.3.6.1.2.1.1.3.0";
  for (const NamedEntry &e : kAllEntries) {
    SCOPED_TRACE(e.name);
    MibBlock block(SNMP_OP_GET, "127.0.0.1",
                   {{kIfSpecific1, SNMP_TYPE_NULL, 0, ""},
                    {kIfMtu1, SNMP_TYPE_NULL, 0, ""},
                    {kSysUpTime, SNMP_TYPE_NULL, -1, "request value"}});
    ASSERT_EQ(e.entry(block.request()), 0);
    EXPECT_EQ(block.text(0), "0.0");
    EXPECT_EQ(block.length(0), 3);
    EXPECT_EQ(block.length(1), 1500);
    EXPECT_EQ(block.text(2), "");
    EXPECT_GT(block.length(2), 0) << "the up-time, not the request value's length";
  }
}

TEST_F(OneCallAgainstSnmpd, ByHostNameAndOverIpv6) {
  const std::string contact = Oracle(kSysContact);
  struct Case {
    const char *host;
    Entry entry;
    int preference;
  };
  const Case cases[] = {
      {"localhost", GetSetMIBs, 0}, {"localhost", GetSetMIBsV6, 0}, {"localhost", GetSetMIBsV6, 1},
      {"localhost", GetSetMIBsV6, 2}, {"::1", GetSetMIBsV6, 1},    {"::1", GetSetMIBs2V6, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.host) + " preference " + std::to_string(c.preference));
    WriteIpv6Preference(registry_, c.preference);
    MibBlock block(SNMP_OP_GET, c.host, {{kSysContact, SNMP_TYPE_NULL, 0, ""}});
    ASSERT_EQ(c.entry(block.request()), 0);
    EXPECT_EQ(block.text(0), contact);
  }
}

TEST_F(OneCallAgainstSnmpd, SetWritesTheAgentAndLeavesTheBlockAlone) {
  for (const NamedEntry &e : kAllEntries) {
    SCOPED_TRACE(e.name);
    const std::string contact = std::string("ops-") + e.name;
    const int traps = Oracle(kAuthenTraps) == "1" ? 2 : 1;
    MibBlock block(SNMP_OP_SET, "127.0.0.1",
                   {{kSysContact, SNMP_TYPE_OCTETS, -1, contact},
                    {kSysLocation, SNMP_TYPE_HEX, -1, "726f6f6d2037"},
                    {kAuthenTraps, SNMP_TYPE_INTEGER, traps, ""}});
    ASSERT_EQ(e.entry(block.request()), 0);
    EXPECT_EQ(Oracle(kSysContact), contact);
    EXPECT_EQ(Oracle(kSysLocation), "room 7");
    EXPECT_EQ(Oracle(kAuthenTraps), std::to_string(traps));
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(block.Untouched(i)) << i;
  }
}

TEST_F(OneCallAgainstSnmpd, GetNextLeavesTheBlockAlone) {
  for (const NamedEntry &e : kIpv4Entries) {
    SCOPED_TRACE(e.name);
    MibBlock block(SNMP_OP_GETNEXT, "127.0.0.1",
                   {{"1.3.6.1.2.1.1.4", SNMP_TYPE_NULL, 0, ""}, {"1.3.6.1.2.1.2.2.1.4", SNMP_TYPE_NULL, 0, ""}});
    ASSERT_EQ(e.entry(block.request()), 0);
    EXPECT_TRUE(block.Untouched(0));
    EXPECT_TRUE(block.Untouched(1));
  }
}

TEST_F(OneCallAgainstSnmpd, ErrorStatusIsReturnedAndNothingWritten) {
  struct Case {
    const char *what;
    int operation;
    std::vector<BlockItem> items;
    int result;
  };
  const Case cases[] = {
      {"get of a missing object", SNMP_OP_GET,
       {{kSysDescr, SNMP_TYPE_NULL, 0, ""}, {kMissing, SNMP_TYPE_NULL, 0, ""}}, 2},
      {"set of a wrong type", SNMP_OP_SET, {{kSysContact, SNMP_TYPE_INTEGER, 5, ""}}, 3},
  };
  for (const Case &c : cases) {
    for (const NamedEntry &e : kAllEntries) {
      SCOPED_TRACE(std::string(c.what) + " " + e.name);
      MibBlock block(c.operation, "127.0.0.1", c.items);
      EXPECT_EQ(e.entry(block.request()), c.result);
      for (size_t i = 0; i < c.items.size(); ++i) EXPECT_TRUE(block.Untouched(i)) << i;
    }
  }
}

TEST_F(OneCallAgainstSnmpd, WrongCommunityGivesNoAnswer) {
  MibBlock block(SNMP_OP_GET, "127.0.0.1", {{kSysDescr, SNMP_TYPE_NULL, 0, ""}}, "not-the-community");
  EXPECT_EQ(GetSetMIBs(block.request()), -1);
  EXPECT_TRUE(block.Untouched(0));
}

TEST_F(OneCallAgainstSnmpd, ACallerStartOfWindowsSocketsIsKept) {
  ASSERT_EQ(WinsockStart(), 1);
  MibBlock block(SNMP_OP_GET, "127.0.0.1", {{kSysDescr, SNMP_TYPE_NULL, 0, ""}});
  EXPECT_EQ(GetSetMIBs(block.request()), 0);
  EXPECT_TRUE(tarnwick::WinsockStarted());
  WinsockClose();
}

}  // namespace
