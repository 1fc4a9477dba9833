// The parser of WWW-Authenticate challenges alone: no device, no network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http/auth.h"
#include "platform/http/http.h"

namespace {

using namespace tarnwick;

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
