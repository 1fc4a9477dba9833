// The HTTPS exchange against the fixture device, in the test's own network
// namespace: statuses, bodies, the credential steps, certificates, and the
// failures only the layer's test seam can cause. Every line the exchange
// logs is checked through the test log library.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "fixtures/black_hole.h"
#include "fixtures/https_device.h"
#include "snmp/load_test_util.h"
#include "webif/http_request.h"
#include "webif/webif_bed.h"

// The body copy is the exchange's one allocation that must not throw:
// operator new[] of this binary fails once for an armed size.
namespace {
thread_local std::size_t t_failingArraySize = 0;
}  // namespace

void *operator new[](std::size_t n) {
  if (t_failingArraySize != 0 && n == t_failingArraySize) {
    t_failingArraySize = 0;
    throw std::bad_alloc();
  }
  if (void *p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tarnwick;
using tarnwick::test::Certificates;
using tarnwick::test::DeviceTest;
using tarnwick::test::FailFrom;
using tarnwick::test::FailOnly;
using tarnwick::test::HttpCalls;
using tarnwick::test::HttpsDevice;
using tarnwick::test::Line;
using tarnwick::test::LoggedLine;
using tarnwick::test::RecordedRequest;
using tarnwick::test::WebifBed;
using Lines = std::vector<LoggedLine>;

const LoggedLine kRetrieved = Line("The resource was successfully retrieved.\n");
const LoggedLine kNeedsAuth = Line("The server requires authentication. Sending credentials\n");
const LoggedLine kTwo401 = Line("Two consecutive 401\n");

HTTP_RESULT Post(const std::string &body = "{}", const std::string &host = "127.0.0.1",
                 const std::string &password = "s3cret") {
  return http_request("POST", "kestrel/mib", host, "alice", password, body);
}

class HttpRequest : public DeviceTest {
 protected:
  WebifBed bed_;
};

TEST_F(HttpRequest, AnEmptyBody) {
  Script(R"({"/kestrel/mib": [{"status": 200, "body": ""}]})");
  HTTP_RESULT r = Post("{\"a\":1}");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.response, "");
  EXPECT_EQ(bed_.Lines(), Lines{kRetrieved});
  EXPECT_EQ(bed_.Calls("OpenA"), 1);
  EXPECT_EQ(bed_.Calls("CloseA"), 1);

  auto seen = Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/kestrel/mib");
  EXPECT_EQ(seen[0].body, "{\"a\":1}");
  EXPECT_EQ(seen[0].Header("User-Agent"), "tarnwick");
  for (const char *absent : {"Authorization", "Content-Type", "X-HTTP-Method-Override"})
    EXPECT_FALSE(seen[0].HasHeader(absent)) << absent;
}

TEST_F(HttpRequest, BodiesAreReadPieceByPieceUpToEachPiecesFirstNul) {
  const struct {
    const char *what;
    const char *answer;
    std::string response;
  } cases[] = {
      {"plain", R"({"body": "{\"response\": []}"})", "{\"response\": []}"},
      {"chunked", R"({"chunks": ["ab", "cde", "f"]})", "abcdef"},
      {"a NUL inside a chunk", R"({"chunks": ["ab\u0000zz", "cd"]})", "abcd"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Script(std::string(R"({"/kestrel/mib": [)") + c.answer + "]}");
    HTTP_RESULT r = Post();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.response, c.response);
  }
}

TEST_F(HttpRequest, AWholeLargeBodyIsSent) {
  Script(R"({"/kestrel/mib": [{"body": "ok"}]})");
  std::string body;
  for (int i = 0; body.size() < 70000; ++i) body += std::to_string(i % 10);
  body.resize(70000);
  HTTP_RESULT r = Post(body);
  EXPECT_TRUE(r.ok);
  auto seen = Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Header("Content-Length"), "70000");
  EXPECT_EQ(seen[0].body, body);
}

