// The gmain family against scripted agents. The family's state (request-id
// counter, value buffers, target, community buffers) lives on from test to
// test in this binary, so every expectation on it is taken relative to the
// state before the call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/hosts_file.h"
#include "fixtures/registry_file.h"
#include "fixtures/scripted_agent.h"
#include "legacy/gmain_fixture.h"
#include "legacy/legacy_state.h"
#include "platform/os_version.h"
#include "platform/sockets.h"
#include "tarnwick.h"

namespace {

using namespace tarnwick;
using tarnwick::test::LoggedRequest;
using tarnwick::test::OneAgent;
using tarnwick::test::ScriptedAgent;
using tarnwick::test::MessageBlock;
using tarnwick::test::RegistryFile;
using tarnwick::test::Results;
using tarnwick::test::WriteIpv6Preference;

const char *const kNames[] = {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.1.4.0",
                              "1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.6.0", "1.3.6.1.2.1.1.7.0", "1.3.6.1.2.1.1.8.0",
                              "1.3.6.1.2.1.2.1.0", "1.3.6.1.2.1.2.2.0", "1.3.6.1.2.1.2.3.0", "1.3.6.1.2.1.2.4.0"};

// One step answering with these varbinds (a JSON list).
std::string Answering(const std::string &varbinds) {
  return R"([[{"answer":{"varbinds":)" + varbinds + "}}]]";
}

std::string Hex(const std::string &text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Windows Sockets started by the test itself, for SetIP2's look-ups.
struct WinsockForTest {
  WinsockForTest() { EXPECT_EQ(WSAStartup(0x0101), 0); }
  ~WinsockForTest() { WSACleanup(); }
};

class Gmain : public ::testing::Test {
 protected:
  // dual.test has both loopback addresses, v4only.test the IPv4 one,
  // ordered.test a documentation address before loopback. (::1
  // alone would not name an IPv6-only host: the host-name look-up of IPv4
  // addresses maps ::1 of the hosts file to 127.0.0.1.)
  static void SetUpTestSuite() {
    ASSERT_TRUE(tarnwick::test::WriteHosts("127.0.0.1\tdual.test\n::1\tdual.test\n127.0.0.1\tv4only.test\n"
                                     "192.0.2.7\tordered.test\n127.0.0.1\tordered.test\n"));
  }
  void SetUp() override {
    WriteIpv6Preference(registry_, 0);
    block_.Names(std::vector<std::string>(std::begin(kNames), std::end(kNames)));
  }
  void TearDown() override { EXPECT_FALSE(WinsockStarted()) << "a read left Windows Sockets started"; }

  bool Start(const std::string &script) { return agent_.Start(script); }
  SNMP_MSG *msg() { return block_.msg(); }

  // snmp_init and gmain2_timeout of count variables from 127.0.0.1.
  int Read(Results &results, int count, int seconds = 2, const char *host = "127.0.0.1") {
    snmp_init(msg(), count);
    return gmain2_timeout(msg(), results.vars(), count, host, seconds);
  }
  // The same through SetIP2's target and gmain, each entry expecting types[i].
  int ReadChecked(Results &results, const std::vector<int> &types, const char *target = "x127.0.0.1") {
    {
      WinsockForTest started;
      if (SetIP2(target) != 1) ADD_FAILURE() << "SetIP2 " << target;
    }
    for (size_t i = 0; i < types.size(); ++i) results.var(static_cast<int>(i)).type = types[i];
    snmp_init(msg(), static_cast<int>(types.size()));
    return gmain(msg(), results.vars(), static_cast<int>(types.size()));
  }

  RegistryFile registry_;
  ScriptedAgent agent_;
  MessageBlock block_;
};

TEST_F(Gmain, TheTypeTestStopsAtTheFirstMismatch) {
  struct Case {
    const char *what;
    std::vector<int> expected;
    const char *varbinds;
    int result;
    int written;  // entries that hold their answer; the rest stay untouched
  } cases[] = {
      {"all as expected", {2, 4, 65}, R"([{"type":2,"value":100},{"type":4,"value":"v1"},{"type":65,"value":102}])", 0,
       3},
      {"octets where an integer was expected", {2, 2, 4},
       R"([{"type":2,"value":100},{"type":4,"value":"v1"},{"type":4,"value":"v2"}])", 5, 1},
      {"an integer where octets were expected", {4, 2}, R"([{"type":2,"value":100},{"type":2,"value":101}])", 5, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Start(OneAgent(Answering(c.varbinds))));
    Results results;
    EXPECT_EQ(ReadChecked(results, c.expected), c.result);
    for (int i = 0; i < static_cast<int>(c.expected.size()); ++i) {
      SCOPED_TRACE(i);
      if (i >= c.written) {
        EXPECT_TRUE(results.Untouched(i));
      } else if (c.expected[i] == 4) {
        EXPECT_EQ(results.Text(i), "v" + std::to_string(i));
        EXPECT_EQ(results.Data(i)[results.octets(i).length], 0);
      } else {
        EXPECT_EQ(results.var(i).intValue, 100 + i);
      }
      EXPECT_EQ(results.var(i).type, c.expected[i]) << "never written";
      EXPECT_EQ(results.var(i).reserved0, 0xA0A0A0A0u);
      EXPECT_EQ(results.var(i).reserved1, 0xB1B1B1B1u);
      EXPECT_EQ(results.var(i).reserved2, 0xC2C2C2C2u);
    }
  }
}

TEST_F(Gmain, GmainCopiesEveryOctetKindItExpects) {
  ASSERT_TRUE(Start(OneAgent(Answering(
      R"([{"type":64,"value":"10.1.2.3"},{"type":68,"value":{"hex":"9f78044120"}},{"type":4,"value":"v"}])"))));
  Results results;
  EXPECT_EQ(ReadChecked(results, {64, 68, 4}), 0);
  EXPECT_EQ(results.Text(0), std::string("\x0a\x01\x02\x03", 4));
  EXPECT_EQ(results.Text(1), "\x9f\x78\x04\x41\x20");
  EXPECT_EQ(results.Text(2), "v");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results.Data(i)[results.octets(i).length], 0) << "the NUL after the value";
    EXPECT_EQ(results.var(i).intValue, Results::kIntMarker) << "an octet answer leaves intValue";
  }
}

