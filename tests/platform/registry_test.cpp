#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/child_process.h"
#include "fixtures/registry_file.h"
#include "net/read_ip_prior.h"
#include "platform/registry.h"
#include "platform/registry_file.h"
#include "platform/settings.h"

namespace {

using namespace tarnwick;
using tarnwick::test::Encoding;
using tarnwick::test::RegistryFile;

struct Read {
  LONG rc = -1;
  DWORD type = 0xDEAD;
  std::string data;
};

// Opens the key below HKEY_LOCAL_MACHINE and reads one value in full.
Read Query(const char *key, const char *name) {
  Read r;
  HKEY k = nullptr;
  r.rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &k);
  if (r.rc != ERROR_SUCCESS) return r;
  BYTE buffer[4096];
  DWORD size = sizeof buffer;
  r.rc = RegQueryValueExA(k, name, nullptr, &r.type, buffer, &size);
  if (r.rc == ERROR_SUCCESS) r.data.assign(reinterpret_cast<char *>(buffer), size);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  return r;
}

bool KeyExists(const char *key) {
  HKEY k = nullptr;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &k);
  if (rc == ERROR_SUCCESS) RegCloseKey(k);
  EXPECT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) << rc;
  return rc == ERROR_SUCCESS;
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

const char kEveryType[] =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Test]\n"
    "@=\"default text\"\n"
    "\"Text\"=\"a \\\"quoted\\\" C:\\\\path\"\n"
    "\"Empty\"=\"\"\n"
    "\"Unicode\"=\"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80\"\n"
    "\"Number\"=dword:0000002a\n"
    "\"Big\"=dword:ffffffff\n"
    "\"Blob\"=hex:01,02,ff\n"
    "\"One\"=hex:01\n"
    "\"Nothing\"=hex:\n"
    "\"Expand\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,5c,00,78,00,00,00\n"
    "\"Snowman\"=hex(2):03,26,00,00\n"
    "\"Smiley\"=hex(1):3d,d8,00,de,00,00\n"
    "\"Lone\"=hex(1):00,d8,41,00,00,00\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\n"
    "\"Quad\"=hex(b):01,02,00,00,00,00,00,80\n"
    "\"None\"=hex(0):\n"
    "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
    "  16,17,18,19,\\\n"
    "  1a\n"
    "\"Spaced\" = dword: 00000007\n";

struct TypeCase {
  const char *name;
  DWORD type;
  std::string data;
};

