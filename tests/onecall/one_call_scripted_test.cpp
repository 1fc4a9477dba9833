// The one-call requests against scripted agents on 127.0.0.1:161 ("v4") and
// [::1]:161 ("v6"): answer kinds snmpd does not give, the request-id, which
// address the resolver body picks, what is sent (or not) for a block that
// cannot be sent, and the load choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "onecall/get_set_mibs.h"
#include "onecall/mib_block.h"
#include "fixtures/fake_version.h"
#include "fixtures/hosts_file.h"
#include "fixtures/registry_file.h"
#include "fixtures/scripted_agent.h"
#include "platform/os_version.h"
#include "platform/resolver.h"
#include "platform/sockets.h"
#include "snmp/load_test_util.h"
#include "snmp/snmp.h"
#include "tarnwick.h"

namespace {

using tarnwick::test::FakeVersion;

using tarnwick::test::LoggedRequest;
using tarnwick::test::ScriptedAgent;
using tarnwick::test::BlockItem;
using tarnwick::test::MibBlock;
using tarnwick::test::RegistryFile;
using tarnwick::test::WriteIpv6Preference;
using tarnwick::DWORD;

const char kObject[] = "1.3.6.1.4.1.99999.1.0";
const char kOtherObject[] = "1.3.6.1.4.1.99999.2.0";

// Both agents with the same step for every request.
std::string TwoAgents(const std::string &step = R"([{"answer":{}}])") {
  return R"({"agents":[{"name":"v4","listen":"127.0.0.1:161","script":[)" + step +
         R"(]},{"name":"v6","listen":"[::1]:161","script":[)" + step + "]}]}";
}

class OneCallScripted : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tarnwick::test::WriteHosts("::1\tv6only\n127.0.0.1\tv4only\n"));
    WriteIpv6Preference(registry_, 0);
  }
  void TearDown() override { EXPECT_FALSE(tarnwick::WinsockStarted()); }

  // The agents that the requests so far reached, in order.
  std::vector<std::string> Reached() const {
    std::vector<std::string> names;
    for (const LoggedRequest &r : agents_.Requests()) names.push_back(r.agent());
    return names;
  }
  // The agents reached since the last call of this (or since the start).
  std::vector<std::string> NewlyReached() {
    std::vector<std::string> all = Reached();
    std::vector<std::string> fresh(all.begin() + std::min(seen_, all.size()), all.end());
    seen_ = all.size();
    return fresh;
  }
  // Proves that nothing went out before: one ordinary request follows, and
  // it must be the only one the agents saw.
  void ExpectNothingSentBefore() {
    MibBlock probe(SNMP_OP_GET, "127.0.0.1", {{kOtherObject, SNMP_TYPE_NULL, 0, ""}});
    ASSERT_EQ(GetSetMIBs(probe.request()), 0);
    auto requests = agents_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Field("names"), kOtherObject);
  }

  RegistryFile registry_;
  ScriptedAgent agents_;
  size_t seen_ = 0;
};

