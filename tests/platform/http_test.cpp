// The WinHTTP stand-in against the HTTPS device fixture, inside the test's
// own network namespace.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/black_hole.h"
#include "fixtures/https_device.h"
#include "fixtures/bounded_child.h"
#include "fixtures/registry_file.h"
#include "platform/http/http.h"
#include "platform/http/auth.h"

namespace {

using namespace tarnwick;
using tarnwick::test::BlackHole;
using tarnwick::test::Certificates;
using tarnwick::test::HttpsDevice;
using tarnwick::test::kBlackHoleWide;
using tarnwick::test::RecordedRequest;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Trusts the fixture's test CA (or not), and checks certificates (or not),
// through the library's settings in a registry file of its own.
class CertificateSettings {
 public:
  CertificateSettings(bool trustTestCa, bool verify) {
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Tarnwick]\n";
    if (trustTestCa) text += "\"CertificateAuthorityFile\"=\"" + Certificates().caFile + "\"\n";
    if (!verify) text += "\"VerifyDeviceCertificate\"=dword:00000000\n";
    file_.Write(text);
  }

 private:
  tarnwick::test::RegistryFile file_;
};

// The three handles of one exchange, closed in the order the library closes
// them (session first).
struct Exchange {
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;

  Exchange(const wchar_t *host, const wchar_t *verb, const wchar_t *path, INTERNET_PORT port = 443,
           DWORD flags = WINHTTP_FLAG_SECURE) {
    session = WinHttpOpen(L"tarnwick", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    EXPECT_NE(session, nullptr);
    EXPECT_TRUE(WinHttpSetTimeouts(session, 5000, 5000, 5000, 5000));
    connection = WinHttpConnect(session, host, port, 0);
    EXPECT_NE(connection, nullptr);
    request = WinHttpOpenRequest(connection, verb, path, nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                 flags);
    EXPECT_NE(request, nullptr);
  }
  ~Exchange() {
    for (HINTERNET h : {session, connection, request}) {
      if (h != nullptr) {
        EXPECT_TRUE(WinHttpCloseHandle(h));
      }
    }
  }
  Exchange(const Exchange &) = delete;
  Exchange &operator=(const Exchange &) = delete;

  bool Send(const std::string &body = std::string()) {
    return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                              body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char *>(body.data()),
                              static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0) != 0;
  }
  bool Receive() { return WinHttpReceiveResponse(request, nullptr) != 0; }
  DWORD Status() {
    DWORD status = 0;
    DWORD length = sizeof status;
    EXPECT_TRUE(WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                    WINHTTP_HEADER_NAME_BY_INDEX, &status, &length, WINHTTP_NO_HEADER_INDEX));
    EXPECT_EQ(length, 4u);
    return status;
  }
  // Sends, receives and returns the status; 0 when a step failed.
  DWORD Run(const std::string &body = std::string()) { return Send(body) && Receive() ? Status() : 0; }
  // The body as the pieces that each WinHttpQueryDataAvailable announced.
  std::vector<std::string> Pieces() {
    std::vector<std::string> pieces;
    for (;;) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request, &available)) {
        ADD_FAILURE() << "WinHttpQueryDataAvailable failed with " << GetLastError();
        return pieces;
      }
      if (available == 0) return pieces;
      std::string piece(available, '\0');
      DWORD read = 0;
      EXPECT_TRUE(WinHttpReadData(request, &piece[0], available, &read));
      EXPECT_EQ(read, available);
      pieces.push_back(piece);
    }
  }
  std::string Body() {
    std::string body;
    for (const std::string &p : Pieces()) body += p;
    return body;
  }
  // The body of an answer that breaks off: what was read before
  // WinHttpQueryDataAvailable failed (GetLastError() holds its code), the
  // end of the body never being announced.
  std::string BodyUpToFailure() {
    std::string body;
    for (;;) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request, &available)) return body;
      if (available == 0) {
        ADD_FAILURE() << "the end of the body may not be announced";
        return body;
      }
      std::string piece(available, '\0');
      DWORD read = 0;
      EXPECT_TRUE(WinHttpReadData(request, &piece[0], available, &read));
      body += piece;
    }
  }
  // Credentials for the scheme; true when they were taken.
  bool Credentials(DWORD scheme, const wchar_t *user, const wchar_t *password) {
    return WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_SERVER, scheme, user, password, nullptr) != 0;
  }
};

// One device for the whole suite (starting one costs a quarter second);
// each test gives it a script of its own and sees only its own requests.
class HttpLayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shared_ = new HttpsDevice(); }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(device_.Started());
    device_.Script("{}");
    device_.ClearRequests();
  }

  static HttpsDevice *shared_;
  HttpsDevice &device_ = *shared_;
  CertificateSettings trustTestCa_{true, true};
};

HttpsDevice *HttpLayer::shared_ = nullptr;

