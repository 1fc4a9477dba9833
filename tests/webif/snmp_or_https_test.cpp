// The capability probe and the HTTPS road of an SNMP handle, against a
// scripted SNMP agent that answers the capability object and the fixture
// HTTPS device, both in the test's own network namespace.
#include <gtest/gtest.h>
#include <netdb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/https_device.h"
#include "fixtures/scripted_agent.h"
#include "snmp/load_test_util.h"
#include "snmp/snmp.h"
#include "tarnwick.h"
#include "webif/kestrel_probe.h"
#include "webif/snmp_or_https.h"
#include "webif/webif_bed.h"

namespace {

using namespace tarnwick::test;
using tarnwick::test::LoggedRequest;
using tarnwick::test::ScriptedAgent;
using tarnwick::test::HttpsDevice;
using tarnwick::test::DeviceTest;
using tarnwick::test::Line;
using tarnwick::test::LoggedLine;
using tarnwick::test::RecordedRequest;
using tarnwick::test::WebifBed;
using Lines = std::vector<LoggedLine>;

const char kCapabilityOid[] = "1.3.6.1.4.1.6174.2.4.3.6174.5.39.6.0";
const char kOidA[] = "1.3.6.1.4.1.6174.1.1.0";
const char kOidB[] = "1.3.6.1.4.1.6174.1.2.0";
const char kOidC[] = "1.3.6.1.4.1.6174.1.3.0";
// The first two are verdicts on a value that came; the third means that no value came, through an
// error status or a time-out. Both negative outcomes send a set over SNMP.
const LoggedLine kSupport = Line("Kestrel Support.\n");
const LoggedLine kNoSupport = Line("Kestrel Not Support.\n");
const LoggedLine kProbeFailed = Line("Get KESTREL_ALL_CAPABILITY failed.\n");
const LoggedLine kRetrieved = Line("The resource was successfully retrieved.\n");

// Agent steps: the capability object answered with these value bytes,
// after delay seconds.
std::string Capability(const std::string &hex, double delay = 0) {
  // Type 4 is an OCTET STRING. The delay is written with six decimals by std::to_string, so 1.5
  // becomes 1.500000, which is still a valid JSON number.
  return R"([{"delay": )" + std::to_string(delay) + R"(, "answer": {"varbinds": [{"type": 4, "value": {"hex": ")" +
         hex + R"("}}]}}])";
}
const char kSupported[] = "0b0101";
// Overrides nothing in the answer, so the agent reports no error and a load that gets it returns
// 0.
const char kEcho[] = R"([{"answer": {}}])";

std::string AgentScript(const std::vector<std::string> &steps, const std::string &listen = "127.0.0.1:161") {
  // Each step is a JSON array of its own and is put in unescaped. Steps are used in the order the
  // requests arrive, so for a set the first answers the probe and the second the SNMP load, if
  // there is one.
  std::string script = R"({"agents": [{"name": "a", "listen": ")" + listen + R"(", "script": [)";
  for (size_t i = 0; i < steps.size(); ++i) script += (i ? "," : "") + steps[i];
  return script + "]}]}";
}

// A device answer of one "status" member per key, and the fixture's action
// when one is given.
std::string DeviceAnswer(const std::vector<std::pair<std::string, int>> &entries, const std::string &action = "") {
  // The document stands inside a string of the script, so its quotes already carry their
  // backslashes here. Keys are put in as they are and must not need escaping.
  std::string doc = R"({\"response\": [)";
  for (size_t i = 0; i < entries.size(); ++i)
    doc += std::string(i ? "," : "") + R"({\"key\": \")" + entries[i].first + R"(\", \"status\": )" +
           std::to_string(entries[i].second) + "}";
  const std::string actionField = action.empty() ? "" : R"("action": ")" + action + R"(", )";
  return R"({"/kestrel/mib": [{)" + actionField + R"("body": ")" + doc + R"(]}"}]})";
}

