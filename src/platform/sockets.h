// Windows Sockets stand-in. Socket calls go through here so that the library
// sees Windows' behaviour: a socket can be made only while the process-wide
// start count is above 0.
#ifndef TARNWICK_PLATFORM_SOCKETS_H
#define TARNWICK_PLATFORM_SOCKETS_H

#include <cstdint>

namespace tarnwick {

// Raises the start count for the version asked (major in the low byte);
// 0 on success as WSAStartup, else a Windows Sockets error code.
int WSAStartup(uint16_t versionRequested);
// Lowers the start count; 0, or SOCKET_ERROR when it was already 0.
int WSACleanup();
// True while the start count is above 0.
bool WinsockStarted();

constexpr int SOCKET_ERROR = -1;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;

}  // namespace tarnwick

#endif
