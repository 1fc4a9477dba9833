// Loads against net-snmp's snmpd on udp:127.0.0.1:161 and udp6:[::1]:161,
// started once for the binary in its own network namespace.
#include <gtest/gtest.h>
#include <netdb.h>

#include <string>

#include "fixtures/snmpd.h"
#include "snmp/load_test_util.h"
#include "snmp/snmp.h"
#include "tarnwick.h"

namespace {

using namespace tarnwick::test;

const char kSysDescr[] = "1.3.6.1.2.1.1.1.0";
const char kSysContact[] = "1.3.6.1.2.1.1.4.0";
const char kSysName[] = "1.3.6.1.2.1.1.5.0";
const char kSysLocation[] = "1.3.6.1.2.1.1.6.0";

tarnwick::test::Snmpd g_agent;

class SnmpdLoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(g_agent.Start()) << "snmpd did not start"; }
  static void TearDownTestSuite() { g_agent.Stop(); }

  void SetUp() override {
    ASSERT_TRUE(g_agent.Running());
    ASSERT_EQ(WinsockStart(), 1);
  }
  void TearDown() override {
    for (SNMP *h : handles_) Quit(h);
    WinsockClose();
  }

  // A handle with write community "private" and read community "public".
  SNMP *Handle(int operation, const char *address = "127.0.0.1") {
    SNMP *h = NewHandle(operation, 200, address);
    handles_.push_back(h);
    return h;
  }

  // The value of one object as a get reads it back.
  std::string Get(const char *oid, int *type = nullptr) {
    SNMP *h = Handle(SNMP_OP_GET);
    EXPECT_TRUE(Add(h, Record(oid, SNMP_TYPE_NULL)));
    EXPECT_EQ(Load(h), 0);
    if (type) *type = Answer(h, 0).type;
    return AnswerText(h, 0);
  }

 private:
  std::vector<SNMP *> handles_;
};

TEST_F(SnmpdLoad, GetReadsTheObjects) {
  SNMP *h = Handle(SNMP_OP_GET);
  ASSERT_TRUE(Add(h, Record(kSysDescr, SNMP_TYPE_NULL)));
  ASSERT_TRUE(Add(h, Record("1.3.6.1.2.1.1.3.0", SNMP_TYPE_NULL)));  // sysUpTime
  EXPECT_EQ(Load(h), 0);
  OID_VALUE descr = Answer(h, 0);
  EXPECT_STREQ(descr.oid, kSysDescr);
  EXPECT_EQ(descr.type, SNMP_TYPE_OCTETS);
  EXPECT_GT(descr.length, 0);
  const OID_VALUE upTime = Answer(h, 1);
  EXPECT_EQ(upTime.type, SNMP_TYPE_TIMETICKS);
  EXPECT_GT(upTime.length, 0) << "the agent's up-time in hundredths of a second";
  EXPECT_STREQ(upTime.value, "");
  char buffer[4];
  int length = sizeof buffer;
  EXPECT_GE(GetValue(1, buffer, &length, h), upTime.length);
  EXPECT_EQ(GetError_Sts(h), 0);
  EXPECT_EQ(GetError_Idx(h), 0);
}

// ifSpecific.1 is zeroDotZero: its value 0.0 lies outside 1.3, and the
// objects asked for around it still arrive.
TEST_F(SnmpdLoad, AnOidValueOfZeroDotZeroArrivesWithTheObjectsAroundIt) {
  const char kIfSpecific1[] = "1.3.6.1.2.1.2.2.1.22.1";
  SNMP *h = Handle(SNMP_OP_GET);
  ASSERT_TRUE(Add(h, Record(kSysDescr, SNMP_TYPE_NULL)));
  ASSERT_TRUE(Add(h, Record(kIfSpecific1, SNMP_TYPE_NULL)));
  ASSERT_TRUE(Add(h, Record("1.3.6.1.2.1.1.3.0", SNMP_TYPE_NULL)));
  ASSERT_EQ(Load(h), 0);
  OID_VALUE records[3] = {};
  ASSERT_EQ(GetValuesEx(records, 3, h), 0);
  EXPECT_STREQ(records[0].oid, kSysDescr);
  EXPECT_EQ(records[0].type, SNMP_TYPE_OCTETS);
  EXPECT_GT(records[0].length, 0);
  EXPECT_STREQ(records[1].oid, kIfSpecific1);
  EXPECT_EQ(records[1].type, SNMP_TYPE_OID);
  EXPECT_STREQ(records[1].value, "0.0");
  EXPECT_EQ(records[1].length, 3);
  EXPECT_STREQ(records[2].oid, "1.3.6.1.2.1.1.3.0");
  EXPECT_EQ(records[2].type, SNMP_TYPE_TIMETICKS);
  EXPECT_GT(records[2].length, 0);
}

TEST_F(SnmpdLoad, GetNextAnswersWithTheFollowingObject) {
  SNMP *h = Handle(SNMP_OP_GETNEXT);
  ASSERT_TRUE(Add(h, Record("1.3.6.1.2.1.1", SNMP_TYPE_NULL)));
  ASSERT_TRUE(Add(h, Record(kSysDescr, SNMP_TYPE_NULL)));
  EXPECT_EQ(Load(h), 0);
  EXPECT_STREQ(Answer(h, 0).oid, kSysDescr);
  EXPECT_STREQ(Answer(h, 1).oid, "1.3.6.1.2.1.1.2.0");
  EXPECT_EQ(Answer(h, 1).type, SNMP_TYPE_OID);
}

