// Loads against scripted agents (tests/fixtures/scripted_agent.py) that send
// crafted answers: request-ids, stray senders, late answers, sizes,
// undecodable bytes, item checks, the quick resend, waits and the transports.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/scripted_agent.h"
#include "fixtures/signal_timer.h"
#include "fixtures/silent_device.h"
#include "platform/sockets.h"
#include "snmp/load_test_util.h"
#include "snmp/snmp.h"
#include "tarnwick.h"

namespace {

using namespace tarnwick::test;
using tarnwick::test::LoggedRequest;
using tarnwick::test::ScriptedAgent;

const char kSysName[] = "1.3.6.1.2.1.1.5.0";
// An answer with request-id 201 whose varbind name never ends its first
// subidentifier.
const char kUndecodable[] = "30180201000400a211020200c902010002010030053003060181";

// An answer whose one varbind is the octet string text.
std::string TextAnswer(const std::string &text, const std::string &extra = "}") {
  return R"({"answer":{"varbinds":[{"type":4,"value":")" + text + R"("}])" + extra + "}";
}

class ScriptedLoad : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(WinsockStart(), 1); }
  void TearDown() override {
    agent.Stop();
    for (SNMP *h : handles) Quit(h);
    WinsockClose();
  }

  SNMP *Handle(int operation, int firstRequestId, const char *address = "127.0.0.1",
               int protocol = SNMP_PROTOCOL_IP) {
    SNMP *h = NewHandle(operation, firstRequestId, address, protocol);
    handles.push_back(h);
    return h;
  }

  std::vector<LoggedRequest> Requests() const { return agent.Requests(); }

  ScriptedAgent agent;
  std::vector<SNMP *> handles;
};

TEST_F(ScriptedLoad, RequestIdAdvancesAtEveryLoadAndQuickLoadResendsTheLast) {
  ASSERT_TRUE(agent.Start(OneAgent(R"([[], [{"answer":{}}]])")));
  SNMP *h = Handle(SNMP_OP_GET, 200);
  ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));

  SetWaitTime(0, 200000, h);
  EXPECT_EQ(Load(h), -1) << "the first request goes unanswered";
  SetWaitTime(2, 0, h);
  EXPECT_EQ(Load(h), 0);
  EXPECT_EQ(QuickLoad(h), 0);
  EXPECT_EQ(h->requestId, 202);

  auto requests = Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].id(), 201);
  EXPECT_EQ(requests[1].id(), 202) << "a failed load still used up its request-id";
  EXPECT_EQ(requests[2].id(), 202);
  EXPECT_EQ(requests[2].bytes(), requests[1].bytes()) << "the quick resend sends the same bytes";
}

TEST_F(ScriptedLoad, RequestIdWrapsFromTheLargestToTheSmallest) {
  ASSERT_TRUE(agent.Start(OneAgent(R"([[{"answer":{}}]])")));
  SNMP *h = Handle(SNMP_OP_GET, 2147483646);
  ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
  EXPECT_EQ(Load(h), 0);
  EXPECT_EQ(Load(h), 0) << "the answer echoes the wrapped request-id";
  EXPECT_EQ(h->requestId, -2147483647 - 1);
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].id(), 2147483647);
  EXPECT_EQ(requests[1].id(), -2147483648LL);
}