TEST_F(OneCallScripted, CopyBackByAnswerKind) {
  const std::string chars255(255, 'x');
  const std::string chars256(256, 'q');
  struct Case {
    const char *what;
    BlockItem item;
    std::string answer;  // the varbind the agent answers with
    std::string text;    // the item's value afterwards; "(untouched)" for a type-2 item
    int length;
  };
  const Case cases[] = {
      {"type 2, INTEGER", {kObject, 2, 0, ""}, R"({"type":2,"value":1500})", "(untouched)", 1500},
      {"type 2, negative INTEGER", {kObject, 2, 9, ""}, R"({"type":2,"value":-5})", "(untouched)", -5},
      {"type 2, Counter32", {kObject, 2, 0, ""}, R"({"type":65,"value":70000})", "(untouched)", 70000},
      {"type 5, INTEGER", {kObject, 5, 0, ""}, R"({"type":2,"value":7})", "", 7},
      {"type 5, Counter32", {kObject, 5, 0, ""}, R"({"type":65,"value":12})", "", 12},
      {"type 5, OCTET STRING", {kObject, 5, 0, ""}, R"({"type":4,"value":"abc"})", "abc", 3},
      {"type 5, 255 octets", {kObject, 5, 0, ""}, R"({"type":4,"value":{"size":255}})", chars255, 255},
      {"type 4, OCTET STRING", {kObject, 4, -1, "old"}, R"({"type":4,"value":"new value"})", "new value", 9},
      {"type 5, IpAddress", {kObject, 5, 0, ""}, R"({"type":64,"value":"192.168.0.1"})", "192.168.0.1", 11},
      {"type 5, OBJECT IDENTIFIER", {kObject, 5, 0, ""}, R"({"type":6,"value":"1.3.6.1.4.1.99"})",
       "1.3.6.1.4.1.99", 14},
      {"type 5, OBJECT IDENTIFIER 0.0", {kObject, 5, 0, ""}, R"({"type":6,"value":"0.0"})", "0.0", 3},
      {"type 5, OBJECT IDENTIFIER under 2.100", {kObject, 5, 0, ""}, R"({"type":6,"value":"2.100.3"})", "2.100.3",
       7},
      {"type 5, Gauge32", {kObject, 5, -1, "keep"}, R"({"type":66,"value":9})", "", 9},
      {"type 5, TimeTicks", {kObject, 5, -1, "keep"}, R"({"type":67,"value":4294967295})", "", -1},
      {"type 2, TimeTicks", {kObject, 2, 0, ""}, R"({"type":67,"value":70000})", "(untouched)", 70000},
      {"type 66, Gauge32", {kObject, 66, 0, ""}, R"({"type":66,"value":555})", "", 555},
      {"type 5, Opaque", {kObject, 5, -1, "keep"}, R"({"type":68,"value":{"hex":"9f78044120"}})",
       "\x9f\x78\x04\x41\x20", 5},
      {"type 5, 300-byte Opaque", {kObject, 5, -1, "keep"}, R"({"type":68,"value":{"size":300}})", chars255, 255},
      // Kinds that are not converted bring the request's own value back.
      {"type 5, BOOLEAN", {kObject, 5, -1, "keep"}, R"({"type":1,"value":1})", "keep", 4},
      {"type 5, BOOLEAN, 256-byte request value", {kObject, 5, -1, chars256}, R"({"type":1,"value":1})",
       std::string(255, 'q'), 255},
  };
  // The n-th request is answered by the n-th case's step.
  std::string steps;
  for (const Case &c : cases) {
    if (!steps.empty()) steps += ",";
    steps += R"([{"answer":{"varbinds":[)" + c.answer + "]}}]";
  }
  ASSERT_TRUE(agents_.Start(TwoAgents(steps)));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MibBlock block(SNMP_OP_GET, "127.0.0.1", {c.item});
    ASSERT_EQ(GetSetMIBs(block.request()), 0);
    EXPECT_EQ(block.length(0), c.length);
    if (c.text == "(untouched)")
      EXPECT_EQ(block.item(0).value[0], MibBlock::kFill);
    else
      EXPECT_EQ(block.text(0), c.text);
    EXPECT_TRUE(block.GuardIntact(0));
  }
}

// A Counter32 item is not a type-2 item: an integer answer empties its
// value text and gives the number as its length.
TEST_F(OneCallScripted, CounterItemAnsweredWithAnIntegerGetsAnEmptyText) {
  struct Case {
    const char *what;
    std::string answer;
    int length;
  };
  const Case cases[] = {
      {"Counter32", R"({"type":65,"value":70000})", 70000},
      {"INTEGER", R"({"type":2,"value":1500})", 1500},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(agents_.Start(TwoAgents(R"([{"answer":{"varbinds":[)" + c.answer + "]}}]")));
    MibBlock block(SNMP_OP_GET, "127.0.0.1", {{kObject, SNMP_TYPE_COUNTER32, 3, ""}});
    ASSERT_EQ(GetSetMIBs(block.request()), 0);
    EXPECT_EQ(block.length(0), c.length);
    EXPECT_EQ(block.text(0), "");
    EXPECT_EQ(block.item(0).value[1], MibBlock::kFill) << "only the NUL is written";
  }
}

