// Operating-system version query, shaped as GetVersionExA. The library asks
// it only whether the system is Windows 5.1 or later; this platform reports
// 10.0. Tests replace the answer to see the library on older versions and
// on a failing query.
#ifndef TARNWICK_PLATFORM_OS_VERSION_H
#define TARNWICK_PLATFORM_OS_VERSION_H

#include "platform/win_types.h"

namespace tarnwick {

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;  // the caller sets it to sizeof(OSVERSIONINFOA)
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
};

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// Fills *info; 0 (failure) when info is null or its size field is not
// sizeof(OSVERSIONINFOA), or when a replaced query fails.
BOOL GetVersionExA(OSVERSIONINFOA *info);

// For tests: a query that fills the record (its size already checked) and
// returns 0 to fail. Null restores the platform's own. Returns the query it
// replaces, or null when that was the platform's own.
using VersionQuery = BOOL (*)(OSVERSIONINFOA *info);
VersionQuery SetVersionQueryForTesting(VersionQuery query);

}  // namespace tarnwick

#endif
