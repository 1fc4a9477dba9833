// The calling thread's last error code, as Windows keeps it for the system
// calls that report failure through GetLastError (code-page conversion and
// the WinHTTP stand-in). Windows Sockets keep theirs in WSAGetLastError.
#ifndef TARNWICK_PLATFORM_LAST_ERROR_H
#define TARNWICK_PLATFORM_LAST_ERROR_H

#include "platform/win_errors.h"
#include "platform/win_types.h"

namespace tarnwick {

DWORD GetLastError();
void SetLastError(DWORD code);

}  // namespace tarnwick

#endif
