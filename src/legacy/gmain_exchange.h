// One request/answer exchange of the gmain family: the message block is
// encoded, sent to the device's port 161 and the answer decoded back into
// it. Which road it takes depends on the IPv6 preference: the IPv4 road
// (through a CBlockingSocket) when IPv6 is off or the system has none, else
// the IPv6-aware road over the system resolver's addresses.
//
// Exactly one attempt per exchange. An answer is taken only from the address
// and port the request went to, and only with the request's request-id; any
// other datagram is dropped and the wait goes on for what remains of it. A
// failed attempt advances LegacyRequestId once more and leaves its new value
// in msg->requestId.
#ifndef TARNWICK_LEGACY_GMAIN_EXCHANGE_H
#define TARNWICK_LEGACY_GMAIN_EXCHANGE_H

#include <netinet/in.h>

#include "tarnwick.h"

namespace tarnwick {

// With the target of SetIP2 and waits of 2 seconds: 0, 5, or the resolver's
// code on the IPv6-aware road.
int GmainExchange(SNMP_MSG *msg);
// With host and waits of waitSeconds (0 to 3600, any other value gives 2).
int GmainExchangeTo(SNMP_MSG *msg, const char *host, int waitSeconds);

// The first IPv4 address of name by the platform's host-name look-up, tried
// up to three times with a pause of 100 ms after each failure.
bool LegacyLookUp(const char *name, in_addr *address);

}  // namespace tarnwick

#endif
