// Devices that hold or flood the web-interface requests, through the
// exports a caller uses: each case checks the result, the time the call took
// (coarse bounds around the 5 s step time-outs and the 20 s wholes) and the
// lines logged. A binary of its own, as its cases wait out those bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fixtures/bounded_child.h"
#include "fixtures/elapsed.h"
#include "fixtures/https_device.h"
#include "tarnwick.h"
#include "webif/webif_bed.h"

namespace {

using tarnwick::test::DeviceTest;
using tarnwick::test::Line;
using tarnwick::test::LoggedLine;
using tarnwick::test::SecondsSince;
using tarnwick::test::WebifBed;
using Lines = std::vector<LoggedLine>;

const char kTemplate[] = "/kestrel/device_info?src=template";
const LoggedLine kRetrieved = Line("The resource was successfully retrieved.\n");
const LoggedLine kBodyReadFailed = Line("Error on InternetQueryDataAvailable 0 (127.0.0.1)\n");

LoggedLine ReceiveFailed(int code) {
  return Line("Error on WinHttpReceiveResponse " + std::to_string(code) + " (127.0.0.1)\n");
}

// The lines of a set by list after its first, the request document (which
// may be megabytes long).
Lines AfterTheDocument(const Lines &lines) {
  if (lines.empty()) return lines;
  EXPECT_EQ(lines[0].text.rfind("Tarnwick: http_request data: ", 0), 0u);
  return Lines(lines.begin() + 1, lines.end());
}

class AnswerBounds : public DeviceTest {
 protected:
  WebifBed bed_;
};

// The answer's headers may take 20 s from the end of the request, interim
// answers included: header lines trickled a byte every 0.2 s (30 s in all,
// each line within the 5 s a byte may take), or interim answers for 40 s,
// end the password check there as a failed receive.
TEST_F(AnswerBounds, TheHeaderPhaseEndsAfterTwentySeconds) {
  std::string headers;
  for (int i = 0; i < 16; ++i) headers += std::string(i ? "," : "") + R"(["X)" + std::to_string(i) + R"(", "y"])";
  const struct {
    const char *what;
    std::string answer;
  } cases[] = {
      {"header lines a byte every 0.2 s", R"({"trickle_head": 0.2, "headers": [)" + headers + R"(], "body": "x"})"},
      {"100 Continue every 0.25 s for 40 s", R"({"continue_for": 40, "body": "x"})"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Script(std::string(R"({")") + kTemplate + R"(": [)" + c.answer + "]}");
    device_->ClearRequests();
    bed_.ClearLog();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ConfirmPasswordViaHttps("127.0.0.1", "alice", "s3cret"), 1000);
    const double seconds = SecondsSince(start);
    EXPECT_GE(seconds, 19.9);
    EXPECT_LT(seconds, 25.0);
    EXPECT_EQ(bed_.Lines(), Lines{ReceiveFailed(12002)});
    EXPECT_EQ(Seen().size(), 1u) << "a failed receive is not sent again";
  }
}

// Status line and one header, then the connection closes: no answer, so
// the receive fails, and neither a password nor a set counts as accepted.
TEST_F(AnswerBounds, AnAnswerCutInsideItsHeadersIsAFailedReceive) {
  Script(std::string(R"({")") + kTemplate +
         R"(": [{"action": "cut_headers", "headers": [["Content-Type", "application/json"]]}],
             "/kestrel/mib": [{"action": "cut_headers", "headers": [["Content-Type", "application/json"]]}]})");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ConfirmPasswordViaHttps("127.0.0.1", "alice", "s3cret"), 1000);
  EXPECT_LT(SecondsSince(start), 5.0);
  EXPECT_EQ(bed_.Lines(), Lines{ReceiveFailed(12152)});

  bed_.ClearLog();
  SET_MIB_ITEM items[] = {{"1.3.6.1.2.1.1.5.0", 2, "name"}};
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(SetMibViaHttps(items, 1, "127.0.0.1", "alice", "s3cret"), 1000);
  EXPECT_LT(SecondsSince(start), 5.0);
  EXPECT_EQ(AfterTheDocument(bed_.Lines()),
            (Lines{ReceiveFailed(12152), Line("http_request finished. status_code: 1000, Response: \n")}));
}

// A 200 whose body was not read whole never got to the device's per-object
// codes: the set reports 1000, not "every object set"; the password check
// keeps its 200 (its headers came whole).
TEST_F(AnswerBounds, ABodyCutShortAfterA200IsNoSuccessfulSet) {
  Script(std::string(R"({")") + kTemplate + R"(": [{"action": "truncate", "body": "partial"}],
             "/kestrel/mib": [{"action": "truncate", "body": "{\"response\": [{\"key\": \"1.2\", \"status\": 0}"}]})");
  SET_MIB_ITEM items[] = {{"1.2", 1, "5"}};
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SetMibViaHttps(items, 1, "127.0.0.1", "alice", "s3cret"), 1000);
  EXPECT_LT(SecondsSince(start), 5.0);
  EXPECT_EQ(AfterTheDocument(bed_.Lines()),
            (Lines{kRetrieved, kBodyReadFailed,
                   Line("http_request finished. status_code: 200, Response: {\"response\": [{\"key\": \"1.2\", "
                        "\"status\": 0}\n")}))
      << "no entry is logged";