TEST_F(HttpLayer, EmptyBodyAndWhatTheRequestCarries) {
  device_.Script(R"({"/kestrel/device_info?src=template": [{"status": 200, "body": ""}]})");
  Exchange x(L"127.0.0.1", L"GET", L"kestrel/device_info?src=template");
  EXPECT_EQ(x.Run(), 200u);
  EXPECT_TRUE(x.Pieces().empty());

  auto seen = device_.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/kestrel/device_info?src=template") << "the path gains its leading slash";
  EXPECT_NE(seen[0].head.find(" HTTP/1.1\r\n"), std::string::npos);
  EXPECT_EQ(seen[0].Header("User-Agent"), "tarnwick");
  for (const char *absent : {"Accept", "Content-Type", "Expect", "Authorization"}) {
    EXPECT_FALSE(seen[0].HasHeader(absent)) << absent << " in\n" << seen[0].head;
  }
}

TEST_F(HttpLayer, BodyComesInTheChunksItWasSentIn) {
  device_.Script(R"({"/kestrel/mib": [{"chunks": ["ab", "c\u0000d", "efg"]}],
                     "/plain": [{"body": "0123456789"}]})");
  Exchange chunked(L"127.0.0.1", L"POST", L"kestrel/mib");
  ASSERT_EQ(chunked.Run("{}"), 200u);
  EXPECT_EQ(chunked.Pieces(), (std::vector<std::string>{"ab", std::string("c\0d", 3), "efg"}));

  Exchange plain(L"127.0.0.1", L"GET", L"/plain");
  ASSERT_EQ(plain.Run(), 200u);
  EXPECT_EQ(plain.Body(), "0123456789");
}

TEST_F(HttpLayer, ReadDataTakesWhatIsAskedAcrossPieces) {
  device_.Script(R"({"/kestrel/mib": [{"chunks": ["abc", "de"]}]})");
  Exchange x(L"127.0.0.1", L"GET", L"kestrel/mib");
  ASSERT_EQ(x.Run(), 200u);
  char buffer[8] = {};
  DWORD read = 0;
  ASSERT_TRUE(WinHttpReadData(x.request, buffer, 2, &read));
  EXPECT_EQ(std::string(buffer, read), "ab");
  DWORD available = 0;
  ASSERT_TRUE(WinHttpQueryDataAvailable(x.request, &available));
  EXPECT_EQ(available, 1u) << "what is left of the current piece";
  ASSERT_TRUE(WinHttpReadData(x.request, buffer, sizeof buffer, &read));
  EXPECT_EQ(std::string(buffer, read), "cde");
  ASSERT_TRUE(WinHttpReadData(x.request, buffer, sizeof buffer, &read));
  EXPECT_EQ(read, 0u) << "the end of the body";
}

TEST_F(HttpLayer, OtherStatusesAreReported) {
  device_.Script(R"({"/created": [{"status": 201, "body": "made"}],
                     "/teapot": [{"status": 418, "reason": "I'm a teapot"}]})");
  struct {
    const wchar_t *path;
    DWORD status;
  } cases[] = {{L"/created", 201}, {L"/kestrel/mib", 404}, {L"/teapot", 418}};
  for (const auto &c : cases) {
    Exchange x(L"127.0.0.1", L"POST", c.path);
    EXPECT_EQ(x.Run("{}"), c.status);
  }
}

TEST_F(HttpLayer, LargeBodyIsSentWhole) {
  device_.Script(R"({"/kestrel/mib": [{"body": "{}"}]})");
  std::string body(70000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  body[35000] = '\0';  // the body is bytes, not a text
  Exchange x(L"127.0.0.1", L"POST", L"kestrel/mib");
  ASSERT_EQ(x.Run(body), 200u);
  auto seen = device_.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Header("Content-Length"), "70000");
  EXPECT_FALSE(seen[0].HasHeader("Expect"));
  EXPECT_FALSE(seen[0].HasHeader("Content-Type"));
  EXPECT_EQ(seen[0].body, body);
}

