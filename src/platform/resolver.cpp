#include "platform/resolver.h"

namespace tarnwick {

int WinsockErrorFromEai(int eai) {
  switch (eai) {
    case 0: return 0;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
#ifdef EAI_NODATA
    case EAI_NODATA: return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    // The host has no address of the family asked: Windows calls that "no data".
    case EAI_ADDRFAMILY: return WSANO_DATA;
#endif
    case EAI_FAMILY: return WSAEAFNOSUPPORT;
    case EAI_SOCKTYPE: return WSAESOCKTNOSUPPORT;
    case EAI_SERVICE: return WSATYPE_NOT_FOUND;
    case EAI_BADFLAGS: return WSAEINVAL;
    case EAI_MEMORY: return WSA_NOT_ENOUGH_MEMORY;
    // A host or service buffer too small for getnameinfo: Windows reports a
    // bad buffer.
    case EAI_OVERFLOW: return WSAEFAULT;
    // EAI_SYSTEM (a system call failed inside the resolver) and the GNU
    // extensions have no Windows counterpart; they are failures a retry
    // does not mend.
    default: return WSANO_RECOVERY;
  }
}

namespace winsock {

int getaddrinfo(const char *node, const char *service, const addrinfo *hints, addrinfo **result) {
  if (!result) return WSAEINVAL;
  *result = nullptr;
  int code = WinsockErrorFromEai(::getaddrinfo(node, service, hints, result));
  if (code != 0) {
    *result = nullptr;
    WSASetLastError(code);
  }
  return code;
}

void freeaddrinfo(addrinfo *list) {
  if (list) ::freeaddrinfo(list);
}

int getnameinfo(const sockaddr *address, int addressLength, char *host, DWORD hostLength, char *service,
                DWORD serviceLength, int flags) {
  if (!address || addressLength < 0) return WSAEFAULT;
  int code = WinsockErrorFromEai(::getnameinfo(address, static_cast<socklen_t>(addressLength), host, hostLength,
                                               service, serviceLength, flags));
  if (code != 0) WSASetLastError(code);
  return code;
}

}  // namespace winsock

bool NumericHostOf(const ADDRINFOA *record, std::string *host) {
  if (!record->ai_addr) return false;
  char text[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (winsock::getnameinfo(record->ai_addr, static_cast<int>(record->ai_addrlen), text, sizeof text, service,
                           sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return false;
  host->assign(text);
  return true;
}

}  // namespace tarnwick
