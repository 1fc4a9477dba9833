// Authentication in the WinHTTP stand-in against the HTTPS device fixture:
// the schemes of a 401's challenges, and the handshake that credentials set
// for a scheme drive on the next send.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/http/http.h"
#include "platform/http/http_layer.h"

namespace {

using namespace tarnwick;
using tarnwick::test::Exchange;
using tarnwick::test::HttpLayer;
using tarnwick::test::RecordedRequest;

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

}  // namespace