TEST_F(HttpLayer, LengthsMustAgree) {
  Exchange x(L"127.0.0.1", L"POST", L"kestrel/mib");
  char body[] = "abc";
  EXPECT_FALSE(WinHttpSendRequest(x.request, nullptr, 0, body, 3, 5, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "no WinHttpWriteData to send the rest";
  EXPECT_FALSE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 3, 3, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(device_.Requests().empty());
}

TEST_F(HttpLayer, CredentialsStayWithTheHostTheyWereGivenFor) {
  // The same device name on another port, and another name of this host.
  HttpsDevice otherPort(Certificates().good, "127.0.0.1", 8443);
  HttpsDevice otherName(Certificates().good, "::1", 443);
  ASSERT_TRUE(otherPort.Started());
  ASSERT_TRUE(otherName.Started());
  for (HttpsDevice *d : {&otherPort, &otherName}) d->Script(R"({"/next": [{"status": 200, "body": "there"}]})");
  device_.Script(R"({"/same": [{"status": 302, "headers": [["Location", "/next"]]}],
                     "/next": [{"status": 200, "body": "here"}],
                     "/port": [{"status": 302, "headers": [["Location", "https://127.0.0.1:8443/next"]]}],
                     "/name": [{"status": 302, "headers": [["Location", "https://[::1]/next"]]}]})");
  struct Case {
    const char *what;
    const wchar_t *path;
    HttpsDevice *target;  // where the redirect leads
    const char *body;
  } cases[] = {{"same host", L"/same", &device_, "here"},
               {"other port", L"/port", &otherPort, "there"},
               {"other host name", L"/name", &otherName, "there"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    device_.ClearRequests();
    for (HttpsDevice *d : {&otherPort, &otherName}) d->ClearRequests();
    Exchange x(L"127.0.0.1", L"GET", c.path);
    ASSERT_TRUE(x.Credentials(WINHTTP_AUTH_SCHEME_BASIC, L"alice", L"s3cret"));
    ASSERT_EQ(x.Run(), 200u);
    EXPECT_EQ(x.Body(), c.body);
    auto first = device_.Requests();
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first[0].HasHeader("Authorization")) << "Basic goes with the first request";
    auto followed = c.target->Requests();
    ASSERT_FALSE(followed.empty());
    const RecordedRequest &last = followed.back();
    EXPECT_EQ(last.target, "/next");
    EXPECT_EQ(last.HasHeader("Authorization"), c.target == &device_) << last.head;
  }
}

TEST_F(HttpLayer, FailuresWhileWaitingForTheAnswerFailTheReceive) {
  device_.Script(R"({"/close": [{"action": "close"}], "/garbage": [{"action": "garbage"}]})");
  struct {
    const wchar_t *path;
    DWORD error;
  } cases[] = {{L"/close", ERROR_WINHTTP_CONNECTION_ERROR}, {L"/garbage", ERROR_WINHTTP_INVALID_SERVER_RESPONSE}};
  for (const auto &c : cases) {
    Exchange x(L"127.0.0.1", L"POST", c.path);
    ASSERT_TRUE(x.Send("{}")) << "the request went out";
    EXPECT_FALSE(x.Receive());
    EXPECT_EQ(GetLastError(), c.error);
    DWORD status = 0, length = 4;
    EXPECT_FALSE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr,
                                     &status, &length, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  }
}

TEST_F(HttpLayer, BodyCutShortFailsTheReadAfterWhatCame) {
  device_.Script(R"({"/cut": [{"action": "truncate", "body": "partial"}]})");
  Exchange x(L"127.0.0.1", L"GET", L"/cut");
  ASSERT_EQ(x.Run(), 200u);
  EXPECT_EQ(x.BodyUpToFailure(), "partial");
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_CONNECTION_ERROR);
}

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

TEST_F(HttpLayer, HostTextsThatReachIntoTheUrlNameNoHost) {
  device_.Script(R"({"/kestrel/mib": [{"body": "reached"}], "/evil/kestrel/mib": [{"body": "reached"}]})");
  for (const wchar_t *host : {L"127.0.0.1/evil", L"user@127.0.0.1", L"127.0.0.1#", L"127.0.0.1:443", L"[127.0.0.1]",
                              L"127.0.0.1 ", L"caf\u00E9.test", L"::1%eth/0", L"[::1"}) {
    Exchange x(host, L"POST", L"kestrel/mib");
    EXPECT_FALSE(x.Send("{}")) << ::testing::PrintToString(std::wstring(host));
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_NAME_NOT_RESOLVED);
  }
  EXPECT_TRUE(device_.Requests().empty());
}

TEST(HttpUnreachable, EverySendFails) {
  struct {
    const char *what;
    const wchar_t *host;
    INTERNET_PORT port;
    DWORD error;
  } cases[] = {
      {"nothing listens", L"127.0.0.1", 443, ERROR_WINHTTP_CANNOT_CONNECT},
      {"no route", L"10.255.255.1", 443, ERROR_WINHTTP_CANNOT_CONNECT},
      {"a name that does not resolve", L"no-such-device.invalid", 443, ERROR_WINHTTP_NAME_NOT_RESOLVED},
  };
  for (const auto &c : cases) {
    Exchange x(c.host, L"POST", L"kestrel/mib", c.port);
    for (int attempt = 0; attempt < 3; ++attempt) {
      EXPECT_FALSE(x.Send("{}")) << c.what;
      EXPECT_EQ(GetLastError(), c.error) << c.what << ", attempt " << attempt;
    }
    EXPECT_FALSE(x.Receive()) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE) << c.what;
  }
}

