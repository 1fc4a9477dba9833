#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixtures/owned_files.h"
#include "fixtures/registry_file.h"
#include "net/read_ip_prior.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "snmp/snmp.h"
#include "tarnwick.h"

namespace {

using namespace tarnwick;
using tarnwick::test::Encoding;
using tarnwick::test::OwnedFiles;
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

// A settings file that someone but root or the process's own user could
// change, directly or through a folder on its path, counts as missing:
// every setting has its safe default (IPv6 off, the default community, the
// certificate check on, no CA file). The same text in a file of root's
// reads as it says.
TEST(Settings, AFileOthersCanChangeCountsAsMissing) {
  const std::string text = kHead +
                           "\"DefaultReadCommunity\"=\"theirs\"\n\"IpxTunnelPeer\"=\"10.9.9.9:213\"\n"
                           "\"CertificateAuthorityFile\"=\"/tmp/their-ca.pem\"\n"
                           "\"VerifyDeviceCertificate\"=dword:00000000\n\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\Kovarin\\IPv6Setting\\Setting]\n"
                           "\"Enable IPv6\"=dword:00000001\n\"Priority on IPv6\"=dword:00000001\n";
  const uid_t nobody = OwnedFiles::Nobody();
  struct Case {
    const char *what;
    bool trusted;
    std::function<std::string(OwnedFiles &)> make;  // the settings file's path
  };
  const Case cases[] = {
      {"root's, 0644", true, [&](OwnedFiles &t) { return t.File("r.reg", text, 0644); }},
      {"root's, 0600, in a sticky folder others can write", true,
       [&](OwnedFiles &t) {
         t.Dir("sticky", 01777);
         return t.File("sticky/r.reg", text, 0600);
       }},
      {"reached through a link in a folder others can write", true,
       [&](OwnedFiles &t) {
         t.Dir("open", 0777);
         return t.Link("open/r.reg", t.File("r.reg", text, 0644));
       }},
      {"another user's, 0666", false, [&](OwnedFiles &t) { return t.File("r.reg", text, 0666, nobody); }},
      {"another user's, 0600", false, [&](OwnedFiles &t) { return t.File("r.reg", text, 0600, nobody); }},
      {"root's, writable by others", false, [&](OwnedFiles &t) { return t.File("r.reg", text, 0646); }},
      {"root's, writable by the group", false, [&](OwnedFiles &t) { return t.File("r.reg", text, 0664); }},
      {"root's, in a folder others can write", false,
       [&](OwnedFiles &t) {
         t.Dir("open", 0777);
         return t.File("open/r.reg", text, 0644);
       }},
      {"root's, in a folder of root's inside one of another user's", false,
       [&](OwnedFiles &t) {
         t.Dir("theirs", 0755, nobody);
         t.Dir("theirs/mine", 0755);
         return t.File("theirs/mine/r.reg", text, 0644);
       }},
      {"root's, in a folder the group can write", false,
       [&](OwnedFiles &t) {
         t.Dir("group", 0775);
         return t.File("group/r.reg", text, 0644);
       }},
      {"a link in a trusted folder to a file others can write", false,
       [&](OwnedFiles &t) { return t.Link("r.reg", t.File("their.reg", text, 0666, nobody)); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RegistryFile file;  // for the variable's clean-up
    OwnedFiles tree;
    setenv("TARNWICK_REGISTRY", c.make(tree).c_str(), 1);
    ExpectSettings(ReadAll(), c.trusted ? Settings{"theirs", "10.9.9.9:213", "/tmp/their-ca.pem", false} : kDefaults);
    SNMP *handle = nullptr;
    Init("private", SNMP_OP_GET, SNMP_PROTOCOL_IP, 100, &handle);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(handle->readCommunity.data)), c.trusted ? "theirs" : "public");
    Quit(handle);
    int preference = -1;
    ReadIpPrior().ReadIpv6Preference(&preference);
    EXPECT_EQ(preference, c.trusted ? kIpv6First : kIpv6Off);
  }
}

}  // namespace