// INTEGER is signed on the message road as on the handle road; the unsigned
// types keep all 32 bits.
TEST_F(Gmain, IntegersArriveSignedThroughEveryRead) {
  const std::string varbinds = R"([{"type":2,"value":-5},{"type":2,"value":-129},{"type":65,"value":4000000000},)"
                               R"({"type":66,"value":4294967295},{"type":67,"value":255}])";
  ASSERT_TRUE(Start(OneAgent("[[" + std::string(R"({"answer":{"varbinds":)") + varbinds + "}}]]")));
  Results checked;
  EXPECT_EQ(ReadChecked(checked, {2, 2, 65, 66, 67}), 0);
  Results unchecked;
  EXPECT_EQ(Read(unchecked, 5), 0);
  const std::vector<LoggedRequest> requests = agent_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (Results *results : {&checked, &unchecked}) {
    EXPECT_EQ(results->var(0).intValue, -5);
    EXPECT_EQ(results->var(1).intValue, -129);
    EXPECT_EQ(static_cast<uint32_t>(results->var(2).intValue), 4000000000u);
    EXPECT_EQ(static_cast<uint32_t>(results->var(3).intValue), 4294967295u);
    EXPECT_EQ(results->var(4).intValue, 255);
  }
}

// An octet answer arrives whole when the entry's capacity holds it, through
// gmain2 and gmain alike: the value buffers hold 1500 bytes.
TEST_F(Gmain, OctetAnswersAndTheCallersCapacity) {
  struct Case {
    uint16_t capacity;
    int answerSize;
    int result;
  } cases[] = {{5, 5, 0},       {4, 5, 5},       {0, 0, 0},       {255, 255, 0},     {1000, 300, 0},
               {300, 300, 0},   {299, 300, 5},   {255, 300, 5},   {1500, 1400, 0},   {1399, 1400, 5}};
  for (bool checked : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(checked ? "gmain: " : "gmain2: ") + std::to_string(c.answerSize) + " bytes into " +
                   std::to_string(c.capacity));
      ASSERT_TRUE(
          Start(OneAgent(Answering(R"([{"type":4,"value":{"size":)" + std::to_string(c.answerSize) + "}}]"))));
      Results results(c.capacity);
      EXPECT_EQ(checked ? ReadChecked(results, {4}) : Read(results, 1), c.result);
      if (c.result != 0) {
        EXPECT_TRUE(results.Untouched(0));
        continue;
      }
      EXPECT_EQ(results.octets(0).length, c.answerSize);
      EXPECT_EQ(results.Text(0), std::string(c.answerSize, 'x'));
      EXPECT_EQ(results.Data(0)[c.answerSize], 0) << "the NUL after the value";
      for (size_t k = c.answerSize + 1; k < results.Data(0).size(); ++k)
        ASSERT_EQ(results.Data(0)[k], Results::kMarker);
    }
  }
}

