// The capability probe: one SNMP get of the capability object, on a handle
// of its own, that says whether a device offers the web interface.
//
// The object's value is an OCTET STRING of records: a type byte, a length
// byte and that many value bytes forming one big-endian number. Type 0xFF
// ends the list; type 0x0B is the web interface, offered when its value is 1.
#ifndef TARNWICK_WEBIF_KESTREL_PROBE_H
#define TARNWICK_WEBIF_KESTREL_PROBE_H

#include <cstdint>

#include "snmp/snmp.h"

namespace tarnwick {

// KESTREL_ALL_CAPABILITY, under the maker's private enterprise arc.
constexpr char kKestrelAllCapabilityOid[] = "1.3.6.1.4.1.6174.2.4.3.6174.5.39.6.0";

// Gets the capability object from the device the handle addresses (its
// address text or resolver record, its communities; IP, a two-second wait
// and first request-id 200 whatever the handle's own). False when the get
// fails or the value does not report the web interface. The handle is only
// read.
bool check_kestrel_support(SNMP *handle);

// True when the n bytes of value report the web interface. At most n
// records are looked at.
bool ParseCapabilityTlv(const unsigned char *value, int32_t n);

// The n bytes as 2n lower-case hex digits into out, followed by a NUL (out
// must hold 2n + 1 characters).
void BytesToHex(char *out, int32_t n, const unsigned char *bytes);

}  // namespace tarnwick

#endif
