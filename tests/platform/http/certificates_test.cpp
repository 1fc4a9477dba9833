// The device's certificate in the WinHTTP stand-in: checked against the
// system's CAs and the settings' CA file, name and dates included, whatever
// the ignore flags say, unless the settings turn checking off.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/https_device.h"
#include "platform/http/http.h"
#include "platform/http/http_layer.h"

namespace {

using namespace tarnwick;
using tarnwick::test::CertificateSettings;
using tarnwick::test::Certificates;
using tarnwick::test::Exchange;
using tarnwick::test::HttpsDevice;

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

}  // namespace
