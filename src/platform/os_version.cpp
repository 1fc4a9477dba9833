#include "platform/os_version.h"

#include <atomic>
#include <cstring>

namespace tarnwick {
namespace {

std::atomic<VersionQuery> g_replacement{nullptr};

BOOL PlatformVersion(OSVERSIONINFOA *info) {
  info->dwMajorVersion = 10;
  info->dwMinorVersion = 0;
  info->dwBuildNumber = 0;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return 1;
}

}  // namespace

BOOL GetVersionExA(OSVERSIONINFOA *info) {
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return 0;
  VersionQuery replacement = g_replacement.load();
  return replacement ? replacement(info) : PlatformVersion(info);
}

VersionQuery SetVersionQueryForTesting(VersionQuery query) { return g_replacement.exchange(query); }

}  // namespace tarnwick