// Each datagram before the device's answer would give the result 5 and the
// value "stray" if it were taken.
TEST_F(ScriptedLoad, DatagramsThatAreNotTheAnswerAreDroppedAndTheAnswerIsTaken) {
  const std::string stray = R"("varbinds":[{"type":4,"value":"stray"}],"error_status":5)";
  struct Case {
    const char *name;
    std::string first;
  } cases[] = {
      {"another port", R"({"answer":{)" + stray + R"(},"from":{"port":"other"}})"},
      {"another address", R"({"answer":{)" + stray + R"(},"from":{"address":"127.0.0.2"}})"},
      {"a late answer to an earlier request", R"({"answer":{)" + stray + R"(,"request_id":{"offset":-1}}})"},
      // 02 01 C9: 201 read unsigned, but the id is -55.
      {"a one-byte request-id with the top bit set", R"({"answer":{)" + stray + R"(,"request_id":-55}})"},
      {"an unreadable header", R"({"raw":"deadbeef"})"},
      {"another message kind", R"({"raw":"3003020100"})"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(agent.Start(OneAgent("[[" + c.first + "," + TextAnswer("real", R"(},"delay":0.05)") + "]]")));
    SNMP *h = Handle(SNMP_OP_GET, 200);
    ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
    EXPECT_EQ(Load(h), 0);
    EXPECT_EQ(AnswerText(h, 0), "real");
    EXPECT_EQ(GetError_Sts(h), 0);
  }
}

TEST_F(ScriptedLoad, AnIPv6DatagramFromTheDeviceAddressButAnotherPortIsDropped) {
  const std::string stray = TextAnswer("stray", R"(,"error_status":5},"from":{"port":"other"})");
  ASSERT_TRUE(agent.Start(OneAgent("[[" + stray + "," + TextAnswer("real", R"(},"delay":0.05)") + "]]", "[::1]:161")));
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo *info = nullptr;
  ASSERT_EQ(getaddrinfo("::1", "161", &hints, &info), 0);
  SNMP *h = Handle(SNMP_OP_GET, 200);
  SetAddressInfo(info, h);
  ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
  EXPECT_EQ(Load(h), 0);
  freeaddrinfo(info);
  EXPECT_EQ(AnswerText(h, 0), "real");
  EXPECT_EQ(GetError_Sts(h), 0);
}

// The wait runs from the send, 1 s here, however many datagrams are dropped
// in it; the device's answer comes after it. Strays 0.2 s apart would hold
// a wait that started again at each of them; a wait counted afresh from the
// stray at 0.8 s would take the answer at 1.4 s.
TEST_F(ScriptedLoad, DroppedDatagramsDoNotLengthenTheWait) {
  const std::string stray =
      R"({"answer":{"varbinds":[{"type":4,"value":"stray"}],"request_id":{"offset":-1}},"delay":)";
  std::string stream;
  for (int i = 0; i < 15; ++i) stream += stray + "0.2},";
  struct Case {
    const char *name;
    std::string actions;
  } cases[] = {
      {"a stream of strays", stream + TextAnswer("real", R"(},"delay":0.2)")},
      {"one stray late in the wait", stray + "0.8}," + TextAnswer("real", R"(},"delay":0.6)")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(agent.Start(OneAgent("[[" + c.actions + "]]")));
    SNMP *h = Handle(SNMP_OP_GET, 200);
    SetWaitTime(1, 0, h);
    ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
    EXPECT_EQ(Load(h), -1);
    EXPECT_EQ(AnswerText(h, 0), "");
  }
}

TEST_F(ScriptedLoad, ADroppedDatagramLeavesTheHandleAsItWas) {
  ASSERT_TRUE(agent.Start(OneAgent(
      "[[" + TextAnswer("before") + "], [" +
      TextAnswer("stray", R"(,"error_status":5,"error_index":1},"from":{"port":"other"})") + "]]")));
  SNMP *h = Handle(SNMP_OP_GET, 200);
  ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
  ASSERT_EQ(Load(h), 0);
  SetWaitTime(0, 300000, h);
  EXPECT_EQ(Load(h), -1);
  EXPECT_EQ(GetError_Sts(h), 0);
  EXPECT_EQ(GetError_Idx(h), 0);
  EXPECT_EQ(AnswerText(h, 0), "before");
}

// Ids whose shortest encoding has the top bit set are negative: the
// answers echo them, and each must be matched to its request.
TEST_F(ScriptedLoad, NegativeRequestIdsInShortEncodingsAreMatched) {
  struct Case {
    int first;
    const char *encoded;  // the request-id element of the first load
  } cases[] = {{-2, "0201ff"}, {-129, "020180"}, {-300, "0202fed5"}, {-70000, "0203feee91"}};
  ASSERT_TRUE(agent.Start(OneAgent(R"([[{"answer":{}}]])")));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.first);
    SNMP *h = Handle(SNMP_OP_GET, c.first);
    SetWaitTime(0, 500000, h);
    ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
    EXPECT_EQ(Load(h), 0);
    auto requests = Requests();
    ASSERT_EQ(requests.size(), i + 1);
    EXPECT_EQ(requests[i].id(), c.first + 1);
    EXPECT_NE(requests[i].bytes().find(c.encoded), std::string::npos) << requests[i].bytes();
  }
}

// Every load sends version 0 and error-status and error-index 0, whatever
// the last answer brought.
TEST_F(ScriptedLoad, EveryLoadSendsVersion0AndClearedStatusFields) {
  ASSERT_TRUE(agent.Start(OneAgent(R"([[{"answer":{"version":1,"error_status":2,"error_index":1}}]])")));
  SNMP *h = Handle(SNMP_OP_GET, 200);
  ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
  EXPECT_EQ(Load(h), 2);
  EXPECT_EQ(Load(h), 2);
  EXPECT_EQ(LoadEx(0, h), 2);
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const LoggedRequest &r : requests) {
    SCOPED_TRACE(r.id());
    EXPECT_EQ(r.Field("version"), "0");
    EXPECT_EQ(r.Field("error_status"), "0");
    EXPECT_EQ(r.Field("error_index"), "0");
  }
}