TEST_F(SnmpdLoad, SetWritesWhatAGetReadsBack) {
  struct Case {
    const char *oid;
    int type;
    std::string value, readBack;
  } cases[] = {
      {kSysContact, SNMP_TYPE_OCTETS, "tarnwick contact", "tarnwick contact"},
      {kSysName, SNMP_TYPE_HEX, "6b657374726f6c", "kestrol"},
      {kSysLocation, SNMP_TYPE_OCTETS, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.oid);
    SNMP *h = Handle(SNMP_OP_SET);
    ASSERT_TRUE(Add(h, Record(c.oid, c.type, c.value)));
    EXPECT_EQ(Load(h), 0);
    int type = 0;
    EXPECT_EQ(Get(c.oid, &type), c.readBack);
    EXPECT_EQ(type, SNMP_TYPE_OCTETS);
  }
}

TEST_F(SnmpdLoad, TheAgentsErrorStatusIsTheResult) {
  struct Case {
    const char *name;
    int operation;
    OID_VALUE record;
    int status;
  } cases[] = {
      {"a missing object", SNMP_OP_GET, Record("1.3.6.1.2.1.1.99.0", SNMP_TYPE_NULL), 2},
      {"a set of a missing object", SNMP_OP_SET, Record("1.3.6.1.2.1.1.99.0", SNMP_TYPE_OCTETS, "x"), 2},
      {"a value of the wrong type", SNMP_OP_SET, Record(kSysContact, SNMP_TYPE_INTEGER, "", 5), 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SNMP *h = Handle(c.operation);
    const OID_VALUE first = c.operation == SNMP_OP_SET ? Record(kSysContact, SNMP_TYPE_OCTETS, "kept")
                                                       : Record(kSysDescr, SNMP_TYPE_NULL);
    ASSERT_TRUE(Add(h, first));
    ASSERT_TRUE(Add(h, c.record));
    EXPECT_EQ(Load(h), c.status);
    EXPECT_EQ(GetError_Sts(h), c.status);
    EXPECT_EQ(GetError_Idx(h), 2) << "the second object";
  }
}

TEST_F(SnmpdLoad, AWrongCommunityGetsNoAnswer) {
  SNMP *h = nullptr;
  Init2("private", "not-public", SNMP_OP_GET, SNMP_PROTOCOL_IP, 200, &h);
  SetAddress("127.0.0.1", h);
  SetWaitTime(0, 300000, h);
  ASSERT_TRUE(Add(h, Record(kSysDescr, SNMP_TYPE_NULL)));
  EXPECT_EQ(Load(h), -1);
  EXPECT_EQ(GetError_Sts(h), 0);

  Quit(h);
}

TEST_F(SnmpdLoad, ASetWithTheReadOnlyCommunityIsRefused) {
  SNMP *h = nullptr;
  Init2("public", "public", SNMP_OP_SET, SNMP_PROTOCOL_IP, 200, &h);
  SetAddress("127.0.0.1", h);
  ASSERT_TRUE(Add(h, Record(kSysContact, SNMP_TYPE_OCTETS, "refused")));
  EXPECT_EQ(Load(h), 2) << "SNMPv1 reports a write it does not allow as noSuchName";
  Quit(h);
  EXPECT_NE(Get(kSysContact), "refused");
}

TEST_F(SnmpdLoad, IPv6ThroughAResolverRecord) {
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *info = nullptr;
  ASSERT_EQ(getaddrinfo("::1", "161", &hints, &info), 0);

  SNMP *set = Handle(SNMP_OP_SET, "");
  SetAddressInfo(info, set);
  ASSERT_TRUE(Add(set, Record(kSysContact, SNMP_TYPE_OCTETS, "over IPv6")));
  EXPECT_EQ(Load(set), 0);

  SNMP *get = Handle(SNMP_OP_GET, "");
  SetAddressInfo(info, get);
  ASSERT_TRUE(Add(get, Record(kSysContact, SNMP_TYPE_NULL)));
  EXPECT_EQ(Load(get), 0);
  EXPECT_EQ(AnswerText(get, 0), "over IPv6");
  freeaddrinfo(info);
}

TEST_F(SnmpdLoad, OneHandleServesManyLoads) {
  SNMP *h = Handle(SNMP_OP_SET);
  const int before = OpenDescriptors();
  int loads = 0;
  std::string value;
  for (int i = 0; i < 200; ++i) {
    if (i % 20 == 0) {  // sets cost the agent more; a few suffice
      value = "round " + std::to_string(i);
      OidMessClear(h);
      SetOperation(SNMP_OP_SET, h);
      ASSERT_TRUE(Add(h, Record(kSysContact, SNMP_TYPE_OCTETS, value)));
      ASSERT_EQ(Load(h), 0) << i;
      ++loads;
    }
    OidMessClear(h);
    SetOperation(i % 2 ? SNMP_OP_GET : SNMP_OP_GETNEXT, h);
    ASSERT_TRUE(Add(h, Record(i % 2 ? kSysContact : "1.3.6.1.2.1.1.3.0", SNMP_TYPE_NULL)));
    ASSERT_EQ(Load(h), 0) << i;
    ++loads;
    ASSERT_EQ(AnswerText(h, 0), value) << i;
    ASSERT_STREQ(Answer(h, 0).oid, kSysContact) << i;
  }
  EXPECT_EQ(h->requestId, 200 + loads);
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