class SnmpOrHttps : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // A failed ASSERT in the base's SetUp only returns from that function, so without this check
    // the set-up would go on with no device.
    if (HasFatalFailure()) return;
    ASSERT_EQ(WinsockStart(), 1);
  }
  void TearDown() override {
    // The handles are closed while the socket layer is still up. TearDown also runs after a failed
    // SetUp, when the list is simply empty.
    for (SNMP *h : handles_) Quit(h);
    WinsockClose();
  }
  // A handle to 127.0.0.1 with write community "wr", read community "rd".
  SNMP *Handle(int operation, std::vector<OID_VALUE> records, int firstRequestId = 500,
               int protocol = SNMP_PROTOCOL_IP) {
    SNMP *h = nullptr;
    Init2("wr", "rd", operation, protocol, firstRequestId, &h);
    SetAddress("127.0.0.1", h);
    // An empty list leaves the handle without items, which one test needs. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    if (!records.empty()) {
      EXPECT_EQ(SetOidMess(records.data(), static_cast<int>(records.size()), h), 1);
    }
    // The fixture owns the handle from here on: TearDown quits it, so a test must not do so
    // itself.
    handles_.push_back(h);
    return h;
  }
  // An INTEGER takes its value from the number, an OCTETS item from the text: these two are sent
  // as -17 and "abc".
  static std::vector<OID_VALUE> TwoItems() {
    return {Record(kOidA, SNMP_TYPE_INTEGER, "", -17), Record(kOidB, SNMP_TYPE_OCTETS, "abc")};
  }

  WebifBed bed_;
  ScriptedAgent agent_;
  std::vector<SNMP *> handles_;
};

TEST_F(SnmpOrHttps, TheProbeJudgesEveryCapabilityValue) {
  std::string full;
  for (int i = 0; i < 126; ++i) full += "0100";
  // 126 pairs make 252 bytes and these three bring the value to 255, so the bytes that decide
  // stand at the very end.
  full += "0b0101";  // 255 bytes, the most an item takes
  // What counts is where the bytes stand, not whether they occur: 0B 01 01 is accepted after 01 01
  // 01 and refused right after FF. The number may take two bytes, as in 0B 02 00 01. The right
  // bytes under another type, such as Opaque, are refused too, since only an OCTET STRING is
  // judged. An error status is no verdict on the device and has its own line.
  const struct {
    const char *what;
    std::string step;
    LoggedLine verdict;
  } cases[] = {
      {"01 01 01 0B 01 01 FF", Capability("0101010b0101ff"), kSupport},
      {"0B 01 00", Capability("0b0100"), kNoSupport},
      {"FF 0B 01 01", Capability("ff0b0101"), kNoSupport},
      {"0B 02 00 01", Capability("0b020001"), kSupport},
      {"01 01 05", Capability("010105"), kNoSupport},
      {"empty", Capability(""), kNoSupport},
      {"90 01 01 0B 01 01", Capability("9001010b0101"), kSupport},
      {"0B 04 FF FF FF FF", Capability("0b04ffffffff"), kNoSupport},
      {"01 04 7F FF FF FF 0B 01 01: the largest number passed over", Capability("01047fffffff0b0101"), kSupport},
      {"01 04 80 00 00 00 0B 01 01: a number above it ends the walk", Capability("0104800000000b0101"), kNoSupport},
      {"255 bytes", Capability(full), kSupport},
      {"256 bytes, of which the item keeps 255", Capability(full + "01"), kSupport},
      {"an INTEGER 1", R"([{"answer": {"varbinds": [{"type": 2, "value": 1}]}}])", kNoSupport},
      {"an OBJECT IDENTIFIER", R"([{"answer": {"varbinds": [{"type": 6, "value": "1.3.6.1"}]}}])", kNoSupport},
      {"an Opaque of the right bytes", R"([{"answer": {"varbinds": [{"type": 68, "value": {"hex": "0b0101"}}]}}])",
       kNoSupport},
      {"noSuchName", R"([{"answer": {"error_status": 2, "error_index": 1}}])", kProbeFailed},
  };
  std::vector<std::string> steps;
  // One agent serves all the cases, so its steps must stand in the order in which the loop below
  // makes its calls.
  for (const auto &c : cases) steps.push_back(c.step);
  ASSERT_TRUE(agent_.Start(AgentScript(steps)));

  SNMP *h = Handle(SNMP_OP_SET, TwoItems());
  h->waitSeconds = 0;  // the probe's wait is its own
  // With a wait of one microsecond practically every answer would come too late, so a probe that
  // used the handle's wait would fail in all the cases.
  h->waitMicroseconds = 1;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    bed_.ClearLog();
    // The expected value is itself a comparison: false is due both for a device without the
    // capability and for a probe that failed.
    EXPECT_EQ(tarnwick::check_kestrel_support(h), c.verdict == kSupport);
    EXPECT_EQ(bed_.Lines(), Lines{c.verdict});
  }
  auto requests = agent_.Requests();
  // One request per case, the refused and failed ones included: the probe is not repeated once it
  // has an answer.
  ASSERT_EQ(requests.size(), std::size(cases));
  for (const LoggedRequest &r : requests) {
    // The probe has a fixed id instead of the next one after the handle's 500. It is a get with
    // the read community, although the handle is for a set.
    EXPECT_EQ(r.id(), 201);
    EXPECT_EQ(r.Field("pdu"), "0xa0");
    EXPECT_EQ(r.Field("names"), kCapabilityOid);
    EXPECT_EQ(r.Field("community"), Hex("rd"));
  }
  EXPECT_EQ(h->requestId, 500) << "the caller's handle is only read";
  EXPECT_EQ(h->items.size(), 2u);
}