// A TCP listener that takes connections (the kernel's backlog does) and
// never says a word: a TLS handshake with it never ends.
class SilentListener {
 public:
  explicit SilentListener(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                 listen(fd_, 8) == 0;
  }
  ~SilentListener() {
    if (fd_ >= 0) close(fd_);
  }
  bool Listening() const { return listening_; }
  // Whether a connection has come in so far.
  bool Reached() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }

 private:
  int fd_ = -1;
  bool listening_ = false;
};

TEST_F(HttpLayer, RedirectsAreFollowed) {
  // A plain HTTP server would take the downgraded request: a listener shows
  // whether it went there.
  SilentListener plain(8080);
  ASSERT_TRUE(plain.Listening());
  device_.Script(R"({"/old": [{"status": 302, "headers": [["Location", "/new"]]}],
                     "/new": [{"status": 200, "body": "moved"}],
                     "/plain": [{"status": 302, "headers": [["Location", "http://127.0.0.1:8080/new"]]}]})");
  Exchange x(L"127.0.0.1", L"GET", L"/old");
  EXPECT_EQ(x.Run(), 200u);
  EXPECT_EQ(x.Body(), "moved");

  Exchange downgrade(L"127.0.0.1", L"GET", L"/plain");
  EXPECT_EQ(downgrade.Run(), 302u) << "never from HTTPS to HTTP";
  EXPECT_FALSE(plain.Reached()) << "nothing goes out unencrypted";
}

// The connection, TLS handshake included, waits at most the larger of the
// resolve and connect time-outs; they do not add up.
TEST(HttpUnreachable, TheConnectionWaitsOneTimeOut) {
  ASSERT_TRUE(BlackHole());
  SilentListener silent(4433);
  ASSERT_TRUE(silent.Listening());
  struct {
    const char *what;
    const wchar_t *host;
    INTERNET_PORT port;
  } cases[] = {
      {"a host whose packets are dropped", kBlackHoleWide, 443},
      {"a listener that never starts TLS", L"127.0.0.1", 4433},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Exchange x(c.host, L"POST", L"kestrel/mib", c.port);
    ASSERT_TRUE(WinHttpSetTimeouts(x.request, 2000, 2000, 2000, 2000));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(x.Send("{}"));
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_TIMEOUT);
    EXPECT_LT(SecondsSince(start), 3.5) << "two seconds, not four";
  }
}

TEST(HttpIpv6, BracketsAreAddedToTheAddress) {
  CertificateSettings trust(true, true);
  HttpsDevice device(Certificates().good, "::1");
  ASSERT_TRUE(device.Started());
  device.Script(R"({"/kestrel/mib": [{"body": "six"}]})");
  for (const wchar_t *host : {L"::1", L"[::1]", L"0:0:0:0:0:0:0:1"}) {
    device.ClearRequests();
    Exchange x(host, L"GET", L"kestrel/mib");
    ASSERT_EQ(x.Run(), 200u);
    EXPECT_EQ(x.Body(), "six");
    ASSERT_EQ(device.Requests().size(), 1u);
    EXPECT_EQ(device.Requests()[0].Header("Host").front(), '[');
  }
}

// --- authentication ---

struct SchemesCase {
  const char *what;
  std::vector<std::string> challenges;
  DWORD supported, first;
};

TEST_F(HttpLayer, SchemesComeFromTheChallenges) {
  const SchemesCase cases[] = {
      {"Basic", {"Basic realm=\"device\""}, WINHTTP_AUTH_SCHEME_BASIC, WINHTTP_AUTH_SCHEME_BASIC},
      {"NTLM", {"NTLM"}, WINHTTP_AUTH_SCHEME_NTLM, WINHTTP_AUTH_SCHEME_NTLM},
      {"Passport", {"Passport1.4 srealm=Passport.Net,ts=-2,prompt"}, WINHTTP_AUTH_SCHEME_PASSPORT,
       WINHTTP_AUTH_SCHEME_PASSPORT},
      {"Digest", {"Digest realm=\"d\", qop=\"auth\", nonce=\"n\""}, WINHTTP_AUTH_SCHEME_DIGEST,
       WINHTTP_AUTH_SCHEME_DIGEST},
      {"Negotiate", {"Negotiate"}, WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NEGOTIATE},
      {"NTLM then Negotiate, one header each",
       {"NTLM", "Negotiate"},
       WINHTTP_AUTH_SCHEME_NTLM | WINHTTP_AUTH_SCHEME_NEGOTIATE,
       WINHTTP_AUTH_SCHEME_NTLM},
      {"four in one header, a quoted comma among them",
       {"Negotiate, Digest realm=\"a, b\", nonce=\"n\", NTLM, Basic realm=\"r\""},
       WINHTTP_AUTH_SCHEME_NEGOTIATE | WINHTTP_AUTH_SCHEME_DIGEST | WINHTTP_AUTH_SCHEME_NTLM |
           WINHTTP_AUTH_SCHEME_BASIC,
       WINHTTP_AUTH_SCHEME_NEGOTIATE},
      {"an unknown scheme first", {"Bearer realm=\"x\"", "basic realm=\"lower case\""}, WINHTTP_AUTH_SCHEME_BASIC,
       WINHTTP_AUTH_SCHEME_BASIC},
  };
  for (const SchemesCase &c : cases) {
    std::string challenges;
    for (const std::string &v : c.challenges) {
      std::string escaped;
      for (char ch : v) escaped += ch == '"' ? std::string("\\\"") : std::string(1, ch);
      challenges += (challenges.empty() ? "\"" : ", \"") + escaped + "\"";
    }
    device_.Script(R"({"/kestrel/mib": [{"auth": {"challenges": [)" + challenges + R"(], "accept": "Basic"}}]})");
    Exchange x(L"127.0.0.1", L"POST", L"kestrel/mib");
    ASSERT_EQ(x.Run("{}"), 401u) << c.what;
    DWORD supported = 0, first = 0, target = 99;
    ASSERT_TRUE(WinHttpQueryAuthSchemes(x.request, &supported, &first, &target)) << c.what;
    EXPECT_EQ(supported, c.supported) << c.what;
    EXPECT_EQ(first, c.first) << c.what;
    EXPECT_EQ(target, WINHTTP_AUTH_TARGET_SERVER) << c.what;
  }
}

