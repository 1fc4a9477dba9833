// The calling thread's last error code, as Windows keeps it for the system
// calls that report failure through GetLastError (code-page conversion and
// the WinHTTP stand-in). Windows Sockets keep theirs in WSAGetLastError.
#ifndef TARNWICK_PLATFORM_LAST_ERROR_H
#define TARNWICK_PLATFORM_LAST_ERROR_H

#include <cstdint>

namespace tarnwick {

uint32_t GetLastError();
void SetLastError(uint32_t code);

// System error codes used by the stand-ins.
constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t ERROR_INVALID_FLAGS = 1004;
constexpr uint32_t ERROR_INVALID_OPERATION = 4317;

}  // namespace tarnwick

#endif