// A set takes the number of a Gauge32 or TimeTicks record from its length,
// and the echoed answer comes back as that number.
TEST_F(ScriptedLoad, GaugeAndTimeTicksSetsSendTheRecordsNumber) {
  ASSERT_TRUE(agent.Start(OneAgent(R"([[{"answer":{}}]])")));
  const struct {
    int type;
    const char *value;  // the value element on the wire
  } cases[] = {{SNMP_TYPE_GAUGE32, "4202022b"}, {SNMP_TYPE_TIMETICKS, "4302022b"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    SNMP *h = Handle(SNMP_OP_SET, 200);
    ASSERT_TRUE(Add(h, Record(kSysName, c.type, "", 555)));
    EXPECT_EQ(Load(h), 0);
    const std::string bytes = Requests().back().bytes();
    EXPECT_EQ(bytes.substr(bytes.size() - 8), c.value);
    const OID_VALUE answer = Answer(h, 0);
    EXPECT_EQ(answer.type, c.type);
    EXPECT_EQ(answer.length, 555);
    EXPECT_STREQ(answer.value, "");
    char buffer[4];
    int length = sizeof buffer;
    EXPECT_EQ(GetValue(0, buffer, &length, h), 555);
  }
}

// X.690's first subidentifier: 2.100 is the two bytes 81 34, going out in a
// name and an OBJECT IDENTIFIER value and read back from the echoed answer.
TEST_F(ScriptedLoad, NamesAndValuesOfAnyFirstArcsGoBothWays) {
  ASSERT_TRUE(agent.Start(OneAgent(R"([[{"answer":{}}]])")));
  const struct {
    const char *name, *value;
    const char *varbind;  // on the wire
  } cases[] = {
      {"2.100.3", "2.100.4", "300a06038134030603813404"},
      {"1.3.6.1.2.1.2.2.1.22.1", "0.0", "300f060a2b06010201020201160106" "0100"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SNMP *h = Handle(SNMP_OP_SET, 200);
    ASSERT_TRUE(Add(h, Record(c.name, SNMP_TYPE_OID, c.value)));
    EXPECT_EQ(Load(h), 0);
    const LoggedRequest request = Requests().back();
    const std::string varbind = c.varbind;
    EXPECT_EQ(request.bytes().substr(request.bytes().size() - varbind.size()), varbind);
    EXPECT_EQ(request.Field("names"), c.name);
    const OID_VALUE answer = Answer(h, 0);
    EXPECT_STREQ(answer.oid, c.name);
    EXPECT_EQ(answer.type, SNMP_TYPE_OID);
    EXPECT_STREQ(answer.value, c.value);
    EXPECT_EQ(answer.length, static_cast<int>(std::strlen(c.value)));
  }
}

TEST_F(ScriptedLoad, AnOpaqueAnswerIsDeliveredAsItsBytes) {
  ASSERT_TRUE(agent.Start(OneAgent(R"([[{"answer":{"varbinds":[{"type":68,"value":{"hex":"9f78044120"}},)"
                                   R"({"type":68,"value":{"size":300}},{"type":68}]}}]])")));
  SNMP *h = Handle(SNMP_OP_GET, 200);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
  EXPECT_EQ(Load(h), 0);
  OID_VALUE records[3];
  std::memset(records, '#', sizeof records);
  ASSERT_EQ(GetValuesEx(records, 3, h), 0);
  const struct {
    std::string bytes;
  } expected[] = {{"\x9f\x78\x04\x41\x20"}, {std::string(255, 'x')}, {""}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].type, SNMP_TYPE_OPAQUE);
    EXPECT_EQ(records[i].length, static_cast<int>(expected[i].bytes.size()));
    EXPECT_EQ(std::string(records[i].value, expected[i].bytes.size() + 1),
              expected[i].bytes + std::string(1, '\0'));
    EXPECT_STREQ(records[i].oid, kSysName);
  }
  // An Opaque item still cannot be sent: it owns no value to send.
  SNMP *set = Handle(SNMP_OP_SET, 200);
  ASSERT_TRUE(Add(set, Record(kSysName, SNMP_TYPE_OPAQUE, "ab")));
  EXPECT_EQ(Load(set), -2);
}

