#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fixtures/locale_env.h"
#include "webif/ansi_text.h"

namespace {

using tarnwick::test::GeneratedLocale;
using tarnwick::test::ScopedLocaleEnv;

struct ConvertCase {
  const char *what;
  std::string text;
  std::wstring wide;
  std::string utf8;
};

void Check(const ConvertCase &c) {
  EXPECT_EQ(tarnwick::AnsiToWide(c.text), c.wide) << c.what;
  EXPECT_EQ(tarnwick::AnsiToUtf8(c.text), c.utf8) << c.what;
}

TEST(AnsiConversions, Latin1SystemCodePage) {
  ScopedLocaleEnv env(GeneratedLocale("ISO-8859-1"));
  const ConvertCase cases[] = {
      {"empty", "", L"", ""},
      {"e acute", "caf\xE9", L"caf\u00E9", "caf\xC3\xA9"},
      {"the highest byte", "\xFF", L"\u00FF", "\xC3\xBF"},
      {"an embedded NUL ends the text", std::string("ab\0\xE9", 4), L"ab", "ab"},
  };
  for (const ConvertCase &c : cases) Check(c);
}

TEST(AnsiConversions, Utf8SystemCodePage) {
  for (const char *locale : {"C.UTF-8", "C"}) {
    ScopedLocaleEnv env{std::string(locale)};
    const ConvertCase cases[] = {
        {"e acute", "caf\xC3\xA9", L"caf\u00E9", "caf\xC3\xA9"},
        {"euro sign", "\xE2\x82\xAC", L"\u20AC", "\xE2\x82\xAC"},
        {"beyond U+FFFF keeps its four bytes", "\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600)),
         "\xF0\x9F\x98\x80"},
        {"U+FFFF, the last of three bytes", "\xEF\xBF\xBF", std::wstring(1, wchar_t(0xFFFF)), "\xEF\xBF\xBF"},
        {"U+10000, the first of four bytes", "\xF0\x90\x80\x80", std::wstring(1, wchar_t(0x10000)),
         "\xF0\x90\x80\x80"},
        {"a byte that does not convert", "a\xE9z", L"a\uFFFDz", "a\xEF\xBF\xBDz"},
        {"an embedded NUL ends the text", std::string("a\0b", 3), L"a", "a"},
    };
    for (const ConvertCase &c : cases) {
      SCOPED_TRACE(locale);
      Check(c);
    }
  }
}

}  // namespace
