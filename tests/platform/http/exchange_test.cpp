// The WinHTTP stand-in's exchange against the HTTPS device fixture: what a
// request carries, the answer's status and body as the layer hands them out,
// failures while the answer comes, host texts, and redirects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/https_device.h"
#include "fixtures/silent_listener.h"
#include "platform/http/http.h"
#include "platform/http/http_layer.h"

namespace {

using namespace tarnwick;
using tarnwick::test::CertificateSettings;
using tarnwick::test::Certificates;
using tarnwick::test::Exchange;
using tarnwick::test::HttpLayer;
using tarnwick::test::HttpsDevice;
using tarnwick::test::RecordedRequest;
using tarnwick::test::SilentListener;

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

}  // namespace