TEST_F(HttpLayer, NoSchemeToReport) {
  device_.Script(R"({"/bearer": [{"auth": {"challenges": ["Bearer realm=\"x\""], "accept": "Basic"}}],
                     "/ok": [{"body": "fine"}]})");
  for (const wchar_t *path : {L"/bearer", L"/ok"}) {
    Exchange x(L"127.0.0.1", L"GET", path);
    ASSERT_NE(x.Run(), 0u);
    DWORD supported = 0, first = 0, target = 0;
    EXPECT_FALSE(WinHttpQueryAuthSchemes(x.request, &supported, &first, &target));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_OPERATION);
  }
}

struct HandshakeCase {
  const char *scheme;
  DWORD bit;
  size_t requestsAfterCredentials;  // what the one send after the credentials costs on the wire
};

TEST_F(HttpLayer, CredentialsDriveTheSchemesHandshakeOnTheNextSend) {
  const HandshakeCase cases[] = {
      {"Basic", WINHTTP_AUTH_SCHEME_BASIC, 1},
      {"Digest", WINHTTP_AUTH_SCHEME_DIGEST, 2},  // a challenge of its own, then the answer
      {"NTLM", WINHTTP_AUTH_SCHEME_NTLM, 2},      // negotiate, then authenticate
  };
  for (const HandshakeCase &c : cases) {
    SCOPED_TRACE(c.scheme);
    device_.Script(std::string(R"({"/kestrel/mib": [{"auth": {"offer": [")") + c.scheme + R"("], "accept": ")" +
                   c.scheme + R"(", "user": "alice", "password": "s3cret"}, "body": "welcome"}]})");
    device_.ClearRequests();
    Exchange x(L"127.0.0.1", L"POST", L"kestrel/mib");
    ASSERT_EQ(x.Run("{\"a\":1}"), 401u);
    DWORD supported = 0, first = 0, target = 0;
    ASSERT_TRUE(WinHttpQueryAuthSchemes(x.request, &supported, &first, &target));
    EXPECT_EQ(supported, c.bit);
    ASSERT_TRUE(x.Credentials(c.bit, L"alice", L"s3cret"));
    ASSERT_EQ(x.Run("{\"a\":1}"), 200u);
    EXPECT_EQ(x.Body(), "welcome");

    auto seen = device_.Requests();
    ASSERT_EQ(seen.size(), 1 + c.requestsAfterCredentials);
    EXPECT_FALSE(seen[0].HasHeader("Authorization")) << "no credentials before the 401";
    const RecordedRequest &last = seen.back();
    EXPECT_EQ(last.Header("Authorization").compare(0, std::strlen(c.scheme), c.scheme), 0) << last.head;
    EXPECT_EQ(last.body, "{\"a\":1}");
    if (c.bit == WINHTTP_AUTH_SCHEME_NTLM) {
      EXPECT_EQ(seen[1].connection, seen[2].connection) << "NTLM holds one connection";
    }
  }
}

TEST_F(HttpLayer, WrongCredentialsGetASecond401) {
  for (const char *scheme : {"Basic", "Digest", "NTLM"}) {
    SCOPED_TRACE(scheme);
    device_.Script(std::string(R"({"/kestrel/mib": [{"auth": {"offer": [")") + scheme + R"("], "accept": ")" +
                   scheme + R"(", "user": "alice", "password": "s3cret"}, "body": "welcome"}]})");
    Exchange x(L"127.0.0.1", L"POST", L"kestrel/mib");
    ASSERT_EQ(x.Run("{}"), 401u);
    DWORD bit = std::string(scheme) == "Basic"    ? WINHTTP_AUTH_SCHEME_BASIC
                : std::string(scheme) == "Digest" ? WINHTTP_AUTH_SCHEME_DIGEST
                                                  : WINHTTP_AUTH_SCHEME_NTLM;
    ASSERT_TRUE(x.Credentials(bit, L"alice", L"wrong"));
    EXPECT_EQ(x.Run("{}"), 401u);
  }
}

