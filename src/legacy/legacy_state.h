// The gmain family's process-wide state: one instance per loaded library,
// never reset between calls, shared by every caller of the family (which is
// therefore not reentrant).
#ifndef TARNWICK_LEGACY_LEGACY_STATE_H
#define TARNWICK_LEGACY_LEGACY_STATE_H

#include <cstdint>

#include "platform/cstring.h"
#include "tarnwick.h"

namespace tarnwick {

constexpr int kLegacyValueCount = 10;       // the most variables one read takes
constexpr uint16_t kLegacyValueSize = 1500;  // bytes of each static value buffer
constexpr uint16_t kLegacyCommunityCapacity = 35;
constexpr uint16_t kLegacyCommunity2Capacity = 43;

// The request-id of the next read: 200 at load, +1 at the start of every
// read and +1 more after a failed attempt.
extern int32_t LegacyRequestId;
// Adds one, wrapping from the largest 32-bit value to the smallest.
void AdvanceLegacyRequestId();

// Descriptors over the ten static value buffers; all zero at load.
extern OCTETS LegacyValueBuffers[kLegacyValueCount];
// The static buffer behind descriptor i.
unsigned char *LegacyValueStorage(int i);

// What SetIP2 resolved (dotted IPv4 text, or the cut text when it did not
// resolve) and the cut host text; both empty at load.
extern CString LegacyTargetIp;
extern CString LegacyTargetHost;

// The community buffers that snmp_init and snmp_init2 point a message block
// at: the capacity in characters and a NUL.
extern unsigned char LegacyCommunity[kLegacyCommunityCapacity + 1];
extern unsigned char LegacyCommunity2[kLegacyCommunity2Capacity + 1];

}  // namespace tarnwick

#endif
