// The WinHTTP stand-in's bounds against devices that hold or flood an
// exchange: the receive and send time-outs, the answer's headers and body
// as wholes, the body's cap. Each case waits out a bound of seconds, so the
// bounds are a binary of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fixtures/bounded_child.h"
#include "fixtures/elapsed.h"
#include "platform/http/http.h"
#include "platform/http/http_layer.h"

namespace {

using namespace tarnwick;
using tarnwick::test::Exchange;
using tarnwick::test::HttpLayer;
using tarnwick::test::SecondsSince;

// A body that keeps coming, a byte at a time and each well inside the
// stall time-out, is cut when the four time-outs together have passed since
// its headers: the part that came is read, then the read fails.
TEST_F(HttpLayer, ATricklingBodyIsCutAfterTheFourTimeOutsTogether) {
  // A byte every 0.1 s stays far inside each read's 2 s also when the
  // machine is busy; the body as a whole may take the four time-outs, 8 s.
  const std::string longBody(120, 'x');
  device_.Script(R"({"/short": [{"trickle": 0.1, "body": "0123456789abcdef"}],
                     "/long": [{"trickle": 0.1, "body": ")" + longBody + R"("}]})");
  {
    SCOPED_TRACE("1.6 seconds of body, inside the bound of eight");
    Exchange x(L"127.0.0.1", L"GET", L"/short");
    ASSERT_TRUE(WinHttpSetTimeouts(x.request, 2000, 2000, 2000, 2000));
    ASSERT_EQ(x.Run(), 200u);
    EXPECT_EQ(x.Body(), "0123456789abcdef");
  }
  SCOPED_TRACE("twelve seconds of body");
  Exchange x(L"127.0.0.1", L"GET", L"/long");
  ASSERT_TRUE(WinHttpSetTimeouts(x.request, 2000, 2000, 2000, 2000));
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(x.Run(), 200u);
  const std::string body = x.BodyUpToFailure();
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_TIMEOUT);
  EXPECT_LT(SecondsSince(start), 11.0) << "eight seconds of body, not twelve";
  EXPECT_FALSE(body.empty());
  EXPECT_LT(body.size(), longBody.size());
  EXPECT_EQ(body, longBody.substr(0, body.size()));
  char buffer[4];
  DWORD read = 99;
  EXPECT_FALSE(WinHttpReadData(x.request, buffer, sizeof buffer, &read));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_TIMEOUT);
}

// A device that takes the request and never answers ends the wait for the
// answer at the receive time-out, whatever the request carried: the bytes
// just sent do not stretch it, nor does the longer send time-out. The layer
// looks at a stalled transfer about once a second.
TEST_F(HttpLayer, ASilentDeviceEndsTheReceiveAtItsTimeOut) {
  device_.Script(R"({"/kestrel/mib": [{"delay": 20, "body": "late"}]})");
  const struct {
    const char *what;
    const wchar_t *verb;
    std::string body;
  } cases[] = {
      {"a GET", L"GET", ""},
      {"a POST of a few hundred bytes", L"POST", "{\"set\": [" + std::string(400, '1') + "]}"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Exchange x(L"127.0.0.1", c.verb, L"kestrel/mib");
    ASSERT_TRUE(WinHttpSetTimeouts(x.request, 2000, 2000, 8000, 2000));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(x.Send(c.body)) << "the request went out";
    EXPECT_FALSE(x.Receive());
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_TIMEOUT);
    const double elapsed = SecondsSince(start);
    EXPECT_GE(elapsed, 1.999) << "the receive ended before its time-out";
    EXPECT_LT(elapsed, 4.0) << "the receive waited longer than its time-out";
  }
}

// Each wait for the answer has the receive time-out of its own, from the
// last bytes that came: late headers, then a body as late after them, or a
// body that comes steadily but takes longer in all than the time-out. Each
// wait is a second or more inside the time-out, and the whole a second or
// more past it.
TEST_F(HttpLayer, TheReceiveTimeOutRunsFromTheLastBytesThatCame) {
  device_.Script(R"({"/late": [{"delay": 3, "trickle": 3, "body": "x"}],
                     "/steady": [{"trickle": 0.25, "body": "0123456789abcdef"}]})");
  const struct {
    const char *what;
    const wchar_t *path;
    int timeout;
    const char *body;
  } cases[] = {
      {"headers after 3 s, the body 3 s after them", L"/late", 4000, "x"},
      {"a byte every quarter second for 4 s", L"/steady", 2000, "0123456789abcdef"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Exchange x(L"127.0.0.1", L"GET", c.path);
    ASSERT_TRUE(WinHttpSetTimeouts(x.request, c.timeout, c.timeout, c.timeout, c.timeout));
    ASSERT_EQ(x.Run(), 200u);
    EXPECT_EQ(x.Body(), c.body);
  }
}

