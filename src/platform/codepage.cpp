#include "platform/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/last_error.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Decodes bytes of charset into wide text; every byte that does not start a
// convertible sequence becomes one U+FFFD.
std::wstring Decode(const std::string &charset, const char *text, size_t length) {
  std::wstring result;
  iconv_t cd = iconv_open("WCHAR_T", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // glibc knows every charset its locales name; should one still be
    // missing, UTF-8 is the best guess at what the bytes are.
    cd = iconv_open("WCHAR_T", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return result;
  }
  char *in = const_cast<char *>(text);
  size_t inLeft = length;
  wchar_t chunk[256];
  bool flushed = false;
  while (!flushed) {
    char *outp = reinterpret_cast<char *>(chunk);
    size_t outLeft = sizeof chunk;
    size_t r;
    if (inLeft > 0) {
      r = iconv(cd, &in, &inLeft, &outp, &outLeft);
    } else {
      r = iconv(cd, nullptr, nullptr, &outp, &outLeft);  // end a stateful encoding's shift
      flushed = r != static_cast<size_t>(-1);
    }
    int err = errno;
    result.append(chunk, reinterpret_cast<wchar_t *>(outp) - chunk);
    if (r != static_cast<size_t>(-1) || err == E2BIG) continue;
    if (inLeft == 0) break;
    // EILSEQ (an invalid sequence) or EINVAL (a sequence cut by the end).
    result.push_back(kReplacement);
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return result;
}

// The common tail of both conversions: the size query, or the copy into the
// caller's buffer.
template <typename Unit, typename Text>
int Deliver(const Text &result, Unit *out, int outCount) {
  if (result.size() > static_cast<size_t>(INT32_MAX)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  int n = static_cast<int>(result.size());
  if (outCount == 0) return n;
  if (n > outCount) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, result.data(), n * sizeof(Unit));
  return n;
}

}  // namespace

std::string SystemCodePageCharset() {
  // Loading a locale reads files (and glibc keeps a copy of LOCPATH each
  // time), so each thread keeps the answer for the environment it last saw.
  struct Cached {
    bool valid = false;
    std::string key;
    std::string charset;
  };
  thread_local Cached cached;
  std::string key;
  for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG", "LOCPATH"}) {
    const char *value = std::getenv(name);
    key += value != nullptr ? std::string("=") + value : std::string("-");
    key += '\0';
  }
  if (cached.valid && cached.key == key) return cached.charset;

  // newlocale with "" resolves the environment the way setlocale(LC_ALL, "")
  // does, without changing the process's locale.
  std::string charset = "UTF-8";
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (loc != static_cast<locale_t>(nullptr)) {
    charset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
  }
  // The C and POSIX locales report ASCII; their code page is UTF-8.
  if (charset.empty() || charset == "ANSI_X3.4-1968") charset = "UTF-8";
  cached = Cached{true, key, charset};
  return charset;
}

int MultiByteToWideChar(DWORD codePage, DWORD flags, const char *text, int length, wchar_t *out,
                        int outCount) {
  if (text == nullptr || length == 0 || length < -1 || outCount < 0 || (outCount > 0 && out == nullptr) ||
      (codePage != CP_ACP && codePage != CP_UTF8)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t n = length == -1 ? std::strlen(text) + 1 : static_cast<size_t>(length);
  std::wstring wide = Decode(codePage == CP_UTF8 ? std::string("UTF-8") : SystemCodePageCharset(), text, n);
  return Deliver(wide, out, outCount);
}

int WideCharToMultiByte(DWORD codePage, DWORD flags, const wchar_t *text, int length, char *out,
                        int outCount, const char *defaultChar, BOOL *usedDefault) {
  if (text == nullptr || length == 0 || length < -1 || outCount < 0 || (outCount > 0 && out == nullptr) ||
      codePage != CP_UTF8 || defaultChar != nullptr || usedDefault != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t n = length == -1 ? std::wcslen(text) + 1 : static_cast<size_t>(length);
  std::string utf8;
  for (size_t i = 0; i < n; ++i) AppendUtf8(utf8, static_cast<uint32_t>(text[i]));
  return Deliver(utf8, out, outCount);
}

}  // namespace tarnwick