TEST_F(ScriptedLoad, DatagramsOfMoreThan1500BytesAreAReceiveFailure) {
  struct Case {
    int size;
    int result;
  } cases[] = {{1500, 0}, {1501, -1}, {1536, -1}, {2000, -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    ASSERT_TRUE(agent.Start(OneAgent(R"([[{"oversize":)" + std::to_string(c.size) + "}]]")));
    SNMP *h = Handle(SNMP_OP_GET, 200);
    ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
    EXPECT_EQ(Load(h), c.result);
    if (c.result == 0) {
      EXPECT_EQ(Answer(h, 0).length, 255) << "the octets are cut to the item's capacity";
    }
  }
}

TEST_F(ScriptedLoad, AnAnswerThatDoesNotDecodeGivesMinus3) {
  // Request-id 201, then a varbind whose name cannot be read.
  ASSERT_TRUE(agent.Start(OneAgent("[[{\"raw\":\"" + std::string(kUndecodable) + "\"}]]")));
  SNMP *h = Handle(SNMP_OP_GET, 200);
  ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
  EXPECT_EQ(Load(h), -3);
}

TEST_F(ScriptedLoad, TheLoadChecksTheErrorStatusThenTheItems) {
  const std::string intAnswer = R"({"answer":{"varbinds":[{"type":2,"value":7}]}})";
  const std::string textAnswer = TextAnswer("abc");
  const std::string readOnly = R"({"answer":{"error_status":4,"error_index":1,"varbinds":[{"type":2,"value":7}]}})";
  struct Case {
    const char *name;
    int operation;
    std::string answer;
    int result;
  } cases[] = {
      {"set answered with another type", SNMP_OP_SET, intAnswer, -11},
      {"operation 2 takes the set path", 2, intAnswer, -11},
      {"operation 9 takes the set path", 9, intAnswer, -11},
      {"set answered with its own type", SNMP_OP_SET, textAnswer, 0},
      {"error-status before the item checks", SNMP_OP_SET, readOnly, 4},
      {"get does not compare types", SNMP_OP_GET, intAnswer, 0},
      {"get-next does not compare types", SNMP_OP_GETNEXT, intAnswer, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(agent.Start(OneAgent("[[" + c.answer + "]]")));
    SNMP *h = Handle(c.operation, 200);
    ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_OCTETS, "abc")));
    EXPECT_EQ(Load(h), c.result);
    EXPECT_EQ(GetError_Sts(h), c.result == 4 ? 4 : 0);
  }
}

TEST_F(ScriptedLoad, OnlyASetSendsTheWriteCommunity) {
  ASSERT_TRUE(agent.Start(OneAgent(R"([[{"answer":{}}]])")));
  for (int operation : {int{SNMP_OP_GET}, int{SNMP_OP_GETNEXT}, 2, int{SNMP_OP_SET}}) {
    SNMP *h = Handle(operation, 200);
    ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_OCTETS, "x")));
    Load(h);
  }
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].Field("community"), Hex("public"));
  EXPECT_EQ(requests[1].Field("community"), Hex("public"));
  EXPECT_EQ(requests[2].Field("community"), Hex("public")) << "operation 2 takes the set path, not its community";
  EXPECT_EQ(requests[3].Field("community"), Hex("private"));
}

TEST_F(ScriptedLoad, AnOctetAnswerLongerThanTheItemCapacityGivesMinus10) {
  for (int operation : {int{SNMP_OP_GET}, int{SNMP_OP_SET}}) {
    SCOPED_TRACE(operation);
    ASSERT_TRUE(agent.Start(OneAgent("[[" + TextAnswer("abcdef") + "]]")));
    SNMP *h = Handle(operation, 200);
    ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_OCTETS, "ab")));
    // Every item buffer holds 255 bytes, as many as the decoder keeps, so
    // only a narrower buffer shows the check.
    h->items[0]->requestOctets->capacity = 4;
    EXPECT_EQ(Load(h), -10);
    EXPECT_EQ(AnswerText(h, 0), "abcdef") << "the whole answer is in the item";
  }
}

// The decoder keeps at most 255 octets, as many as an item holds: an answer
// of that size or longer fills the item and is not too long for it.
TEST_F(ScriptedLoad, AnOctetAnswerThatFillsTheItemIsTaken) {
  for (int operation : {int{SNMP_OP_GET}, int{SNMP_OP_SET}}) {
    for (int size : {255, 300}) {
      SCOPED_TRACE(std::to_string(operation) + ", " + std::to_string(size) + " octets");
      ASSERT_TRUE(agent.Start(
          OneAgent(R"([[{"answer":{"varbinds":[{"type":4,"value":{"size":)" + std::to_string(size) + "}}]}}]]")));
      SNMP *h = Handle(operation, 200);
      ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_OCTETS, "ab")));
      EXPECT_EQ(Load(h), 0);
      EXPECT_EQ(AnswerText(h, 0), std::string(255, 'x'));
    }
  }
}