const std::vector<TypeCase> &EveryTypeCases() {
  static const std::vector<TypeCase> cases = {
      {"", REG_SZ, std::string("default text", 13)},
      {"Text", REG_SZ, std::string("a \"quoted\" C:\\path", 19)},
      {"Empty", REG_SZ, std::string(1, '\0')},
      {"Unicode", REG_SZ, std::string("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", 17)},
      {"Number", REG_DWORD, Bytes({0x2a, 0, 0, 0})},
      {"Big", REG_DWORD, Bytes({0xff, 0xff, 0xff, 0xff})},
      {"Blob", REG_BINARY, Bytes({1, 2, 0xff})},
      {"One", REG_BINARY, Bytes({1})},
      {"Nothing", REG_BINARY, ""},
      {"Expand", REG_EXPAND_SZ, std::string("%TEMP%\\x", 9)},
      {"Snowman", REG_EXPAND_SZ, Bytes({0xE2, 0x98, 0x83, 0})},
      {"Smiley", REG_SZ, Bytes({0xF0, 0x9F, 0x98, 0x80, 0})},
      {"Lone", REG_SZ, Bytes({0xEF, 0xBF, 0xBD, 'A', 0})},
      {"Multi", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
      {"Quad", REG_QWORD, Bytes({1, 2, 0, 0, 0, 0, 0, 0x80})},
      {"None", REG_NONE, ""},
      {"Long", REG_BINARY, Bytes({0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                  14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26})},
      {"Spaced", REG_DWORD, Bytes({7, 0, 0, 0})},
  };
  return cases;
}

class EveryType : public ::testing::TestWithParam<Encoding> {};

TEST_P(EveryType, ValuesReadAsTheirTypeAndBytes) {
  RegistryFile file;
  file.Write(kEveryType, GetParam());
  for (const TypeCase &c : EveryTypeCases()) {
    SCOPED_TRACE(c.name);
    Read r = Query("SOFTWARE\\Kovarin\\Test", c.name);
    ASSERT_EQ(r.rc, ERROR_SUCCESS);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.data, c.data);
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, EveryType,
                         ::testing::Values(Encoding::kUtf16Bom, Encoding::kUtf8, Encoding::kUtf8Bom),
                         [](const auto &info) { return tarnwick::test::EncodingName(info.param); });

TEST(RegistryFormat, Regedit4TextTypesAreNarrowAlready) {
  RegistryFile file;
  file.Write(
      "REGEDIT4\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\KvUtilities]\n"
      "\"KvLogAPI\"=hex(2):25,48,4f,4d,45,25,5c,6c,6f,67,2e,73,6f,00\n"
      "\"Plain\"=\"x\"\n");
  Read r = Query("SOFTWARE\\Kovarin\\KvUtilities", "KvLogAPI");
  ASSERT_EQ(r.rc, ERROR_SUCCESS);
  EXPECT_EQ(r.type, REG_EXPAND_SZ);
  EXPECT_EQ(r.data, std::string("%HOME%\\log.so", 14));
  EXPECT_EQ(Query("SOFTWARE\\Kovarin\\KvUtilities", "Plain").data, std::string("x", 2));
}

TEST(RegistryNames, KeysAndValuesCompareWithoutCase) {
  RegistryFile file;
  file.Write(
      "Windows Registry Editor Version 5.00\n"
      "[hkey_local_machine\\Software\\Kovarin\\IPv6Setting\\Setting]\n"
      "\"Enable IPv6\"=dword:00000001\n"
      "\"enable ipv6\"=dword:00000003\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOVARIN\\IPV6SETTING\\SETTING]\n"
      "\"Priority on IPv6\"=dword:00000001\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Other]\n"
      "@=\"other default\"\n");

  Read enable = Query("SOFTWARE\\KOVARIN\\ipv6setting\\setting", "ENABLE IPV6");
  ASSERT_EQ(enable.rc, ERROR_SUCCESS);
  EXPECT_EQ(enable.data, Bytes({3, 0, 0, 0})) << "the later of two same-named values wins";
  EXPECT_EQ(Query("Software\\Kovarin\\IPv6Setting\\Setting", "priority on ipv6").rc, ERROR_SUCCESS)
      << "a second section of the same key adds to it";

  EXPECT_TRUE(KeyExists("software"));
  EXPECT_TRUE(KeyExists("Software\\Kovarin")) << "a key with only subkeys exists";
  EXPECT_TRUE(KeyExists(""));
  EXPECT_FALSE(KeyExists("Software\\Kovarin\\IPv6"));
  EXPECT_FALSE(KeyExists("Software\\Kovarin\\IPv6Setting\\Setting\\Deeper"));
  EXPECT_FALSE(KeyExists("HKEY_LOCAL_MACHINE\\Software")) << "the root is not part of the path";

  Read byNull = Query("Software\\Kovarin\\Other", nullptr);
  EXPECT_EQ(byNull.rc, ERROR_SUCCESS);
  EXPECT_EQ(byNull.data, std::string("other default", 14));
  EXPECT_EQ(Query("Software\\Kovarin\\Other", "").data, byNull.data);
  EXPECT_EQ(Query("Software\\Kovarin\\Other", "@").rc, ERROR_FILE_NOT_FOUND) << "@ only names it in the file";
  EXPECT_EQ(Query("Software\\Kovarin\\IPv6Setting\\Setting", nullptr).rc, ERROR_FILE_NOT_FOUND)
      << "no default value set";
}

TEST(RegistryOpen, SubkeysOfAnOpenKeyAndHandleRules) {
  RegistryFile file;
  file.Write(
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_LOCAL_MACHINE]\n"
      "\"AtRoot\"=dword:00000005\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Tarnwick]\n"
      "\"IpxTunnelPeer\"=\"10.0.0.1:213\"\n");

  HKEY kovarin = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kovarin", 0, KEY_READ, &kovarin), ERROR_SUCCESS);
  HKEY tarnwick = nullptr;
  ASSERT_EQ(RegOpenKeyExA(kovarin, "tarnwick", 0, KEY_READ, &tarnwick), ERROR_SUCCESS);
  char text[32];
  DWORD size = sizeof text;
  EXPECT_EQ(RegQueryValueExA(tarnwick, "IpxTunnelPeer", nullptr, nullptr, reinterpret_cast<BYTE *>(text), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(text, "10.0.0.1:213");
  HKEY same = nullptr;
  EXPECT_EQ(RegOpenKeyExA(tarnwick, nullptr, 0, KEY_READ, &same), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(same, "IpxTunnelPeer", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(same), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(tarnwick), ERROR_SUCCESS);

  HKEY missing = kovarin;  // a failed open leaves a null handle behind
  EXPECT_EQ(RegOpenKeyExA(kovarin, "Nothing", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(RegCloseKey(kovarin), ERROR_SUCCESS);

  DWORD number = 0;
  size = sizeof number;
  EXPECT_EQ(RegQueryValueExA(HKEY_LOCAL_MACHINE, "atroot", nullptr, nullptr, reinterpret_cast<BYTE *>(&number), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(number, 5u);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(HKEY_LOCAL_MACHINE, "atroot", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS)
      << "closing the root does nothing";

  EXPECT_EQ(RegOpenKeyExA(nullptr, "SOFTWARE", 0, KEY_READ, &missing), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExA(nullptr, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
}

class BufferRules : public ::testing::Test {
 protected:
  void SetUp() override {
    file_.Write(
        "Windows Registry Editor Version 5.00\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Test]\n"
        "\"Text\"=\"abc\"\n"
        "\"Number\"=dword:12345678\n");
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kovarin\\Test", 0, KEY_QUERY_VALUE, &key_), ERROR_SUCCESS);
  }
  void TearDown() override { RegCloseKey(key_); }

  RegistryFile file_;
  HKEY key_ = nullptr;
};

TEST_F(BufferRules, SizeInAndOut) {
  struct Case {
    const char *name;
    DWORD bufferSize;
    LONG rc;
    DWORD sizeAfter;
    bool written;
  };
  const Case cases[] = {
      {"Text", 4, ERROR_SUCCESS, 4, true},     // the NUL counts
      {"Text", 100, ERROR_SUCCESS, 4, true},   // the size out is the value's, not the buffer's
      {"Text", 3, ERROR_MORE_DATA, 4, false},  // the needed size comes back
      {"Text", 0, ERROR_MORE_DATA, 4, false},
      {"Number", 4, ERROR_SUCCESS, 4, true},
      {"Number", 2, ERROR_MORE_DATA, 4, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.bufferSize));
    BYTE buffer[100];
    std::memset(buffer, 0xAA, sizeof buffer);
    DWORD size = c.bufferSize;
    DWORD type = 0xDEAD;
    EXPECT_EQ(RegQueryValueExA(key_, c.name, nullptr, &type, buffer, &size), c.rc);
    EXPECT_EQ(size, c.sizeAfter);
    EXPECT_EQ(type, std::string(c.name) == "Text" ? REG_SZ : REG_DWORD) << "the type is reported either way";
    if (c.written) {
      EXPECT_EQ(buffer[0], std::string(c.name) == "Text" ? 'a' : 0x78);
      EXPECT_EQ(buffer[c.sizeAfter], 0xAA) << "nothing written past the value";
    } else {
      EXPECT_EQ(buffer[0], 0xAA) << "a buffer too small is left alone";
    }
  }
}

TEST_F(BufferRules, NullDataAsksTheSizeAndOtherArgumentRules) {
  DWORD size = 0;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(key_, "Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(RegQueryValueExA(key_, "Text", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS)
      << "only whether it exists";
  BYTE buffer[8];
  EXPECT_EQ(RegQueryValueExA(key_, "Text", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
  DWORD reserved = 0;
  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExA(key_, "Text", &reserved, nullptr, buffer, &size), ERROR_INVALID_PARAMETER);
  size = sizeof buffer;
  type = 0xDEAD;
  EXPECT_EQ(RegQueryValueExA(key_, "Absent", nullptr, &type, buffer, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(size, sizeof buffer) << "a missing value changes nothing";
  EXPECT_EQ(type, 0xDEADu);
}

TEST(RegistryFileRead, ReadAnewAtEveryOpenAndAnOpenKeyKeepsWhatItRead) {
  RegistryFile file;
  const char *key = "SOFTWARE\\Kovarin\\Tarnwick";
  file.Write("Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Tarnwick]\n\"V\"=dword:1\n");
  HKEY before = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &before), ERROR_SUCCESS);

  file.Write("Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Tarnwick]\n\"V\"=dword:2\n");
  EXPECT_EQ(Query(key, "V").data, Bytes({2, 0, 0, 0}));
  DWORD v = 0;
  DWORD size = sizeof v;
  EXPECT_EQ(RegQueryValueExA(before, "V", nullptr, nullptr, reinterpret_cast<BYTE *>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);
  RegCloseKey(before);

  file.Remove();
  EXPECT_FALSE(KeyExists(key));
  EXPECT_TRUE(KeyExists("")) << "the root is there without a file";
}

// Each file holds the value "Good" in the key, and damage around it.
struct BrokenCase {
  const char *what;
  std::string content;
  bool goodIsRead;
  std::vector<const char *> missing;  // values of the key that must not be there
};

const std::string kHead = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Test]\n";
const std::string kGood = "\"Good\"=dword:00000001\n";

std::vector<BrokenCase> BrokenCases() {
  const std::string huge(kRegistryMaxLine, 'x');
  std::string longContinuation = "\"Chain\"=hex:";
  for (size_t joined = 0; joined <= kRegistryMaxLine; joined += 9) longContinuation += "01,02,03,\\\n  ";
  longContinuation += "04\n";
  return {
      {"empty file", "", false, {}},
      {"no header", kHead.substr(kHead.find('[')) + kGood, false, {}},
      {"unknown header", "Windows Registry Editor Version 4.00\n" + kHead.substr(kHead.find('[')) + kGood, false, {}},
      {"header only", "REGEDIT4\n", false, {}},
      {"bad lines among values",
       kHead + "\"Nine\"=dword:123456789\n\"BadHex\"=hex:1,zz\n\"Open\"=\"unterminated\n\"Word\"=word:1\n"
               "Bare=dword:1\n\"Tail\"=\"x\" junk\n\"NoEquals\" dword:1\n\"Wide\"=hex:100\n\"Del\"=-\n"
               "\"Paren\"=hex(2:00\n\"Gap\"=hex:01,,02\n" + kGood,
       true,
       {"Nine", "BadHex", "Open", "Word", "Bare", "Tail", "NoEquals", "Wide", "Del", "Paren", "Gap"}},
      {"unclosed section ends the key", kHead + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Test\n" + kGood, false, {}},
      {"other root", "REGEDIT4\n[HKEY_CURRENT_USER\\SOFTWARE\\Kovarin\\Test]\n" + kGood, false, {}},
      {"deleted key", "REGEDIT4\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Test]\n" + kGood, false, {}},
      {"absurdly long line", kHead + "\"Huge\"=\"" + huge + "\"\n" + kGood, true, {"Huge"}},
      {"absurdly long continuation", kHead + longContinuation + kGood, true, {"Chain"}},
      {"line cut by the end of the file", kHead + kGood + "\"Cut\"=hex:01,\\", true, {"Cut"}},
      {"binary junk after the key", kHead + kGood + std::string("\0\xFF\xFE[\x01\"\\\n\n\x80", 10) + "\"After\"=dword:1",
       true, {}},
  };
}

TEST(RegistryBrokenFiles, KeepWhatTheyDefineAndNothingElse) {
  for (Encoding encoding : {Encoding::kUtf8, Encoding::kUtf16Bom}) {
    for (const BrokenCase &c : BrokenCases()) {
      SCOPED_TRACE(std::string(c.what) + " " + tarnwick::test::EncodingName(encoding));
      RegistryFile file;
      file.Write(c.content, encoding);
      Read good = Query("SOFTWARE\\Kovarin\\Test", "Good");
      if (c.goodIsRead) {
        EXPECT_EQ(good.rc, ERROR_SUCCESS);
        EXPECT_EQ(good.data, Bytes({1, 0, 0, 0}));
      } else {
        EXPECT_NE(good.rc, ERROR_SUCCESS);
      }
      for (const char *name : c.missing) EXPECT_EQ(Query("SOFTWARE\\Kovarin\\Test", name).rc, ERROR_FILE_NOT_FOUND) << name;
    }
  }
}

TEST(RegistryFileRead, LongValuesWithinTheBoundAreRead) {
  RegistryFile file;
  const std::string text(100000, 't');
  std::string hex = "\"Bytes\"=hex:";
  for (int i = 0; i < 20000; ++i) hex += "5a,\\\n  ";
  hex += "5a\n";
  file.Write(kHead + "\"Text\"=\"" + text + "\"\n" + hex, Encoding::kUtf16Bom);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kovarin\\Test", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  std::vector<BYTE> buffer(200000);
  DWORD size = static_cast<DWORD>(buffer.size());
  EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, buffer.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, text.size() + 1);
  size = static_cast<DWORD>(buffer.size());
  EXPECT_EQ(RegQueryValueExA(key, "Bytes", nullptr, nullptr, buffer.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 20001u);
  EXPECT_EQ(buffer[20000], 0x5a);
  RegCloseKey(key);
}

TEST(RegistryBrokenFiles, UnreadableOrOddFiles) {
  RegistryFile file;
  const std::string good = kHead + kGood;

  // A UTF-16 file with an odd last byte, and one of UTF-16 without its mark.
  file.WriteBytes(tarnwick::test::Encode(good, Encoding::kUtf16Bom) + "\x41");
  EXPECT_EQ(Query("SOFTWARE\\Kovarin\\Test", "Good").rc, ERROR_SUCCESS);
  file.WriteBytes(tarnwick::test::Encode(good, Encoding::kUtf16Bom).substr(2));
  EXPECT_FALSE(KeyExists("SOFTWARE\\Kovarin\\Test"));
  file.WriteBytes("\xFF\xFE");
  EXPECT_FALSE(KeyExists("SOFTWARE\\Kovarin\\Test"));

  // An unpaired surrogate in the text of a UTF-16 file.
  std::string bytes = tarnwick::test::Encode(kHead + "\"Lone\"=\"#\"\n", Encoding::kUtf16Bom);
  bytes.replace(bytes.find(std::string("#\0", 2)), 2, std::string("\x00\xD8\x41\x00", 4));
  file.WriteBytes(bytes);
  EXPECT_EQ(Query("SOFTWARE\\Kovarin\\Test", "Lone").data, Bytes({0xEF, 0xBF, 0xBD, 'A', 0}));

  // A directory where the file should be.
  file.Remove();
  ASSERT_EQ(mkdir(file.path().c_str(), 0700), 0);
  EXPECT_FALSE(KeyExists("SOFTWARE\\Kovarin\\Test"));
  EXPECT_TRUE(KeyExists(""));
  rmdir(file.path().c_str());
}

// Runs `calls` in a child process that an alarm ends after `seconds`: false
// when they did not return by then, so that a hang fails the test instead of
// holding the suite.
bool ReturnWithin(int seconds, const std::function<void()> &calls) {
  const pid_t pid = tarnwick::test::ForkTied();
  if (pid == 0) {
    alarm(seconds);
    calls();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(RegistryFileRead, AKeyOfFortyThousandValues) {
  RegistryFile file;
  std::string text = kHead;
  char line[64];
  for (int i = 0; i < 40000; ++i) {
    std::snprintf(line, sizeof line, "\"Value %05d\"=dword:%08x\n", i, i);
    text += line;
  }
  text += "\"value 00000\"=dword:ffffffff\n";
  file.Write(text);
  // One open per value, as the library reads its settings.
  auto read = [] {
    const char *key = "SOFTWARE\\Kovarin\\Test";
    return std::vector<Read>{Query(key, "Value 00000"), Query(key, "VALUE 20000"), Query(key, "Value 39999"),
                             Query(key, "Value 40000")};
  };
  ASSERT_TRUE(ReturnWithin(5, [&] { read(); })) << "four opens of the key took more than 5 s";
  const std::vector<Read> r = read();
  EXPECT_EQ(r[0].data, Bytes({0xff, 0xff, 0xff, 0xff})) << "the later of two same-named values wins";
  EXPECT_EQ(r[1].data, Bytes({0x20, 0x4e, 0, 0}));
  EXPECT_EQ(r[2].data, Bytes({0x3f, 0x9c, 0, 0}));
  EXPECT_EQ(r[3].rc, ERROR_FILE_NOT_FOUND);
}

// Size, time and inode stay as they were: only the bytes tell the edit.
TEST(RegistryFileRead, AnEditOfTheSameSizeAndTimeTakesEffectAtTheNextOpen) {
  RegistryFile file;
  const timespec fixedTimes[2] = {{1700000000, 0}, {1700000000, 0}};
  for (int v : {1, 2, 1, 3}) {
    SCOPED_TRACE(v);
    file.Write(kHead + "\"Good\"=dword:" + std::to_string(v) + "\n");
    ASSERT_EQ(utimensat(AT_FDCWD, file.path().c_str(), fixedTimes, 0), 0);
    EXPECT_EQ(Query("SOFTWARE\\Kovarin\\Test", "Good").data, Bytes({v, 0, 0, 0}));
  }
}

TEST(RegistryFileRead, KeysOpenOnSeveralThreadsWhileTheFileChanges) {
  RegistryFile file;
  auto version = [](int v) {
    const std::string n = std::to_string(v);
    return "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE]\n\"R\"=dword:" + n +
           "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Test]\n\"A\"=dword:" + n + "\n\"B\"=dword:" + n + "\n";
  };
  file.Replace(version(1));
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::atomic<int> faults{0};
  auto number = [](HKEY key, const char *name) {
    DWORD n = 0;
    DWORD size = sizeof n;
    return RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(&n), &size) == ERROR_SUCCESS ? n : 0;
  };
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        HKEY kovarin = nullptr;
        HKEY test = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kovarin", 0, KEY_READ, &kovarin) != ERROR_SUCCESS ||
            RegOpenKeyExA(kovarin, "Test", 0, KEY_READ, &test) != ERROR_SUCCESS) {
          ++faults;
        } else {
          const DWORD a = number(test, "A");
          const DWORD r = number(HKEY_LOCAL_MACHINE, "R");
          // Both values of one handle come from the file as it was at the open.
          if (a != number(test, "B") || (a != 1 && a != 2) || (r != 1 && r != 2)) ++faults;
        }
        RegCloseKey(test);
        RegCloseKey(kovarin);
        ++reads;
      }
    });
  }
  for (int i = 0; reads < 20000; ++i) file.Replace(version(1 + i % 2));
  stop = true;
  for (std::thread &t : readers) t.join();
  EXPECT_EQ(faults.load(), 0);
}

TEST(RegistryBrokenFiles, APathThatIsNoRegularFileIsMissingAtOnce) {
  RegistryFile file;
  const std::string fifo = file.dir() + "/fifo.reg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Results {
    bool rootExists;
    LONG keyRc;
    LONG rootValueRc;
    std::string community;
    int preference;
  };
  auto read = [] {
    Results r;
    r.rootExists = KeyExists("");
    r.keyRc = Query("SOFTWARE\\Kovarin\\Test", "Good").rc;
    DWORD size = 0;
    r.rootValueRc = RegQueryValueExA(HKEY_LOCAL_MACHINE, "Good", nullptr, nullptr, nullptr, &size);
    r.community = settings::DefaultReadCommunity();
    r.preference = -1;
    ReadIpPrior().ReadIpv6Preference(&r.preference);
    return r;
  };
  for (const std::string &path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    setenv("TARNWICK_REGISTRY", path.c_str(), 1);
    if (!ReturnWithin(3, [&] { read(); })) {
      ADD_FAILURE() << "the calls took more than 3 s";
      continue;
    }
    const Results r = read();
    EXPECT_TRUE(r.rootExists);
    EXPECT_EQ(r.keyRc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(r.rootValueRc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(r.community, "public");
    EXPECT_EQ(r.preference, kIpv6Off);
  }
  unlink(fifo.c_str());
}

}  // namespace
