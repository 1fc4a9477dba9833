#include "log/read_reg_string.h"

namespace tarnwick {

LONG ReadRegString(HKEY root, const char *keyText, const char *valueName, char *buffer, DWORD size) {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExA(root, keyText, 0, KEY_READ, &key);
  if (result != ERROR_SUCCESS) return result;
  DWORD length = size;
  result = RegQueryValueExA(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &length);
  RegCloseKey(key);
  return result;
}

}  // namespace tarnwick