TEST_F(SnmpOrHttps, ASetOnACapableDeviceGoesOverHttpsAndWritesEachItemsResult) {
  ASSERT_TRUE(agent_.Start(AgentScript({Capability(kSupported)})));
  // Neither key is the OID of an item, so the checks below can tell an answer's key from the OID
  // that was asked for.
  device_->Script(DeviceAnswer({{"1.3.6.1.2.1.1.5.0", 0}, {"1.3.6.1.4.1.6174.9", -5}}));
  SNMP *h = Handle(SNMP_OP_SET, TwoItems());
  EXPECT_EQ(LoadSnmpOrHttps(h, 7, "alice", "s3cret"), 1005);

  OID_VALUE first = Answer(h, 0), second = Answer(h, 1);
  EXPECT_EQ(first.type, SNMP_TYPE_INTEGER);
  // For an INTEGER the length field carries the number, here the result made from the entry's
  // status: 0 stays 0 and -5 becomes 1005.
  EXPECT_EQ(first.length, 0);
  EXPECT_STREQ(first.oid, "1.3.6.1.2.1.1.5.0") << "the answer's key, not the item's OID";
  EXPECT_EQ(second.type, SNMP_TYPE_INTEGER);
  EXPECT_EQ(second.length, 1005);
  EXPECT_STREQ(second.oid, "1.3.6.1.4.1.6174.9");
  char buffer[8];
  int length = sizeof buffer;
  // The number of an INTEGER answer is the return value, so a caller reads an item's result in the
  // same way as after an SNMP load.
  EXPECT_EQ(GetValue(1, buffer, &length, h), 1005);
  // The SNMP load would have moved the id on to 501. The device's error is in the items and the
  // return value only, not in the handle's SNMP error status.
  EXPECT_EQ(h->requestId, 500);
  EXPECT_EQ(GetError_Sts(h), 0);

  auto requests = agent_.Requests();
  ASSERT_EQ(requests.size(), 1u) << "the probe only";
  auto seen = Seen();
  ASSERT_EQ(seen.size(), 1u);
  const std::string document =
      "{\r\n    \"request\": ["
      "\r\n    {\r\n        \"key\":\"1.3.6.1.4.1.6174.1.1.0\",\r\n        \"int_value\":-17\r\n    },"
      "\r\n    {\r\n        \"key\":\"1.3.6.1.4.1.6174.1.2.0\",\r\n        \"string_value\":\"abc\"\r\n    }"
      "\r\n    ]\r\n}";
  EXPECT_EQ(seen[0].body, document);
  // The same document as in the script, without the escapes: this is how it reaches the client and
  // the log.
  const std::string response =
      R"({"response": [{"key": "1.3.6.1.2.1.1.5.0", "status": 0},{"key": "1.3.6.1.4.1.6174.9", "status": -5}]})";
  // The probe comes first and has its verdict logged before the address is taken from the handle;
  // the request's own lines follow.
  EXPECT_EQ(bed_.Lines(), (Lines{kSupport, Line("Get V4 Address\n"), Line("http_request data: " + document + "\n"),
                                 kRetrieved,
                                 Line("http_request finished. status_code: 200, Response: " + response + "\n"),
                                 Line("OID:1.3.6.1.2.1.1.5.0   status:Success\n"),
                                 Line("OID:1.3.6.1.4.1.6174.9   status:Error   Error code:-5\n")}));
}