// Names and OBJECT IDENTIFIER values outside 1.3 are read, so the other
// variables of the answer are not lost with them.
TEST_F(Gmain, NamesAndOidValuesOfAnyFirstArcs) {
  ASSERT_TRUE(Start(OneAgent(Answering(R"([{"type":2,"value":1},{"type":6,"value":"0.0"},)"
                                       R"({"oid":"2.100.3","type":6,"value":"2.100.4"},{"type":2,"value":4}])"))));
  Results results;
  EXPECT_EQ(Read(results, 4), 0);
  EXPECT_EQ(results.var(0).intValue, 1);
  EXPECT_EQ(block_.OidValue(1), "0.0");
  EXPECT_EQ(block_.Name(2), "2.100.3");
  EXPECT_EQ(block_.OidValue(2), "2.100.4");
  EXPECT_EQ(results.var(3).intValue, 4);
}

TEST_F(Gmain, AnErrorStatusLeavesTheResultsAlone) {
  ASSERT_TRUE(Start(OneAgent(
      R"([[{"answer":{"error_status":2,"error_index":2,"varbinds":[{"type":2,"value":5},{"type":4,"value":"zz"}]}}]])")));
  Results results;
  EXPECT_EQ(Read(results, 2), 2);
  EXPECT_EQ(msg()->errorIndex, 2);
  EXPECT_TRUE(results.Untouched(0));
  EXPECT_TRUE(results.Untouched(1));
}

TEST_F(Gmain, StrayDatagramsAreDropped) {
  const std::string strays =
      R"({"answer":{"varbinds":[{"type":2,"value":666}]},"from":{"port":"other"}},)"
      R"({"answer":{"varbinds":[{"type":2,"value":667}]},"from":{"address":"127.0.0.2"}},)"
      R"({"answer":{"request_id":{"offset":-1},"varbinds":[{"type":2,"value":668}]}},)"
      R"({"answer":{"request_id":{"offset":1},"varbinds":[{"type":2,"value":669}]}},)"
      R"({"raw":"3005020100040a"},)"
      R"({"raw":""})";
  ASSERT_TRUE(Start(OneAgent("[[" + strays + R"(,{"answer":{"varbinds":[{"type":2,"value":42}]},"delay":0.2}]])")));
  Results results;
  const int32_t sent = LegacyRequestId;
  EXPECT_EQ(Read(results, 1), 0);
  EXPECT_EQ(results.var(0).intValue, 42);
  EXPECT_EQ(msg()->requestId, sent);
  EXPECT_EQ(LegacyRequestId, sent + 1);

  // Strays alone: no answer within the wait.
  ASSERT_TRUE(Start(OneAgent("[[" + strays + "]]")));
  Results none;
  const int32_t next = LegacyRequestId;
  EXPECT_EQ(Read(none, 1, 1), 5);
  EXPECT_TRUE(none.Untouched(0));
  EXPECT_EQ(LegacyRequestId, next + 2) << "one more after the failed attempt";
  EXPECT_EQ(msg()->requestId, next + 2);
  std::vector<LoggedRequest> requests = agent_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].id(), next);
}