TEST_F(HttpRequest, CredentialsOnlyAfterA401) {
  Script(R"({"/kestrel/mib": [{"auth": {"offer": ["Digest"], "accept": "Digest", "user": "alice",
                                         "password": "s3cret"}, "body": "welcome"}]})");
  HttpCalls calls;
  HTTP_RESULT r = Post();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.response, "welcome");
  EXPECT_EQ(calls.Count(HttpCall::kSendRequest), 2);
  EXPECT_EQ(calls.Count(HttpCall::kSetCredentials), 1);
  EXPECT_EQ(bed_.Lines(), (Lines{kNeedsAuth, kRetrieved}));
  auto seen = Seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_FALSE(seen[0].HasHeader("Authorization"));
  EXPECT_EQ(seen.back().Header("Authorization").rfind("Digest ", 0), 0u);
}

TEST_F(HttpRequest, ASecond401EndsTheExchange) {
  Script(R"({"/kestrel/mib": [{"auth": {"offer": ["Digest"], "accept": "Digest", "user": "alice",
                                         "password": "s3cret"}}]})");
  HttpCalls calls;
  HTTP_RESULT r = Post("{}", "127.0.0.1", "wrong");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(calls.Count(HttpCall::kSendRequest), 2);
  EXPECT_EQ(calls.Count(HttpCall::kSetCredentials), 1);
  EXPECT_EQ(bed_.Lines(), (Lines{kNeedsAuth, kNeedsAuth, kTwo401}));
}

TEST_F(HttpRequest, SchemesTheExchangeDoesNotOffer) {
  const struct {
    const char *what;
    const char *offer;
    int credentialCalls;
    LoggedLine line;
  } cases[] = {
      {"Basic alone", R"(["Basic"])", 0, Line("Error on choose_auth_scheme: 0 \n")},
      {"Passport alone: its credentials are refused", R"(["Passport"])", 1,
       Line("Error on WinHttpSetCredentials 87 (127.0.0.1)\n")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    bed_.ClearLog();
    device_->ClearRequests();
    Script(std::string(R"({"/kestrel/mib": [{"auth": {"offer": )") + c.offer +
           R"(, "accept": "Basic", "user": "alice", "password": "s3cret"}}]})");
    HttpCalls calls;
    HTTP_RESULT r = Post();
    EXPECT_EQ(r.status, 401);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(calls.Count(HttpCall::kSendRequest), 1);
    EXPECT_EQ(calls.Count(HttpCall::kSetCredentials), c.credentialCalls);
    EXPECT_EQ(bed_.Lines(), (Lines{kNeedsAuth, c.line}));
    auto seen = Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].HasHeader("Authorization"));
  }
}

TEST_F(HttpRequest, NegotiateIsChosenOverNtlm) {
  // Negotiate, chosen first, finds no Kerberos ticket here and goes on with
  // NTLM as the system's Negotiate package does: the send after the
  // credentials costs a Negotiate round before NTLM's two. Had NTLM been
  // chosen, the first request after the 401 would carry NTLM already.
  Script(R"({"/kestrel/mib": [{"auth": {"offer": ["NTLM", "Negotiate"], "accept": "NTLM", "user": "alice",
                                         "password": "s3cret"}, "body": "welcome"}]})");
  HttpCalls calls;
  HTTP_RESULT r = Post();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.response, "welcome");
  EXPECT_EQ(calls.Count(HttpCall::kSendRequest), 2);
  EXPECT_EQ(bed_.Lines(), (Lines{kNeedsAuth, kRetrieved}));
  auto seen = Seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_NE(seen[1].Header("Authorization").rfind("NTLM", 0), 0u) << seen[1].head;
  EXPECT_EQ(seen[2].Header("Authorization").rfind("NTLM", 0), 0u) << seen[2].head;
}