TEST_F(SnmpOrHttps, WithoutTheCapabilityTheSnmpLoadRuns) {
  const struct {
    const char *what;
    std::string probeStep;
    LoggedLine line;
  } cases[] = {
      {"value 0", Capability("0b0100"), kNoSupport},
      {"the probe fails", R"([{"answer": {"error_status": 5, "error_index": 1}}])", kProbeFailed},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The first step answers the probe and the second lets the SNMP set succeed.
    ASSERT_TRUE(agent_.Start(AgentScript({c.probeStep, kEcho})));
    bed_.ClearLog();
    SNMP *h = Handle(SNMP_OP_SET, TwoItems());
    EXPECT_EQ(LoadSnmpOrHttps(h, 0, "alice", "s3cret"), 0);
    auto requests = agent_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The handle's first id is 500 and its load uses 501, so the probe before it took no id from
    // the handle. The set goes out with the write community, where the probe used the other one.
    EXPECT_EQ(requests[1].id(), 501);
    EXPECT_EQ(requests[1].Field("pdu"), "0xa3");
    EXPECT_EQ(requests[1].Field("community"), Hex("wr"));
    EXPECT_EQ(requests[1].Field("names"), std::string(kOidA) + "," + kOidB);
    EXPECT_EQ(bed_.Lines(), Lines{c.line});
    EXPECT_TRUE(Seen().empty());
  }
}

// The probe is a get of its own over IP: an IPX handle's set addressed to
// 127.0.0.1 finds the capability there and goes over HTTPS.
TEST_F(SnmpOrHttps, TheProbeGoesOverIpWhateverTheHandlesProtocol) {
  // The script has no step for an SNMP set, and the count below shows that none was sent.
  ASSERT_TRUE(agent_.Start(AgentScript({Capability(kSupported)})));
  device_->Script(DeviceAnswer({{kOidA, 0}, {kOidB, -2}}));
  SNMP *h = Handle(SNMP_OP_SET, TwoItems(), 500, SNMP_PROTOCOL_IPX);
  EXPECT_EQ(LoadSnmpOrHttps(h, 0, "alice", "s3cret"), 1002);
  auto requests = agent_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].id(), 201);
  EXPECT_EQ(requests[0].Field("names"), kCapabilityOid);
  EXPECT_EQ(Seen().size(), 1u);
  Lines lines = bed_.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], kSupport);
}

// The probe waits its own 2 s whatever the handle's wait: an answer after
// 1.5 s to a handle that waits 0.1 s reports the capability, one after 3 s
// to a handle that waits 5 s comes too late, and the SNMP set runs.
TEST_F(SnmpOrHttps, TheProbesWaitIsItsOwnTwoSeconds) {
  // The two delays lie on either side of the 2 s, and each handle's wait would give the opposite
  // outcome: 0.1 s is too short for the first answer and 5 s is enough for the second.
  const struct {
    const char *what;
    double answerDelay;
    int waitSeconds, waitMicroseconds;
    int result;
    LoggedLine verdict;
    size_t posts;
  } cases[] = {
      {"answered after 1.5 s, the handle waits 0.1 s", 1.5, 0, 100000, 1004, kSupport, 1},
      {"answered after 3 s, the handle waits 5 s", 3, 5, 0, 0, kProbeFailed, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(agent_.Start(AgentScript({Capability(kSupported, c.answerDelay), kEcho})));
    // The -4 gives 1004 only if the set went over HTTPS. Over SNMP the echo gives 0, so the result
    // alone tells the two roads apart.
    device_->Script(DeviceAnswer({{kOidA, -4}}));
    device_->ClearRequests();
    bed_.ClearLog();
    SNMP *h = Handle(SNMP_OP_SET, TwoItems());
    h->waitSeconds = c.waitSeconds;
    h->waitMicroseconds = c.waitMicroseconds;
    EXPECT_EQ(LoadSnmpOrHttps(h, 0, "alice", "s3cret"), c.result);
    Lines lines = bed_.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.verdict);
    EXPECT_EQ(Seen().size(), c.posts);
  }
}