// The answer's headers under the bounds, at time-outs of 2 s (so the
// header phase may take the four together, 8 s): each next byte, header
// bytes included, refreshes the receive wait, so a status line that takes
// longer than the wait, byte after byte, is still taken; the phase as a
// whole, interim answers included, is cut at its bound, which fails the
// receive. An interim answer is never the final status, and headers that
// stop before their blank line are no answer.
TEST_F(HttpLayer, TheAnswersHeadersAreBoundedByteByByteAndAsAWhole) {
  std::string manyHeaders;
  for (int i = 0; i < 12; ++i) manyHeaders += std::string(i ? "," : "") + R"(["X)" + std::to_string(i) + R"(", "y"])";
  device_.Script(R"({"/slow-line": [{"trickle_head": 0.15, "body": "x"}],
                     "/slow-head": [{"trickle_head": 0.15, "headers": [)" + manyHeaders + R"(], "body": "x"}],
                     "/continues": [{"continue_for": 0.6, "body": "final"}],
                     "/continues-on": [{"continue_for": 14, "body": "final"}],
                     "/cut": [{"action": "cut_headers", "headers": [["Content-Type", "text/plain"]]}]})");
  const struct {
    const char *what;
    const wchar_t *path;
    DWORD receiveError;  // 0: the answer comes
    double atLeast, below;  // seconds from the send
  } cases[] = {
      {"a status line of 2.5 s, its bytes 0.15 s apart", L"/slow-line", 0, 2.5, 7.5},
      {"headers of 16 s, their bytes 0.15 s apart", L"/slow-head", ERROR_WINHTTP_TIMEOUT, 7.9, 10.5},
      {"interim answers for 0.6 s, then the answer", L"/continues", 0, 0.5, 4},
      {"interim answers for 14 s", L"/continues-on", ERROR_WINHTTP_TIMEOUT, 7.9, 10.5},
      {"a status line and one header, then the connection closes", L"/cut", ERROR_WINHTTP_INVALID_SERVER_RESPONSE, 0,
       2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Exchange x(L"127.0.0.1", L"GET", c.path);
    ASSERT_TRUE(WinHttpSetTimeouts(x.request, 2000, 2000, 2000, 2000));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(x.Send()) << GetLastError();
    const bool received = x.Receive();
    const DWORD error = GetLastError();
    const double seconds = SecondsSince(start);
    EXPECT_GE(seconds, c.atLeast);
    EXPECT_LT(seconds, c.below);
    if (c.receiveError != 0) {
      EXPECT_FALSE(received);
      EXPECT_EQ(error, c.receiveError);
      continue;
    }
    EXPECT_TRUE(received) << error;
    if (received) {
      EXPECT_EQ(x.Status(), 200u);
      EXPECT_NE(x.Body(), "");
    }
  }
}

// A body that never ends is kept up to 16 MiB: that much is read, then the
// read fails. Run with a limit on the address space, so that a body without
// a cap fails the test rather than filling the machine within the 8 s the
// body may take.
TEST_F(HttpLayer, TheBodyIsCappedAt16MiB) {
  device_.Script(R"({"/endless": [{"action": "endless_chunks"}]})");
  struct Read {
    bool status200;
    bool endAnnounced;
    bool onlyX;  // every byte read is the device's
    size_t total;
    DWORD error;
    double seconds;
  };
  const auto run = tarnwick::test::InBoundedChild<Read>(30, 1ull << 30, [] {
    Read r{false, false, true, 0, 0, 0};
    Exchange x(L"127.0.0.1", L"GET", L"/endless");
    WinHttpSetTimeouts(x.request, 2000, 2000, 2000, 2000);
    const auto start = std::chrono::steady_clock::now();
    r.status200 = x.Run() == 200;
    for (DWORD available = 0; r.status200 && WinHttpQueryDataAvailable(x.request, &available);) {
      r.endAnnounced = available == 0;
      if (r.endAnnounced) break;
      std::string piece(available, '\0');
      DWORD read = 0;
      WinHttpReadData(x.request, &piece[0], available, &read);
      r.onlyX = r.onlyX && piece.find_first_not_of('x') == std::string::npos;
      r.total += read;
    }
    r.error = GetLastError();
    r.seconds = SecondsSince(start);
    return r;
  });
  ASSERT_TRUE(run.delivered) << run.failure;
  ASSERT_TRUE(run.value.status200);
  EXPECT_FALSE(run.value.endAnnounced);
  EXPECT_EQ(run.value.total, size_t{16} << 20);
  EXPECT_EQ(run.value.error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY)) << "the layer keeps no more of it";
  EXPECT_TRUE(run.value.onlyX);
  EXPECT_LT(run.value.seconds, 7.5) << "cut at the cap, not at the body's 8 s";
  EXPECT_LT(run.residentGrowth, (64ll << 20) + tarnwick::test::kAllocatorSlack);
}

// A device that takes the request's headers and never reads its body: the
// body stops going out, and after the send time-out the send fails (not
// the receive), with nothing to receive.
TEST_F(HttpLayer, ARequestBodyThatStopsGoingOutFailsTheSend) {
  device_.Script(R"({"/kestrel/mib": [{"action": "no_read", "hold": 20}]})");
  const std::string body(30 << 20, 'b');
  Exchange x(L"127.0.0.1", L"POST", L"kestrel/mib");
  ASSERT_TRUE(WinHttpSetTimeouts(x.request, 2000, 2000, 2000, 2000));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(x.Send(body));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_TIMEOUT);
  const double seconds = SecondsSince(start);
  EXPECT_GE(seconds, 2.0);
  EXPECT_LT(seconds, 5.0);
  EXPECT_FALSE(x.Receive());
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  EXPECT_EQ(device_.Requests().size(), 1u);
}

}  // namespace
