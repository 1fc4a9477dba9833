// The two small utilities beside the one-call requests: the local host's
// IPv4 addresses as dotted texts, and the library's version number.
#ifndef TARNWICK_ONECALL_UTILITIES_H
#define TARNWICK_ONECALL_UTILITIES_H

namespace tarnwick {

// The version number Get_VersionInfo reports.
constexpr double kLibraryVersion = 2.3;

// The addresses of the local host name, entry i at buffer + i * entrySize,
// each cut to entrySize - 1 characters and a NUL. The number of entries
// written when the host has fewer than maxCount addresses; -3 when maxCount
// entries were written (or none fit: maxCount or entrySize below 1); -1 the
// host name cannot be read (Windows Sockets not started); -2 it does not
// resolve.
int GetMyIPAddressImpl(char *buffer, int entrySize, int maxCount);

}  // namespace tarnwick

#endif
