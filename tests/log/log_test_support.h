// Narrow and wide sides of the log facade side by side, so that one typed
// test covers both.
#ifndef TARNWICK_TESTS_LOG_LOG_TEST_SUPPORT_H
#define TARNWICK_TESTS_LOG_LOG_TEST_SUPPORT_H

#include <cstdarg>
#include <string>

#include "log/kv_dbg_out.h"
#include "log/kv_log_file.h"

namespace tarnwick::test {

struct Narrow {
  using Char = char;
  using NewFile = tarnwick::KVDBGOUT_NEW_WRAP::CKvLogFileA;
  using OldFile = tarnwick::KVDBGOUT_OLD_WRAP::CKvLogFileA;
  using DbgOut = tarnwick::CKvDbgOutA;
  static std::string Entry(const std::string &base) { return base + "A"; }
};

struct Wide {
  using Char = wchar_t;
  using NewFile = tarnwick::KVDBGOUT_NEW_WRAP::CKvLogFileW;
  using OldFile = tarnwick::KVDBGOUT_OLD_WRAP::CKvLogFileW;
  using DbgOut = tarnwick::CKvDbgOutW;
  static std::string Entry(const std::string &base) { return base + "W"; }
};

// ASCII text in the side's own characters.
template <class Char>
std::basic_string<Char> Text(const std::string &ascii) {
  return std::basic_string<Char>(ascii.begin(), ascii.end());
}

// A format in the side's own characters in which each %T takes one text
// argument of the side's own kind (%s narrow, %ls wide).
template <class Char>
std::basic_string<Char> TextFormat(const std::string &format) {
  const std::string directive = sizeof(Char) == 1 ? "%s" : "%ls";
  std::string out = format;
  for (size_t at = out.find("%T"); at != std::string::npos; at = out.find("%T", at + directive.size()))
    out.replace(at, 2, directive);
  return Text<Char>(out);
}

// Variadic doors to the va_list operations of a log file.
template <class File, class Char>
int TraceV(File &file, int level, const Char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = file.TraceV(level, format, args);
  va_end(args);
  return result;
}

template <class File, class Char>
int DumpV(File &file, int level, int data, const Char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = file.DumpV(level, data, format, args);
  va_end(args);
  return result;
}

}  // namespace tarnwick::test

#endif