TEST_F(SnmpOrHttps, OtherOperationsSendNoProbe) {
  const struct {
    int operation;
    // Operation 2 is a set with tag 0xa2, where SNMP_OP_SET sends 0xa3. It is not probed, so a
    // caller who wants the HTTPS road has to use SNMP_OP_SET.
    const char *pdu;
  } cases[] = {{SNMP_OP_GET, "0xa0"}, {SNMP_OP_GETNEXT, "0xa1"}, {2, "0xa2"}};  // 2: the set road, its own tag
  for (const auto &c : cases) {
    SCOPED_TRACE(c.operation);
    // With one step, a probe would take the echo meant for the load and show up as a second
    // request.
    ASSERT_TRUE(agent_.Start(AgentScript({kEcho})));
    SNMP *h = Handle(c.operation, {Record(kOidA, SNMP_TYPE_INTEGER, "", 3)});
    EXPECT_EQ(LoadSnmpOrHttps(h, 0, "alice", "s3cret"), 0);
    auto requests = agent_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Field("pdu"), c.pdu);
    EXPECT_EQ(requests[0].Field("names"), kOidA);
    EXPECT_TRUE(bed_.Lines().empty());
  }
  EXPECT_TRUE(Seen().empty());
}

TEST_F(SnmpOrHttps, AnswersAreWrittenByPlaceNotByKey) {
  // An OID of 31 arcs, from 1 to 31. The last case expects it to be refused like "1..3" and "x".
  std::string thirtyOne = "1";
  for (int i = 2; i <= 31; ++i) thirtyOne += "." + std::to_string(i);
  // Entry n goes to item n whatever its key says. Entries beyond the items are neither logged nor
  // counted: in the third case -3 would give 1003, but the result is 1001 from the second entry.
  // The set by list differs here, as it counts every entry. A key that is no OID leaves the
  // answer's OID empty, yet the number is still written, so the -4 gives 1004.
  const struct {
    const char *what;
    std::string answer;
    int result;
    std::vector<std::string> oids;  // the items' answer OIDs; "-" an answer side kept
    std::vector<int> numbers;
    int oidLines;
  } cases[] = {
      {"one entry for three items", DeviceAnswer({{"1.3.6.1.2.1.1.5.0", -2}}), 1002, {"1.3.6.1.2.1.1.5.0", "-", "-"},
       {1002, 0, 0}, 1},
      {"the last entry that is not 0 decides", DeviceAnswer({{"1.1", -1}, {"1.2", 0}, {"1.3", 7}}), 1099,
       {"1.1", "1.2", "1.3"}, {1001, 0, 1099}, 3},
      {"more entries than items: the rest passed over",
       DeviceAnswer({{"1.1", 0}, {"1.2", -1}, {"1.3", 0}, {"1.4", -3}}), 1001, {"1.1", "1.2", "1.3"}, {0, 1001, 0}, 3},
      {"keys that do not read as an OID", DeviceAnswer({{"1..3", -4}, {thirtyOne, 0}, {"x", 0}}), 1004, {"", "", ""},
       {1004, 0, 0}, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(agent_.Start(AgentScript({Capability(kSupported)})));
    device_->Script(c.answer);
    bed_.ClearLog();
    SNMP *h = Handle(SNMP_OP_SET, {Record(kOidA, SNMP_TYPE_INTEGER, "", 1), Record(kOidB, SNMP_TYPE_INTEGER, "", 2),
                                   Record(kOidC, SNMP_TYPE_INTEGER, "", 3)});
    // Taken from the second item but used for the third as well: before the load the answer sides
    // of both are alike, so one copy serves for each place marked "-".
    const OID_VALUE before = Answer(h, 1);
    EXPECT_EQ(LoadSnmpOrHttps(h, 0, "alice", "s3cret"), c.result);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      OID_VALUE r = Answer(h, i);
      if (c.oids[i] == "-") {
        EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << "answer side kept";
        continue;
      }
      EXPECT_EQ(r.type, SNMP_TYPE_INTEGER);
      EXPECT_EQ(r.length, c.numbers[i]);
      EXPECT_EQ(std::string(r.oid), c.oids[i]);
      // The number of arcs is one more than the dots, so "1.1" has two. An empty OID has none and
      // needs its own case, as the sum would give one.
      const long arcs = c.oids[i].empty() ? 0 : std::count(c.oids[i].begin(), c.oids[i].end(), '.') + 1;
      EXPECT_EQ(h->items[i]->answerOid->count, arcs);
    }
    int oidLines = 0;
    // A match at position 0 means that the line starts with the text, so the request's line, which
    // may hold OIDs too, is not counted.
    for (const LoggedLine &l : bed_.Lines()) oidLines += l.text.rfind("Tarnwick: OID:", 0) == 0 ? 1 : 0;
    EXPECT_EQ(oidLines, c.oidLines);
  }
}

