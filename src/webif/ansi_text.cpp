#include "webif/ansi_text.h"

#include <memory>

#include "platform/codepage.h"

namespace tarnwick {

std::wstring AnsiToWide(const std::string &text) {
  // The conversion's result is not tested: an empty text (which the
  // conversion refuses) and a failure alike leave the zeroed buffer, so the
  // result is then empty.
  const int length = static_cast<int>(text.size());
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  std::unique_ptr<wchar_t[]> buffer(new wchar_t[n + 1]());
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, buffer.get(), n);
  buffer[n] = 0;
  return std::wstring(buffer.get());
}

std::string AnsiToUtf8(const std::string &text) {
  std::wstring wide = AnsiToWide(text);
  std::string utf8;
  utf8.reserve(wide.size());
  for (wchar_t unit : wide) {
    uint32_t cp = static_cast<uint32_t>(unit);
    if (cp < 0x80) {
      utf8.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      utf8.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      utf8.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      utf8.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      // A 32-bit wide unit holds a whole code point: the UTF-8 locales of
      // this platform produce characters beyond U+FFFF, which a three-byte
      // form would corrupt, so they get the four-byte form.
      utf8.push_back(static_cast<char>(0xF0 | ((cp >> 18) & 0x07)));
      utf8.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return utf8;
}

}  // namespace tarnwick
