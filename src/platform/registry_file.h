// Reading a registry-editor text file, the file behind the registry
// stand-in.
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
// sections of other roots are skipped. Sections of the same key add up, and
// the later of two values of the same name wins.
#ifndef TARNWICK_PLATFORM_REGISTRY_FILE_H
#define TARNWICK_PLATFORM_REGISTRY_FILE_H

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/win_types.h"

namespace tarnwick {

struct RegistryValue {
  DWORD type = 0;
  std::string data;  // the bytes RegQueryValueExA hands out
};

// The values of one key by name, its ASCII letters in upper case ("" is the
// default value).
using RegistryValues = std::unordered_map<std::string, RegistryValue>;

// Longest line, continuations joined, that is read; a longer one is skipped.
// The values the library reads are short texts and numbers; the bound keeps
// a broken line from taking the process's memory.
constexpr size_t kRegistryMaxLine = 1 << 20;

// Largest file that is read; a larger one counts as missing and nothing of
// it is read or allocated. The registry editor's export of every value the
// library reads is a few kilobytes, and each key open reads the whole file.
constexpr size_t kRegistryMaxFile = size_t{16} << 20;

// What one file defines below HKEY_LOCAL_MACHINE. Names compare as the
// registry compares them: ASCII letters without regard to case.
class RegistryContents {
 public:
  RegistryContents() = default;  // no file: the root alone, without values
  // The file's bytes; bytes without the header hold no key.
  explicit RegistryContents(std::string_view bytes);

  // The values of the key at `path` ("" is the root, which always exists);
  // null when the key does not exist. A key exists when the file has a
  // section for it or for a key below it.
  const RegistryValues *Key(std::string_view path) const;

  // The value named `name`; null when there is none.
  static const RegistryValue *Value(const RegistryValues &values, std::string_view name);

 private:
  std::map<std::string, RegistryValues> keys_;  // the sections' keys, by path with letters folded
  RegistryValues noValues_;
};

// The contents of the file at `filePath` as it is now. The file is read at
// every call; it is parsed again only when its bytes differ from those of
// the last parse. A missing or unreadable file, anything but a regular file
// (a FIFO, a device), a file larger than kRegistryMaxFile and a file that
// someone but root or this process's user could change (platform/
// trusted_file.h) hold no key. Safe to call on several threads, also while
// the library loads and unloads; what it returns stays valid and unchanged
// while it is held.
std::shared_ptr<const RegistryContents> ReadRegistryFile(const char *filePath);

}  // namespace tarnwick

#endif
