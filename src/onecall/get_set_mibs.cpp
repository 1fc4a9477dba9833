#include "onecall/get_set_mibs.h"

#include <cstring>

#include "net/get_host_info.h"
#include "net/read_ip_prior.h"
#include "onecall/one_call_result.h"
#include "platform/module_state.h"
#include "platform/resolver.h"
#include "platform/sockets.h"
#include "snmp/snmp_wire.h"

namespace tarnwick {
namespace {

// The resolver body keeps a candidate only when its address turns into
// numeric texts and a socket of its kind can be opened.
bool IsUsableAddress(const ADDRINFOA *record) {
  std::string host;
  if (!NumericHostOf(record, &host)) return false;
  const ScopedSocket probe(winsock::socket(record->ai_family, record->ai_socktype, record->ai_protocol));
  return probe.valid();
}

// The first usable address in the order the preference gives, or null.
ADDRINFOA *PickAddress(GetHostInfo *addresses, int preference) {
  int count = 0;
  int (GetHostInfo::*nth)(int, ADDRINFOA **);
  if (preference == kIpv6After) {
    addresses->CountAddresses(&count);
    nth = &GetHostInfo::GetNthAddressV4First;
  } else if (preference == kIpv6First) {
    addresses->CountAddresses(&count);
    nth = &GetHostInfo::GetNthAddressV6First;
  } else {
    addresses->CountV4Addresses(&count);
    nth = &GetHostInfo::GetNthV4Address;
  }
  for (int i = 0; i < count; ++i) {
    ADDRINFOA *record = nullptr;
    if ((addresses->*nth)(i, &record) == 0 && IsUsableAddress(record)) return record;
  }
  return nullptr;
}

}  // namespace

int GetSetMIBsImpl(MIB_REQUEST *request, const LoadChoice &load) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!BlockFits(request)) return kLoadNotEncodable;
  OneCallRequest call(request);
  std::string dotted;
  if (ResolveHostToDotted(request->host, &dotted) != kLoadOk) return kHostDoesNotResolve;
  ::SetAddress(dotted.c_str(), call.handle());
  return call.Run(load);
}

int GetSetMIBsV6Impl(MIB_REQUEST *request, const LoadChoice &load) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // A failed version query is no sign of a system without the resolver, so
  // it takes the resolver body; the IPv6 preference still decides the family.
  int family = AF_INET6;
  // Made before the call's handle so that the address list outlives the
  // handle, which holds a record pointing into it.
  GetHostInfo addresses;
  addresses.GetAddressFamily(&family);
  if (family == AF_INET) return GetSetMIBsImpl(request, load);
  if (!BlockFits(request)) return kLoadNotEncodable;

  OneCallRequest call(request);
  int preference = kIpv6Off;
  ReadIpPrior().ReadIpv6Preference(&preference);
  int resolved = addresses.ResolveAddresses(SOCK_DGRAM, request->host, kSnmpService);
  if (resolved != 0) return resolved;
  ADDRINFOA *chosen = PickAddress(&addresses, preference);
  if (!chosen) return kNoUsableAddress;
  ::SetAddressInfo(chosen, call.handle());
  return call.Run(load);
}

int ResolveHostToDotted(const char *host, std::string *dotted) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (winsock::inet_addr(host) != INADDR_NONE_VALUE) {
    *dotted = host;
    return kLoadOk;
  }
  hostent *entry = winsock::gethostbyname(host);
  if (!entry || !entry->h_addr_list || !entry->h_addr_list[0]) return kHostDoesNotResolve;
  in_addr first;
  std::memcpy(&first, entry->h_addr_list[0], sizeof first);
  *dotted = winsock::inet_ntoa(first);
  return kLoadOk;
}

}  // namespace tarnwick
