#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fixtures/locale_env.h"
#include "platform/codepage.h"
#include "platform/last_error.h"

namespace {

using namespace tarnwick;
using tarnwick::test::GeneratedLocale;
using tarnwick::test::ScopedLocaleEnv;

// The whole text through the two-call pattern of the library's callers.
std::wstring Widen(DWORD codePage, const std::string &bytes) {
  int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  if (n > 0) {
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &out[0], n), n);
  }
  return out;
}

std::string Narrow(const std::wstring &wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  if (n > 0) {
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &out[0], n, nullptr,
                                  nullptr),
              n);
  }
  return out;
}

struct CharsetCase {
  const char *what;
  std::optional<std::string> lcAll, lcCtype, lang;
  const char *charset;
};

TEST(SystemCodePage, FollowsTheLocaleEnvironment) {
  const std::string latin1 = GeneratedLocale("ISO-8859-1");
  const CharsetCase cases[] = {
      {"nothing set", std::nullopt, std::nullopt, std::nullopt, "UTF-8"},
      {"C", "C", std::nullopt, std::nullopt, "UTF-8"},
      {"POSIX", "POSIX", std::nullopt, std::nullopt, "UTF-8"},
      {"C.UTF-8", "C.UTF-8", std::nullopt, std::nullopt, "UTF-8"},
      {"LC_ALL latin-1", latin1, std::nullopt, std::nullopt, "ISO-8859-1"},
      {"LANG alone", std::nullopt, std::nullopt, latin1, "ISO-8859-1"},
      {"LC_CTYPE over LANG", std::nullopt, latin1, "C.UTF-8", "ISO-8859-1"},
      {"LC_ALL over LC_CTYPE", "C.UTF-8", latin1, latin1, "UTF-8"},
      {"a locale that is not installed", "xx_YY.ISO-8859-1", std::nullopt, std::nullopt, "UTF-8"},
  };
  for (const CharsetCase &c : cases) {
    ScopedLocaleEnv env(c.lcAll, c.lcCtype, c.lang);
    EXPECT_EQ(SystemCodePageCharset(), c.charset) << c.what;
  }
}

// The code page is looked up again whenever one of the variables changes,
// whichever it is.
TEST(SystemCodePage, AChangeOfOneVariableIsSeenAtTheNextCall) {
  const std::string latin1 = GeneratedLocale("ISO-8859-1");
  for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    SCOPED_TRACE(name);
    ScopedLocaleEnv env(std::nullopt);
    setenv(name, latin1.c_str(), 1);
    EXPECT_EQ(SystemCodePageCharset(), "ISO-8859-1");
    EXPECT_EQ(Widen(CP_ACP, "\xE9"), L"\u00E9");
    setenv(name, "C.UTF-8", 1);
    EXPECT_EQ(SystemCodePageCharset(), "UTF-8");
    EXPECT_EQ(Widen(CP_ACP, "\xC3\xA9"), L"\u00E9");
  }
}

struct DecodeCase {
  const char *what;
  std::string bytes;
  std::wstring wide;
};