TEST_F(HttpRequest, OtherStatusesEndTheExchangeUnread) {
  for (int status : {404, 201, 500}) {
    SCOPED_TRACE(status);
    bed_.ClearLog();
    Script(R"({"/kestrel/mib": [{"status": )" + std::to_string(status) + R"(, "body": "not for reading"}]})");
    HttpCalls calls;
    HTTP_RESULT r = Post();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.response, "");
    EXPECT_EQ(calls.Count(HttpCall::kQueryDataAvailable), 0);
    EXPECT_EQ(calls.Count(HttpCall::kReadData), 0);
    EXPECT_EQ(bed_.Lines(), Lines{Line("The status code does not indicate success: " + std::to_string(status) + " \n")});
  }
}

TEST_F(HttpRequest, AnUnreachableHostFailsEachOfTheThreeSends) {
  HttpCalls calls;
  HTTP_RESULT r = Post("{}", "127.0.0.9");  // nothing listens there
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 1000);
  EXPECT_EQ(calls.Count(HttpCall::kSendRequest), 3);
  const LoggedLine failed = Line("Error on WinHttpSendRequest 12029 (127.0.0.9)\n");
  EXPECT_EQ(bed_.Lines(), (Lines{failed, failed, failed}));
}

// Each send waits for the connection once, five seconds, not the resolve
// and connect time-outs added up.
TEST_F(HttpRequest, AHostWhosePacketsAreDroppedHoldsTheCallerFiveSecondsASend) {
  ASSERT_TRUE(tarnwick::test::BlackHole());
  const std::string host = tarnwick::test::kBlackHole;
  HttpCalls calls;
  auto start = std::chrono::steady_clock::now();
  HTTP_RESULT r = Post("{}", host);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 1000);
  EXPECT_EQ(calls.Count(HttpCall::kSendRequest), 3);
  const LoggedLine failed = Line("Error on WinHttpSendRequest 12002 (" + host + ")\n");
  EXPECT_EQ(bed_.Lines(), (Lines{failed, failed, failed}));
  EXPECT_LT(seconds, 22.0) << "three sends of five seconds, not of ten";
}

TEST_F(HttpRequest, ALogSourceThatDoesNotOpenChangesNothing) {
  Script(R"({"/kestrel/mib": [{"body": "fine"}]})");
  for (const char *library : {TW_TESTLOG_LIB_REFUSE, ""}) {
    SCOPED_TRACE(library);
    WebifBed::Options options;
    options.logLibrary = library;
    bed_.Configure(options);
    HTTP_RESULT r = Post();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.response, "fine");
    EXPECT_TRUE(bed_.Lines().empty());
    EXPECT_EQ(bed_.Calls("CloseA"), 0);
  }
}