TEST_F(ScriptedLoad, AHexItemIsConvertedOnceByTheFirstSet) {
  ASSERT_TRUE(agent.Start(OneAgent(R"([[{"answer":{}}]])")));
  SNMP *h = Handle(SNMP_OP_SET, 200);
  ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_HEX, "74657374")));
  EXPECT_EQ(Load(h), 0) << "the echoed value has the converted type";
  EXPECT_EQ(h->items[0]->requestType, SNMP_TYPE_OCTETS);
  EXPECT_EQ(Load(h), 0);
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string value = "0404" + Hex("test");
  EXPECT_NE(requests[0].bytes().find(value), std::string::npos) << requests[0].bytes();
  EXPECT_NE(requests[1].bytes().find(value), std::string::npos) << requests[1].bytes();
}

// A hex item is set-only: a get or get-next sends its name alone, and
// keeps doing so.
TEST_F(ScriptedLoad, AGetSendsAHexItemByItsNameAlone) {
  ASSERT_TRUE(agent.Start(OneAgent("[[" + TextAnswer("abc") + "]]")));
  for (int operation : {int{SNMP_OP_GET}, int{SNMP_OP_GETNEXT}}) {
    SCOPED_TRACE(operation);
    SNMP *h = Handle(operation, 200);
    ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_HEX, "74657374")));
    EXPECT_EQ(Load(h), 0);
    EXPECT_EQ(Load(h), 0);
  }
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 4u);
  const std::string nameAlone = "300a06082b06010201010500";  // 30 0A, the name's 06 08 ..., no value
  for (const LoggedRequest &r : requests) {
    const std::string bytes = r.bytes();
    ASSERT_GE(bytes.size(), nameAlone.size());
    EXPECT_EQ(bytes.substr(bytes.size() - nameAlone.size()), nameAlone) << bytes;
  }
}

TEST_F(ScriptedLoad, ItemsTheAnswerDoesNotReachKeepTheirEarlierAnswers) {
  ASSERT_TRUE(agent.Start(OneAgent(
      R"([[{"answer":{"varbinds":[{"type":4,"value":"one"},{"type":4,"value":"two"}]}}],)"
      R"( [{"answer":{"varbinds":[{"type":4,"value":"uno"}]}}]])")));
  SNMP *h = Handle(SNMP_OP_GET, 200);
  ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
  ASSERT_TRUE(Add(h, Record("1.3.6.1.2.1.1.4.0", SNMP_TYPE_NULL)));
  ASSERT_EQ(Load(h), 0);
  ASSERT_EQ(Load(h), 0);
  EXPECT_EQ(AnswerText(h, 0), "uno");
  EXPECT_EQ(AnswerText(h, 1), "two");
}

TEST_F(ScriptedLoad, ARequestThatCannotBeEncodedIsNeverSent) {
  ASSERT_TRUE(agent.Start(OneAgent(R"([[{"answer":{}}]])")));
  SNMP *h = Handle(SNMP_OP_GET, 200);
  EXPECT_EQ(QuickLoad(h), -2) << "nothing was encoded yet";
  ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
  ASSERT_EQ(Load(h), 0);
  OidMessClear(h);
  ASSERT_TRUE(Add(h, Record("1", SNMP_TYPE_NULL)));  // a name of one arc
  const int before = OpenDescriptors();
  EXPECT_EQ(Load(h), -2);
  EXPECT_EQ(QuickLoad(h), -2) << "the partial message of the failed encoding is not a request";
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(h->requestId, 202);
  EXPECT_EQ(Requests().size(), 1u) << "only the first load sent anything";
}

TEST_F(ScriptedLoad, QuickLoadDecodesIntoTheCurrentItemsAndLeavesTheErrorStatusToTheCaller) {
  ASSERT_TRUE(agent.Start(OneAgent(
      "[[" + TextAnswer("first") + "], [" + TextAnswer("second", R"(,"error_status":2,"error_index":1})") + "]]")));
  SNMP *h = Handle(SNMP_OP_GET, 200);
  ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
  ASSERT_EQ(Load(h), 0);
  OidMessClear(h);
  ASSERT_TRUE(Add(h, Record("1.3.6.1.2.1.1.6.0", SNMP_TYPE_NULL)));
  EXPECT_EQ(QuickLoad(h), 0);
  EXPECT_EQ(GetError_Sts(h), 2);
  EXPECT_EQ(GetError_Idx(h), 1);
  EXPECT_EQ(AnswerText(h, 0), "second");
  EXPECT_EQ(h->requestId, 201);
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].bytes(), requests[0].bytes()) << "the old request, not the changed items";
  EXPECT_EQ(requests[1].Field("names"), kSysName);
}

