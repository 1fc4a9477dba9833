#include "legacy/legacy_state.h"

#include "platform/load_order.h"
#include "snmp/snmp_wire.h"

namespace tarnwick {

namespace {
unsigned char valueStorage[kLegacyValueCount][kLegacyValueSize];
}  // namespace

int32_t LegacyRequestId = 200;

void AdvanceLegacyRequestId() {
  LegacyRequestId = NextRequestId(LegacyRequestId);
}

OCTETS LegacyValueBuffers[kLegacyValueCount];

unsigned char *LegacyValueStorage(int i) { return valueStorage[i]; }

TW_PROCESS_OBJECT(TW_LOAD_ORDER_LEGACY) CString LegacyTargetIp;
TW_PROCESS_OBJECT(TW_LOAD_ORDER_LEGACY) CString LegacyTargetHost;

unsigned char LegacyCommunity[kLegacyCommunityCapacity + 1];
unsigned char LegacyCommunity2[kLegacyCommunity2Capacity + 1];

}  // namespace tarnwick
