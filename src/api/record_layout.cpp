// The caller records are the binary interface: on 32-bit x86 they must have
// exactly the sizes and offsets of the original 32-bit layout. The 32-bit
// build of the library checks them here.
#include <cstddef>

#include "tarnwick.h"

#if defined(__i386__)
static_assert(sizeof(OID_ARCS) == 8 && offsetof(OID_ARCS, arcs) == 4, "OID_ARCS");
static_assert(sizeof(OCTETS) == 8 && offsetof(OCTETS, data) == 4, "OCTETS");
static_assert(sizeof(OID_VALUE) == 776, "OID_VALUE");
static_assert(offsetof(OID_VALUE, value) == 512 && offsetof(OID_VALUE, length) == 768 &&
                  offsetof(OID_VALUE, type) == 772,
              "OID_VALUE fields");
static_assert(sizeof(SNMP_VARBIND) == 24, "SNMP_VARBIND");
static_assert(offsetof(SNMP_VARBIND, oid) == 4 && offsetof(SNMP_VARBIND, intValue) == 8 &&
                  offsetof(SNMP_VARBIND, octets) == 12 && offsetof(SNMP_VARBIND, oidValue) == 16 &&
                  offsetof(SNMP_VARBIND, encodedLength) == 20,
              "SNMP_VARBIND fields");
static_assert(offsetof(SNMP_MSG, community) == 4 && offsetof(SNMP_MSG, pduType) == 12 &&
                  offsetof(SNMP_MSG, requestId) == 16 && offsetof(SNMP_MSG, errorStatus) == 20 &&
                  offsetof(SNMP_MSG, errorIndex) == 24 && offsetof(SNMP_MSG, count) == 28 &&
                  offsetof(SNMP_MSG, vars) == 32,
              "SNMP_MSG fields");
static_assert(sizeof(MIB_ITEM) == 16, "MIB_ITEM");
static_assert(offsetof(MIB_REQUEST, operation) == 4 && offsetof(MIB_REQUEST, count) == 8 &&
                  offsetof(MIB_REQUEST, host) == 12 && offsetof(MIB_REQUEST, protocol) == 16 &&
                  offsetof(MIB_REQUEST, items) == 20 && offsetof(MIB_REQUEST, writeCommunity) == 420 &&
                  sizeof(MIB_REQUEST) == 424,
              "MIB_REQUEST");
static_assert(offsetof(DISCOVERY_VALUE, oid) == 21 && offsetof(DISCOVERY_VALUE, value) == 533 &&
                  offsetof(DISCOVERY_VALUE, length) == 792 && offsetof(DISCOVERY_VALUE, type) == 796 &&
                  offsetof(DISCOVERY_VALUE, errorStatus) == 800 && sizeof(DISCOVERY_VALUE) == 804,
              "DISCOVERY_VALUE");
static_assert(sizeof(GMAIN_VAR) == 24 && offsetof(GMAIN_VAR, octets) == 12, "GMAIN_VAR: six 32-bit words");
static_assert(sizeof(SET_MIB_ITEM) == 12 && offsetof(SET_MIB_ITEM, value) == 8, "SET_MIB_ITEM");
#endif

// On every target OID_VALUE holds no pointer and keeps its size.
static_assert(sizeof(OID_VALUE) == 776, "OID_VALUE");
