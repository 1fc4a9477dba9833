#include "net/read_ip_prior.h"

#include <cstdint>

#include "platform/registry.h"

namespace tarnwick {
namespace {

constexpr char kSettingKey[] = "Software\\Kovarin\\IPv6Setting\\Setting";

// A shorter value fills the low bytes of the zeroed number; a longer one
// does not fit the four bytes and counts as unreadable.
bool ReadNumber(HKEY key, const char *name, uint32_t *number) {
  BYTE bytes[4] = {0, 0, 0, 0};
  DWORD size = sizeof bytes;
  if (RegQueryValueExA(key, name, nullptr, nullptr, bytes, &size) != ERROR_SUCCESS) return false;
  *number = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
            static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return true;
}

}  // namespace

int ReadIpPrior::ReadIpv6Preference(int *preference) {
  int result = kIpv6Off;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    uint32_t enable = 0;
    uint32_t priority = 0;
    if (ReadNumber(key, "Enable IPv6", &enable) && enable != 0 && ReadNumber(key, "Priority on IPv6", &priority))
      result = priority == 1 ? kIpv6First : kIpv6After;
    RegCloseKey(key);
  }
  if (preference) *preference = result;
  return 0;
}

}  // namespace tarnwick
