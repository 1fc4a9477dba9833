#include "snmp/snmp_wire.h"

#include <netinet/in.h>

#include <cstring>

#include "platform/ipx.h"

namespace tarnwick {

bool SameSender(const sockaddr *to, const sockaddr_storage &from) {
  if (to->sa_family != from.ss_family) return false;
  if (to->sa_family == AF_INET) {
    const auto *a = reinterpret_cast<const sockaddr_in *>(to);
    const auto *b = reinterpret_cast<const sockaddr_in *>(&from);
    return a->sin_addr.s_addr == b->sin_addr.s_addr && a->sin_port == b->sin_port;
  }
  if (to->sa_family == AF_INET6) {
    const auto *a = reinterpret_cast<const sockaddr_in6 *>(to);
    const auto *b = reinterpret_cast<const sockaddr_in6 *>(&from);
    return std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0 && a->sin6_port == b->sin6_port;
  }
  if (to->sa_family == kAF_IPX) {
    SOCKADDR_IPX a, b;
    std::memcpy(&a, to, sizeof a);
    std::memcpy(&b, &from, sizeof b);
    return std::memcmp(a.sa_netnum, b.sa_netnum, 4) == 0 && std::memcmp(a.sa_nodenum, b.sa_nodenum, 6) == 0 &&
           a.sa_socket == b.sa_socket;
  }
  return false;
}

}  // namespace tarnwick