// Failures of steps that a device cannot cause, through the layer's seam.
TEST_F(HttpRequest, EachFailingStepEndsAsItsStatusSaysAndIsLogged) {
  Script(R"({"/kestrel/mib": [{"chunks": ["ab", "cd"]}], "/auth": [{"auth": {"offer": ["Digest"],
            "accept": "Digest", "user": "alice", "password": "s3cret"}, "body": "in"}]})");
  const std::string timeout = std::to_string(ERROR_WINHTTP_TIMEOUT);
  const LoggedLine sendFailed = Line("Error on WinHttpSendRequest " + timeout + " (127.0.0.1)\n");
  const LoggedLine resend = Line("Error on WinHttpReceiveResponse 12032 (127.0.0.1)\n");
  const struct {
    const char *what;
    const char *path;
    HttpCalls::Fail fail;
    bool ok;
    int32_t status;
    std::string response;
    int sends;
    Lines lines;
  } cases[] = {
      {"session", "kestrel/mib", FailFrom(HttpCall::kOpen, 12004), false, 1000, "", 0,
       {Line("Error on WinHttpOpen 12004 (127.0.0.1)\n")}},
      {"time-outs", "kestrel/mib", FailFrom(HttpCall::kSetTimeouts, 12018), false, 1000, "", 0,
       {Line("Error on WinHttpSetTimeouts 12018 (127.0.0.1)\n")}},
      {"connection", "kestrel/mib", FailFrom(HttpCall::kConnect, 12005), false, 1000, "", 0,
       {Line("Error on WinHttpConnect 12005 (127.0.0.1)\n")}},
      {"request", "kestrel/mib", FailFrom(HttpCall::kOpenRequest, 12018), false, 1000, "", 0,
       {Line("Error on WinHttpOpenRequest 12018 (127.0.0.1)\n")}},
      {"security flags read", "kestrel/mib", FailFrom(HttpCall::kQueryOption, 12009), false, 1000, "", 0,
       {Line("Error on WinHttpQueryOption 12009 (127.0.0.1)\n")}},
      {"security flags written", "kestrel/mib", FailFrom(HttpCall::kSetOption, 87), false, 1000, "", 0,
       {Line("Error on WinHttpSetOption 87 (127.0.0.1)\n")}},
      {"every send", "kestrel/mib", FailFrom(HttpCall::kSendRequest, ERROR_WINHTTP_TIMEOUT), false, 1000, "", 3,
       {sendFailed, sendFailed, sendFailed}},
      {"two sends, then an answer", "kestrel/mib", [](HttpCall c, int n) -> DWORD {
         return c == HttpCall::kSendRequest && n <= 2 ? ERROR_WINHTTP_TIMEOUT : 0;
       },
       true, 200, "abcd", 3, {sendFailed, sendFailed, kRetrieved}},
      {"every receive asks for a resend", "kestrel/mib", FailFrom(HttpCall::kReceiveResponse, 12032), false, 1000,
       "", 3, {resend, resend, resend}},
      {"one resend", "kestrel/mib", FailOnly(HttpCall::kReceiveResponse, 12032, 1), true, 200, "abcd", 2,
       {resend, kRetrieved}},
      {"a receive that fails otherwise", "kestrel/mib", FailFrom(HttpCall::kReceiveResponse, 12030), false, 1000,
       "", 1, {Line("Error on WinHttpReceiveResponse 12030 (127.0.0.1)\n")}},
      {"status query", "kestrel/mib", FailFrom(HttpCall::kQueryHeaders, 12019), false, 1000, "", 1,
       {Line("Error on WinHttpQueryHeaders 12019 (127.0.0.1)\n")}},
      {"first data query", "kestrel/mib", FailFrom(HttpCall::kQueryDataAvailable, 12030), false, 200, "", 1,
       {kRetrieved, Line("Error on InternetQueryDataAvailable 0 (127.0.0.1)\n")}},
      {"second data query", "kestrel/mib", FailOnly(HttpCall::kQueryDataAvailable, 12030, 2), false, 200, "ab", 1,
       {kRetrieved, Line("Error on InternetQueryDataAvailable 0 (127.0.0.1)\n")}},
      {"read", "kestrel/mib", FailFrom(HttpCall::kReadData, 12030), false, 200, "", 1,
       {kRetrieved, Line("Error on InternetReadFile 0 (127.0.0.1)\n")}},
      {"scheme query", "auth", FailFrom(HttpCall::kQueryAuthSchemes, 4317), false, 401, "", 1,
       {kNeedsAuth, Line("Error on WinHttpQueryAuthSchemes 4317 (127.0.0.1)\n")}},
      {"credentials", "auth", FailFrom(HttpCall::kSetCredentials, 87), false, 401, "", 1,
       {kNeedsAuth, Line("Error on WinHttpSetCredentials 87 (127.0.0.1)\n")}},
      // Repeating the send after a 401 uses no attempt: two failed sends,
      // the 401, then the answer after the credentials.
      {"a 401 between failed sends", "auth", [](HttpCall c, int n) -> DWORD {
         return c == HttpCall::kSendRequest && n <= 2 ? ERROR_WINHTTP_TIMEOUT : 0;
       },
       true, 200, "in", 4, {sendFailed, sendFailed, kNeedsAuth, kRetrieved}},
  };
  const int descriptors = tarnwick::test::OpenDescriptors();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    bed_.ClearLog();
    HttpCalls calls(c.fail);
    HTTP_RESULT r = http_request("POST", c.path, "127.0.0.1", "alice", "s3cret", "{}");
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.response, c.response);
    EXPECT_EQ(calls.Count(HttpCall::kSendRequest), c.sends);
    EXPECT_EQ(bed_.Lines(), c.lines);
    EXPECT_EQ(bed_.Calls("OpenA"), 1);
    EXPECT_EQ(bed_.Calls("CloseA"), 1);
  }
  EXPECT_EQ(tarnwick::test::OpenDescriptors(), descriptors) << "every exchange closes what it opened";
}

