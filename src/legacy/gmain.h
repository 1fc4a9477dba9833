// The gmain family's work behind its seven exports: preparing a message
// block, the three reads and their copy-back into the caller's results, the
// target that SetIP2 sets, and the OID order.
#ifndef TARNWICK_LEGACY_GMAIN_H
#define TARNWICK_LEGACY_GMAIN_H

#include "tarnwick.h"

namespace tarnwick {

// snmp_init: the DefaultReadCommunity setting into LegacyCommunity.
void SnmpInit(SNMP_MSG *msg, int count);
// snmp_init2: the text at msg->community.data into LegacyCommunity2.
void SnmpInit2(SNMP_MSG *msg, int count);

// gmain: from the SetIP2 target, each answer type checked against vars[j].type.
int Gmain(SNMP_MSG *msg, GMAIN_VAR *vars, int count);
// gmain2 and gmain2_timeout: from host, waiting waitSeconds.
int Gmain2(SNMP_MSG *msg, GMAIN_VAR *vars, int count, const char *host, int waitSeconds);

// SetIP2: 1 when the target resolved, 0 when not.
int SetTarget(const char *host);
// GetIP: valid until the next SetTarget.
const char *TargetIp();

// -1, 0 or 1: a before b, equal, after; a with b as its prefix counts as equal.
int CompareOid(const OID_ARCS *a, const OID_ARCS *b);

}  // namespace tarnwick

#endif
