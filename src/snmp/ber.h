// The BER vocabulary that OIDEncode and OIDDecode share: the tags an SNMPv1
// message is built from, and the class of a value tag, which says which
// field of an item or varbind its value comes from and goes to. A value
// type's code is its tag (hexadecimal text, 7, apart, which a set turns into
// octets before anything is encoded); operations are the SNMP_OP_* codes.
#ifndef TARNWICK_SNMP_BER_H
#define TARNWICK_SNMP_BER_H

#include "tarnwick.h"

namespace tarnwick {

constexpr unsigned char kTagInteger = 0x02;
constexpr unsigned char kTagOctets = 0x04;
constexpr unsigned char kTagNull = 0x05;
constexpr unsigned char kTagOid = 0x06;
constexpr unsigned char kTagSequence = 0x30;
constexpr unsigned char kTagPduBase = 0xA0;  // OR the operation's low byte: A0 get, A1 get-next, A3 set

enum class ValueClass {
  kInteger,  // INTEGER, the tag 1, Counter32, Gauge32, TimeTicks: the integer field
  kOctets,   // OCTET STRING, IpAddress, Opaque: the octet buffer
  kNull,     // NULL: 05 00 goes out, nothing comes back
  kOid,      // OBJECT IDENTIFIER: the OID value buffer
  kNone,     // any other tag: the name goes out alone, an answer value is skipped
};

inline ValueClass ClassOf(unsigned char tag) {
  switch (tag) {
    case SNMP_TYPE_BOOLEAN: case SNMP_TYPE_INTEGER: case SNMP_TYPE_COUNTER32: case SNMP_TYPE_GAUGE32:
    case SNMP_TYPE_TIMETICKS:
      return ValueClass::kInteger;
    case SNMP_TYPE_OCTETS: case SNMP_TYPE_IPADDRESS: case SNMP_TYPE_OPAQUE:
      return ValueClass::kOctets;
    case SNMP_TYPE_NULL:
      return ValueClass::kNull;
    case SNMP_TYPE_OID:
      return ValueClass::kOid;
    default:
      return ValueClass::kNone;
  }
}

}  // namespace tarnwick

#endif