// Without a Kerberos ticket (as here), Negotiate falls back to NTLM as the
// system's Negotiate package does, when the device offers NTLM as well.
TEST_F(HttpLayer, NegotiateWithoutKerberosFallsBackToNtlm) {
  struct {
    const char *what;
    const char *offer;
    const wchar_t *password;
    DWORD status;
  } cases[] = {
      {"NTLM offered too", R"(["Negotiate", "NTLM"])", L"s3cret", 200},
      {"NTLM offered too, a wrong password", R"(["Negotiate", "NTLM"])", L"wrong", 401},
      {"Negotiate alone", R"(["Negotiate"])", L"s3cret", 401},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    device_.Script(std::string(R"({"/kestrel/mib": [{"auth": {"offer": )") + c.offer +
                   R"(, "accept": "NTLM", "user": "alice", "password": "s3cret"}, "body": "in"}]})");
    device_.ClearRequests();
    Exchange x(L"127.0.0.1", L"POST", L"kestrel/mib");
    ASSERT_EQ(x.Run("{}"), 401u);
    ASSERT_TRUE(x.Credentials(WINHTTP_AUTH_SCHEME_NEGOTIATE, L"alice", c.password));
    EXPECT_EQ(x.Run("{}"), c.status);
    if (c.status == 200) {
      EXPECT_EQ(x.Body(), "in");
      EXPECT_EQ(device_.Requests().back().Header("Authorization").compare(0, 5, "NTLM "), 0);
    }
  }
}

TEST_F(HttpLayer, CredentialsThatCannotBeUsedAreRefused) {
  Exchange x(L"127.0.0.1", L"POST", L"kestrel/mib");
  struct {
    const char *what;
    DWORD target, scheme;
  } cases[] = {
      {"Passport", WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_PASSPORT},
      {"two schemes at once", WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_NTLM | WINHTTP_AUTH_SCHEME_BASIC},
      {"no scheme", WINHTTP_AUTH_TARGET_SERVER, 0},
      {"an unknown target", 7, WINHTTP_AUTH_SCHEME_BASIC},
  };
  for (const auto &c : cases) {
    SetLastError(0);
    EXPECT_FALSE(WinHttpSetCredentials(x.request, c.target, c.scheme, L"alice", L"s3cret", nullptr)) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
  }
}

TEST_F(HttpLayer, WideTextsReachTheWireAsUtf8) {
  device_.Script(R"({"/caf%C3%A9/x%20y%23z?q=1": [{"auth": {"offer": ["Basic"], "accept": "Basic",
                       "user": "j\u00c3\u00bcrg", "password": "p\u00c3\u00a4ss"}, "body": "ok"}]})");
  Exchange x(L"127.0.0.1", L"GET", L"caf\u00E9/x y#z?q=1");
  ASSERT_EQ(x.Run(), 401u);
  ASSERT_TRUE(x.Credentials(WINHTTP_AUTH_SCHEME_BASIC, L"j\u00FCrg", L"p\u00E4ss"));
  EXPECT_EQ(x.Run(), 200u);
}

// --- certificates ---

struct CertificateCase {
  const char *what;
  std::string stem;
  bool trustTestCa;
  bool accepted;  // with checking on; with it off every one is accepted
};

TEST(HttpCertificates, CheckedUnlessTheSettingTurnsCheckingOff) {
  const CertificateCase cases[] = {
      {"a good certificate from the test CA, which the system does not trust", Certificates().good, false, false},
      {"a good certificate, the test CA in the settings", Certificates().good, true, true},
      {"another host's name", Certificates().otherName, true, false},
      {"out of its dates", Certificates().expired, true, false},
      {"signed by itself", Certificates().selfSigned, true, false},
  };
  for (const CertificateCase &c : cases) {
    HttpsDevice device(c.stem);
    ASSERT_TRUE(device.Started()) << c.what;
    device.Script(R"({"/kestrel/mib": [{"body": "reached"}]})");
    for (bool verify : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (verify ? ", checking" : ", not checking"));
      CertificateSettings settings(c.trustTestCa, verify);
      Exchange x(L"127.0.0.1", L"POST", L"kestrel/mib");
      DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                    SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
      ASSERT_TRUE(WinHttpSetOption(x.request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags));
      bool expected = !verify || c.accepted;
      EXPECT_EQ(x.Send("{}"), expected) << "the ignore flags do not decide";
      if (expected) {
        EXPECT_TRUE(x.Receive());
        EXPECT_EQ(x.Body(), "reached");
      } else {
        EXPECT_EQ(GetLastError(), ERROR_WINHTTP_SECURE_FAILURE);
      }
    }
    bool refused = !c.accepted;
    EXPECT_EQ(device.Requests().size(), refused ? 1u : 2u) << c.what << ": no request past a refused certificate";
  }
}