TEST_F(HttpRequest, AFailedSendBetweenTwo401sStillEndsTheExchange) {
  Script(R"({"/kestrel/mib": [{"auth": {"offer": ["Digest"], "accept": "Digest", "user": "alice",
                                         "password": "s3cret"}}]})");
  HttpCalls calls(FailOnly(HttpCall::kSendRequest, ERROR_WINHTTP_TIMEOUT, 2));
  HTTP_RESULT r = Post("{}", "127.0.0.1", "wrong");
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(calls.Count(HttpCall::kSendRequest), 3);
  EXPECT_EQ(calls.Count(HttpCall::kSetCredentials), 1);
  EXPECT_EQ(bed_.Lines(), (Lines{kNeedsAuth, Line("Error on WinHttpSendRequest 12002 (127.0.0.1)\n"), kNeedsAuth,
                                 kTwo401}));
}

TEST_F(HttpRequest, ABodyThatCannotBeCopiedIsNotSent) {
  Script(R"({"/kestrel/mib": [{"body": "ok"}]})");
  const std::string body(12345, 'b');
  HttpCalls calls;
  t_failingArraySize = body.size() + 1;
  HTTP_RESULT r = Post(body);
  t_failingArraySize = 0;
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 99);
  EXPECT_EQ(calls.Count(HttpCall::kSendRequest), 0);
  EXPECT_TRUE(Seen().empty());
  EXPECT_EQ(bed_.Lines(), Lines{Line("Error on WideCharToMultiByte 0 (127.0.0.1)\n")});
}

// Each device of its own on 127.0.0.1:443, after the shared one is gone.
TEST(HttpRequestCertificates, AWrongCertificateIsRefusedUnlessCheckingIsTurnedOff) {
  const struct {
    const char *what;
    std::string stem;
    bool trustTestCa;
  } cases[] = {
      {"another name", Certificates().otherName, true},
      {"out of its dates", Certificates().expired, true},
      {"self-signed", Certificates().selfSigned, true},
      {"from a CA no store trusts", Certificates().good, false},
  };
  const LoggedLine refused = Line("Error on WinHttpSendRequest 12175 (127.0.0.1)\n");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    HttpsDevice device(c.stem);
    ASSERT_TRUE(device.Started());
    device.Script(R"({"/kestrel/mib": [{"body": "ok"}]})");

    WebifBed::Options options;
    options.trustTestCa = c.trustTestCa;
    WebifBed bed(options);
    HTTP_RESULT r = Post();
    EXPECT_EQ(r.status, 1000);
    EXPECT_EQ(bed.Lines(), (Lines{refused, refused, refused}));
    EXPECT_TRUE(device.Requests().empty()) << "nothing reaches an unverified device";

    options.verify = false;
    bed.Configure(options);
    r = Post();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.response, "ok");
  }
  // The good certificate from the trusted test CA goes through.
  HttpsDevice device(Certificates().good);
  ASSERT_TRUE(device.Started());
  device.Script(R"({"/kestrel/mib": [{"body": "ok"}]})");
  WebifBed bed;
  EXPECT_TRUE(Post().ok);
}

}  // namespace
