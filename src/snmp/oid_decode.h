// OIDDecode: reads one SNMPv1 answer into a request handle or into the gmain
// family's message record, and reads an answer's request-id for the exchanges
// that must match it before anything is decoded.
//
// Every reader takes the cursor by reference together with `end`, one past the
// last received byte: a reader that would look at a byte at or beyond `end`
// fails. On failure (5) the cursor does not move and neither the output nor a
// buffer's count or length is set; on success (0) the cursor moves past what
// was consumed. Nothing here allocates, throws or keeps state; make one on the
// stack per answer.
#ifndef TARNWICK_SNMP_OID_DECODE_H
#define TARNWICK_SNMP_OID_DECODE_H

#include <cstdint>

#include "tarnwick.h"

struct SNMP;

namespace tarnwick {

class OIDDecode {
 public:
  OIDDecode() = default;
  virtual ~OIDDecode();
  OIDDecode(const OIDDecode &) = delete;
  OIDDecode &operator=(const OIDDecode &) = delete;

  // One answer of `length` received bytes into the handle and its items.
  // 0, or 5 with what was read before the failure left in place.
  int DecodeResponse(SNMP *handle, const unsigned char *data, uint16_t length);
  // One answer into the record; its `count` on entry bounds the varbinds and
  // afterwards (also after a failure) tells how many were decoded.
  int DecodeMessage(SNMP_MSG *msg, const unsigned char *data, uint16_t length);
  // The request-id of an answer, read from its header (message, version and
  // community skipped, PDU tag and length): 0, or 5 when the header cannot be
  // read that far within `length` bytes.
  int ReadRequestId(const unsigned char *data, uint16_t length, int32_t *requestId);

  // 5 for the high-tag-number form (low five bits all ones).
  int ReadTag(const unsigned char *&cursor, const unsigned char *end, unsigned char *tag);
  // Short form, 81 n and 82 hi lo only.
  int ReadLength(const unsigned char *&cursor, const unsigned char *end, uint16_t *length);
  // INTEGER contents of 1 to 5 bytes; of five the first is skipped.
  int ReadSignedInteger(const unsigned char *&cursor, const unsigned char *end, int32_t *value, uint16_t length);
  int ReadUnsignedInteger(const unsigned char *&cursor, const unsigned char *end, uint32_t *value, uint16_t length);
  // OBJECT IDENTIFIER contents, the first subidentifier read as X.690 gives
  // it (arcs 0 and 1 below 80, else arc 0 2), at most the buffer's capacity arcs.
  // A refused OID may have overwritten arcs below the capacity; the count
  // stays.
  int ReadOid(const unsigned char *&cursor, const unsigned char *end, OID_ARCS *oid, uint16_t length);
  // Keeps at most 255 bytes and the buffer's capacity; always consumes all.
  int ReadOctets(const unsigned char *&cursor, const unsigned char *end, OCTETS *octets, uint16_t length);
};

}  // namespace tarnwick

#endif