TEST_F(Gmain, CountZeroAsksForNothing) {
  ASSERT_TRUE(Start(OneAgent("[[{\"answer\":{}}]]")));
  Results results;
  EXPECT_EQ(Read(results, 0), 0);
  std::vector<LoggedRequest> requests = agent_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Field("names"), "");
  const std::string bytes = requests[0].bytes();
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "3000") << "an empty varbind list";
  EXPECT_TRUE(results.Untouched(0));
}

TEST_F(Gmain, CountsBeyondTheValueBuffersAreRefusedBeforeSending) {
  ASSERT_TRUE(Start(OneAgent("[[{\"answer\":{}}]]")));
  struct Case {
    const char *what;
    int initCount;
    int readCount;
  } cases[] = {{"eleven", 11, 11}, {"negative", 0, -1}, {"block larger than the read", 3, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Results results;
    const int32_t before = LegacyRequestId;
    snmp_init(msg(), c.initCount);
    EXPECT_EQ(gmain2(msg(), results.vars(), c.readCount, "127.0.0.1"), 5);
    EXPECT_EQ(LegacyRequestId, before);
    for (int i = 0; i < tarnwick::test::kMaxVars; ++i) EXPECT_TRUE(results.Untouched(i));
  }
  Results ten;
  EXPECT_EQ(Read(ten, 10), 0) << "ten is the most";
  std::vector<LoggedRequest> requests = agent_.Requests();
  ASSERT_EQ(requests.size(), 1u) << "nothing was sent for the refused reads";
  EXPECT_EQ(requests[0].Field("names").find(kNames[9]) != std::string::npos, true);
}

TEST_F(Gmain, CopyBackOfGmain2ByAnswerClass) {
  // A first read leaves octets in every value buffer.
  ASSERT_TRUE(Start(OneAgent(Answering(
      R"([{"type":4,"value":{"size":100}},{"type":4,"value":{"size":100}},{"type":4,"value":{"size":100}},)"
      R"({"type":4,"value":{"size":100}},{"type":4,"value":{"size":100}},{"type":4,"value":{"size":100}},)"
      R"({"type":4,"value":{"size":100}},{"type":4,"value":{"size":100}},{"type":4,"value":{"size":100}},)"
      R"({"type":4,"value":{"size":100}}])"))));
  Results first(1500);
  ASSERT_EQ(Read(first, 10), 0);

  ASSERT_TRUE(Start(OneAgent(Answering(
      R"([{"type":1,"value":1},{"type":2,"value":-5},{"type":65,"value":4000000000},{"type":66,"value":5000},)"
      R"({"type":67,"value":123456},{"type":4,"value":"text"},{"type":64,"value":"10.1.2.3"},)"
      R"({"type":68,"value":{"hex":"c0ffee"}},{"type":5},{"type":6,"value":"1.3.6.1.4.1.99"}])"))));
  // A capacity that would take the 1500 bytes the value buffers are set to.
  Results results(1500);
  ASSERT_EQ(Read(results, 10), 0);
  EXPECT_EQ(results.var(0).intValue, 1);
  EXPECT_EQ(results.var(1).intValue, -5);
  EXPECT_EQ(static_cast<uint32_t>(results.var(2).intValue), 4000000000u);
  EXPECT_EQ(results.var(3).intValue, 5000) << "Gauge32 is an integer";
  EXPECT_EQ(results.var(4).intValue, 123456) << "TimeTicks is an integer";
  EXPECT_EQ(results.Text(5), "text");
  EXPECT_EQ(results.Text(6), std::string("\x0a\x01\x02\x03", 4));
  EXPECT_EQ(results.Text(7), "\xc0\xff\xee");
  for (int i = 3; i < 5; ++i) EXPECT_EQ(results.octets(i).length, 0xBEEF) << i;
  EXPECT_TRUE(results.Untouched(8)) << "NULL has no value";
  EXPECT_TRUE(results.Untouched(9)) << "an OID answer is in the varbind's oidValue";
  EXPECT_EQ(block_.OidValue(9), "1.3.6.1.4.1.99");

  ASSERT_TRUE(Start(OneAgent(Answering(R"([{"type":69,"value":{"hex":"010203"}}])"))));
  Results other(1500);
  ASSERT_EQ(Read(other, 1), 0);
  EXPECT_EQ(msg()->vars[0].type, 0x45);
  EXPECT_TRUE(other.Untouched(0)) << "a tag outside the table has no value";
}

TEST_F(Gmain, AnAnswerWithFewerVarbindsFailsAtTheMissingOne) {
  ASSERT_TRUE(Start(OneAgent(Answering(R"([{"type":4,"value":"v0"}])"))));
  Results results(1500);
  EXPECT_EQ(Read(results, 2), 5);
  EXPECT_EQ(results.Text(0), "v0");
  EXPECT_TRUE(results.Untouched(1));
}

TEST_F(Gmain, ABlockReusedWithoutInitAfterOctetsCannotBeEncoded) {
  ASSERT_TRUE(Start(OneAgent(Answering(R"([{"type":4,"value":"abc"}])"))));
  Results results;
  ASSERT_EQ(Read(results, 1), 0);
  const int32_t before = LegacyRequestId;
  EXPECT_EQ(gmain2(msg(), results.vars(), 1, "127.0.0.1"), 5);
  EXPECT_EQ(LegacyRequestId, before + 1) << "no attempt was made";
  EXPECT_EQ(agent_.Requests().size(), 1u);
}

TEST_F(Gmain, CommunitiesOnTheWireAreCut) {
  WriteIpv6Preference(registry_, 0,
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Tarnwick]\n\"DefaultReadCommunity\"=\"" +
                      std::string(40, 'r') + "\"\n");
  ASSERT_TRUE(Start(OneAgent("[[{\"answer\":{}}]]")));
  Results results;
  EXPECT_EQ(Read(results, 1), 0);

  std::string text(50, 'w');
  msg()->community.data = reinterpret_cast<unsigned char *>(text.data());
  snmp_init2(msg(), 1);
  EXPECT_EQ(gmain2(msg(), results.vars(), 1, "127.0.0.1"), 0);
  // The block now points at the shared buffer, which took the answer's
  // community; a second snmp_init2 sends the same text again.
  snmp_init2(msg(), 1);
  EXPECT_EQ(gmain2(msg(), results.vars(), 1, "127.0.0.1"), 0);

  std::vector<LoggedRequest> requests = agent_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Field("community"), Hex(std::string(35, 'r')));
  EXPECT_EQ(requests[1].Field("community"), Hex(std::string(43, 'w')));
  EXPECT_EQ(requests[2].Field("community"), Hex(std::string(43, 'w')));
}

