#include <gtest/gtest.h>

#include <string>

#include "fixtures/registry_file.h"
#include "net/get_host_info.h"
#include "net/read_ip_prior.h"
#include "net/v6_connection_ctrl.h"

namespace {

using namespace tarnwick;
using tarnwick::test::Encoding;
using tarnwick::test::RegistryFile;

const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";
const std::string kKey = "[HKEY_LOCAL_MACHINE\\Software\\Kovarin\\IPv6Setting\\Setting]\n";

std::string Values(const std::string &enable, const std::string &priority) {
  std::string s = kHeader + kKey;
  if (!enable.empty()) s += "\"Enable IPv6\"=" + enable + "\n";
  if (!priority.empty()) s += "\"Priority on IPv6\"=" + priority + "\n";
  return s;
}

// Every reader of the preference must agree, and each returns 0.
int Preference() {
  int fromPrior = -7;
  int fromHostInfo = -7;
  int fromControl = -7;
  EXPECT_EQ(ReadIpPrior().ReadIpv6Preference(&fromPrior), 0);
  EXPECT_EQ(GetHostInfo().ReadIpv6Preference(&fromHostInfo), 0);
  EXPECT_EQ(V6ConnectionCtrl().ReadIpv6Preference(&fromControl), 0);
  EXPECT_EQ(fromHostInfo, fromPrior);
  EXPECT_EQ(fromControl, fromPrior);
  return fromPrior;
}

struct Case {
  const char *what;
  std::string file;
  int preference;
};

const Case kCases[] = {
    {"no key", kHeader + "[HKEY_LOCAL_MACHINE\\Software\\Kovarin\\Tarnwick]\n\"Enable IPv6\"=dword:1\n", kIpv6Off},
    {"the parent key holds the values",
     kHeader + "[HKEY_LOCAL_MACHINE\\Software\\Kovarin\\IPv6Setting]\n\"Enable IPv6\"=dword:1\n"
               "\"Priority on IPv6\"=dword:1\n",
     kIpv6Off},
    {"key without values", kHeader + kKey, kIpv6Off},
    {"enabled, no priority", Values("dword:00000001", ""), kIpv6Off},
    {"no enable, priority 1", Values("", "dword:00000001"), kIpv6Off},
    {"enabled, priority 1", Values("dword:00000001", "dword:00000001"), kIpv6First},
    {"enabled 7, priority 0", Values("dword:00000007", "dword:00000000"), kIpv6After},
    {"enabled 7, priority 2", Values("dword:00000007", "dword:00000002"), kIpv6After},
    {"enabled 7, priority 5", Values("dword:00000007", "dword:00000005"), kIpv6After},
    {"enabled, priority 257 is not 1", Values("dword:00000001", "dword:00000101"), kIpv6After},
    {"disabled, priority 1", Values("dword:00000000", "dword:00000001"), kIpv6Off},
    {"enable as one byte 01", Values("hex:01", "dword:00000001"), kIpv6First},
    {"enable as the bytes 00,01", Values("hex:00,01", "dword:00000001"), kIpv6First},
    {"enable as the text 0 is 0x30", Values("\"0\"", "dword:00000000"), kIpv6After},
    {"enable as an empty text is 0", Values("\"\"", "dword:00000001"), kIpv6Off},
    {"enable of five bytes is unreadable", Values("hex:01,00,00,00,00", "dword:00000001"), kIpv6Off},
    {"priority of five bytes is unreadable", Values("dword:00000001", "hex:01,00,00,00,00"), kIpv6Off},
    {"priority as one byte 01", Values("dword:00000001", "hex:01"), kIpv6First},
    {"priority as the text 1 is 0x31", Values("dword:00000001", "\"1\""), kIpv6After},
    {"expandable text for enable", Values("hex(2):31,00,00,00", "hex(4):01,00,00,00"), kIpv6First},
    {"names in another case",
     kHeader + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOVARIN\\IPV6SETTING\\SETTING]\n\"enable ipv6\"=dword:1\n"
               "\"PRIORITY ON IPV6\"=dword:1\n",
     kIpv6First},
};

TEST(Ipv6Preference, RegistryStates) {
  for (Encoding encoding : {Encoding::kUtf16Bom, Encoding::kUtf8}) {
    for (const Case &c : kCases) {
      SCOPED_TRACE(std::string(c.what) + " " + tarnwick::test::EncodingName(encoding));
      RegistryFile file;
      file.Write(c.file, encoding);
      EXPECT_EQ(Preference(), c.preference);
    }
  }
}

TEST(Ipv6Preference, WithoutAFileIsOffAndEachCallReadsAnew) {
  RegistryFile file;
  EXPECT_EQ(Preference(), kIpv6Off);
  file.Write(Values("dword:00000001", "dword:00000001"));
  EXPECT_EQ(Preference(), kIpv6First);
  file.Write(Values("dword:00000001", "dword:00000000"));
  EXPECT_EQ(Preference(), kIpv6After);
  file.Remove();
  EXPECT_EQ(Preference(), kIpv6Off);
}

}  // namespace