TEST(MultiByteToWideChar, Utf8CodePage) {
  ScopedLocaleEnv env(std::string("C.UTF-8"));
  const DecodeCase cases[] = {
      {"plain ASCII", "abc", L"abc"},
      {"two-byte character", "caf\xC3\xA9", L"caf\u00E9"},
      {"three-byte character", "\xE2\x82\xAC", L"\u20AC"},
      {"beyond U+FFFF is one unit", "\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},
      {"a byte that starts nothing", "a\xFFz", L"a\uFFFDz"},
      {"a lone continuation byte", "\x80", L"\uFFFD"},
      {"a sequence cut by the end", "a\xE2\x82", L"a\uFFFD\uFFFD"},
      {"a sequence cut by another byte", "\xE2\x82" "A", L"\uFFFD\uFFFDA"},
      {"an overlong form", "\xC0\xAF", L"\uFFFD\uFFFD"},
      {"an encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
      {"an embedded NUL converts", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const DecodeCase &c : cases) {
    EXPECT_EQ(Widen(CP_ACP, c.bytes), c.wide) << c.what << " (system code page)";
    EXPECT_EQ(Widen(CP_UTF8, c.bytes), c.wide) << c.what << " (CP_UTF8)";
  }
}

TEST(MultiByteToWideChar, Latin1CodePage) {
  ScopedLocaleEnv env(GeneratedLocale("ISO-8859-1"));
  const DecodeCase cases[] = {
      {"e acute", "caf\xE9", L"caf\u00E9"},
      {"currency sign (not the euro of latin-9)", "\xA4", L"\u00A4"},
      {"every high byte converts", "\x80\xFF", L"\u0080\u00FF"},
      {"UTF-8 bytes are two characters", "\xC3\xA9", L"\u00C3\u00A9"},
  };
  for (const DecodeCase &c : cases) EXPECT_EQ(Widen(CP_ACP, c.bytes), c.wide) << c.what;
  EXPECT_EQ(Widen(CP_UTF8, "\xC3\xA9"), L"\u00E9") << "CP_UTF8 does not follow the locale";
}

TEST(MultiByteToWideChar, CountsBuffersAndFailures) {
  ScopedLocaleEnv env(std::string("C.UTF-8"));
  wchar_t out[8];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "caf\xC3\xA9", 5, nullptr, 0), 4) << "units, not bytes";
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", -1, nullptr, 0), 3) << "-1 counts the NUL";
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", -1, out, 8), 3);
  EXPECT_EQ(std::wstring(out, 3), std::wstring(L"ab\0", 3));

  out[2] = L'#';
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, out, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(out[2], L'#') << "nothing written past the buffer";

  struct {
    const char *what;
    DWORD codePage, flags;
    const char *text;
    int length;
    DWORD error;
  } failures[] = {
      {"empty input", CP_ACP, 0, "", 0, ERROR_INVALID_PARAMETER},
      {"null input", CP_ACP, 0, nullptr, 3, ERROR_INVALID_PARAMETER},
      {"another code page", 1252, 0, "abc", 3, ERROR_INVALID_PARAMETER},
      {"a flag", CP_ACP, 8, "abc", 3, ERROR_INVALID_FLAGS},
  };
  for (const auto &f : failures) {
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(f.codePage, f.flags, f.text, f.length, nullptr, 0), 0) << f.what;
    EXPECT_EQ(GetLastError(), f.error) << f.what;
  }
}

TEST(WideCharToMultiByte, Utf8) {
  struct {
    const char *what;
    std::wstring wide;
    std::string bytes;
  } cases[] = {
      {"ASCII", L"abc", "abc"},
      {"two, three and four bytes", std::wstring(L"\u00E9\u20AC") + wchar_t(0x1F600),
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"each length at its limits",
       std::wstring{wchar_t(0x7F), wchar_t(0x80), wchar_t(0x7FF), wchar_t(0x800), wchar_t(0xFFFF), wchar_t(0x10000),
                    wchar_t(0x10FFFF)},
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"a surrogate is no character", std::wstring(1, wchar_t(0xD800)), "\xEF\xBF\xBD"},
      {"nor is the last one, but its neighbours are",
       std::wstring{wchar_t(0xD7FF), wchar_t(0xDFFF), wchar_t(0xE000)}, "\xED\x9F\xBF\xEF\xBF\xBD\xEE\x80\x80"},
      {"beyond U+10FFFF", std::wstring(1, wchar_t(0x110000)), "\xEF\xBF\xBD"},
      {"a negative unit", std::wstring(1, wchar_t(-1)), "\xEF\xBF\xBD"},
      {"an embedded NUL", std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto &c : cases) EXPECT_EQ(Narrow(c.wide), c.bytes) << c.what;

  char out[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3) << "-1 counts the NUL";
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u20AC", 1, out, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(out[0], '#');
  BOOL usedDefault = 0;
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, out, 4, nullptr, &usedDefault), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "UTF-8 takes no default character";
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"a", 1, out, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