TEST_F(Gmain, SetIP2CutsTheTextAndGetIPGivesTheAddress) {
  struct Case {
    const char *text;
    int result;
    const char *ip;
    const char *host;
  } cases[] = {
      {"x127.0.0.1 printer", 1, "127.0.0.1", "127.0.0.1"},
      {"x127.0.0.1", 1, "127.0.0.1", "127.0.0.1"},  // no space: all after the first character
      {"127.0.0.1 a b", 1, "27.0.0.1", "27.0.0.1"},
      {"xv4only.test rest", 1, "127.0.0.1", "v4only.test"},
      {"xordered.test", 1, "192.0.2.7", "ordered.test"},  // the first address of the hosts file's order
      {"x::1", 0, "::1", "::1"},
      {"x rest", 0, "", ""},
      {"x", 0, "", ""},
      {"", 0, "", ""},
      {nullptr, 0, "", ""},
  };
  WinsockForTest started;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(SetIP2(c.text), c.result);
    EXPECT_STREQ(GetIP(), c.ip);
    EXPECT_STREQ(static_cast<const char *>(LegacyTargetHost), c.host);
  }
  // The text GetIP handed out, given back.
  ASSERT_EQ(SetIP2("x127.0.0.1"), 1);
  EXPECT_EQ(SetIP2(GetIP()), 1);
  EXPECT_STREQ(GetIP(), "27.0.0.1");
}

