// The host-entry calls of the Windows Sockets stand-in (declared in
// platform/sockets.h), beside the resolver they stand on: gethostbyname and
// gethostbyaddr over the thread-safe look-ups, inet_addr and inet_ntoa.
#include <arpa/inet.h>
#include <netdb.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sockets.h"

namespace tarnwick {
namespace {

bool RequireStarted() {
  if (WinsockStarted()) return true;
  WSASetLastError(WSANOTINITIALISED);
  return false;
}

// Storage behind the host entries handed out, one per thread as Windows
// keeps one per thread.
struct HostEntryStorage {
  hostent entry{};
  std::string name;
  std::vector<in_addr> addresses;
  std::vector<char *> addressList;
  char *aliases[1] = {nullptr};
  std::vector<char> lookUp;  // gethostbyname_r's working buffer, grown as it asks

  hostent *Publish() {
    addressList.clear();
    for (in_addr &a : addresses) addressList.push_back(reinterpret_cast<char *>(&a));
    addressList.push_back(nullptr);
    entry.h_name = name.data();
    entry.h_aliases = aliases;
    entry.h_addrtype = AF_INET;
    entry.h_length = sizeof(in_addr);
    entry.h_addr_list = addressList.data();
    return &entry;
  }
};
thread_local HostEntryStorage t_host;
thread_local char t_ntoa[16];

}  // namespace

int WinsockErrorFromHerrno(int herr) {
  switch (herr) {
    case HOST_NOT_FOUND: return WSAHOST_NOT_FOUND;
    case TRY_AGAIN: return WSATRY_AGAIN;
    case NO_DATA: return WSANO_DATA;
    // NO_RECOVERY, and NETDB_INTERNAL (a system call failed inside the
    // resolver), which Windows has no code of its own for: a retry does not
    // mend either.
    default: return WSANO_RECOVERY;
  }
}

namespace winsock {

hostent *gethostbyname(const char *name) {
  if (!RequireStarted()) return nullptr;
  if (!name) {
    WSASetLastError(WSAHOST_NOT_FOUND);
    return nullptr;
  }
  // An address text is read as getaddrinfo reads it (also hexadecimal and
  // IPv4-mapped forms, which gethostbyname_r would send to the name
  // service); it has one address, so there is no order to lose.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo *numeric = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &numeric) == 0 && numeric) {
    t_host.name = name;
    t_host.addresses.assign(1, reinterpret_cast<sockaddr_in *>(numeric->ai_addr)->sin_addr);
    ::freeaddrinfo(numeric);
    return t_host.Publish();
  }
  // A name goes to gethostbyname_r rather than getaddrinfo: getaddrinfo
  // sorts the addresses (loopback and reachable ones first), gethostbyname_r
  // keeps the order of the hosts file or the name server's answer.
  std::vector<char> &buffer = t_host.lookUp;
  if (buffer.empty()) buffer.resize(1024);
  hostent result{};
  hostent *found = nullptr;
  int herr = 0;
  int rc;
  while ((rc = ::gethostbyname_r(name, &result, buffer.data(), buffer.size(), &found, &herr)) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (rc != 0 || !found) {
    WSASetLastError(WinsockErrorFromHerrno(herr));
    return nullptr;
  }
  t_host.name = found->h_name ? found->h_name : name;
  t_host.addresses.clear();
  for (char **a = found->h_addr_list; a && *a; ++a) {
    in_addr address;
    std::memcpy(&address, *a, sizeof address);
    t_host.addresses.push_back(address);
  }
  return t_host.Publish();
}

hostent *gethostbyaddr(const void *address, int length, int family) {
  if (!RequireStarted()) return nullptr;
  if (family != AF_INET || length != 4) {
    WSASetLastError(WSAEAFNOSUPPORT);
    return nullptr;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  std::memcpy(&sa.sin_addr, address, 4);
  char host[NI_MAXHOST];
  if (::getnameinfo(reinterpret_cast<sockaddr *>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0) {
    WSASetLastError(WSAHOST_NOT_FOUND);
    return nullptr;
  }
  t_host.name = host;
  t_host.addresses.assign(1, sa.sin_addr);
  return t_host.Publish();
}

uint32_t inet_addr(const char *text) { return ::inet_addr(text); }

char *inet_ntoa(in_addr address) {
  const auto *b = reinterpret_cast<const unsigned char *>(&address.s_addr);
  std::snprintf(t_ntoa, sizeof t_ntoa, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return t_ntoa;
}

}  // namespace winsock
}  // namespace tarnwick
