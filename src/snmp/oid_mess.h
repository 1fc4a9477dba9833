// OID_MESS: one object of a request handle, what is sent for it and what the
// answer brought back. The buffers an item owns decide which answer kinds can
// be decoded into it: a get (type 5) owns every kind, a typed item only its
// own kind and the integers.
#ifndef TARNWICK_SNMP_OID_MESS_H
#define TARNWICK_SNMP_OID_MESS_H

#include <cstdint>
#include <string>

#include "tarnwick.h"

namespace tarnwick {

// Capacity of every octet buffer of an item, and of the answer OID buffers.
constexpr uint16_t kItemOctetCapacity = 255;
constexpr uint16_t kAnswerOidCapacity = 30;

// The arcs as dotted decimal text, each written signed (an arc of 2^31 or
// more as a negative number) or unsigned; empty for no arcs.
std::string JoinArcs(const OID_ARCS *arcs, bool asSigned);

class OID_MESS {
 public:
  OID_MESS();
  virtual ~OID_MESS();
  OID_MESS(const OID_MESS &) = delete;
  OID_MESS &operator=(const OID_MESS &) = delete;

  void FreeBuffers();
  // Builds the request side and the answer buffers from a record: 1, or 0
  // when an IpAddress text is rejected.
  int InitFromRecord(const OID_VALUE *record);
  void ParseRequestOid(const char *text);
  void ParseRequestOidValue(const char *text);
  // Writes the answer side into a record.
  void ToRecord(OID_VALUE *record) const;
  // Writes the request side into a record (the hex conversion's input).
  void ToRequestRecord(OID_VALUE *record) const;
  std::string RequestOidText() const;
  // which 0: the answer OID; any other: the answer OID value. Arcs signed.
  std::string ResponseOidText(int which) const;
  std::string ResponseOidShortText() const;

  int32_t requestType;
  int32_t requestInteger;
  int32_t answerType;
  int32_t answerInteger;
  OID_ARCS *requestOid;
  OID_ARCS *requestOidValue;
  OCTETS *requestOctets;
  uint16_t encodedLength;
  OID_ARCS *answerOid;
  OID_ARCS *answerOidValue;
  OCTETS *answerOctets;
};

// Reads up to n two-character hex pairs of hex into out[0..n-1], stopping at
// the first pair that does not scan.
void HexPairsToBytes(const char *hex, int n, unsigned char *out);

}  // namespace tarnwick

#endif
