// The gmain family's waits, pauses and Windows Sockets start as its caller
// meets them, and a message block reused from read to read.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fixtures/hosts_file.h"
#include "fixtures/registry_file.h"
#include "fixtures/scripted_agent.h"
#include "legacy/gmain_fixture.h"
#include "platform/sockets.h"
#include "tarnwick.h"

namespace {

using namespace tarnwick;
using tarnwick::test::OneAgent;
using tarnwick::test::ScriptedAgent;
using tarnwick::test::MessageBlock;
using tarnwick::test::RegistryFile;
using tarnwick::test::Results;
using tarnwick::test::WriteIpv6Preference;

const char kName[] = "1.3.6.1.2.1.1.5.0";

class GmainReads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tarnwick::test::WriteHosts("127.0.0.1\tv4only.test\n"));
    WriteIpv6Preference(registry_, 0);
    block_.Names({kName});
  }
  void TearDown() override { EXPECT_FALSE(WinsockStarted()); }

  SNMP_MSG *msg() { return block_.msg(); }

  RegistryFile registry_;
  ScriptedAgent agent_;
  MessageBlock block_;
};

// Three look-ups, each failed one followed by its pause of 100 ms: the last
// pause too, so a name that does not resolve costs at least 300 ms.
TEST_F(GmainReads, EveryFailedLookUpPauses) {
  using Clock = std::chrono::steady_clock;
  ASSERT_EQ(WinsockStart(), 1);
  Clock::time_point start = Clock::now();
  EXPECT_EQ(SetIP2("xno-such-host.invalid rest"), 0);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300)) << "SetIP2";
  WinsockClose();

  Results results;
  snmp_init(msg(), 1);
  start = Clock::now();
  EXPECT_EQ(gmain2(msg(), results.vars(), 1, "no-such-host.invalid"), 5);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300)) << "gmain2";
}

// A read starts and stops Windows Sockets for itself; whatever its result,
// a start of the caller's stays until the caller ends it.
TEST_F(GmainReads, TheCallersWinsockStartOutlivesEveryRead) {
  ASSERT_TRUE(agent_.Start(OneAgent(
      R"([[{"answer":{"varbinds":[{"type":2,"value":1}]}}],)"
      R"([{"answer":{"error_status":2,"error_index":1,"varbinds":[{"type":2,"value":1}]}}],)"
      R"([]])")));
  struct Case {
    const char *what;
    const char *host;
    int result;
  } cases[] = {
      {"answered", "127.0.0.1", 0},
      {"error-status", "127.0.0.1", 2},
      {"no answer", "127.0.0.1", 5},
      {"no such host", "no-such-host.invalid", 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(WinsockStart(), 1);
    Results results;
    snmp_init(msg(), 1);
    EXPECT_EQ(gmain2_timeout(msg(), results.vars(), 1, c.host, 1), c.result);
    EXPECT_TRUE(WinsockStarted()) << "the caller's start was ended";
    WinsockClose();
    EXPECT_FALSE(WinsockStarted()) << "the read left a start of its own";
  }

  // gmain on the target of SetIP2, unanswered (the script is used up).
  ASSERT_EQ(WinsockStart(), 1);
  ASSERT_EQ(SetIP2("x127.0.0.1"), 1);
  Results results;
  snmp_init(msg(), 1);
  EXPECT_EQ(gmain(msg(), results.vars(), 1), 5);
  EXPECT_TRUE(WinsockStarted());
  WinsockClose();
}

// The agent answers 0.5 s after each request: too late for a wait of 0,
// which stays 0, and in time for the 2 s that gmain2 waits.
TEST_F(GmainReads, AWaitOfZeroDoesNotWait) {
  ASSERT_TRUE(agent_.Start(OneAgent(R"([[{"answer":{"varbinds":[{"type":2,"value":9}]},"delay":0.5}]])")));
  Results none;
  snmp_init(msg(), 1);
  EXPECT_EQ(gmain2_timeout(msg(), none.vars(), 1, "127.0.0.1", 0), 5);
  EXPECT_TRUE(none.Untouched(0));

  // The first request's late answer reaches this read and is dropped for
  // its request-id.
  Results results;
  snmp_init(msg(), 1);
  EXPECT_EQ(gmain2(msg(), results.vars(), 1, "127.0.0.1"), 0);
  EXPECT_EQ(results.var(0).intValue, 9);
  EXPECT_EQ(agent_.Requests().size(), 2u);
}

// Strays from another port every 0.4 s, then the answer at 2.0 s: the one
// wait of a second ends at 1 s however many strays it dropped.
TEST_F(GmainReads, DroppedDatagramsDoNotExtendTheWait) {
  const std::string stray = R"({"answer":{"varbinds":[{"type":2,"value":666}]},"from":{"port":"other"},"delay":0.4})";
  ASSERT_TRUE(agent_.Start(OneAgent("[[" + stray + "," + stray + "," + stray + "," + stray +
                                    R"(,{"answer":{"varbinds":[{"type":2,"value":42}]},"delay":0.4}]])")));
  Results results;
  snmp_init(msg(), 1);
  EXPECT_EQ(gmain2_timeout(msg(), results.vars(), 1, "127.0.0.1", 1), 5);
  EXPECT_TRUE(results.Untouched(0));
}

// A block reused for a second read gives that read's own answer: an
// IpAddress answer reaches the entry's octets, and nothing of the INTEGER an
// earlier read left in the same block reaches the entry.
TEST_F(GmainReads, AReusedBlockGivesTheSecondAnswersOwnValue) {
  ASSERT_TRUE(agent_.Start(OneAgent(R"([[{"answer":{"varbinds":[{"type":2,"value":77}]}}],)"
                                    R"([{"answer":{"varbinds":[{"type":64,"value":"10.1.2.3"}]}}]])")));
  ASSERT_EQ(WinsockStart(), 1);
  ASSERT_EQ(SetIP2("x127.0.0.1"), 1);
  WinsockClose();

  Results first;
  first.var(0).type = SNMP_TYPE_INTEGER;
  snmp_init(msg(), 1);
  ASSERT_EQ(gmain(msg(), first.vars(), 1), 0);
  ASSERT_EQ(first.var(0).intValue, 77);

  Results second;
  second.var(0).type = SNMP_TYPE_IPADDRESS;
  snmp_init(msg(), 1);
  ASSERT_EQ(gmain(msg(), second.vars(), 1), 0);
  EXPECT_EQ(second.Text(0), std::string("\x0a\x01\x02\x03", 4));
  EXPECT_EQ(second.var(0).intValue, Results::kIntMarker);
}

}  // namespace
