// Small text helpers that several layers share.
#ifndef TARNWICK_PLATFORM_TEXT_H
#define TARNWICK_PLATFORM_TEXT_H

#include <cstdint>
#include <string>

namespace tarnwick {

// The value of one hexadecimal digit (either case), or -1 for any other
// character, the terminator included.
int HexDigit(char c);

// Appends one code point as UTF-8. A surrogate or a value past U+10FFFF has
// no UTF-8 form and is written as U+FFFD, as the system's conversions do.
void AppendUtf8(std::string &out, uint32_t codePoint);

}  // namespace tarnwick

#endif