// Gauge32 and TimeTicks items carry their number in length, as INTEGER and
// Counter32 items do: it reaches the wire, and no value bytes are read.
TEST_F(OneCallScripted, GaugeAndTimeTicksSetsSendTheirNumber) {
  ASSERT_TRUE(agents_.Start(TwoAgents()));
  const struct {
    int type;
    int length;
    const char *value;  // the value element on the wire
  } cases[] = {{SNMP_TYPE_GAUGE32, 555, "4202022b"}, {SNMP_TYPE_TIMETICKS, 555, "4302022b"},
               {SNMP_TYPE_GAUGE32, 100000, "42030186a0"}, {SNMP_TYPE_TIMETICKS, 0, "430100"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    MibBlock block(SNMP_OP_SET, "127.0.0.1", {{kObject, c.type, c.length, ""}});
    // The echoed answer carries the request's own type and value.
    EXPECT_EQ(GetSetMIBs(block.request()), 0);
    auto requests = agents_.Requests();
    ASSERT_FALSE(requests.empty());
    const std::string bytes = requests.back().bytes();
    EXPECT_EQ(bytes.substr(bytes.size() - std::strlen(c.value)), c.value);
  }
}

TEST_F(OneCallScripted, EveryCallSendsRequestId201) {
  ASSERT_TRUE(agents_.Start(TwoAgents()));
  WriteIpv6Preference(registry_, 1);
  int (*const entries[])(MIB_REQUEST *) = {GetSetMIBs, GetSetMIBs2, GetSetMIBsV6, GetSetMIBs2V6, GetSetMIBs};
  for (auto entry : entries) {
    MibBlock block(SNMP_OP_GET, "localhost", {{kObject, SNMP_TYPE_NULL, 0, ""}});
    EXPECT_EQ(entry(block.request()), 0);
  }
  auto requests = agents_.Requests();
  ASSERT_EQ(requests.size(), 5u);
  for (const LoggedRequest &r : requests) {
    ASSERT_TRUE(r.HasId());
    EXPECT_EQ(r.id(), 201);
    EXPECT_EQ(r.agent(), "v4");
  }
}

TEST_F(OneCallScripted, EmptyBlockSendsOneRequestWithoutBindings) {
  ASSERT_TRUE(agents_.Start(TwoAgents()));
  MibBlock block(SNMP_OP_GET, "127.0.0.1", {});
  EXPECT_EQ(GetSetMIBs(block.request()), 0);
  auto requests = agents_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Field("names"), "");
}

TEST_F(OneCallScripted, CommunityByOperation) {
  ASSERT_TRUE(agents_.Start(TwoAgents()));
  for (int operation : {SNMP_OP_GET, SNMP_OP_GETNEXT, SNMP_OP_SET}) {
    MibBlock block(operation, "127.0.0.1", {{kObject, SNMP_TYPE_INTEGER, 3, ""}}, "rd", "wr");
    // The echoed answer of a set carries the request's INTEGER: no type mismatch.
    EXPECT_EQ(GetSetMIBs(block.request()), 0) << operation;
  }
  auto requests = agents_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Field("community"), "7264");    // "rd"
  EXPECT_EQ(requests[1].Field("community"), "7264");
  EXPECT_EQ(requests[2].Field("community"), "7772");    // "wr"
  EXPECT_EQ(requests[2].Field("pdu"), "0xa3");
}

TEST_F(OneCallScripted, GetNextAndSetWriteNothingBackWhateverTheAnswer) {
  ASSERT_TRUE(agents_.Start(TwoAgents(R"([{"answer":{"varbinds":[{"type":4,"value":"answer"}]}}])")));
  for (int operation : {SNMP_OP_GETNEXT, SNMP_OP_SET}) {
    MibBlock block(operation, "127.0.0.1", {{kObject, SNMP_TYPE_OCTETS, -1, "request"}});
    EXPECT_EQ(GetSetMIBs(block.request()), 0) << operation;
    EXPECT_TRUE(block.Untouched(0)) << operation;
  }
}

