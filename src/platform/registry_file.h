// Reading one key out of a registry-editor text file, the file behind the
// registry stand-in.
//
// The file is what the registry editor exports: UTF-16LE with a byte-order
// mark and CR LF, or UTF-8 (with or without a byte-order mark) and LF or
// CR LF. Its first line is "Windows Registry Editor Version 5.00" or
// "REGEDIT4"; then sections "[HKEY_LOCAL_MACHINE\path]" holding lines
// "name"=value or @=value (the default value), where value is
//   "text"            REG_SZ (\\ and \" stand for \ and ")
//   dword:0000002a    REG_DWORD, up to 8 hex digits
//   hex:01,02         REG_BINARY, comma-separated hex bytes
//   hex(N):...        type N (hex), the bytes as they are stored; in a
//                     version 5.00 file the text types (1, 2, 7) are UTF-16LE
//                     and are turned into UTF-8, in a REGEDIT4 file they are
//                     narrow text already.
// A line ending in a backslash continues on the next line. Lines starting
// with ';' are comments. Lines that do not parse are skipped one by one;
// sections of other roots are skipped.
#ifndef TARNWICK_PLATFORM_REGISTRY_FILE_H
#define TARNWICK_PLATFORM_REGISTRY_FILE_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

namespace tarnwick {

struct RegistryValue {
  std::string name;  // empty for the default value
  DWORD type = 0;
  std::string data;  // the bytes RegQueryValueExA hands out
};

// Longest line, continuations joined, that is read; a longer one is skipped.
// The values the library reads are short texts and numbers; the bound keeps
// a broken file from taking the process's memory.
constexpr size_t kRegistryMaxLine = 1 << 20;

// Looks up the key at `keyPath` below HKEY_LOCAL_MACHINE ("" is the root,
// which always exists) in the file at `filePath`. True when the key exists;
// its values, the later of two with the same name winning, go to *values.
// A missing or unreadable file, or one without the header, holds no key.
bool ReadRegistryKey(const char *filePath, const std::string &keyPath, std::vector<RegistryValue> *values);

// The value named `name`, compared as the registry compares names; null
// when there is none.
const RegistryValue *FindRegistryValue(const std::vector<RegistryValue> &values, std::string_view name);

}  // namespace tarnwick

#endif
