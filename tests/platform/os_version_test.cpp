#include <gtest/gtest.h>

#include "platform/os_version.h"

namespace {

using namespace tarnwick;

BOOL Windows51(OSVERSIONINFOA *info) {
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  return 1;
}

BOOL Failing(OSVERSIONINFOA *) { return 0; }

TEST(VersionQuery, TenByDefaultReplaceableAndRestored) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_NE(GetVersionExA(&info), 0);
  EXPECT_EQ(info.dwMajorVersion, 10u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);

  EXPECT_EQ(SetVersionQueryForTesting(&Windows51), nullptr);
  ASSERT_NE(GetVersionExA(&info), 0);
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  info.dwOSVersionInfoSize = 0;
  EXPECT_EQ(GetVersionExA(&info), 0) << "the size is checked before any query";

  EXPECT_EQ(SetVersionQueryForTesting(&Failing), &Windows51);
  info.dwOSVersionInfoSize = sizeof info;
  EXPECT_EQ(GetVersionExA(&info), 0);

  EXPECT_EQ(SetVersionQueryForTesting(nullptr), &Failing);
  ASSERT_NE(GetVersionExA(&info), 0);
  EXPECT_EQ(info.dwMajorVersion, 10u);
  EXPECT_EQ(GetVersionExA(nullptr), 0);
}

}  // namespace