TEST_F(SnmpOrHttps, AFailedHttpsRequestIsFinal) {
  // The second step would let an SNMP set succeed. A fallback would therefore return 0 and show as
  // a second request, instead of hiding behind a failure of its own.
  ASSERT_TRUE(agent_.Start(AgentScript({Capability(kSupported), kEcho})));
  device_->Script(R"({"/kestrel/mib": [{"status": 500}]})");
  SNMP *h = Handle(SNMP_OP_SET, TwoItems());
  const OID_VALUE before = Answer(h, 0);
  EXPECT_EQ(LoadSnmpOrHttps(h, 0, "alice", "s3cret"), 500);
  EXPECT_EQ(agent_.Requests().size(), 1u) << "no SNMP load after the web interface was chosen";
  const OID_VALUE after = Answer(h, 0);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

  // A body cut short after the 200 never gave the device's codes: the load
  // fails, and no item is touched.
  ASSERT_TRUE(agent_.Start(AgentScript({Capability(kSupported), kEcho})));
  // The -3 would give 1003 if the cut body were used.
  device_->Script(DeviceAnswer({{kOidA, -3}}, "truncate"));
  SNMP *cut = Handle(SNMP_OP_SET, TwoItems());
  const OID_VALUE cutBefore[] = {Answer(cut, 0), Answer(cut, 1)};
  EXPECT_EQ(LoadSnmpOrHttps(cut, 0, "alice", "s3cret"), 1000);
  const OID_VALUE cutAfter[] = {Answer(cut, 0), Answer(cut, 1)};
  EXPECT_EQ(std::memcmp(cutBefore, cutAfter, sizeof cutBefore), 0);
  EXPECT_EQ(agent_.Requests().size(), 1u);

  // An empty handle: the request builder refuses the list.
  ASSERT_TRUE(agent_.Start(AgentScript({Capability(kSupported)})));
  bed_.ClearLog();
  // The list is found empty only when the document is built, so the probe has already run and the
  // address has been taken by then, as the lines show.
  SNMP *empty = Handle(SNMP_OP_SET, {});
  EXPECT_EQ(LoadSnmpOrHttps(empty, 0, "alice", "s3cret"), 99);
  EXPECT_EQ(bed_.Lines(), (Lines{kSupport, Line("Get V4 Address\n"), Line("Json convert failed.\n")}));
}