TEST_F(OneCallScripted, LoadFailuresWriteNothingBack) {
  struct Case {
    const char *what;
    int operation;
    BlockItem item;
    std::string answer;
    int result;
  };
  const Case cases[] = {
      {"error-status 2", SNMP_OP_GET, {kObject, 5, -1, "before"},
       R"({"error_status":2,"error_index":1,"varbinds":[{"type":4,"value":"x"}]})", 2},
      {"error-status 5", SNMP_OP_GET, {kObject, 5, -1, "before"},
       R"({"error_status":5,"varbinds":[{"type":4,"value":"x"}]})", 5},
      {"OCTET STRING for a type-2 item", SNMP_OP_GET, {kObject, 2, 11, ""},
       R"({"varbinds":[{"type":4,"value":"x"}]})", -3},
      {"set answered with another type", SNMP_OP_SET, {kObject, 4, -1, "before"},
       R"({"varbinds":[{"type":2,"value":1}]})", -11},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(agents_.Start(TwoAgents(R"([{"answer":)" + c.answer + "}]")));
    MibBlock block(c.operation, "127.0.0.1", {c.item});
    EXPECT_EQ(GetSetMIBs(block.request()), c.result);
    EXPECT_TRUE(block.Untouched(0));
  }
}

TEST_F(OneCallScripted, HostThatDoesNotResolveSendsNothing) {
  ASSERT_TRUE(agents_.Start(TwoAgents()));
  struct Case {
    int (*entry)(MIB_REQUEST *);
    int result;
  };
  // The IPv4 body knows only -1; the resolver body passes the resolver's
  // Windows Sockets code on.
  const Case cases[] = {{GetSetMIBs, -1}, {GetSetMIBs2, -1},
                        {GetSetMIBsV6, tarnwick::WSAHOST_NOT_FOUND}, {GetSetMIBs2V6, tarnwick::WSAHOST_NOT_FOUND}};
  for (const Case &c : cases) {
    MibBlock block(SNMP_OP_GET, "no-such-host.invalid", {{kObject, SNMP_TYPE_NULL, -1, "before"}});
    EXPECT_EQ(c.entry(block.request()), c.result);
    EXPECT_TRUE(block.Untouched(0));
    EXPECT_FALSE(tarnwick::WinsockStarted());
  }
  ExpectNothingSentBefore();
}

// 511 characters: 1.3 and 254 arcs of 1.
std::string LongestOid() {
  std::string oid = "1.3";
  for (int i = 0; i < 254; ++i) oid += ".1";
  return oid;
}

TEST_F(OneCallScripted, BlockBeyondItsLimitsIsNotSent) {
  ASSERT_TRUE(agents_.Start(TwoAgents()));
  ASSERT_EQ(LongestOid().size(), 511u);
  struct Case {
    const char *what;
    std::vector<BlockItem> items;
  };
  const Case cases[] = {
      {"26 items", std::vector<BlockItem>(26, BlockItem{kObject, SNMP_TYPE_NULL, 0, ""})},
      {"an OID text of 512 characters", {{kObject, 5, 0, ""}, {LongestOid() + "1", 5, 0, ""}}},
      {"a value of 257 bytes", {{kObject, 4, 257, std::string(256, 'v')}}},
      {"a negative length", {{kObject, 4, -2, "abc"}}},
  };
  for (const Case &c : cases) {
    for (auto entry : {GetSetMIBs, GetSetMIBsV6}) {
      SCOPED_TRACE(c.what);
      MibBlock block(SNMP_OP_GET, "127.0.0.1", c.items);
      EXPECT_EQ(entry(block.request()), -2);
      for (size_t i = 0; i < std::min<size_t>(c.items.size(), 25); ++i) EXPECT_TRUE(block.Untouched(i)) << i;
    }
  }
  ExpectNothingSentBefore();
}

