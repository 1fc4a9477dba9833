// System resolver stand-in: getaddrinfo, freeaddrinfo and getnameinfo with
// the results the Windows resolver gives. A failure is a Windows Sockets
// code (also left in WSAGetLastError), never an EAI_* value, so it cannot be
// mistaken for one of the library's own negative codes. Address records are
// the system's own `struct addrinfo` (ADDRINFOA), families Linux's AF_INET
// and AF_INET6.
#ifndef TARNWICK_PLATFORM_RESOLVER_H
#define TARNWICK_PLATFORM_RESOLVER_H

#include <netdb.h>
#include <sys/socket.h>

#include <string>

#include "platform/sockets.h"
#include "platform/win_types.h"

namespace tarnwick {

using ADDRINFOA = addrinfo;

// Windows Sockets codes of resolver failures beyond those of sockets.h.
constexpr int WSA_NOT_ENOUGH_MEMORY = 8;
constexpr int WSATYPE_NOT_FOUND = 10109;

// The Windows Sockets code of a getaddrinfo/getnameinfo result (0 stays 0).
int WinsockErrorFromEai(int eai);

namespace winsock {

// 0 and the list in *result (free it with freeaddrinfo), or a Windows
// Sockets code and *result null.
int getaddrinfo(const char *node, const char *service, const addrinfo *hints, addrinfo **result);
void freeaddrinfo(addrinfo *list);
// 0 with the texts in the buffers, or a Windows Sockets code.
int getnameinfo(const sockaddr *address, int addressLength, char *host, DWORD hostLength, char *service,
                DWORD serviceLength, int flags);

}  // namespace winsock

// The numeric text of the record's address (no name look-up), as the
// address's own host field of a URL or a log line would carry it: false for
// a record without an address or whose address has no such text (an unknown
// family, a short length).
bool NumericHostOf(const ADDRINFOA *record, std::string *host);

}  // namespace tarnwick

#endif
