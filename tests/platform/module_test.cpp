#include "platform/module.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "fixtures/testlog/testlog_record.h"

namespace tarnwick {
namespace {

using tarnwick::test::LogCall;
using tarnwick::test::TestLogBed;

TEST(GetFileAttributes, TellsDirectoriesFilesAndNothing) {
  TestLogBed bed;
  const std::string file = bed.Dir() + "/file.so";
  std::ofstream(file) << "x";
  const std::string dir = bed.Dir() + "/sub";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(symlink(dir.c_str(), (bed.Dir() + "/dirlink").c_str()), 0);
  ASSERT_EQ(symlink((bed.Dir() + "/gone").c_str(), (bed.Dir() + "/dangling").c_str()), 0);

  struct Case {
    std::string path;
    std::uint32_t attributes;
  } cases[] = {
      {file, FILE_ATTRIBUTE_NORMAL},
      {dir, FILE_ATTRIBUTE_DIRECTORY},
      {bed.Dir() + "/dirlink", FILE_ATTRIBUTE_DIRECTORY},
      {bed.Dir() + "/dangling", INVALID_FILE_ATTRIBUTES},
      {bed.Dir() + "/missing.so", INVALID_FILE_ATTRIBUTES},
      {file + "/below", INVALID_FILE_ATTRIBUTES},
      {"", INVALID_FILE_ATTRIBUTES},
  };
  for (const auto &c : cases) EXPECT_EQ(GetFileAttributesA(c.path.c_str()), c.attributes) << c.path;
  EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);
}

class EnvironmentSubst : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TW_SUBST_A", "alpha", 1);
    setenv("TW_SUBST_EMPTY", "", 1);
    setenv("TW_SUBST_PCT", "50%", 1);
    setenv("TW_SUBST_LONG", "0123456789abcdef", 1);
    unsetenv("TW_SUBST_NOPE");
  }
  void TearDown() override {
    unsetenv("TW_SUBST_A");
    unsetenv("TW_SUBST_EMPTY");
    unsetenv("TW_SUBST_PCT");
    unsetenv("TW_SUBST_LONG");
  }
};

TEST_F(EnvironmentSubst, ExpandsKnownNamesAndLeavesTheRest) {
  struct Case {
    const char *in;
    const char *out;
  } cases[] = {
      {"%TW_SUBST_A%/lib.so", "alpha/lib.so"},
      {"/x/%TW_SUBST_A%%TW_SUBST_A%/y", "/x/alphaalpha/y"},
      {"%TW_SUBST_EMPTY%z", "z"},
      {"%TW_SUBST_NOPE%/a", "%TW_SUBST_NOPE%/a"},
      // An unknown reference is kept whole: its closing '%' opens nothing.
      {"%TW_SUBST_NOPE%TW_SUBST_A%", "%TW_SUBST_NOPE%TW_SUBST_A%"},
      {"%TW_SUBST_NOPE%%TW_SUBST_A%", "%TW_SUBST_NOPE%alpha"},
      {"tw_subst_a is %tw_subst_a%", "tw_subst_a is %tw_subst_a%"},
      // A value is not expanded again.
      {"%TW_SUBST_PCT%TW_SUBST_A%", "50%TW_SUBST_A%"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"a%%TW_SUBST_A%", "a%%TW_SUBST_A%"},
      {"%TW_SUBST_A", "%TW_SUBST_A"},
      {"plain/path", "plain/path"},
      {"", ""},
  };
  for (const auto &c : cases) {
    char buffer[260] = {};
    std::strcpy(buffer, c.in);
    std::uint32_t result = DoEnvironmentSubstA(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.out) << c.in;
    EXPECT_EQ(result >> 16, 1u) << c.in;
    EXPECT_EQ(result & 0xFFFF, std::strlen(c.out)) << c.in;
  }
}