TEST_F(OneCallScripted, BlockAtItsLimitsIsSentWhole) {
  // The answer names short objects of the request's types, so that the set
  // is judged on the types alone.
  std::string varbinds =
      R"({"oid":"1.3.6.1.4.1.99999.1.0","type":5},{"oid":"1.3.6.1.4.1.99999.1.0","type":4,"value":"v"})";
  for (int i = 2; i < 25; ++i) varbinds += R"(,{"oid":"1.3.6.1.4.1.99999.1.0","type":5})";
  ASSERT_TRUE(agents_.Start(TwoAgents(R"([{"answer":{"varbinds":[)" + varbinds + "]}}]")));
  std::vector<BlockItem> full(25, BlockItem{kObject, SNMP_TYPE_NULL, 0, ""});
  full[0] = BlockItem{LongestOid(), SNMP_TYPE_NULL, 0, ""};
  full[1] = BlockItem{kObject, SNMP_TYPE_OCTETS, -1, std::string(256, 'v')};
  MibBlock block(SNMP_OP_SET, "127.0.0.1", full);
  EXPECT_EQ(GetSetMIBs(block.request()), 0);
  auto requests = agents_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string names = requests[0].Field("names");
  EXPECT_EQ(names.substr(0, names.find(',')), LongestOid());
  std::string value256;
  for (int i = 0; i < 256; ++i) value256 += "76";  // 'v'
  EXPECT_NE(requests[0].bytes().find("04820100" + value256), std::string::npos);  // 256 octets, whole
}

TEST_F(OneCallScripted, RejectedRecordStopsTheItemsAndTheCopyBack) {
  ASSERT_TRUE(agents_.Start(TwoAgents(R"([{"answer":{"varbinds":[{"type":2,"value":42}]}}])")));
  // The IpAddress text has two dots only: its item is rejected, and no item
  // follows it; the request carries the first object alone.
  MibBlock block(SNMP_OP_GET, "127.0.0.1",
                 {{kObject, SNMP_TYPE_NULL, 0, ""},
                  {kOtherObject, SNMP_TYPE_IPADDRESS, -1, "10.0.0"},
                  {kOtherObject, SNMP_TYPE_NULL, -1, "third"}});
  EXPECT_EQ(GetSetMIBs(block.request()), 0);
  EXPECT_EQ(block.length(0), 42);
  EXPECT_TRUE(block.Untouched(1));
  EXPECT_TRUE(block.Untouched(2));
  auto requests = agents_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Field("names"), kObject);
}

TEST_F(OneCallScripted, ResolverBodyPicksTheAddressByPreference) {
  struct Case {
    const char *host;
    int preference;
    int result;
    const char *agent;  // "" when nothing is sent
  };
  const Case cases[] = {
      {"localhost", 0, 0, "v4"}, {"localhost", 1, 0, "v4"}, {"localhost", 2, 0, "v6"},
      {"::1", 0, 5, ""},         {"::1", 1, 0, "v6"},       {"::1", 2, 0, "v6"},
      {"v6only", 0, 5, ""},      {"v6only", 2, 0, "v6"},    {"127.0.0.1", 2, 0, "v4"},
      {"v4only", 2, 0, "v4"},
  };
  ASSERT_TRUE(agents_.Start(TwoAgents()));
  std::vector<std::string> expected;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.host) + " preference " + std::to_string(c.preference));
    WriteIpv6Preference(registry_, c.preference);
    MibBlock block(SNMP_OP_GET, c.host, {{kObject, SNMP_TYPE_NULL, -1, "before"}});
    EXPECT_EQ(GetSetMIBsV6(block.request()), c.result);
    if (*c.agent) expected.push_back(c.agent);
    ASSERT_EQ(Reached(), expected);
    if (c.result != 0) {
      EXPECT_TRUE(block.Untouched(0));
    }
  }
}

