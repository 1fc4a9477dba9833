#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "fixtures/testlog/testlog_record.h"
#include "log/kv_log_file.h"
#include "log_test_support.h"

namespace tarnwick {
namespace {

using tarnwick::test::LogCall;
using tarnwick::test::TestLogBed;
using tarnwick::test::Text;
using tarnwick::test::TextFormat;
using Calls = std::vector<LogCall>;

template <class Side>
class LogFile : public ::testing::Test {
 protected:
  using Char = typename Side::Char;
  using File = typename Side::NewFile;
  using String = std::basic_string<Char>;

  static std::string E(const std::string &base) { return Side::Entry(base); }
  static String S(const std::string &ascii) { return Text<Char>(ascii); }
  static bool Narrow() { return std::is_same_v<Char, char>; }

  // A log file over the test log library of the given path.
  File *Make(const char *library) {
    bed.SetLogLibrary(library);
    File *file = new File();
    bed.ClearCalls();
    return file;
  }
  int Trace(File &file, const std::string &text) {
    return tarnwick::test::TraceV(file, 0x80000, TextFormat<Char>("%T").c_str(), S(text).c_str());
  }

  TestLogBed bed;
};

using Sides = ::testing::Types<tarnwick::test::Narrow, tarnwick::test::Wide>;
TYPED_TEST_SUITE(LogFile, Sides);

TYPED_TEST(LogFile, OpensAndClosesTheSourceOnceForNestedOpens) {
  auto *file = this->Make(TW_TESTLOG_LIB);
  EXPECT_EQ(file->IsOpen(), 0);
  EXPECT_EQ(file->Open(this->S("TIDE").c_str()), 1);
  EXPECT_NE(file->IsOpen(), 0);
  EXPECT_EQ(file->Open(this->S("TIDE").c_str()), 0);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_NE(file->IsOpen(), 0);
  EXPECT_EQ(this->bed.Entries(), (Calls{{this->E("Open"), {"TIDE"}}}));
  EXPECT_EQ(file->Close(), this->Narrow() ? 7 : 17);
  EXPECT_EQ(file->IsOpen(), 0);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(this->bed.Entries(), (Calls{{this->E("Open"), {"TIDE"}}, {this->E("Close"), {"TIDE"}}}));
  delete file;
}

TYPED_TEST(LogFile, KeepsTheFirstFiveCharactersOfTheName) {
  auto *file = this->Make(TW_TESTLOG_LIB);
  EXPECT_EQ(file->Open(this->S("TIDE-LOG").c_str()), 1);
  EXPECT_EQ(file->Open(this->S("OTHER").c_str()), 0);
  this->Trace(*file, "line");
  file->Close();
  file->Close();
  EXPECT_EQ(this->bed.Entries(), (Calls{
                                     {this->E("Open"), {"TIDE-LOG"}},
                                     {this->E("TraceWrite"), {"TIDE-", "524288", "line"}},
                                     {this->E("Close"), {"TIDE-"}},
                                 }));
  delete file;
}

TYPED_TEST(LogFile, WritesBeforeAnyOpenUnderAnEmptyName) {
  auto *file = this->Make(TW_TESTLOG_LIB);
  EXPECT_EQ(this->Trace(*file, "early"), this->Narrow() ? 11 : 19);
  EXPECT_EQ(tarnwick::test::DumpV(*file, 2, 3, this->S("d").c_str()), this->Narrow() ? 13 : 23);
  EXPECT_EQ(this->bed.Entries(), (Calls{
                                     {this->E("TraceWrite"), {"", "524288", "early"}},
                                     {this->E("DumpWrite"), {"", "2", "3", "d"}},
                                 }));
  delete file;
}

TYPED_TEST(LogFile, ARefusedOpenCountsNothingButKeepsTheName) {
  auto *file = this->Make(TW_TESTLOG_LIB_REFUSE);
  ASSERT_NE(file->IsLoaded(), 0);
  EXPECT_EQ(file->Open(this->S("TIDE").c_str()), 0);
  EXPECT_EQ(file->IsOpen(), 0);
  this->Trace(*file, "after");
  EXPECT_EQ(file->Close(), 0);
  // Still closed, so the next open asks the library again.
  EXPECT_EQ(file->Open(this->S("TIDE").c_str()), 0);
  EXPECT_EQ(this->bed.Entries(), (Calls{
                                     {this->E("Open"), {"TIDE"}},
                                     {this->E("TraceWrite"), {"TIDE", "524288", "after"}},
                                     {this->E("Open"), {"TIDE"}},
                                 }));
  delete file;
}

TYPED_TEST(LogFile, DestroyingAnOpenFileFreesTheLibraryWithoutClosing) {
  auto *file = this->Make(TW_TESTLOG_LIB);
  file->Open(this->S("TIDE").c_str());
  delete file;
  EXPECT_EQ(this->bed.Calls(), (Calls{{this->E("Open"), {"TIDE"}}, {"unload", {"full"}}}));
}

TYPED_TEST(LogFile, ANullNameOpensNothing) {
  auto *file = this->Make(TW_TESTLOG_LIB);
  EXPECT_EQ(file->Open(nullptr), 0);
  EXPECT_EQ(file->IsOpen(), 0);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(this->bed.Entries(), Calls{});
  delete file;
}

TYPED_TEST(LogFile, WithoutABoundLibraryEveryOperationAnswersZeroAndCallsNothing) {
  using OldFile = typename TypeParam::OldFile;
  struct Case {
    const char *what;
    const char *library;       // the registry's value
    bool old;                  // the older interface's log file
    const char *loadedVariant;  // what the attempt loaded (and freed)
  } cases[] = {
      {"no such library", "/nonexistent/log.so", false, nullptr},
      {"no OpenA", TW_TESTLOG_LIB_NO_OPENA, false, "no-opena"},
      {"no DumpWriteW", TW_TESTLOG_LIB_NO_DUMPWRITEW, false, "no-dumpwritew"},
      {"older interface", TW_TESTLOG_LIB, true, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TestLogBed bed;
    bed.SetLogLibrary(c.library);
    typename TypeParam::NewFile *fresh = c.old ? nullptr : new typename TypeParam::NewFile();
    OldFile *old = c.old ? new OldFile() : nullptr;
    auto check = [&](auto *file) {
      EXPECT_EQ(file->IsLoaded(), 0);
      EXPECT_EQ(file->Open(this->S("TIDE").c_str()), 0);
      EXPECT_EQ(file->IsOpen(), 0);
      EXPECT_EQ(tarnwick::test::TraceV(*file, 1, this->S("x").c_str()), 0);
      EXPECT_EQ(tarnwick::test::DumpV(*file, 1, 1, this->S("x").c_str()), 0);
      EXPECT_EQ(file->Close(), 0);
      delete file;
    };
    if (fresh) check(fresh);
    if (old) check(old);
    Calls expected;
    if (c.loadedVariant) expected = {{"load", {c.loadedVariant}}, {"unload", {c.loadedVariant}}};
    EXPECT_EQ(bed.Calls(), expected);
  }
}

TYPED_TEST(LogFile, AdoptsAGivenBindingWithoutLoadingIt) {
  using File = typename TypeParam::NewFile;
  this->bed.SetLogLibrary(TW_TESTLOG_LIB);
  File unloaded(new KVDBGOUT_NEW_WRAP::CKvLogAPI());
  EXPECT_EQ(unloaded.IsLoaded(), 0);
  EXPECT_EQ(this->bed.Calls(), Calls{});
  File loaded(new KVDBGOUT_NEW_WRAP::CKvLogAPI(1));
  EXPECT_NE(loaded.IsLoaded(), 0);
  EXPECT_EQ(loaded.Open(this->S("TIDE").c_str()), 1);
  EXPECT_EQ(this->bed.Entries(), (Calls{{this->E("Open"), {"TIDE"}}}));
}

}  // namespace
}  // namespace tarnwick