TEST_F(EnvironmentSubst, StaysWithinTheBuffer) {
  // "%TW_SUBST_LONG%x" (16 characters) expands to 17.
  struct Case {
    unsigned size;
    bool expanded;
  } cases[] = {{18, true}, {17, false}, {64, true}};
  for (const auto &c : cases) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, "%TW_SUBST_LONG%x");
    std::uint32_t result = DoEnvironmentSubstA(buffer, c.size);
    if (c.expanded) {
      EXPECT_STREQ(buffer, "0123456789abcdefx") << c.size;
      EXPECT_EQ(result, (1u << 16) | 17u) << c.size;
    } else {
      EXPECT_STREQ(buffer, "%TW_SUBST_LONG%x") << c.size;
      EXPECT_EQ(result, c.size) << c.size;
    }
    EXPECT_EQ(buffer[18], '#') << "written past the text at size " << c.size;
  }
}

TEST_F(EnvironmentSubst, TextWithoutTerminatorInsideTheSizeIsLeftAlone) {
  char buffer[8] = {'%', 'T', 'W', '_', 'S', '%', 'x', 'y'};
  EXPECT_EQ(DoEnvironmentSubstA(buffer, 6), 6u);
  EXPECT_EQ(std::memcmp(buffer, "%TW_S%xy", 8), 0);
  EXPECT_EQ(DoEnvironmentSubstA(buffer, 0), 0u);
  EXPECT_EQ(DoEnvironmentSubstA(nullptr, 8), 8u);
}

TEST(DynamicLoading, LoadsAreCountedPerLibrary) {
  TestLogBed bed;
  HMODULE first = LoadLibraryA(TW_TESTLOG_LIB);
  ASSERT_NE(first, nullptr);
  HMODULE second = LoadLibraryA(TW_TESTLOG_LIB);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(bed.Calls(), (std::vector<LogCall>{{"load", {"full"}}}));

  EXPECT_NE(FreeLibrary(first), 0);
  EXPECT_EQ(bed.Calls().size(), 1u) << "freed while a second load holds it";
  auto open = reinterpret_cast<int (*)(const char *)>(GetProcAddress(second, "OpenA"));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open("TIDE"), 1);

  EXPECT_NE(FreeLibrary(second), 0);
  EXPECT_EQ(bed.Calls(), (std::vector<LogCall>{{"load", {"full"}}, {"OpenA", {"TIDE"}}, {"unload", {"full"}}}));
}

TEST(DynamicLoading, EntryPointsAreFoundByName) {
  HMODULE full = LoadLibraryA(TW_TESTLOG_LIB);
  HMODULE partial = LoadLibraryA(TW_TESTLOG_LIB_NO_OPENA);
  ASSERT_NE(full, nullptr);
  ASSERT_NE(partial, nullptr);
  EXPECT_NE(GetProcAddress(full, "OpenA"), nullptr);
  EXPECT_NE(GetProcAddress(full, "DumpWriteW"), nullptr);
  EXPECT_EQ(GetProcAddress(full, "DebugOpen"), nullptr);
  EXPECT_EQ(GetProcAddress(full, "opena"), nullptr);
  EXPECT_EQ(GetProcAddress(partial, "OpenA"), nullptr);
  EXPECT_NE(GetProcAddress(partial, "CloseA"), nullptr);
  EXPECT_NE(GetProcAddress(partial, "CloseA"), GetProcAddress(full, "CloseA"));
  EXPECT_EQ(GetProcAddress(nullptr, "OpenA"), nullptr);
  EXPECT_EQ(GetProcAddress(full, nullptr), nullptr);
  EXPECT_NE(FreeLibrary(partial), 0);
  EXPECT_NE(FreeLibrary(full), 0);
}

TEST(DynamicLoading, WhatIsNoLibraryDoesNotLoad) {
  TestLogBed bed;
  const std::string text = bed.Dir() + "/text.so";
  std::ofstream(text) << "not a shared object\n";
  const char *paths[] = {"", "/nonexistent/libtw.so", "/tmp", text.c_str()};
  for (const char *p : paths) EXPECT_EQ(LoadLibraryA(p), nullptr) << p;
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(FreeLibrary(nullptr), 0);
}

}  // namespace
}  // namespace tarnwick