TEST_F(SnmpOrHttps, AResolverRecordIsSentToAsNumericText) {
  HttpsDevice v6device(tarnwick::test::Certificates().good, "::1");
  ASSERT_TRUE(v6device.Started());
  // An address whose text is longer than any IPv4 address's, on this
  // namespace's loopback; the test certificate does not name it.
  const char kLongAddress[] = "fd00:7477:6562:6f6e::1";
  // "replace" also works when the address is already there. "nodad" skips the check for duplicate
  // addresses, during which the device below could not yet bind to it.
  ASSERT_EQ(std::system((std::string("ip -6 addr replace ") + kLongAddress + "/128 dev lo nodad").c_str()), 0);
  HttpsDevice longDevice(tarnwick::test::Certificates().good, kLongAddress);
  ASSERT_TRUE(longDevice.Started());
  const struct {
    // IPv6 addresses stand in brackets for the agent, to keep the port apart. The long one has 22
    // characters where IPv4 text has at most 15, so a buffer sized for IPv4 would cut it. Its
    // certificate check is off because the name would not match.
    const char *node;
    std::string agentListen;
    HttpsDevice *device;
    bool verify;
  } cases[] = {{"127.0.0.1", "127.0.0.1:161", device_, true},
               {"::1", "[::1]:161", &v6device, true},
               {kLongAddress, std::string("[") + kLongAddress + "]:161", &longDevice, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.node);
    WebifBed::Options options;
    options.verify = c.verify;
    bed_.Configure(options);
    ASSERT_TRUE(agent_.Start(AgentScript({Capability(kSupported)}, c.agentListen)));
    c.device->Script(DeviceAnswer({{"1.2", -6}}));
    c.device->ClearRequests();
    bed_.ClearLog();
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    // The node must be a numeric address, so no name lookup takes place and the record holds
    // exactly the address of the case.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *record = nullptr;
    ASSERT_EQ(getaddrinfo(c.node, "161", &hints, &record), 0);
    SNMP *h = Handle(SNMP_OP_SET, TwoItems());
    SetAddress("192.0.2.1", h);  // not used once the record is there
    SetAddressInfo(record, h);
    EXPECT_EQ(LoadSnmpOrHttps(h, 0, "alice", "s3cret"), 1006);
    EXPECT_EQ(c.device->Requests().size(), 1u);
    Lines lines = bed_.Lines();
    ASSERT_GE(lines.size(), 2u);
    // This line is logged for the IPv4 record as well: it tells that the address came from a
    // resolver record, not which family it has.
    EXPECT_EQ(lines[1], Line("Get V6 Address\n"));
    freeaddrinfo(record);
  }
}

TEST_F(SnmpOrHttps, ARecordWithoutNumericTextSendsNothing) {
  // An IPv4 address cut to its family field.
  sockaddr_in cut{};
  cut.sin_family = AF_INET;
  addrinfo record{};
  record.ai_family = AF_INET;
  record.ai_addr = reinterpret_cast<sockaddr *>(&cut);
  // Two bytes are too few for an IPv4 address, so it cannot be turned into text although the
  // family is valid.
  record.ai_addrlen = sizeof(sa_family_t);
  SNMP *h = Handle(SNMP_OP_SET, TwoItems());
  SetAddressInfo(&record, h);
  std::vector<tarnwick::JSON_ITEM> list = {{"1.2", "int_value", "1"}};
  // Called directly, without the probe, so no agent is needed. The list is a good one, which
  // leaves the address as the only reason for the 99.
  EXPECT_EQ(tarnwick::send_snmp_items(h, "alice", "s3cret", list), 99);
  EXPECT_TRUE(Seen().empty());
  EXPECT_EQ(bed_.Lines(), Lines{Line("Get V6 Address\n")});
}

TEST_F(SnmpOrHttps, WithoutALogLibraryTheSetIsTheSame) {
  WebifBed::Options options;
  options.logLibrary = "";
  bed_.Configure(options);
  ASSERT_TRUE(agent_.Start(AgentScript({Capability(kSupported)})));
  device_->Script(DeviceAnswer({{"1.1", 0}, {"1.2", -3}}));
  SNMP *h = Handle(SNMP_OP_SET, TwoItems());
  EXPECT_EQ(LoadSnmpOrHttps(h, 0, "alice", "s3cret"), 1003);
  // The result is still written into the item: the second entry's -3 gives 1003 both here and as
  // the return value.
  EXPECT_EQ(Answer(h, 1).length, 1003);
  EXPECT_TRUE(bed_.Entries().empty());
}

