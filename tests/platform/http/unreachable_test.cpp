// The WinHTTP stand-in with no device to reach: nothing listens, no route,
// a name that does not resolve, a host that drops every packet, a listener
// that never starts TLS.
#include <gtest/gtest.h>

#include <chrono>

#include "fixtures/black_hole.h"
#include "fixtures/elapsed.h"
#include "fixtures/silent_listener.h"
#include "platform/http/http.h"
#include "platform/http/http_layer.h"

namespace {

using namespace tarnwick;
using tarnwick::test::BlackHole;
using tarnwick::test::Exchange;
using tarnwick::test::kBlackHoleWide;
using tarnwick::test::SecondsSince;
using tarnwick::test::SilentListener;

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

}  // namespace