// --- handle states, options and the fault hook ---

TEST_F(HttpLayer, SecurityFlagsAreKeptAndReported) {
  Exchange x(L"127.0.0.1", L"POST", L"kestrel/mib");
  DWORD flags = 0xFFFF, length = sizeof flags;
  ASSERT_TRUE(WinHttpQueryOption(x.request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, &length));
  EXPECT_EQ(flags, 0u);
  flags |= 0x3100;
  ASSERT_TRUE(WinHttpSetOption(x.request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags));
  DWORD back = 0;
  length = sizeof back;
  ASSERT_TRUE(WinHttpQueryOption(x.request, WINHTTP_OPTION_SECURITY_FLAGS, &back, &length));
  EXPECT_EQ(back, 0x3100u);

  length = 2;
  EXPECT_FALSE(WinHttpQueryOption(x.request, WINHTTP_OPTION_SECURITY_FLAGS, &back, &length));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, 4u);
  DWORD unknown = 0x1;
  EXPECT_FALSE(WinHttpSetOption(x.request, WINHTTP_OPTION_SECURITY_FLAGS, &unknown, sizeof unknown));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(WinHttpSetOption(x.request, 99, &flags, sizeof flags));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INVALID_OPTION);
  EXPECT_FALSE(WinHttpQueryOption(x.session, WINHTTP_OPTION_SECURITY_FLAGS, &back, &length));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
}