TEST_F(ScriptedLoad, QuickLoadComparesTypesOnlyForOperation3) {
  struct Case {
    int operation;
    int result;
  } cases[] = {{SNMP_OP_SET, -11}, {2, 0}, {SNMP_OP_GET, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.operation);
    ASSERT_TRUE(agent.Start(OneAgent(R"([[{"answer":{}}], [{"answer":{"varbinds":[{"type":2,"value":1}]}}]])")));
    SNMP *h = Handle(c.operation, 200);
    ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_OCTETS, "abc")));
    ASSERT_EQ(Load(h), 0);
    EXPECT_EQ(QuickLoad(h), c.result);
  }
}

TEST_F(ScriptedLoad, QuickLoadResults) {
  struct Case {
    const char *name;
    std::string second;
    int result;
  } cases[] = {
      {"undecodable", "[{\"raw\":\"" + std::string(kUndecodable) + "\"}]", -3},
      {"no answer", "[]", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(agent.Start(OneAgent(R"([[{"answer":{}}], )" + c.second + "]")));
    SNMP *h = Handle(SNMP_OP_GET, 200);
    ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
    ASSERT_EQ(Load(h), 0);
    SetWaitTime(0, 200000, h);
    EXPECT_EQ(QuickLoad(h), c.result);
  }
}

// The agent answers after 0.2 s; whether the answer is waited for depends on
// the wait alone. (A wait of nothing still looks once, so an answer quick
// enough to beat that look would be taken.)
TEST_F(ScriptedLoad, AWaitOfNothingOnlyLooksAndNegativePartsCountAsZero) {
  struct Case {
    int seconds, microseconds, result;
  } cases[] = {{0, 0, -1}, {-1, 0, -1}, {0, -5, -1}, {-3, -3, -1}, {2, -5, 0}, {-1, 900000, 0}, {0, 900000, 0}};
  ASSERT_TRUE(agent.Start(OneAgent(R"([[{"answer":{},"delay":0.2}]])")));
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s " + std::to_string(c.microseconds) + " us");
    SNMP *h = Handle(SNMP_OP_GET, 200);
    SetWaitTime(c.seconds, c.microseconds, h);
    ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
    EXPECT_EQ(Load(h), c.result);
  }
}

// A process that takes a signal every 100 ms still gets its -1 when the wait
// has passed, neither sooner nor never.
TEST_F(ScriptedLoad, ASignalTimerNeitherCutsNorLengthensTheWait) {
  SilentDevice device;
  ASSERT_TRUE(device.bound());
  SNMP *h = Handle(SNMP_OP_GET, 200);
  SetWaitTime(1, 0, h);
  ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
  EXPECT_TRUE(ReturnedAfter(UnderSignalTimer(8, [&] { return Load(h); }), 1.0, -1)) << "Load";
  ASSERT_EQ(Load(h), -1);  // so that the handle holds a request to send again
  EXPECT_TRUE(ReturnedAfter(UnderSignalTimer(8, [&] { return QuickLoad(h); }), 1.0, -1)) << "QuickLoad";
}

TEST_F(ScriptedLoad, AddressTextThatIsNotDottedIPv4ReachesNoDevice) {
  ASSERT_TRUE(agent.Start(OneAgent(R"([[{"answer":{}}]])")));
  for (const char *text : {"localhost", "", "127.0.0.1.5", "127.0.0.256"}) {
    SCOPED_TRACE(text);
    SNMP *h = Handle(SNMP_OP_GET, 200, text);
    SetWaitTime(0, 100000, h);
    ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
    EXPECT_EQ(Load(h), -1);
  }
  EXPECT_TRUE(Requests().empty());
}

TEST_F(ScriptedLoad, TheResolverRecordIsUsedWhateverTheAddressTextSays) {
  ASSERT_TRUE(agent.Start(
      R"({"agents":[{"name":"v4","listen":"127.0.0.1:161","script":[[{"answer":{}}]]},)"
      R"({"name":"v4port","listen":"127.0.0.1:1161","script":[[{"answer":{}}]]},)"
      R"({"name":"v6","listen":"[::1]:161","script":[[{"answer":{}}]]}]})"));
  struct Case {
    const char *host, *port, *agent;
  } cases[] = {{"::1", "161", "v6"}, {"127.0.0.1", "1161", "v4port"}, {"127.0.0.1", "161", "v4"}};
  size_t seen = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.agent);
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *info = nullptr;
    ASSERT_EQ(getaddrinfo(c.host, c.port, &hints, &info), 0);
    SNMP *h = Handle(SNMP_OP_GET, 200, "127.0.0.9");
    SetAddressInfo(info, h);
    SetAddress("127.0.0.9", h);  // after the record: still the record
    ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
    EXPECT_EQ(Load(h), 0);
    EXPECT_EQ(QuickLoad(h), 0);
    freeaddrinfo(info);
    auto requests = Requests();
    ASSERT_EQ(requests.size(), seen + 2);
    EXPECT_EQ(requests[seen].agent(), c.agent);
    EXPECT_EQ(requests[seen + 1].agent(), c.agent);
    seen += 2;
  }
}

