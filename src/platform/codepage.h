// Code-page conversion stand-in. The system code page (CP_ACP) is the
// character set of the process's locale environment (LC_ALL, LC_CTYPE,
// LANG, as `locale charmap` reports it), UTF-8 when that is the plain C or
// POSIX locale or names no installed locale. The environment is read at each
// call, so a process that changes it sees the new code page at once.
//
// wchar_t is 32 bits on Linux: a wide text holds one code point per unit,
// never a surrogate pair.
#ifndef TARNWICK_PLATFORM_CODEPAGE_H
#define TARNWICK_PLATFORM_CODEPAGE_H

#include <string>

#include "platform/win_types.h"

namespace tarnwick {

constexpr DWORD CP_ACP = 0;
constexpr DWORD CP_UTF8 = 65001;

// Converts length bytes of text (-1: up to and including its NUL) from
// codePage (CP_ACP or CP_UTF8) to wide text. A byte that does not start a
// convertible sequence becomes U+FFFD and the conversion goes on with the
// next byte, as without MB_ERR_INVALID_CHARS; flags must be 0.
// With outCount 0 returns the number of units the result needs and writes
// nothing; else writes the units into out and returns their number. 0 on
// failure, with GetLastError() ERROR_INVALID_PARAMETER (length 0, null text,
// another code page), ERROR_INVALID_FLAGS or ERROR_INSUFFICIENT_BUFFER.
int MultiByteToWideChar(DWORD codePage, DWORD flags, const char *text, int length, wchar_t *out,
                        int outCount);

// Converts length units of text (-1: up to and including its NUL) to UTF-8;
// only CP_UTF8 is offered, so defaultChar and usedDefault must be null and
// flags 0. A unit that is no Unicode scalar value (a surrogate, or above
// U+10FFFF) becomes U+FFFD. Counts and failures as MultiByteToWideChar, in
// bytes.
int WideCharToMultiByte(DWORD codePage, DWORD flags, const wchar_t *text, int length, char *out,
                        int outCount, const char *defaultChar, BOOL *usedDefault);

// The iconv name of the system code page's character set.
std::string SystemCodePageCharset();

}  // namespace tarnwick

#endif
