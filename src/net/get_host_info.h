// GetHostInfo: the address list of one host and service from the system
// resolver, and walks over it in the order the IPv6 preference asks for.
// Each request makes its own on the stack and resolves once with it.
#ifndef TARNWICK_NET_GET_HOST_INFO_H
#define TARNWICK_NET_GET_HOST_INFO_H

#include <vector>

#include "platform/resolver.h"
#include "platform/sockets.h"

namespace tarnwick {

class GetHostInfo {
 public:
  GetHostInfo();
  virtual ~GetHostInfo();  // frees the address list
  GetHostInfo(const GetHostInfo &) = delete;
  GetHostInfo &operator=(const GetHostInfo &) = delete;

  // 0 and *family AF_INET6 from Windows 5.1 on, AF_INET before; -1 when the
  // version query fails (*family not written).
  int GetAddressFamily(int *family);
  // As ReadIpPrior::ReadIpv6Preference.
  int ReadIpv6Preference(int *preference);

  // Resolves with only the socket type as a hint. 0, or the resolver's
  // Windows Sockets code with no list held.
  int ResolveAddresses(int socketType, const char *host, const char *service);
  void FreeAddresses();

  // All records whatever their family / the IPv4 records. 0 and *count;
  // -1 when count is null or no list is held (*count then 0).
  int CountAddresses(int *count);
  int CountV4Addresses(int *count);

  // The index-th record (from 0) of an order: the IPv4 records; the IPv4
  // then the IPv6 records; the IPv6 then the IPv4 records; each family in
  // list order, records of other families skipped. 0 and *record; -1 when
  // no list is held (or record is null); -2 when the index reaches no
  // record. A record stays valid until FreeAddresses or the destructor.
  int GetNthV4Address(int index, ADDRINFOA **record);
  int GetNthAddressV4First(int index, ADDRINFOA **record);
  int GetNthAddressV6First(int index, ADDRINFOA **record);

  // Closes *socket unless it is 0 or INVALID_SOCKET, then connects a new
  // socket: first to the first IPv4 record (protocol 0) unless the IPv6
  // preference is kIpv6First, then, unless it is kIpv6Off, to each record
  // in the IPv6-first order (the record's protocol). 0 when one connected:
  // *socket is it and *address the first 16 bytes of its socket address;
  // 1 otherwise (no list held, or no connection). A socket that failed is
  // closed and *socket left INVALID_SOCKET. Needs a started Windows Sockets.
  int ConnectPreferred(SOCKET *socket, sockaddr *address);

  ADDRINFOA *addressList;  // owned; null when none is held
  ADDRINFOA hints;         // of the last resolution: all zero but the socket type

 private:
  // Lists of earlier resolutions of this object, kept so that the records
  // handed out of them stay valid until FreeAddresses or the destructor.
  std::vector<ADDRINFOA *> earlierLists_;
};

}  // namespace tarnwick

#endif
