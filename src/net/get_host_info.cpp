#include "net/get_host_info.h"

#include <algorithm>
#include <cstring>

#include "net/read_ip_prior.h"
#include "platform/os_version.h"

namespace tarnwick {
namespace {

// The index-th record of family `first` and then family `second` (0 for
// none), each in list order.
int NthRecord(ADDRINFOA *list, int index, int first, int second, ADDRINFOA **record) {
  if (!list || !record) return -1;
  if (index < 0) return -2;
  int seen = 0;
  for (int family : {first, second}) {
    if (family == 0) continue;
    for (ADDRINFOA *r = list; r; r = r->ai_next) {
      if (r->ai_family != family) continue;
      if (seen++ == index) {
        *record = r;
        return 0;
      }
    }
  }
  return -2;
}

int CountRecords(ADDRINFOA *list, int family, int *count) {
  if (!count) return -1;
  *count = 0;
  if (!list) return -1;
  for (ADDRINFOA *r = list; r; r = r->ai_next)
    if (family == 0 || r->ai_family == family) ++*count;
  return 0;
}

// A new socket of the record's family and type connected to its address,
// in *socket; on failure the socket is closed and *socket INVALID_SOCKET.
bool Connect(const ADDRINFOA *record, int protocol, SOCKET *socket, sockaddr *address) {
  *socket = winsock::socket(record->ai_family, record->ai_socktype, protocol);
  if (*socket == INVALID_SOCKET) return false;
  if (winsock::connect(*socket, record->ai_addr, static_cast<int>(record->ai_addrlen)) != 0) {
    winsock::closesocket(*socket);
    *socket = INVALID_SOCKET;
    return false;
  }
  // The caller's buffer is a 16-byte socket address: an IPv6 address does
  // not fit it whole.
  std::memset(address, 0, sizeof(sockaddr));
  std::memcpy(address, record->ai_addr, std::min<size_t>(sizeof(sockaddr), record->ai_addrlen));
  return true;
}

}  // namespace

GetHostInfo::GetHostInfo() : addressList(nullptr), hints{} {}

GetHostInfo::~GetHostInfo() { FreeAddresses(); }

int GetHostInfo::GetAddressFamily(int *family) {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return -1;
  const bool v6 = version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion >= 1);
  if (family) *family = v6 ? AF_INET6 : AF_INET;
  return 0;
}

int GetHostInfo::ReadIpv6Preference(int *preference) { return ReadIpPrior().ReadIpv6Preference(preference); }

int GetHostInfo::ResolveAddresses(int socketType, const char *host, const char *service) {
  std::memset(&hints, 0, sizeof hints);
  hints.ai_socktype = socketType;
  if (addressList) earlierLists_.push_back(addressList);
  addressList = nullptr;
  return winsock::getaddrinfo(host, service, &hints, &addressList);
}

void GetHostInfo::FreeAddresses() {
  winsock::freeaddrinfo(addressList);
  addressList = nullptr;
  for (ADDRINFOA *list : earlierLists_) winsock::freeaddrinfo(list);
  earlierLists_.clear();
}

int GetHostInfo::CountAddresses(int *count) { return CountRecords(addressList, 0, count); }

int GetHostInfo::CountV4Addresses(int *count) { return CountRecords(addressList, AF_INET, count); }

int GetHostInfo::GetNthV4Address(int index, ADDRINFOA **record) {
  return NthRecord(addressList, index, AF_INET, 0, record);
}

int GetHostInfo::GetNthAddressV4First(int index, ADDRINFOA **record) {
  return NthRecord(addressList, index, AF_INET, AF_INET6, record);
}

int GetHostInfo::GetNthAddressV6First(int index, ADDRINFOA **record) {
  return NthRecord(addressList, index, AF_INET6, AF_INET, record);
}

int GetHostInfo::ConnectPreferred(SOCKET *socket, sockaddr *address) {
  // 0 is what callers pass for "no socket yet"; INVALID_SOCKET is no socket
  // either. The handle is not left naming a closed socket.
  if (*socket != 0 && *socket != INVALID_SOCKET) {
    winsock::closesocket(*socket);
    *socket = INVALID_SOCKET;
  }
  if (!addressList) return 1;
  int preference = kIpv6Off;
  ReadIpv6Preference(&preference);
  ADDRINFOA *record = nullptr;
  if (preference != kIpv6First && GetNthV4Address(0, &record) == 0 && Connect(record, 0, socket, address)) return 0;
  if (preference != kIpv6Off) {
    for (int i = 0; GetNthAddressV6First(i, &record) == 0; ++i)
      if (Connect(record, record->ai_protocol, socket, address)) return 0;
  }
  return 1;
}

}  // namespace tarnwick
