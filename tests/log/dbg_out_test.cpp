#include <gtest/gtest.h>

#include <string>

#include "fixtures/testlog/testlog_record.h"
#include "log/kv_dbg_out.h"
#include "log_test_support.h"

namespace tarnwick {
namespace {

using tarnwick::test::LogCall;
using tarnwick::test::TestLogBed;
using tarnwick::test::Text;
using tarnwick::test::TextFormat;
using Calls = std::vector<LogCall>;

template <class Side>
class DbgOut : public ::testing::Test {
 protected:
  using Char = typename Side::Char;
  using Out = typename Side::DbgOut;

  static std::string E(const std::string &base) { return Side::Entry(base); }
  static std::basic_string<Char> S(const std::string &ascii) { return Text<Char>(ascii); }
  const Char *Tide() const { return tide_.c_str(); }

  // The web interface's line: its tag, then the text.
  static void Line(Out &out, const std::string &text) {
    out.Trace(0x80000, TextFormat<Char>("%T %T").c_str(), S("Tarnwick:").c_str(), S(text).c_str());
  }

  Out *Make(const char *library) {
    bed.SetLogLibrary(library);
    return new Out();
  }

  TestLogBed bed;

 private:
  const std::basic_string<Char> tide_ = S("TIDE");
};

using Sides = ::testing::Types<tarnwick::test::Narrow, tarnwick::test::Wide>;
TYPED_TEST_SUITE(DbgOut, Sides);

TYPED_TEST(DbgOut, WithoutALibraryNothingOpensAndNothingIsWritten) {
  struct Case {
    const char *what;
    const char *library;
    const char *freedVariant;  // loaded by the failed attempt and freed at once
  } cases[] = {
      {"no such file", "/nonexistent/log.so", nullptr},
      {"a directory", "/tmp", nullptr},
      {"no OpenA", TW_TESTLOG_LIB_NO_OPENA, "no-opena"},
      {"no DumpWriteW", TW_TESTLOG_LIB_NO_DUMPWRITEW, "no-dumpwritew"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TestLogBed bed;
    bed.SetLogLibrary(c.library);
    auto *out = new typename TestFixture::Out();
    Calls freed;
    if (c.freedVariant) freed = {{"load", {c.freedVariant}}, {"unload", {c.freedVariant}}};
    EXPECT_EQ(bed.Calls(), freed);
    EXPECT_EQ(out->IsOpen(), 0);
    EXPECT_EQ(out->Open(this->Tide()), 0);
    EXPECT_EQ(out->IsOpen(), 0);
    this->Line(*out, "dropped");
    out->Dump(1, 1, this->S("dropped").c_str());
    out->Close();
    delete out;
    EXPECT_EQ(bed.Calls(), freed);
  }
  TestLogBed unset;
  setenv("TARNWICK_REGISTRY", (unset.Dir() + "/none.reg").c_str(), 1);
  typename TestFixture::Out out;
  EXPECT_EQ(out.Open(this->Tide()), 0);
  this->Line(out, "dropped");
  EXPECT_EQ(unset.Calls(), Calls{});
}

TYPED_TEST(DbgOut, OpenTwiceCloseTwiceReachesTheLibraryOnceEach) {
  auto *out = this->Make(TW_TESTLOG_LIB);
  EXPECT_EQ(out->Open(this->Tide()), 1);
  EXPECT_EQ(out->Open(this->Tide()), 0);
  EXPECT_NE(out->IsOpen(), 0);
  out->Close();
  EXPECT_NE(out->IsOpen(), 0);
  out->Close();
  EXPECT_EQ(out->IsOpen(), 0);
  out->Close();
  delete out;
  EXPECT_EQ(this->bed.Calls(), (Calls{
                                   {"load", {"full"}},
                                   {this->E("Open"), {"TIDE"}},
                                   {this->E("Close"), {"TIDE"}},
                                   {"unload", {"full"}},
                               }));
}

TYPED_TEST(DbgOut, DeletingClosesOnceOnly) {
  struct Case {
    int opens;
    bool closed;  // the library saw a close
  } cases[] = {{0, false}, {1, true}, {2, false}, {3, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.opens);
    TestLogBed bed;
    bed.SetLogLibrary(TW_TESTLOG_LIB);
    auto *out = new typename TestFixture::Out();
    for (int i = 0; i < c.opens; ++i) out->Open(this->Tide());
    delete out;
    Calls expected = {{"load", {"full"}}};
    if (c.opens > 0) expected.push_back({this->E("Open"), {"TIDE"}});
    if (c.closed) expected.push_back({this->E("Close"), {"TIDE"}});
    expected.push_back({"unload", {"full"}});
    EXPECT_EQ(bed.Calls(), expected);
  }
}

TYPED_TEST(DbgOut, LinesReachABoundLibraryOpenOrNot) {
  // Before any open the source name is empty; after a refused open it is
  // the name that open was given.
  auto *fresh = this->Make(TW_TESTLOG_LIB);
  this->Line(*fresh, "early");
  delete fresh;
  auto *refused = this->Make(TW_TESTLOG_LIB_REFUSE);
  EXPECT_EQ(refused->Open(this->Tide()), 0);
  EXPECT_EQ(refused->IsOpen(), 0);
  this->Line(*refused, "refused");
  delete refused;
  EXPECT_EQ(this->bed.Entries(), (Calls{
                                     {this->E("TraceWrite"), {"", "524288", "Tarnwick: early"}},
                                     {this->E("Open"), {"TIDE"}},
                                     {this->E("TraceWrite"), {"TIDE", "524288", "Tarnwick: refused"}},
                                 }));
}

// Only 0 refuses a source: a library that answers its open with a negative
// number has opened it, so the object is open, its lines go under the name
// and its close reaches the library.
TYPED_TEST(DbgOut, AnOpenAnsweredWithANegativeNumberCountsAsOpen) {
  auto *out = this->Make(TW_TESTLOG_LIB_NEGATIVE);
  EXPECT_EQ(out->Open(this->Tide()), -3);
  EXPECT_NE(out->IsOpen(), 0);
  this->Line(*out, "opened");
  EXPECT_EQ(out->Open(this->Tide()), 0) << "the second open is only counted";
  out->Close();
  EXPECT_NE(out->IsOpen(), 0);
  delete out;
  EXPECT_EQ(this->bed.Calls(), (Calls{
                                   {"load", {"negative"}},
                                   {this->E("Open"), {"TIDE"}},
                                   {this->E("TraceWrite"), {"TIDE", "524288", "Tarnwick: opened"}},
                                   {this->E("Close"), {"TIDE"}},
                                   {"unload", {"negative"}},
                               }));
}

TYPED_TEST(DbgOut, NullsAndZerosWriteNothing) {
  using Char = typename TestFixture::Char;
  auto *out = this->Make(TW_TESTLOG_LIB);
  const auto format = this->S("d%d");
  EXPECT_EQ(out->Open(nullptr), 0);
  EXPECT_EQ(out->IsOpen(), 0);
  out->Close();
  out->Trace(0x80000, static_cast<const Char *>(nullptr));
  struct Case {
    int level, data;
    bool withFormat;
  } cases[] = {{0, 1, true}, {1, 0, true}, {1, 1, false}, {0, 0, false}};
  for (const auto &c : cases) out->Dump(c.level, c.data, c.withFormat ? format.c_str() : nullptr, 1);
  EXPECT_EQ(this->bed.Entries(), Calls{});
  out->Dump(0x40000, -9, format.c_str(), 1);
  EXPECT_EQ(this->bed.Entries(), (Calls{{this->E("DumpWrite"), {"", "262144", "-9", "d1"}}}));
  delete out;
}

TYPED_TEST(DbgOut, NestedObjectsEachHoldTheLibraryAndTheSource) {
  auto *outer = this->Make(TW_TESTLOG_LIB);
  ASSERT_EQ(outer->Open(this->Tide()), 1);
  this->Line(*outer, "outer begins");
  auto *inner = new typename TestFixture::Out();
  ASSERT_EQ(inner->Open(this->Tide()), 1);
  this->Line(*inner, "inner");
  delete inner;
  this->Line(*outer, "outer ends");
  const std::string open = this->E("Open"), close = this->E("Close"), trace = this->E("TraceWrite");
  EXPECT_EQ(this->bed.Calls(), (Calls{
                                   {"load", {"full"}},
                                   {open, {"TIDE"}},
                                   {trace, {"TIDE", "524288", "Tarnwick: outer begins"}},
                                   {open, {"TIDE"}},
                                   {trace, {"TIDE", "524288", "Tarnwick: inner"}},
                                   {close, {"TIDE"}},
                                   {trace, {"TIDE", "524288", "Tarnwick: outer ends"}},
                               }));
  delete outer;
  EXPECT_EQ(this->bed.Calls().back(), (LogCall{"unload", {"full"}}));
  EXPECT_EQ(this->bed.Calls().end()[-2], (LogCall{close, {"TIDE"}}));
}

}  // namespace
}  // namespace tarnwick