  bed_.ClearLog();
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(ConfirmPasswordViaHttps("127.0.0.1", "alice", "s3cret"), 200);
  EXPECT_LT(SecondsSince(start), 5.0);
  EXPECT_EQ(bed_.Lines(), (Lines{kRetrieved, kBodyReadFailed}));
}

// An endless chunked body is cut at 16 MiB, long before its 20 s: a failed
// body read. Each call runs in a child with a limit on its address space,
// so that a body without a cap fails the test instead of filling the
// machine.
TEST_F(AnswerBounds, AnEndlessBodyIsCutAtItsCap) {
  Script(std::string(R"({")") + kTemplate + R"(": [{"action": "endless_chunks"}],
             "/kestrel/mib": [{"action": "endless_chunks"}]})");
  const struct {
    const char *what;
    int (*call)();
    int result;
    bool setLines;  // the set's own lines around the exchange's
  } cases[] = {
      {"the set by list: 1000",
       [] {
         SET_MIB_ITEM items[] = {{"1.2", 1, "5"}};
         return SetMibViaHttps(items, 1, "127.0.0.1", "alice", "s3cret");
       },
       1000, true},
      {"the password check: the answer's 200", [] { return ConfirmPasswordViaHttps("127.0.0.1", "alice", "s3cret"); },
       200, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    bed_.ClearLog();
    const auto start = std::chrono::steady_clock::now();
    const auto run = tarnwick::test::InBoundedChild<int>(30, 1ull << 30, [&c] { return c.call(); });
    const double seconds = SecondsSince(start);
    ASSERT_TRUE(run.delivered) << run.failure;
    EXPECT_EQ(run.value, c.result);
    EXPECT_LT(seconds, 15.0) << "cut at the cap, not at the body's 20 s";
    // The 16 MiB in the layer's pieces and the answer text they are
    // appended to.
    EXPECT_LT(run.residentGrowth, (96ll << 20) + tarnwick::test::kAllocatorSlack);
    std::printf("%s: %.1f s, peak resident growth %.1f MiB\n", c.what, seconds,
                static_cast<double>(run.residentGrowth) / (1 << 20));
    Lines lines = c.setLines ? AfterTheDocument(bed_.Lines()) : bed_.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], kRetrieved);
    EXPECT_EQ(lines[1], kBodyReadFailed);
    if (c.setLines) {
      ASSERT_EQ(lines.size(), 3u) << "no entry is logged";
      EXPECT_EQ(lines[2].text.rfind("Tarnwick: http_request finished. status_code: 200, Response: xxxx", 0), 0u);
    }
  }
}

// A device that never reads a large POST: its body stops going out, and
// each of the three sends fails after the five seconds a byte may take. The
// time is counted beside the same set to a device that answers at once, as
// building and logging a document of 30 MB takes seconds of its own in a
// sanitizer build.
TEST_F(AnswerBounds, ARequestBodyThatStopsGoingOutIsAFailedSend) {
  Script(R"({"/kestrel/mib": [{"body": "{}"}, {"action": "no_read", "hold": 30}]})");
  const std::string value(30 << 20, 'v');
  SET_MIB_ITEM items[] = {{"1.3.6.1.2.1.1.5.0", 2, value.c_str()}};
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(SetMibViaHttps(items, 1, "127.0.0.1", "alice", "s3cret"), 0);
  const double answered = SecondsSince(start);
  bed_.ClearLog();
  device_->ClearRequests();

  start = std::chrono::steady_clock::now();
  EXPECT_EQ(SetMibViaHttps(items, 1, "127.0.0.1", "alice", "s3cret"), 1000);
  const double seconds = SecondsSince(start) - answered;
  EXPECT_GE(seconds, 14.0);
  EXPECT_LT(seconds, 24.0) << "three sends of five to six seconds, and their connections";
  const LoggedLine sendFailed = Line("Error on WinHttpSendRequest 12002 (127.0.0.1)\n");
  const LoggedLine finished = Line("http_request finished. status_code: 1000, Response: \n");
  EXPECT_EQ(AfterTheDocument(bed_.Lines()), (Lines{sendFailed, sendFailed, sendFailed, finished}));
  EXPECT_EQ(Seen().size(), 3u) << "three sends";
}

}  // namespace
