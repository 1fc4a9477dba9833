#include "net/v6_connection_ctrl.h"

#include <cstring>

namespace tarnwick {
namespace {

template <size_t N>
void KeepCopy(char (&copy)[N], const char *text) {
  std::memset(copy, 0, N);
  if (text) std::memcpy(copy, text, strnlen(text, N - 1));
}

}  // namespace

int V6ConnectionCtrl::ResolveAddresses(int socketType, const char *host, const char *service) {
  KeepCopy(hostCopy, host);
  KeepCopy(serviceCopy, service);
  return GetHostInfo::ResolveAddresses(socketType, host, service);
}

int V6ConnectionCtrl::ConnectByName(int socketType, const char *host, const char *service, SOCKET *socket,
                                    sockaddr *address) {
  if (ResolveAddresses(socketType, host, service) != 0) return 1;
  return ConnectPreferred(socket, address);
}

}  // namespace tarnwick
