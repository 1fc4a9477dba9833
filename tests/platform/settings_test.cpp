#include <gtest/gtest.h>

#include <string>

#include "fixtures/registry_file.h"
#include "net/read_ip_prior.h"
#include "platform/registry.h"
#include "platform/settings.h"

namespace {

using namespace tarnwick;
using tarnwick::test::Encoding;
using tarnwick::test::RegistryFile;

struct Settings {
  std::string community;
  std::string peer;
  std::string caFile;
  bool verify;
};

Settings ReadAll() {
  return {settings::DefaultReadCommunity(), settings::IpxTunnelPeer(), settings::CertificateAuthorityFile(),
          settings::VerifyDeviceCertificate()};
}

const Settings kDefaults{"public", "127.0.0.1:213", "", true};

void ExpectSettings(const Settings &actual, const Settings &expected) {
  EXPECT_EQ(actual.community, expected.community);
  EXPECT_EQ(actual.peer, expected.peer);
  EXPECT_EQ(actual.caFile, expected.caFile);
  EXPECT_EQ(actual.verify, expected.verify);
}

const std::string kHead = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Tarnwick]\n";

TEST(Settings, DefaultsWithoutAFile) {
  RegistryFile file;
  ExpectSettings(ReadAll(), kDefaults);
}

TEST(Settings, ValuesOfTheKeyInEitherEncoding) {
  for (Encoding encoding : {Encoding::kUtf16Bom, Encoding::kUtf8}) {
    SCOPED_TRACE(tarnwick::test::EncodingName(encoding));
    RegistryFile file;
    file.Write(kHead +
                   "\"DefaultReadCommunity\"=\"kovarin-ro\"\n"
                   "\"ipxtunnelpeer\"=\"10.1.2.3:2130\"\n"
                   "\"CertificateAuthorityFile\"=\"/etc/ssl/kovarin\\\\ca.pem\"\n"
                   "\"VerifyDeviceCertificate\"=dword:00000000\n",
               encoding);
    ExpectSettings(ReadAll(), {"kovarin-ro", "10.1.2.3:2130", "/etc/ssl/kovarin\\ca.pem", false});
  }
}

TEST(Settings, ValuesOfAnotherTypeOrPlaceTakeTheirDefaults) {
  struct Case {
    const char *what;
    std::string values;
    Settings expected;
  };
  const Case cases[] = {
      {"numbers for texts, text for the number",
       "\"DefaultReadCommunity\"=dword:00000001\n\"IpxTunnelPeer\"=hex:31,32\n"
       "\"CertificateAuthorityFile\"=hex(2):2f,00,78,00,00,00\n\"VerifyDeviceCertificate\"=\"0\"\n",
       kDefaults},
      {"a number stored as bytes", "\"VerifyDeviceCertificate\"=hex:00,00,00,00\n", kDefaults},
      {"a number too short", "\"VerifyDeviceCertificate\"=hex(4):00\n", kDefaults},
      {"any number but 0 verifies", "\"VerifyDeviceCertificate\"=dword:00000002\n", kDefaults},
      {"a number whose low byte is 0", "\"VerifyDeviceCertificate\"=dword:00000100\n", kDefaults},
      {"a number with its top bit alone", "\"VerifyDeviceCertificate\"=dword:80000000\n", kDefaults},
      {"a text without its terminator", "\"DefaultReadCommunity\"=hex(1):61,00,62,00\n",
       {"ab", "127.0.0.1:213", "", true}},
      {"values of a subkey", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Tarnwick\\Old]\n"
                             "\"DefaultReadCommunity\"=\"old\"\n\"VerifyDeviceCertificate\"=dword:0\n",
       kDefaults},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RegistryFile file;
    file.Write(kHead + c.values);
    ExpectSettings(ReadAll(), c.expected);
  }
}

TEST(Settings, AChangeTakesEffectAtTheNextCall) {
  RegistryFile file;
  file.Write(kHead + "\"DefaultReadCommunity\"=\"first\"\n");
  EXPECT_EQ(settings::DefaultReadCommunity(), "first");
  file.Write(kHead + "\"DefaultReadCommunity\"=\"second\"\n");
  EXPECT_EQ(settings::DefaultReadCommunity(), "second");
  file.Remove();
  EXPECT_EQ(settings::DefaultReadCommunity(), "public");
}

TEST(Settings, TheSampleFileReadsAsItSays) {
  RegistryFile file;  // for the variable's clean-up
  setenv("TARNWICK_REGISTRY", TW_SOURCE_DIR "/examples/registry.reg", 1);
  ExpectSettings(ReadAll(), {"public", "127.0.0.1:213", "/etc/tarnwick/device-ca.pem", true});
  int preference = -1;
  ReadIpPrior().ReadIpv6Preference(&preference);
  EXPECT_EQ(preference, kIpv6After);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kovarin\\KvUtilities", 0, KEY_READ, &key), ERROR_SUCCESS);
  char path[260];
  DWORD size = sizeof path;
  EXPECT_EQ(RegQueryValueExA(key, "KvLogAPI", nullptr, nullptr, reinterpret_cast<BYTE *>(path), &size), ERROR_SUCCESS);
  EXPECT_STREQ(path, "/opt/kovarin/lib/libkvlogapi.so");
  RegCloseKey(key);
}

}  // namespace