TEST_F(OneCallScripted, Ipv4BodyTakesTheHostEntrysFirstAddress) {
  // 192.0.2.7 on loopback, so that an agent can listen there; a resolver
  // that sorts by scope would put 127.0.0.1 first.
  ASSERT_EQ(std::system("ip addr replace 192.0.2.7/32 dev lo"), 0);
  ASSERT_TRUE(tarnwick::test::WriteHosts("192.0.2.7\tdoc-first\n127.0.0.1\tdoc-first\n"
                                             "127.0.0.1\tloopback-first\n192.0.2.7\tloopback-first\n"));
  ASSERT_TRUE(agents_.Start(R"({"agents":[{"name":"doc","listen":"192.0.2.7:161","script":[[{"answer":{}}]]},)"
                            R"({"name":"v4","listen":"127.0.0.1:161","script":[[{"answer":{}}]]}]})"));
  struct Case {
    const char *host;
    const char *agent;
  };
  const Case cases[] = {{"doc-first", "doc"}, {"loopback-first", "v4"}};
  for (const Case &c : cases) {
    for (auto entry : {GetSetMIBs, GetSetMIBs2}) {
      SCOPED_TRACE(c.host);
      MibBlock block(SNMP_OP_GET, c.host, {{kObject, SNMP_TYPE_NULL, 0, ""}});
      EXPECT_EQ(entry(block.request()), 0);
      EXPECT_EQ(NewlyReached(), std::vector<std::string>{c.agent});
    }
  }
}

TEST_F(OneCallScripted, CallsLeaveNoSocketOpen) {
  ASSERT_TRUE(agents_.Start(TwoAgents()));
  const int before = tarnwick::test::OpenDescriptors();
  for (int preference : {0, 1, 2}) {
    SCOPED_TRACE(preference);
    WriteIpv6Preference(registry_, preference);
    for (auto entry : {GetSetMIBs, GetSetMIBs2, GetSetMIBsV6, GetSetMIBs2V6}) {
      MibBlock block(SNMP_OP_GET, "localhost", {{kObject, SNMP_TYPE_NULL, 0, ""}});
      EXPECT_EQ(entry(block.request()), 0);
    }
  }
  EXPECT_EQ(tarnwick::test::OpenDescriptors(), before);
}

TEST_F(OneCallScripted, SystemsBefore51TakeTheIpv4Body) {
  WriteIpv6Preference(registry_, 2);
  const char *hosts[] = {"localhost", "127.0.0.1", "::1", "no-such-host.invalid"};
  ASSERT_TRUE(agents_.Start(TwoAgents()));
  for (const char *host : hosts) {
    SCOPED_TRACE(host);
    MibBlock plain(SNMP_OP_GET, host, {{kObject, SNMP_TYPE_NULL, 0, ""}});
    const int expected = GetSetMIBs(plain.request());
    const std::vector<std::string> reachedByPlain = NewlyReached();
    FakeVersion version(5, 0);
    MibBlock block(SNMP_OP_GET, host, {{kObject, SNMP_TYPE_NULL, 0, ""}});
    EXPECT_EQ(GetSetMIBsV6(block.request()), expected);
    EXPECT_EQ(NewlyReached(), reachedByPlain);
  }
}

TEST_F(OneCallScripted, VersionDecidesTheBody) {
  WriteIpv6Preference(registry_, 2);
  struct Case {
    const char *what;
    DWORD major, minor;
    bool fails;
    int result;
    std::vector<std::string> reached;
  };
  const Case cases[] = {
      {"5.0", 5, 0, false, -1, {}},
      {"5.1", 5, 1, false, 0, {"v6"}},
      {"10.0", 10, 0, false, 0, {"v6"}},
      // No version known: the resolver body, as on every current system.
      {"query fails", 0, 0, true, 0, {"v6"}},
  };
  ASSERT_TRUE(agents_.Start(TwoAgents()));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FakeVersion version(c.major, c.minor, c.fails);
    MibBlock block(SNMP_OP_GET, "::1", {{kObject, SNMP_TYPE_NULL, 0, ""}});
    EXPECT_EQ(GetSetMIBs2V6(block.request()), c.result);
    EXPECT_EQ(NewlyReached(), c.reached);
  }
}

