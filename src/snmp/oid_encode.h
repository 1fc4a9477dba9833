// OIDEncode: writes one SNMPv1 request, from a request handle or from the gmain
// family's message record, in the definite-length BER subset the devices speak.
//
// Every writer takes the cursor by reference together with `end`, one past the
// last byte of the output area: a writer that would store a byte at or beyond
// `end` writes nothing, leaves the cursor and returns 5. Otherwise it stores at
// the cursor, advances it past what it wrote and returns 0. Nothing here
// allocates, throws or keeps state; make one on the stack per request.
#ifndef TARNWICK_SNMP_OID_ENCODE_H
#define TARNWICK_SNMP_OID_ENCODE_H

#include <cstdint>

#include "tarnwick.h"

struct SNMP;

namespace tarnwick {

class OIDEncode {
 public:
  OIDEncode() = default;
  virtual ~OIDEncode();
  OIDEncode(const OIDEncode &) = delete;
  OIDEncode &operator=(const OIDEncode &) = delete;

  // The handle's request into out (kMessageBufferSize bytes). 0 with *length
  // set to the bytes written; 5 when it cannot be encoded or would not fit,
  // *length untouched then.
  int EncodeRequest(SNMP *handle, unsigned char *out, uint16_t *length);
  // The same over the gmain family's record: its first `count` varbinds.
  int EncodeMessage(SNMP_MSG *msg, unsigned char *out, uint16_t *length);

  int WriteByte(unsigned char *&cursor, const unsigned char *end, unsigned char byte);
  // Shortest definite form: n, 81 n, or 82 hi lo.
  int WriteLength(unsigned char *&cursor, const unsigned char *end, uint16_t length);
  // Tag, length, fewest two's-complement bytes that keep the sign. The value
  // is signed whatever the tag: 2^31 as Counter32 goes out as 80 00 00 00.
  int WriteInteger(unsigned char *&cursor, const unsigned char *end, int32_t value, unsigned char tag);
  int WriteIntegerRef(unsigned char *&cursor, const unsigned char *end, const int32_t *value, unsigned char tag);
  // The same bytes as WriteInteger.
  int PutInteger(unsigned char *&cursor, const unsigned char *end, int32_t value, unsigned char tag);
  int WriteNull(unsigned char *&cursor, const unsigned char *end);
  // 5 when there is no buffer.
  int WriteOctets(unsigned char *&cursor, const unsigned char *end, const OCTETS *octets, unsigned char tag);
  // 5 when there is no buffer or fewer than two arcs.
  int WriteOid(unsigned char *&cursor, const unsigned char *end, const OID_ARCS *oid);
};

}  // namespace tarnwick

#endif
