// Runs through run_with_testlog.sh: the registry names the test log library
// before the process starts, so theDbgOutA and theDbgOutW bound it while the
// process loaded.
#include "log/kv_dbg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "fixtures/testlog/testlog_record.h"

namespace tarnwick {
namespace {

using tarnwick::test::LogCall;
using Calls = std::vector<LogCall>;

// What was recorded since the last call.
class Record {
 public:
  Calls New() {
    auto all = tarnwick::test::ReadLogCalls(path_);
    Calls fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }

 private:
  const char *path_ = getenv("TW_TESTLOG_FILE");
  size_t seen_ = 0;
};

TEST(ProcessWideDebugOutput, BothObjectsBoundTheLibraryAtLoadAndStayUnopened) {
  ASSERT_NE(getenv("TW_TESTLOG_FILE"), nullptr) << "run through tests/fixtures/testlog/run_with_testlog.sh";
  Record record;
  EXPECT_EQ(record.New(), (Calls{{"load", {"full"}}}));
  EXPECT_EQ(KvDbgIsOpenA(), 0);
  EXPECT_EQ(KvDbgIsOpenW(), 0);
  KvDbgTraceA(0x80000, "%s %d", "Tarnwick:", 1);
  KvDbgTraceW(0x80000, L"%ls %d", L"Tarnwick:", 2);
  EXPECT_EQ(record.New(), (Calls{
                              {"TraceWriteA", {"", "524288", "Tarnwick: 1"}},
                              {"TraceWriteW", {"", "524288", "Tarnwick: 2"}},
                          }));
}

TEST(ProcessWideDebugOutput, NarrowFunctionsWorkOnTheirObjectOnly) {
  Record record;
  record.New();
  EXPECT_EQ(KvDbgOpenA(nullptr), 0);
  KvDbgTraceA(1, nullptr);
  KvDbgDumpA(0, 1, "x");
  KvDbgDumpA(1, 0, "x");
  KvDbgDumpA(1, 1, nullptr);
  EXPECT_EQ(record.New(), Calls{});

  EXPECT_EQ(KvDbgOpenA("TIDE"), 1);
  EXPECT_NE(KvDbgIsOpenA(), 0);
  EXPECT_EQ(KvDbgIsOpenW(), 0);
  EXPECT_EQ(KvDbgOpenA("TIDE"), 0);
  KvDbgTraceA(0x40000, "%s", "t");
  KvDbgDumpA(0x40000, 77, "%s", "d");
  KvDbgCloseA();
  EXPECT_NE(KvDbgIsOpenA(), 0);
  KvDbgCloseA();
  EXPECT_EQ(KvDbgIsOpenA(), 0);
  KvDbgCloseA();
  EXPECT_EQ(record.New(), (Calls{
                              {"OpenA", {"TIDE"}},
                              {"TraceWriteA", {"TIDE", "262144", "t"}},
                              {"DumpWriteA", {"TIDE", "262144", "77", "d"}},
                              {"CloseA", {"TIDE"}},
                          }));
}

TEST(ProcessWideDebugOutput, WideFunctionsWorkOnTheirObjectOnly) {
  Record record;
  record.New();
  EXPECT_EQ(KvDbgOpenW(nullptr), 0);
  KvDbgTraceW(1, nullptr);
  KvDbgDumpW(0, 1, L"x");
  KvDbgDumpW(1, 0, L"x");
  KvDbgDumpW(1, 1, nullptr);
  EXPECT_EQ(record.New(), Calls{});

  EXPECT_EQ(KvDbgOpenW(L"TIDE"), 1);
  EXPECT_NE(KvDbgIsOpenW(), 0);
  EXPECT_EQ(KvDbgIsOpenA(), 0);
  EXPECT_EQ(KvDbgOpenW(L"TIDE"), 0);
  KvDbgTraceW(0x40000, L"%ls", L"t");
  KvDbgDumpW(0x40000, 77, L"%ls", L"d");
  KvDbgCloseW();
  KvDbgCloseW();
  EXPECT_EQ(KvDbgIsOpenW(), 0);
  EXPECT_EQ(record.New(), (Calls{
                              {"OpenW", {"TIDE"}},
                              {"TraceWriteW", {"TIDE", "262144", "t"}},
                              {"DumpWriteW", {"TIDE", "262144", "77", "d"}},
                              {"CloseW", {"TIDE"}},
                          }));
}

}  // namespace
}  // namespace tarnwick
