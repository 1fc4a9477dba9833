/* The public header compiles as pedantic C99 on its own. */
#include "tarnwick.h"

int tw_header_c99_probe(void) {
    OID_VALUE record;
    record.type = SNMP_TYPE_NULL;
    return record.type;
}
