#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <functional>
#include <string>

#include "fixtures/testlog/testlog_record.h"
#include "log/kv_log_api_new.h"
#include "log/kv_log_api_old.h"
#include "log/read_reg_string.h"

namespace tarnwick {
namespace {

using tarnwick::test::LogCall;
using tarnwick::test::RegistryFile;
using tarnwick::test::TestLogBed;
using Calls = std::vector<LogCall>;
using NewApi = KVDBGOUT_NEW_WRAP::CKvLogAPI;
using OldApi = KVDBGOUT_OLD_WRAP::CKvLogAPI;

const char kKey[] = "SOFTWARE\\Kovarin\\KvUtilities";

std::string DirName(const std::string &path) { return path.substr(0, path.rfind('/')); }
std::string BaseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// hex(2) bytes of the registry editor: UTF-16LE with the terminator.
std::string ExpandableHex(const std::string &text) {
  std::string out = "hex(2):";
  char byte[8];
  for (unsigned char c : text) {
    snprintf(byte, sizeof byte, "%02x,00,", c);
    out += byte;
  }
  return out + "00,00";
}

// A symlink in the bed to the test log library whose full path is exactly
// length characters.
std::string LinkOfLength(const TestLogBed &bed, size_t length) {
  std::string path = bed.Dir() + "/";
  path += std::string(length - path.size() - 3, 'p') + ".so";
  EXPECT_EQ(path.size(), length);
  EXPECT_EQ(symlink(TW_TESTLOG_LIB, path.c_str()), 0);
  return path;
}

int TraceA(IKvLogAPI &api, const char *name, int level, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int r = api.TraceA(name, level, format, args);
  va_end(args);
  return r;
}
int TraceW(IKvLogAPI &api, const wchar_t *name, int level, const wchar_t *format, ...) {
  va_list args;
  va_start(args, format);
  int r = api.TraceW(name, level, format, args);
  va_end(args);
  return r;
}
int DumpA(IKvLogAPI &api, const char *name, int level, int data, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int r = api.DumpA(name, level, data, format, args);
  va_end(args);
  return r;
}
int DumpW(IKvLogAPI &api, const wchar_t *name, int level, int data, const wchar_t *format, ...) {
  va_list args;
  va_start(args, format);
  int r = api.DumpW(name, level, data, format, args);
  va_end(args);
  return r;
}

TEST(ReadRegString, AnswersTheErrorOfTheStepThatFailed) {
  TestLogBed bed;
  bed.WriteRegistry(RegistryFile(kKey, {"\"KvLogAPI\"=\"/lib/log.so\"", "\"Number\"=dword:00000041"}));
  struct Case {
    const char *key, *value;
    DWORD size;
    LONG result;
    const char *text;  // the buffer afterwards
  } cases[] = {
      {kKey, "KvLogAPI", 260, ERROR_SUCCESS, "/lib/log.so"},
      {kKey, "KvLogAPI", 12, ERROR_SUCCESS, "/lib/log.so"},
      {kKey, "KvLogAPI", 11, ERROR_MORE_DATA, ""},
      {kKey, "Number", 260, ERROR_SUCCESS, "A"},
      {kKey, "Missing", 260, ERROR_FILE_NOT_FOUND, ""},
      {"SOFTWARE\\Kovarin\\Missing", "KvLogAPI", 260, ERROR_FILE_NOT_FOUND, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value + " " + std::to_string(c.size));
    char buffer[260] = {};
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, c.key, c.value, buffer, c.size), c.result);
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST(LogLibraryLookup, BindsOnlyALibraryWithAllEntryPointsWhereTheRegistrySays) {
  struct Case {
    const char *what;
    std::function<void(TestLogBed &)> configure;
    int loaded;           // LoadLogLibrary's answer
    int held;             // IsLoaded afterwards
    const char *variant;  // the test log library that was loaded, if any
  } cases[] = {
      {"no registry file",
       [](TestLogBed &b) { setenv("TARNWICK_REGISTRY", (b.Dir() + "/none.reg").c_str(), 1); }, 0, 0, nullptr},
      {"no key",
       [](TestLogBed &b) {
         b.WriteRegistry(RegistryFile("SOFTWARE\\Kovarin\\Other", {"\"KvLogAPI\"=\"" TW_TESTLOG_LIB "\""}));
       },
       0, 0, nullptr},
      {"no value",
       [](TestLogBed &b) { b.WriteRegistry(RegistryFile(kKey, {"\"KvLogApiPath\"=\"" TW_TESTLOG_LIB "\""})); }, 0,
       0, nullptr},
      {"nothing at the path", [](TestLogBed &b) { b.SetLogLibrary(b.Dir() + "/missing.so"); }, 0, 0, nullptr},
      {"a directory", [](TestLogBed &b) { b.SetLogLibrary(b.Dir()); }, 0, 0, nullptr},
      {"a file that is no library",
       [](TestLogBed &b) {
         std::ofstream(b.Dir() + "/text.so") << "text\n";
         b.SetLogLibrary(b.Dir() + "/text.so");
       },
       0, 0, nullptr},
      {"the library's path", [](TestLogBed &b) { b.SetLogLibrary(TW_TESTLOG_LIB); }, 1, 1, "full"},
      {"value name in other case",
       [](TestLogBed &b) { b.WriteRegistry(RegistryFile(kKey, {"\"kvlogapi\"=\"" TW_TESTLOG_LIB "\""})); }, 1, 1,
       "full"},
      {"a %NAME% reference",
       [](TestLogBed &b) {
         setenv("TW_TESTLOG_DIR", DirName(TW_TESTLOG_LIB).c_str(), 1);
         b.SetLogLibrary("%TW_TESTLOG_DIR%/" + BaseName(TW_TESTLOG_LIB));
       },
       1, 1, "full"},
      {"an expandable string",
       [](TestLogBed &b) {
         setenv("TW_TESTLOG_DIR", DirName(TW_TESTLOG_LIB).c_str(), 1);
         std::string value = "%TW_TESTLOG_DIR%/" + BaseName(TW_TESTLOG_LIB_REFUSE);
         b.WriteRegistry(RegistryFile(kKey, {"\"KvLogAPI\"=" + ExpandableHex(value)}));
       },
       1, 1, "refuse"},
      {"a reference to an unset name",
       [](TestLogBed &b) {
         unsetenv("TW_TESTLOG_DIR");
         b.SetLogLibrary("%TW_TESTLOG_DIR%/" + BaseName(TW_TESTLOG_LIB));
       },
       0, 0, nullptr},
      {"259 characters", [](TestLogBed &b) { b.SetLogLibrary(LinkOfLength(b, 259)); }, 1, 1, "full"},
      {"260 characters", [](TestLogBed &b) { b.SetLogLibrary(LinkOfLength(b, 260)); }, 0, 0, nullptr},
      // The library stays held by the binding until it goes.
      {"no OpenA", [](TestLogBed &b) { b.SetLogLibrary(TW_TESTLOG_LIB_NO_OPENA); }, 0, 1, "no-opena"},
      {"no DumpWriteW", [](TestLogBed &b) { b.SetLogLibrary(TW_TESTLOG_LIB_NO_DUMPWRITEW); }, 0, 1,
       "no-dumpwritew"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TestLogBed bed;
    c.configure(bed);
    auto *api = new NewApi();
    EXPECT_EQ(api->IsLoaded(), 0);
    EXPECT_EQ(bed.Calls(), Calls{});
    EXPECT_EQ(api->LoadLogLibrary(), c.loaded);
    EXPECT_EQ(api->IsLoaded(), c.held);
    Calls alive, gone;
    if (c.variant != nullptr) {
      alive = {{"load", {c.variant}}};
      gone = {{"load", {c.variant}}, {"unload", {c.variant}}};
    }
    EXPECT_EQ(bed.Calls(), alive);
    delete api;
    EXPECT_EQ(bed.Calls(), gone);
  }
  unsetenv("TW_TESTLOG_DIR");
}

// The loader finds a bare name that is no file in the working directory
// (here: a library of that name already loaded), but the registry value must
// name a file.
TEST(LogLibraryLookup, ANameThatIsNoFileIsNotHandedToTheLoader) {
  TestLogBed bed;
  HMODULE held = LoadLibraryA(TW_TESTLOG_LIB);
  ASSERT_NE(held, nullptr);
  char workingDir[PATH_MAX];
  ASSERT_NE(getcwd(workingDir, sizeof workingDir), nullptr);
  ASSERT_EQ(chdir(bed.Dir().c_str()), 0);
  bed.SetLogLibrary(BaseName(TW_TESTLOG_LIB));
  bed.ClearCalls();
  {
    NewApi api;
    EXPECT_EQ(api.LoadLogLibrary(), 0);
    EXPECT_EQ(api.IsLoaded(), 0);
    EXPECT_EQ(api.OpenA("TIDE"), 0);
  }
  EXPECT_EQ(bed.Calls(), Calls{});
  EXPECT_EQ(chdir(workingDir), 0);
  EXPECT_NE(FreeLibrary(held), 0);
}

TEST(LogLibraryBinding, LoadsOnlyWhenAskedAndOnce) {
  TestLogBed bed;
  bed.SetLogLibrary(TW_TESTLOG_LIB);
  {
    NewApi idle;
    NewApi idleToo(0);
    EXPECT_EQ(idle.IsLoaded(), 0);
    EXPECT_EQ(idleToo.IsLoaded(), 0);
    EXPECT_EQ(bed.Calls(), Calls{});
  }
  NewApi api(1);
  EXPECT_NE(api.IsLoaded(), 0);
  // Bound already: the registry is not read again.
  bed.SetLogLibrary(TW_TESTLOG_LIB_REFUSE);
  EXPECT_EQ(api.LoadLogLibrary(), 1);
  EXPECT_EQ(api.OpenA("TIDE"), 1);
  EXPECT_EQ(bed.Calls(), (Calls{{"load", {"full"}}, {"OpenA", {"TIDE"}}}));
}

TEST(LogLibraryBinding, ALibraryLackingAnEntryPointNeverCountsAsBound) {
  TestLogBed bed;
  bed.SetLogLibrary(TW_TESTLOG_LIB_NO_OPENA);
  NewApi api;
  EXPECT_EQ(api.LoadLogLibrary(), 0);
  EXPECT_EQ(api.LoadLogLibrary(), 0);
  EXPECT_EQ(api.OpenA("TIDE"), 0);
  EXPECT_EQ(bed.Calls(), (Calls{{"load", {"no-opena"}}}));
}

TEST(LogLibraryBinding, HandsArgumentsOnAndResultsBack) {
  TestLogBed bed;
  bed.SetLogLibrary(TW_TESTLOG_LIB);
  NewApi api;
  ASSERT_EQ(api.LoadLogLibrary(), 1);
  bed.ClearCalls();

  EXPECT_EQ(api.OpenA("TIDE"), 1);
  EXPECT_EQ(TraceA(api, "TIDE", 0x80000, "%s %d", "Tarnwick:", 42), 11);
  EXPECT_EQ(DumpA(api, "TIDE", -5, INT_MAX, "x=%x", 255), 13);
  EXPECT_EQ(api.CloseA("TIDE"), 7);
  EXPECT_EQ(api.OpenW(L"TIDE"), 1);
  EXPECT_EQ(TraceW(api, L"TIDE", 0x40000, L"%ls|%d|%s", L"\U0001F600\u00e9", 3, "narrow"), 19);
  EXPECT_EQ(DumpW(api, L"TIDE", INT_MIN, -1, L"%d", 0), 23);
  EXPECT_EQ(api.CloseW(L"TIDE"), 17);
  EXPECT_EQ(bed.Calls(), (Calls{
                             {"OpenA", {"TIDE"}},
                             {"TraceWriteA", {"TIDE", "524288", "Tarnwick: 42"}},
                             {"DumpWriteA", {"TIDE", "-5", "2147483647", "x=ff"}},
                             {"CloseA", {"TIDE"}},
                             {"OpenW", {"TIDE"}},
                             {"TraceWriteW", {"TIDE", "262144", "\xF0\x9F\x98\x80\xC3\xA9|3|narrow"}},
                             {"DumpWriteW", {"TIDE", "-2147483648", "-1", "0"}},
                             {"CloseW", {"TIDE"}},
                         }));
}

TEST(LogLibraryBinding, LinesAreCutAfter1023Characters) {
  TestLogBed bed;
  bed.SetLogLibrary(TW_TESTLOG_LIB);
  NewApi api;
  ASSERT_EQ(api.LoadLogLibrary(), 1);
  std::string digits;
  for (int i = 0; i < 5000; ++i) digits += static_cast<char>('0' + i % 10);
  const std::wstring wideDigits(digits.begin(), digits.end());

  struct Case {
    size_t produced, delivered;
  } cases[] = {{0, 0}, {1, 1}, {1022, 1022}, {1023, 1023}, {1024, 1023}, {5000, 1023}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.produced);
    bed.ClearCalls();
    // The line is "<" followed by produced - 1 digits.
    const int digitCount = c.produced == 0 ? 0 : static_cast<int>(c.produced - 1);
    const char *lead = c.produced == 0 ? "" : "<";
    const wchar_t *wideLead = c.produced == 0 ? L"" : L"<";
    TraceA(api, "T", 1, "%s%.*s", lead, digitCount, digits.c_str());
    DumpA(api, "T", 1, 1, "%s%.*s", lead, digitCount, digits.c_str());
    TraceW(api, L"T", 1, L"%ls%.*ls", wideLead, digitCount, wideDigits.c_str());
    DumpW(api, L"T", 1, 1, L"%ls%.*ls", wideLead, digitCount, wideDigits.c_str());
    std::string expected = c.delivered == 0 ? "" : "<" + digits.substr(0, c.delivered - 1);
    auto calls = bed.Calls();
    ASSERT_EQ(calls.size(), 4u);
    for (const auto &call : calls) EXPECT_EQ(call.args.back(), expected) << call.entry;
  }
}

TEST(LogLibraryBinding, UnloadFreesTheLibraryAndUnbinds) {
  TestLogBed bed;
  bed.SetLogLibrary(TW_TESTLOG_LIB);
  NewApi api;
  ASSERT_EQ(api.LoadLogLibrary(), 1);
  EXPECT_EQ(api.UnloadLogLibrary(), 1);
  EXPECT_EQ(api.IsLoaded(), 0);
  EXPECT_EQ(api.OpenA("TIDE"), 0);
  EXPECT_EQ(TraceA(api, "TIDE", 1, "x"), 0);
  EXPECT_EQ(api.UnloadLogLibrary(), 1);
  EXPECT_EQ(bed.Calls(), (Calls{{"load", {"full"}}, {"unload", {"full"}}}));
  EXPECT_EQ(api.LoadLogLibrary(), 1);
  EXPECT_EQ(bed.Calls().size(), 3u);
}

TEST(LogLibraryBinding, AnUnboundBindingCallsNothing) {
  TestLogBed bed;
  bed.SetLogLibrary(TW_TESTLOG_LIB);
  NewApi fresh;
  OldApi old;
  for (IKvLogAPI *api : {static_cast<IKvLogAPI *>(&fresh), static_cast<IKvLogAPI *>(&old)}) {
    EXPECT_EQ(api->IsLoaded(), 0);
    EXPECT_EQ(api->OpenA("TIDE"), 0);
    EXPECT_EQ(api->CloseA("TIDE"), 0);
    EXPECT_EQ(TraceA(*api, "TIDE", 1, "x"), 0);
    EXPECT_EQ(DumpA(*api, "TIDE", 1, 1, "x"), 0);
    EXPECT_EQ(api->OpenW(L"TIDE"), 0);
    EXPECT_EQ(api->CloseW(L"TIDE"), 0);
    EXPECT_EQ(TraceW(*api, L"TIDE", 1, L"x"), 0);
    EXPECT_EQ(DumpW(*api, L"TIDE", 1, 1, L"x"), 0);
  }
  // The older binding looks nothing up, whatever the registry holds.
  EXPECT_EQ(old.LoadLogLibrary(), 0);
  EXPECT_EQ(old.UnloadLogLibrary(), 1);
  OldApi eager(1);
  EXPECT_EQ(eager.IsLoaded(), 0);
  EXPECT_EQ(bed.Calls(), Calls{});
}

TEST(OlderLogLibraryBinding, BindLibrariesAnswersForTheWideSetThenTheNarrow) {
  struct Case {
    const char *narrow, *wide;
    int bound;
  } cases[] = {
      {TW_OLDLOG_LIB_NARROW, TW_OLDLOG_LIB_WIDE, 1},
      {TW_OLDLOG_LIB_NARROW, "/nonexistent/wide.so", 1},
      {"/nonexistent/narrow.so", TW_OLDLOG_LIB_WIDE, 1},
      {"/nonexistent/narrow.so", "/nonexistent/wide.so", 0},
      // A library of the current interface has none of the four.
      {TW_TESTLOG_LIB, TW_TESTLOG_LIB, 0},
      {nullptr, nullptr, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.narrow ? c.narrow : "null") + " / " + (c.wide ? c.wide : "null"));
    OldApi api;
    EXPECT_EQ(api.GetImpl()->BindLibraries(c.narrow, c.wide), c.bound);
    // Held modules count as bound on the next call.
    EXPECT_EQ(api.GetImpl()->BindLibraries(c.narrow, c.wide), api.IsLoaded() ? 1 : 0);
  }
}

TEST(OlderLogLibraryBinding, CallsTheLibraryOfItsSideWithTheNameCutAndTheFormatUnformatted) {
  TestLogBed bed;
  {
    OldApi api;
    ASSERT_EQ(api.GetImpl()->BindLibraries(TW_OLDLOG_LIB_NARROW, TW_OLDLOG_LIB_WIDE), 1);
    EXPECT_NE(api.IsLoaded(), 0);
    EXPECT_EQ(api.LoadLogLibrary(), 1);
    EXPECT_EQ(api.OpenA("TIDE-LONG"), 5);
    EXPECT_EQ(TraceA(api, "TIDE", 3, "%s-%d", "a", 7), 1);
    EXPECT_EQ(DumpA(api, "TIDE", 4, 9, "%x", 255), 1);
    EXPECT_EQ(api.CloseA("TIDE-LONG"), 1);
    EXPECT_EQ(api.OpenW(L"WIDENAME"), 5);
    EXPECT_EQ(TraceW(api, L"W", 5, L"%ls!", L"w"), 1);
    EXPECT_EQ(DumpW(api, L"W", 6, -2, L"%d", 8), 1);
    EXPECT_EQ(api.CloseW(L"WIDENAME"), 1);
    EXPECT_EQ(api.UnloadLogLibrary(), 1);
    EXPECT_EQ(api.IsLoaded(), 0);
    EXPECT_EQ(api.OpenA("TIDE"), 0);
  }
  EXPECT_EQ(bed.Calls(), (Calls{
                             {"load", {"old-narrow"}},
                             {"load", {"old-wide"}},
                             {"DebugOpen", {"old-narrow", "TIDE-"}},
                             {"TraceWrite", {"old-narrow", "TIDE", "3", "a-7"}},
                             {"DumpWrite", {"old-narrow", "TIDE", "4", "9", "ff"}},
                             {"DebugClose", {"old-narrow", "TIDE-"}},
                             {"DebugOpen", {"old-wide", "WIDEN"}},
                             {"TraceWrite", {"old-wide", "W", "5", "w!"}},
                             {"DumpWrite", {"old-wide", "W", "6", "-2", "8"}},
                             {"DebugClose", {"old-wide", "WIDEN"}},
                             {"unload", {"old-narrow"}},
                             {"unload", {"old-wide"}},
                         }));
}

}  // namespace
}  // namespace tarnwick