TEST_F(Gmain, AnUnresolvedTargetHasNoIpv4Destination) {
  ASSERT_TRUE(Start(R"({"agents":[{"name":"v4","listen":"127.0.0.1:161","script":[[{"answer":{}}]]},)"
                    R"({"name":"v6","listen":"[::1]:161","script":[[{"answer":{}}]]}]})"));
  {
    WinsockForTest started;
    ASSERT_EQ(SetIP2("x::1"), 0);
  }
  Results results;
  results.var(0).type = SNMP_TYPE_NULL;
  snmp_init(msg(), 1);
  const int32_t before = LegacyRequestId;
  EXPECT_EQ(gmain(msg(), results.vars(), 1), 5);
  EXPECT_EQ(LegacyRequestId, before + 2) << "the attempt failed";
  EXPECT_TRUE(agent_.Requests().empty());

  // The IPv6-aware road reads the cut host text instead.
  WriteIpv6Preference(registry_, 1);
  snmp_init(msg(), 1);
  EXPECT_EQ(gmain(msg(), results.vars(), 1), 0);
  std::vector<LoggedRequest> requests = agent_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].agent(), "v6");
}

TEST_F(Gmain, ThePreferenceChoosesTheRoadAndTheAddressOrder) {
  // Each agent answers with its own number; the IPv6 one first sends a
  // stray from another port, which must be dropped.
  ASSERT_TRUE(Start(
      R"({"agents":[{"name":"v4","listen":"127.0.0.1:161","script":[[{"answer":{"varbinds":[{"type":2,"value":4}]}}]]},)"
      R"({"name":"v6","listen":"[::1]:161","script":[[{"answer":{"varbinds":[{"type":2,"value":666}]},"from":{"port":"other"}},)"
      R"({"answer":{"varbinds":[{"type":2,"value":6}]},"delay":0.05}]]}]})"));
  struct Case {
    int preference;
    const char *host;
    int result;
    const char *agent;  // the one that got the request, or empty
  } cases[] = {
      {0, "dual.test", 0, "v4"},    {1, "dual.test", 0, "v4"}, {2, "dual.test", 0, "v6"},
      {0, "::1", 5, ""},            {1, "::1", 0, "v6"},       {2, "v4only.test", 0, "v4"},
      {1, "", 11001, ""},           {0, "", 5, ""},
  };
  size_t seen = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.preference) + " " + c.host);
    WriteIpv6Preference(registry_, c.preference);
    Results results;
    EXPECT_EQ(Read(results, 1, 1, c.host), c.result);
    std::vector<LoggedRequest> requests = agent_.Requests();
    if (*c.agent) {
      ASSERT_EQ(requests.size(), seen + 1);
      EXPECT_EQ(requests[seen].agent(), c.agent);
      EXPECT_EQ(results.var(0).intValue, c.agent[1] - '0');
    } else {
      EXPECT_EQ(requests.size(), seen);
    }
    seen = requests.size();
  }
}

BOOL Windows2000(OSVERSIONINFOA *info) {
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 0;
  return 1;
}
BOOL FailingQuery(OSVERSIONINFOA *) { return 0; }

TEST_F(Gmain, ASystemWithoutIpv6TakesTheIpv4RoadWhateverThePreference) {
  ASSERT_TRUE(Start(R"({"agents":[{"name":"v6","listen":"[::1]:161","script":[[{"answer":{}}]]}]})"));
  WriteIpv6Preference(registry_, 2);
  struct Case {
    const char *what;
    VersionQuery query;
    int result;
  } cases[] = {{"Windows 5.0", Windows2000, 5}, {"a failing version query", FailingQuery, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetVersionQueryForTesting(c.query);
    Results results;
    EXPECT_EQ(Read(results, 1, 1, "::1"), c.result);
    SetVersionQueryForTesting(nullptr);
  }
  EXPECT_EQ(agent_.Requests().size(), 1u);
}

TEST_F(Gmain, TheIpv6AwareRoadTriesOneAddressOnly) {
  ASSERT_TRUE(Start(R"({"agents":[{"name":"v4","listen":"127.0.0.1:161","script":[[{"answer":{}}]]}]})"));
  WriteIpv6Preference(registry_, 2);
  Results results;
  EXPECT_EQ(Read(results, 1, 1, "dual.test"), 5) << "::1 has no agent";
  EXPECT_TRUE(agent_.Requests().empty()) << "no move to 127.0.0.1";
}

}  // namespace