TEST_F(HttpLayer, CallsOutOfOrderOrOnTheWrongHandle) {
  device_.Script(R"({"/kestrel/mib": [{"body": "x"}]})");
  Exchange x(L"127.0.0.1", L"POST", L"kestrel/mib");
  DWORD status = 0, length = 4, available = 0;
  EXPECT_FALSE(x.Receive());
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE) << "nothing sent yet";
  EXPECT_FALSE(WinHttpQueryDataAvailable(x.request, &available));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  ASSERT_TRUE(x.Send("{}"));
  EXPECT_FALSE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr,
                                   &status, &length, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE) << "not received yet";
  ASSERT_TRUE(x.Receive());
  length = 3;
  EXPECT_FALSE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr,
                                   &status, &length, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(x.Status(), 200u);

  EXPECT_EQ(WinHttpConnect(x.request, L"127.0.0.1", 443, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  EXPECT_EQ(WinHttpOpenRequest(x.session, L"GET", L"/", nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  EXPECT_FALSE(WinHttpSendRequest(x.connection, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  EXPECT_FALSE(WinHttpCloseHandle(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(WinHttpSetTimeouts(x.connection, 1, 1, 1, 1));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  EXPECT_FALSE(WinHttpSetTimeouts(x.request, -2, 1, 1, 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(HttpLayer, ChildrenOutliveAClosedParent) {
  device_.Script(R"({"/kestrel/mib": [{"body": "still here"}]})");
  HINTERNET session = WinHttpOpen(L"tarnwick", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  HINTERNET connection = WinHttpConnect(session, L"127.0.0.1", INTERNET_DEFAULT_HTTPS_PORT, 0);
  HINTERNET request = WinHttpOpenRequest(connection, L"GET", L"kestrel/mib", nullptr, nullptr, nullptr,
                                         WINHTTP_FLAG_SECURE);
  ASSERT_NE(request, nullptr);
  EXPECT_TRUE(WinHttpCloseHandle(session));
  EXPECT_TRUE(WinHttpCloseHandle(connection));
  ASSERT_TRUE(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_TRUE(WinHttpReceiveResponse(request, nullptr));
  EXPECT_TRUE(WinHttpCloseHandle(request));
  EXPECT_EQ(device_.Requests().at(0).Header("User-Agent"), "tarnwick") << "the agent came from the session";
}

// A scripted fault: the n-th calls of one kind fail with a code.
class Faults {
 public:
  Faults(HttpCall call, DWORD code, int times = 1000) : call_(call), code_(code), left_(times) {
    SetHttpFaultHook([this](HttpCall c) -> DWORD {
      if (c != call_ || left_ == 0) return 0;
      --left_;
      ++hits;
      return code_;
    });
  }
  ~Faults() { SetHttpFaultHook(nullptr); }
  int hits = 0;

 private:
  HttpCall call_;
  DWORD code_;
  int left_;
};

TEST_F(HttpLayer, FaultHookMakesEachCallFail) {
  device_.Script(R"({"/kestrel/mib": [{"body": "x"}]})");
  struct {
    HttpCall call;
    const char *name;
  } calls[] = {
      {HttpCall::kOpen, "open"},
      {HttpCall::kSetTimeouts, "timeouts"},
      {HttpCall::kConnect, "connect"},
      {HttpCall::kOpenRequest, "request"},
      {HttpCall::kQueryOption, "query option"},
      {HttpCall::kSetOption, "set option"},
      {HttpCall::kSendRequest, "send"},
      {HttpCall::kReceiveResponse, "receive"},
      {HttpCall::kQueryHeaders, "status"},
      {HttpCall::kQueryAuthSchemes, "schemes"},
      {HttpCall::kSetCredentials, "credentials"},
      {HttpCall::kQueryDataAvailable, "data available"},
      {HttpCall::kReadData, "read"},
  };
  for (const auto &c : calls) {
    SCOPED_TRACE(c.name);
    Faults fault(c.call, 12345);
    HINTERNET session = WinHttpOpen(L"tarnwick", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
    HINTERNET connection = session ? WinHttpConnect(session, L"127.0.0.1", 443, 0) : nullptr;
    HINTERNET request =
        connection ? WinHttpOpenRequest(connection, L"POST", L"kestrel/mib", nullptr, nullptr, nullptr,
                                        WINHTTP_FLAG_SECURE)
                   : nullptr;
    DWORD flags = 0, length = 4, status = 0, supported, first, target, available = 0, read = 0;
    char buffer[4];
    bool ok = request != nullptr && WinHttpSetTimeouts(session, 5000, 5000, 5000, 5000) &&
              WinHttpQueryOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, &length) &&
              WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, 4) &&
              WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC, L"u", L"p",
                                    nullptr) &&
              WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0) && WinHttpReceiveResponse(request, nullptr) &&
              WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status,
                                  &length, nullptr) &&
              (c.call != HttpCall::kQueryAuthSchemes ||
               WinHttpQueryAuthSchemes(request, &supported, &first, &target)) &&
              WinHttpQueryDataAvailable(request, &available) && WinHttpReadData(request, buffer, 1, &read);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), 12345u);
    EXPECT_EQ(fault.hits, 1);
    for (HINTERNET h : {session, connection, request}) {
      if (h != nullptr) WinHttpCloseHandle(h);
    }
  }
}

TEST_F(HttpLayer, RefusedReceiveLeavesNoAnswerAndTheNextSendStartsAfresh) {
  device_.Script(R"({"/kestrel/mib": [{"body": "one"}, {"body": "two"}]})");
  Faults fault(HttpCall::kReceiveResponse, ERROR_WINHTTP_RESEND_REQUEST, 2);
  Exchange x(L"127.0.0.1", L"POST", L"kestrel/mib");
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(x.Send("{}"));
    EXPECT_FALSE(x.Receive());
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_RESEND_REQUEST);
    DWORD available = 0;
    EXPECT_FALSE(WinHttpQueryDataAvailable(x.request, &available));
  }
  ASSERT_TRUE(x.Send("{}"));
  ASSERT_TRUE(x.Receive());
  EXPECT_EQ(x.Body(), "two") << "the device answered every send";
  EXPECT_EQ(device_.Requests().size(), 3u);
}

// --- challenge parsing alone ---

TEST(ParseAuthChallenges, FindsSchemesNotParameters) {
  struct {
    std::vector<std::string> values;
    DWORD supported, first;
  } cases[] = {
      {{}, 0, 0},
      {{""}, 0, 0},
      {{"NEGOTIATE"}, WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NEGOTIATE},
      {{"Negotiate YIIGhgYGKwYBBQUCoIIGejCCBnagMDAu=="}, WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NEGOTIATE},
      {{"Digest basic=\"x\", ntlm=1, realm = \"NTLM, Basic\""}, WINHTTP_AUTH_SCHEME_DIGEST,
       WINHTTP_AUTH_SCHEME_DIGEST},
      {{"Digest realm=\"a\\\", NTLM\""}, WINHTTP_AUTH_SCHEME_DIGEST, WINHTTP_AUTH_SCHEME_DIGEST},
      {{"Passport1.4 srealm=Passport.Net,ts=-2,prompt", "Basic"},
       WINHTTP_AUTH_SCHEME_PASSPORT | WINHTTP_AUTH_SCHEME_BASIC, WINHTTP_AUTH_SCHEME_PASSPORT},
      {{"Bearer", "  ntlm  ,  "}, WINHTTP_AUTH_SCHEME_NTLM, WINHTTP_AUTH_SCHEME_NTLM},
      {{"Passport"}, 0, 0},
  };
  for (const auto &c : cases) {
    HttpAuthSchemes s = ParseAuthChallenges(c.values);
    EXPECT_EQ(s.supported, c.supported) << ::testing::PrintToString(c.values);
    EXPECT_EQ(s.first, c.first) << ::testing::PrintToString(c.values);
  }
}

}  // namespace
