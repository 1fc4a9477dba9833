// The plain Windows data types that the stand-ins' surfaces use, with their
// Windows widths, so library code reads as it would against the real calls.
#ifndef TARNWICK_PLATFORM_WIN_TYPES_H
#define TARNWICK_PLATFORM_WIN_TYPES_H

#include <cstdint>

namespace tarnwick {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using BOOL = int;  // non-zero is true (TRUE and FALSE are macros in too many C headers)

}  // namespace tarnwick

#endif
