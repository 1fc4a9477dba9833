// What every SNMP exchange of the library shares, whichever family sends it:
// the agent's port and IPX socket, the step of a request-id, and the test
// that an answer came from where the request went.
#ifndef TARNWICK_SNMP_SNMP_WIRE_H
#define TARNWICK_SNMP_SNMP_WIRE_H

#include <sys/socket.h>

#include <cstdint>

namespace tarnwick {

constexpr uint16_t kSnmpPort = 161;
constexpr char kSnmpService[] = "161";       // the port as the resolver takes it
constexpr uint16_t kIpxSnmpSocket = 0x900F;  // the SNMP agent socket of RFC 1420

// The request-id after id: one more, 2147483647 wrapping to -2147483648.
inline int32_t NextRequestId(int32_t id) { return static_cast<int32_t>(static_cast<uint32_t>(id) + 1u); }

// The same family, address and port (IPX: network, node and socket); false
// for any other family.
bool SameSender(const sockaddr *to, const sockaddr_storage &from);

}  // namespace tarnwick

#endif