// A web-interface load for the load-choice tests: records what it was given,
// then runs the plain load or returns a fixed code.
struct FakeWebLoad {
  static inline SNMP *handle = nullptr;
  static inline int reserved = 0;
  static inline std::string user, password;
  static inline int calls = 0;
  static inline int requestIdBefore = 0, waitSeconds = 0, itemCount = 0, useAddressInfo = 0;
  static inline int fixedResult = 0;  // 0: run the plain Load
  static int Run(SNMP *h, int r, const char *u, const char *p) {
    handle = h;
    reserved = r;
    user = u;
    password = p;
    ++calls;
    requestIdBefore = h->requestId;
    waitSeconds = h->waitSeconds;
    itemCount = static_cast<int>(h->items.size());
    useAddressInfo = h->useAddressInfo;
    return fixedResult != 0 ? fixedResult : Load(h);
  }
};

TEST_F(OneCallScripted, WebInterfaceLoadGetsItsThreeValuesAndTheCallsHandle) {
  using tarnwick::LoadChoice;
  WriteIpv6Preference(registry_, 2);
  struct Case {
    const char *what;
    int (*body)(MIB_REQUEST *, const LoadChoice &);
    const char *host;
    int useAddressInfo;
    const char *agent;
  };
  const Case cases[] = {{"IPv4 body", tarnwick::GetSetMIBsImpl, "localhost", 0, "v4"},
                        {"resolver body", tarnwick::GetSetMIBsV6Impl, "localhost", 1, "v6"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(agents_.Start(
        TwoAgents(R"([{"answer":{"varbinds":[{"type":4,"value":"via web"},{"type":4,"value":"via web"}]}}])")));
    FakeWebLoad::calls = 0;
    FakeWebLoad::fixedResult = 0;
    MibBlock block(SNMP_OP_GET, c.host, {{kObject, SNMP_TYPE_NULL, 0, ""}, {kObject, SNMP_TYPE_NULL, 0, ""}});
    EXPECT_EQ(c.body(block.request(), LoadChoice::WebInterface(&FakeWebLoad::Run, 77, "user", "secret")), 0);
    EXPECT_EQ(FakeWebLoad::calls, 1);
    EXPECT_EQ(FakeWebLoad::reserved, 77);
    EXPECT_EQ(FakeWebLoad::user, "user");
    EXPECT_EQ(FakeWebLoad::password, "secret");
    EXPECT_EQ(FakeWebLoad::requestIdBefore, 200);
    EXPECT_EQ(FakeWebLoad::waitSeconds, 2);
    EXPECT_EQ(FakeWebLoad::itemCount, 2);
    EXPECT_EQ(FakeWebLoad::useAddressInfo, c.useAddressInfo);
    EXPECT_EQ(Reached(), std::vector<std::string>{c.agent});
    // The get's answers are copied back after the supplied load as after Load.
    EXPECT_EQ(block.text(0), "via web");
    EXPECT_EQ(block.text(1), "via web");
  }
}

TEST_F(OneCallScripted, WebInterfaceLoadResultIsReturnedAndNothingWrittenBack) {
  using tarnwick::LoadChoice;
  ASSERT_TRUE(agents_.Start(TwoAgents()));
  FakeWebLoad::fixedResult = 1098;
  MibBlock block(SNMP_OP_GET, "127.0.0.1", {{kObject, SNMP_TYPE_NULL, -1, "before"}});
  EXPECT_EQ(tarnwick::GetSetMIBsImpl(block.request(), LoadChoice::WebInterface(&FakeWebLoad::Run, 0, "", "")),
            1098);
  EXPECT_TRUE(block.Untouched(0));
  FakeWebLoad::fixedResult = 0;
  EXPECT_TRUE(agents_.Requests().empty());
}

}  // namespace
