// The two bodies behind the GetSetMIBs family: one get, get-next or set of a
// caller's MIB_REQUEST block on a handle of the call's own, answers written
// back into the block for a get. The load is the caller's choice, so that the
// web-interface entries run the same bodies.
#ifndef TARNWICK_ONECALL_GET_SET_MIBS_H
#define TARNWICK_ONECALL_GET_SET_MIBS_H

#include <string>

#include "onecall/one_call_request.h"
#include "tarnwick.h"

namespace tarnwick {

// The IPv4 body: the host as dotted IPv4 text or a host name. 0 (a get's
// answers in the block); -1 the host does not resolve (nothing sent); -2 the
// block breaks its limits (nothing sent); otherwise the load's result.
int GetSetMIBsImpl(MIB_REQUEST *request, const LoadChoice &load);

// The resolver body: the host through the system resolver, an address picked
// in the order of the IPv6 preference. On a system older than Windows 5.1 the
// IPv4 body. Results as GetSetMIBsImpl, but 5 when no address of the list is
// usable and the resolver's Windows Sockets code when it fails (in place of
// -1 for a host that does not resolve).
int GetSetMIBsV6Impl(MIB_REQUEST *request, const LoadChoice &load);

// 0 and *dotted the host itself when it parses as an IPv4 address, else the
// first address of its host entry; -1 when it does not resolve. Needs a
// started Windows Sockets.
int ResolveHostToDotted(const char *host, std::string *dotted);

}  // namespace tarnwick

#endif