// The one-call entries with the web-interface load.
TEST_F(SnmpOrHttps, OneCallEntriesLoadThroughTheWebInterface) {
  char valueA[256] = "", valueB[256] = "xyz";
  MIB_REQUEST block{};
  block.readCommunity = "rd";
  block.writeCommunity = "wr";
  block.operation = SNMP_OP_SET;
  block.count = 2;
  block.host = "127.0.0.1";
  block.protocol = SNMP_PROTOCOL_IP;
  // For an INTEGER the number is passed in the length field, here 9, and the text is not used. For
  // OCTETS the same field is the length of the text.
  block.items[0] = MIB_ITEM{kOidA, SNMP_TYPE_INTEGER, 9, valueA};
  block.items[1] = MIB_ITEM{kOidB, SNMP_TYPE_OCTETS, 3, valueB};
  const struct {
    const char *what;
    int (*entry)(MIB_REQUEST *, int, const char *, const char *);
    LoggedLine addressLine;
  } cases[] = {{"GetSetMIBsSnmpOrHttps", GetSetMIBsSnmpOrHttps, Line("Get V4 Address\n")},
               {"GetSetMIBsV6SnmpOrHttps", GetSetMIBsV6SnmpOrHttps, Line("Get V6 Address\n")}};
  // Both entries get the same block. The checks on the body therefore also show that the first
  // call left the values to be set as they were.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(agent_.Start(AgentScript({Capability(kSupported)})));
    device_->Script(DeviceAnswer({{kOidA, 0}, {kOidB, -1}}));
    device_->ClearRequests();
    bed_.ClearLog();
    EXPECT_EQ(c.entry(&block, 0, "alice", "s3cret"), 1001);
    auto requests = agent_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id(), 201);
    EXPECT_EQ(requests[0].Field("names"), kCapabilityOid);
    auto seen = Seen();
    ASSERT_EQ(seen.size(), 1u);
    // The line end is part of the search, so that 9 is the whole number and not the start of a
    // longer one.
    EXPECT_NE(seen[0].body.find("\"int_value\":9\r\n"), std::string::npos) << seen[0].body;
    EXPECT_NE(seen[0].body.find("\"string_value\":\"xyz\"\r\n"), std::string::npos) << seen[0].body;
    Lines lines = bed_.Lines();
    ASSERT_GE(lines.size(), 2u);
    // The second entry goes by a resolver record even for an IPv4 host, hence the V6 line for
    // 127.0.0.1.
    EXPECT_EQ(lines[1], c.addressLine);
  }

  // A set whose answer body is cut short after the 200 fails on both.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(agent_.Start(AgentScript({Capability(kSupported)})));
    // Both statuses are 0, so the cut body is the only thing that can make the call fail.
    device_->Script(DeviceAnswer({{kOidA, 0}, {kOidB, 0}}, "truncate"));
    EXPECT_EQ(c.entry(&block, 0, "alice", "s3cret"), 1000);
  }

  // A get through them is an ordinary SNMP get with its values copied back.
  block.operation = SNMP_OP_GET;
  // Only the first item is used now; the second still holds its values from the set but is not
  // sent.
  block.count = 1;
  char value[256] = {};
  block.items[0] = MIB_ITEM{kOidB, SNMP_TYPE_NULL, 0, value};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(agent_.Start(AgentScript({R"([{"answer": {"varbinds": [{"type": 4, "value": "answered"}]}}])"})));
    // Cleared before each call, so the second entry cannot pass on the text that the first one
    // left.
    std::memset(value, 0, sizeof value);
    EXPECT_EQ(c.entry(&block, 0, "alice", "s3cret"), 0);
    EXPECT_STREQ(value, "answered");
    auto requests = agent_.Requests();
    // A single request, and it names the item's own OID: a get is not probed through these entries
    // either.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Field("names"), kOidB);
  }
}

}  // namespace