TEST_F(ScriptedLoad, EveryRunClosesItsSocket) {
  ASSERT_TRUE(agent.Start(
      OneAgent(R"([[{"raw":")" + std::string(kUndecodable) + R"("}], [{"answer":{}}], [], [{"oversize":1600}]])")));
  SNMP *h = Handle(SNMP_OP_GET, 200);
  ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
  const int before = OpenDescriptors();
  EXPECT_EQ(Load(h), -3);
  EXPECT_EQ(Load(h), 0);
  SetWaitTime(0, 200000, h);
  EXPECT_EQ(Load(h), -1);
  EXPECT_EQ(Load(h), -1);
  EXPECT_EQ(QuickLoad(h), -1);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(ScriptedLoad, WithoutAWinsockStartThereIsNoSocket) {
  ASSERT_TRUE(agent.Start(OneAgent(R"([[{"answer":{}}]])")));
  SNMP *h = Handle(SNMP_OP_GET, 200);
  ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
  WinsockClose();
  EXPECT_EQ(Load(h), -1);
  EXPECT_EQ(Load(h), -1);
  EXPECT_EQ(h->requestId, 202);
  EXPECT_EQ(WinsockStart(), 1);
  EXPECT_TRUE(Requests().empty());
}

TEST_F(ScriptedLoad, LoadExIsLoadWithTheFlagSet) {
  ASSERT_TRUE(agent.Start(OneAgent("[[" + TextAnswer("v") + "]]")));
  SNMP *plain = Handle(SNMP_OP_GET, 200);
  SNMP *ex = Handle(SNMP_OP_GET, 200);
  ASSERT_TRUE(Add(plain, Record(kSysName, SNMP_TYPE_NULL)));
  ASSERT_TRUE(Add(ex, Record(kSysName, SNMP_TYPE_NULL)));
  EXPECT_EQ(Load(plain), 0);
  EXPECT_EQ(LoadEx(12345, ex), 0);
  EXPECT_EQ(plain->loadExFlag, 0);
  EXPECT_EQ(ex->loadExFlag, 1);
  EXPECT_EQ(AnswerText(ex, 0), "v");
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].bytes(), requests[1].bytes());
  EXPECT_EQ(Load(ex), 0);
  EXPECT_EQ(ex->loadExFlag, 0) << "the next plain load clears it";
}

// ---- IPX through the tunnel peer ------------------------------------------------

const char kIpxAgents[] =
    R"({"ipx_tunnel":"127.0.0.1:213","agents":[)"
    R"({"name":"x","ipx":{"network":"0000000A","node":"00001B2C3D4E"},"script":[[%X%]]},)"
    R"({"name":"y","ipx":{"network":"0000000A","node":"000000000002"},"script":[[{"answer":{"error_status":5}}]]},)"
    R"({"name":"z","ipx":{"network":"0000000B","node":"00001B2C3D4E"},"script":[[{"answer":{"error_status":5}}]]}]})";

std::string IpxAgents(const std::string &actionsOfX) {
  std::string s = kIpxAgents;
  s.replace(s.find("%X%"), 3, actionsOfX);
  return s;
}

TEST_F(ScriptedLoad, IpxLoadGoesThroughTheTunnelToItsNode) {
  ASSERT_TRUE(agent.Start(IpxAgents(TextAnswer("ipx"))));
  SNMP *h = Handle(SNMP_OP_GET, 200, "0000000A:00001B2C3D4E", SNMP_PROTOCOL_IPX);
  ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
  EXPECT_EQ(Load(h), 0);
  EXPECT_EQ(AnswerText(h, 0), "ipx");
  EXPECT_EQ(QuickLoad(h), 0);

  auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u) << "only node 00001B2C3D4E of network 0000000A was addressed";
  const LoggedRequest &r = requests[0];
  EXPECT_EQ(r.agent(), "x");
  EXPECT_EQ(r.id(), 201);
  EXPECT_EQ(r.Field("ipx_dst"), "0000000a:00001b2c3d4e:900f");
  EXPECT_EQ(r.Field("ipx_checksum"), "ffff");
  EXPECT_EQ(r.Field("ipx_tc"), "0");
  EXPECT_EQ(std::stoul(r.Field("ipx_length")), 30 + r.bytes().size() / 2);
  EXPECT_EQ(r.Field("ipx_src").substr(0, 22), "00000000:000000000000:");
  EXPECT_NE(r.Field("ipx_src").substr(22), "0000") << "a socket number of the system's choice";
}

