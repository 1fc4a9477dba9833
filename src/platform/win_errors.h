// The Windows system error codes that the stand-ins return or leave in the
// thread's last error. Windows defines them as plain numbers; here they are
// LONG, the type the registry calls return, and compare cleanly with the
// DWORD of GetLastError.
#ifndef TARNWICK_PLATFORM_WIN_ERRORS_H
#define TARNWICK_PLATFORM_WIN_ERRORS_H

#include "platform/win_types.h"

namespace tarnwick {

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_INVALID_FLAGS = 1004;
constexpr LONG ERROR_INVALID_OPERATION = 4317;

}  // namespace tarnwick

#endif
