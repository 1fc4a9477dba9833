// V6ConnectionCtrl: a GetHostInfo that keeps short copies of the host and
// service it last resolved.
#ifndef TARNWICK_NET_V6_CONNECTION_CTRL_H
#define TARNWICK_NET_V6_CONNECTION_CTRL_H

#include "net/get_host_info.h"

namespace tarnwick {

class V6ConnectionCtrl : public GetHostInfo {
 public:
  // Clears both copies, keeps at most 22 characters of the host and 15 of
  // the service (null leaves a copy empty), then resolves the texts in full
  // as GetHostInfo::ResolveAddresses.
  int ResolveAddresses(int socketType, const char *host, const char *service);

  // 1 when the name does not resolve, else GetHostInfo::ConnectPreferred.
  int ConnectByName(int socketType, const char *host, const char *service, SOCKET *socket, sockaddr *address);

  char hostCopy[23] = {};
  char serviceCopy[16] = {};
};

}  // namespace tarnwick

#endif
