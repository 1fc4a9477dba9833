#include "webif/ansi_text.h"

#include <memory>

#include "platform/codepage.h"
#include "platform/text.h"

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
  // A 32-bit wide unit holds a whole code point: the UTF-8 locales of this
  // platform produce characters beyond U+FFFF, and they get the four-byte
  // form rather than a corrupting three-byte one.
  for (wchar_t unit : wide) AppendUtf8(utf8, static_cast<uint32_t>(unit));
  return utf8;
}

}  // namespace tarnwick