TEST_F(ScriptedLoad, IpxDatagramsFromAnotherIpxAddressAreDropped) {
  const std::string stray = R"({"answer":{"error_status":5},"from":)";
  const char *origins[] = {R"({"node":"00001B2C3D4F"})", R"({"network":"0000000C"})", R"({"socket":36880})"};
  for (const char *origin : origins) {
    SCOPED_TRACE(origin);
    ASSERT_TRUE(agent.Start(IpxAgents(stray + origin + "}," + TextAnswer("real", R"(},"delay":0.05)"))));
    SNMP *h = Handle(SNMP_OP_GET, 200, "0000000A:00001B2C3D4E", SNMP_PROTOCOL_IPX);
    ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
    EXPECT_EQ(Load(h), 0);
    EXPECT_EQ(AnswerText(h, 0), "real");
  }
}

TEST_F(ScriptedLoad, IpxWithoutATunnelPeerGetsNoAnswer) {
  SNMP *h = Handle(SNMP_OP_GET, 200, "0000000A:00001B2C3D4E", SNMP_PROTOCOL_IPX);
  SetWaitTime(0, 200000, h);
  ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
  const int before = OpenDescriptors();
  EXPECT_EQ(Load(h), -1);
  EXPECT_EQ(QuickLoad(h), -1);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(ScriptedLoad, IpxTakesPrecedenceOverAResolverRecord) {
  ASSERT_TRUE(agent.Start(IpxAgents(R"({"answer":{}})")));
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo *info = nullptr;
  ASSERT_EQ(getaddrinfo("127.0.0.1", "161", &hints, &info), 0);
  SNMP *h = Handle(SNMP_OP_GET, 200, "0000000A:00001B2C3D4E", SNMP_PROTOCOL_IPX);
  SetAddressInfo(info, h);
  ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
  EXPECT_EQ(Load(h), 0);
  freeaddrinfo(info);
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].agent(), "x");
}

TEST_F(ScriptedLoad, MalformedIpxAddressTextGives5WithTheSocketClosed) {
  ASSERT_TRUE(agent.Start(IpxAgents(R"({"answer":{}})")));
  const char *texts[] = {
      "0000000A00001B2C3D4E",   // no colon
      "0000000A:00001B2C3D",    // the tenth field would begin at the end
      "0000000A:",              // no node
      "",                       // nothing
      "zz00000A:00001B2C3D4E",  // a field that does not read
      "0000000A:00001B2C3DZZ",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    SNMP *h = Handle(SNMP_OP_GET, 200, "0000000A:00001B2C3D4E", SNMP_PROTOCOL_IPX);
    ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
    ASSERT_EQ(Load(h), 0);
    SetAddress(text, h);
    const int before = OpenDescriptors();
    EXPECT_EQ(Load(h), 5);
    EXPECT_EQ(GetError_Sts(h), 0);
    EXPECT_EQ(QuickLoad(h), 5);
    EXPECT_EQ(OpenDescriptors(), before);
  }
}

TEST_F(ScriptedLoad, IpxAddressTextIsReadFieldByField) {
  // The node's last field is a single digit; characters after the twentieth
  // are not looked at.
  ASSERT_TRUE(agent.Start(
      R"({"agents":[{"name":"short","ipx":{"network":"0000000A","node":"00001B2C3D04"},"script":[[{"answer":{}}]]},)"
      R"({"name":"long","ipx":{"network":"0000000A","node":"00001B2C3D4E"},"script":[[{"answer":{}}]]}]})"));
  struct Case {
    const char *text, *agent;
  } cases[] = {{"0000000A:00001B2C3D4", "short"}, {"0000000a:00001b2c3d4eFFFF", "long"}, {"0000:000A00001B2C3D4E", "long"}};
  size_t seen = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    SNMP *h = Handle(SNMP_OP_GET, 200, c.text, SNMP_PROTOCOL_IPX);
    ASSERT_TRUE(Add(h, Record(kSysName, SNMP_TYPE_NULL)));
    EXPECT_EQ(Load(h), 0);
    auto requests = Requests();
    ASSERT_EQ(requests.size(), seen + 1);
    EXPECT_EQ(requests[seen].agent(), c.agent);
    ++seen;
  }
}

}  // namespace
