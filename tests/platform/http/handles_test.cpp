// The WinHTTP stand-in's handles: their states and types, the security
// flags option, children that outlive their parent, and the fault hook that
// makes a chosen call fail.
#include <gtest/gtest.h>

#include "platform/http/http.h"
#include "platform/http/http_layer.h"

namespace {

using namespace tarnwick;
using tarnwick::test::Exchange;
using tarnwick::test::HttpLayer;

// Exercises the handle calls of the HTTP layer one by one and checks both the result and the code
// left in GetLastError(), which is read straight after the call it belongs to. Where an ordinary
// exchange will do, Exchange opens and closes the three handles; the tests that close parents
// early or expect an open to fail use raw handles. The suite's shared device answers from the
// script a test sets before it sends. Faults puts a hook in front of the calls for as long as it
// is in scope, so it has to exist before the call it is meant to fail.
TEST_F(HttpLayer, SecurityFlagsAreKeptAndReported) {
  Exchange x(L"127.0.0.1", L"POST", L"kestrel/mib");
  // A non-zero start value shows that the query really writes: were flags left untouched, the
  // check for 0 would see 0xFFFF.
  DWORD flags = 0xFFFF, length = sizeof flags;
  ASSERT_TRUE(WinHttpQueryOption(x.request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, &length));
  EXPECT_EQ(flags, 0u);
  flags |= 0x3100;
  ASSERT_TRUE(WinHttpSetOption(x.request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags));
  DWORD back = 0;
  length = sizeof back;
  ASSERT_TRUE(WinHttpQueryOption(x.request, WINHTTP_OPTION_SECURITY_FLAGS, &back, &length));
  EXPECT_EQ(back, 0x3100u);

  // The length goes in as the buffer size and comes out as the size needed: 2 bytes cannot hold a
  // DWORD, so the call fails and length becomes 4.
  length = 2;
  EXPECT_FALSE(WinHttpQueryOption(x.request, WINHTTP_OPTION_SECURITY_FLAGS, &back, &length));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, 4u);
  // Unlike the bits of 0x3100 above, this bit is not one the option takes, so the value is refused
  // and not the option.
  DWORD unknown = 0x1;
  EXPECT_FALSE(WinHttpSetOption(x.request, WINHTTP_OPTION_SECURITY_FLAGS, &unknown, sizeof unknown));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(WinHttpSetOption(x.request, 99, &flags, sizeof flags));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INVALID_OPTION);
  // After the failed query length is 4 again, so the size is in order and the handle type alone
  // makes this call fail.
  EXPECT_FALSE(WinHttpQueryOption(x.session, WINHTTP_OPTION_SECURITY_FLAGS, &back, &length));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
}

// Takes one request through opened, sent and received, trying at each stage a call that belongs to
// a later one. The refused calls must not disturb the request, since the same handle then
// completes its exchange with a 200.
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
  // Now the state is right and only the size is wrong: 3 bytes are one short of a DWORD, and the
  // call reports 4.
  length = 3;
  EXPECT_FALSE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr,
                                   &status, &length, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(x.Status(), 200u);

  // From here each call gets a live handle of another level: a request where a session belongs, a
  // session where a connection belongs, a connection where a request belongs.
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
  // A request handle does take time-outs, so here it is the value -2 that is refused.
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
  // Both parents are closed before anything is sent, so the request must keep alive what it needs
  // of them: host, port and agent.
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
  // The hook captures this, so the object must stay where it is until the destructor removes the
  // hook. With the default of 1000 times the fault in effect does not run out within a test.
  Faults(HttpCall call, DWORD code, int times = 1000) : call_(call), code_(code), left_(times) {
    SetHttpFaultHook([this](HttpCall c) -> DWORD {
      // Returning 0 lets the call go ahead; calls of another kind pass through without using up
      // left_.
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
    // Installed before WinHttpOpen, as opening the session is itself one of the calls to fail.
    Faults fault(c.call, 12345);
    HINTERNET session = WinHttpOpen(L"tarnwick", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
    HINTERNET connection = session ? WinHttpConnect(session, L"127.0.0.1", 443, 0) : nullptr;
    HINTERNET request =
        connection ? WinHttpOpenRequest(connection, L"POST", L"kestrel/mib", nullptr, nullptr, nullptr,
                                        WINHTTP_FLAG_SECURE)
                   : nullptr;
    DWORD flags = 0, length = 4, status = 0, supported, first, target, available = 0, read = 0;
    char buffer[4];
    // The && chain stops at the first call that fails, so nothing later can replace the error code
    // and the hook is hit once. WinHttpQueryAuthSchemes joins only in its own round: the scripted
    // answer carries no challenge, so in other rounds it would fail by itself and end the chain
    // early.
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
  // Two faults for the two rounds of the loop; the third receive finds left_ at 0 and goes
  // through.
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
  // Had the refused rounds not reached the device, this third send would be its first and bring
  // "one".
  EXPECT_EQ(x.Body(), "two") << "the device answered every send";
  EXPECT_EQ(device_.Requests().size(), 3u);
}

}  // namespace
