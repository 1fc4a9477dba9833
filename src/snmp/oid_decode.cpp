#include "snmp/oid_decode.h"

#include <cstddef>
#include <cstring>

#include "snmp/ber.h"
#include "snmp/codec_result.h"
#include "snmp/snmp.h"

namespace tarnwick {
namespace {

constexpr uint16_t kMaxOctetsKept = 255;  // the handle road's octet values and every community
// The gmain family's value buffers take an octet answer whole, as far as
// their capacity goes.
constexpr uint16_t kWholeOctets = 0xFFFF;

inline size_t Remaining(const unsigned char *cursor, const unsigned char *end) {
  return cursor < end ? static_cast<size_t>(end - cursor) : 0;
}

// The readers behind the members, inline so that the message decoders keep
// their cursor in a register.

inline int TakeTag(const unsigned char *&cursor, const unsigned char *end, unsigned char *tag) {
  if (Remaining(cursor, end) < 1 || (*cursor & 0x1F) == 0x1F) return kCodecFailed;
  *tag = *cursor++;
  return kCodecOk;
}

inline int TakeLength(const unsigned char *&cursor, const unsigned char *end, uint16_t *length) {
  const size_t left = Remaining(cursor, end);
  if (left < 1) return kCodecFailed;
  const unsigned char first = cursor[0];
  if (first < 0x80) {
    *length = first;
    cursor += 1;
  } else if (first == 0x81 && left >= 2) {
    *length = cursor[1];
    cursor += 2;
  } else if (first == 0x82 && left >= 3) {
    *length = static_cast<uint16_t>((cursor[1] << 8) | cursor[2]);
    cursor += 3;
  } else {
    return kCodecFailed;  // indefinite, four-byte and longer forms, or cut short
  }
  return kCodecOk;
}

// Big-endian contents of 1 to 5 bytes; of five the first falls out of the
// 32 bits, whatever it holds.
inline bool TakeContents(const unsigned char *cursor, const unsigned char *end, uint16_t length, uint32_t *bits) {
  if (length == 0 || length > 5 || length > Remaining(cursor, end)) return false;
  uint32_t v = 0;
  for (uint16_t i = 0; i < length; ++i) v = (v << 8) | cursor[i];
  *bits = v;
  return true;
}

inline int TakeSigned(const unsigned char *&cursor, const unsigned char *end, int32_t *value, uint16_t length) {
  uint32_t bits = 0;
  if (!TakeContents(cursor, end, length, &bits)) return kCodecFailed;
  if (length < 4) {
    const uint32_t sign = 1u << (8 * length - 1);
    if (bits & sign) bits |= ~((sign << 1) - 1);
  }
  *value = static_cast<int32_t>(bits);
  cursor += length;
  return kCodecOk;
}

inline int TakeUnsigned(const unsigned char *&cursor, const unsigned char *end, uint32_t *value, uint16_t length) {
  uint32_t bits = 0;
  if (!TakeContents(cursor, end, length, &bits)) return kCodecFailed;
  *value = bits;
  cursor += length;
  return kCodecOk;
}

// The first subidentifier into arcs 0 and 1; the bytes it took, or 0 when it
// never ends. Arc 1 under arc 0 = 2 may take all 32 bits beyond the 80, so
// it is gathered in 64 bits; one wider still is past 80 all the same, and its
// arc 1 keeps the low 32 bits like any other arc. Out of line, so that the
// loop over the arcs stays as tight for 1.3 as without it (codec_bench).
[[gnu::noinline]] uint16_t TakeFirstArcs(const unsigned char *p, uint16_t length, uint32_t *arcs) {
  uint64_t first = 0;
  bool wide = false;
  for (uint16_t i = 0; i < length; ++i) {
    wide |= (first >> 57) != 0;
    first = (first << 7) | (p[i] & 0x7Fu);
    if (p[i] & 0x80) continue;
    const uint32_t arc0 = wide || first >= 80 ? 2 : first >= 40 ? 1 : 0;
    arcs[0] = arc0;
    arcs[1] = static_cast<uint32_t>(first - 40u * arc0);
    return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

// Arcs are stored as they are read; a refused OID may have overwritten arcs
// of the buffer but leaves its count. Arcs keep all 32 bits the storage
// holds (an arc beyond 32 bits lies outside SNMP's range and keeps its low
// 32 bits). A continuation byte at the very end closes no arc and is dropped.
// The first subidentifier is X.690's 40 x arc 0 + arc 1 with arc 0 at most 2,
// in as many bytes as any arc; one that never ends leaves no OID to read.
inline int TakeOid(const unsigned char *&cursor, const unsigned char *end, OID_ARCS *oid, uint16_t length) {
  if (!oid || length > Remaining(cursor, end)) return kCodecFailed;
  if (length == 0) {
    oid->count = 0;
    return kCodecOk;
  }
  const unsigned char *p = cursor;
  const uint16_t capacity = oid->capacity;
  uint32_t *arcs = oid->arcs;
  if (capacity < 2 || !arcs) return kCodecFailed;
  uint16_t i = 1;
  if (p[0] == 0x2B) {  // 1.3, where nearly every OID an agent sends lies
    arcs[0] = 1;
    arcs[1] = 3;
  } else {
    i = TakeFirstArcs(p, length, arcs);
    if (i == 0) return kCodecFailed;
  }
  uint16_t stored = 2;
  uint32_t running = 0;
  for (; i < length; ++i) {
    const unsigned char b = p[i];
    if (b & 0x80) {
      running = (running + (b & 0x7Fu)) << 7;
      continue;
    }
    if (stored >= capacity) return kCodecFailed;
    arcs[stored++] = running + b;
    running = 0;
  }
  oid->count = stored;
  cursor += length;
  return kCodecOk;
}

// Keeps at most `limit` bytes and the buffer's capacity.
inline int TakeOctets(const unsigned char *&cursor, const unsigned char *end, OCTETS *octets, uint16_t length,
                      uint16_t limit = kMaxOctetsKept) {
  if (!octets || length > Remaining(cursor, end)) return kCodecFailed;
  uint16_t n = length;
  if (n > limit) n = limit;
  if (n > octets->capacity) n = octets->capacity;
  if (n > 0) {
    if (!octets->data) return kCodecFailed;
    std::memcpy(octets->data, cursor, n);
  }
  octets->length = n;
  cursor += length;
  return kCodecOk;
}

inline int Skip(const unsigned char *&cursor, const unsigned char *end, uint16_t length) {
  if (length > Remaining(cursor, end)) return kCodecFailed;
  cursor += length;
  return kCodecOk;
}

// A required tag and the length after it.
inline int Expect(const unsigned char *&cursor, const unsigned char *end, unsigned char wanted, uint16_t *length) {
  unsigned char tag = 0;
  if (TakeTag(cursor, end, &tag) != kCodecOk || tag != wanted) return kCodecFailed;
  return TakeLength(cursor, end, length);
}

inline int ExpectSigned(const unsigned char *&cursor, const unsigned char *end, int32_t *value) {
  uint16_t length = 0;
  if (Expect(cursor, end, kTagInteger, &length) != kCodecOk) return kCodecFailed;
  return TakeSigned(cursor, end, value, length);
}

inline int ExpectUnsigned(const unsigned char *&cursor, const unsigned char *end, int32_t *value) {
  uint16_t length = 0;
  uint32_t bits = 0;
  if (Expect(cursor, end, kTagInteger, &length) != kCodecOk || TakeUnsigned(cursor, end, &bits, length) != kCodecOk)
    return kCodecFailed;
  *value = static_cast<int32_t>(bits);
  return kCodecOk;
}

// Where the header fields of an answer go, in either form.
struct HeaderFields {
  int32_t *version;
  OCTETS *community;
  int32_t *pduType;
  int32_t *requestId;
  int32_t *errorStatus;
  int32_t *errorIndex;
};

// Reads everything up to the varbind list's contents, storing each field as it
// is read; *listLength receives the list's declared length.
inline int ReadHeader(const unsigned char *&c, const unsigned char *end, const HeaderFields &f, uint16_t *listLength) {
  uint16_t length = 0;
  unsigned char pduTag = 0;
  if (Expect(c, end, kTagSequence, &length) != kCodecOk || ExpectUnsigned(c, end, f.version) != kCodecOk ||
      Expect(c, end, kTagOctets, &length) != kCodecOk || TakeOctets(c, end, f.community, length) != kCodecOk ||
      TakeTag(c, end, &pduTag) != kCodecOk)
    return kCodecFailed;
  *f.pduType = pduTag & 0x1F;
  if (TakeLength(c, end, &length) != kCodecOk || ExpectSigned(c, end, f.requestId) != kCodecOk ||
      ExpectUnsigned(c, end, f.errorStatus) != kCodecOk || ExpectUnsigned(c, end, f.errorIndex) != kCodecOk)
    return kCodecFailed;
  return Expect(c, end, kTagSequence, listLength);
}

// Where one varbind's value goes, in either form.
struct ValueFields {
  int32_t *integer;
  bool signedClass;  // every integer-class tag signed, not INTEGER alone
  OCTETS *octets;
  uint16_t octetLimit;
  OID_ARCS *oidValue;
};

inline int ReadValue(const unsigned char *&c, const unsigned char *end, unsigned char tag, uint16_t length,
                     const ValueFields &f) {
  switch (ClassOf(tag)) {
    case ValueClass::kInteger: {
      if (f.signedClass || tag == kTagInteger) return TakeSigned(c, end, f.integer, length);
      uint32_t bits = 0;
      if (TakeUnsigned(c, end, &bits, length) != kCodecOk) return kCodecFailed;
      *f.integer = static_cast<int32_t>(bits);
      return kCodecOk;
    }
    case ValueClass::kOctets:
      return TakeOctets(c, end, f.octets, length, f.octetLimit);
    case ValueClass::kOid:
      return TakeOid(c, end, f.oidValue, length);
    case ValueClass::kNull:
    case ValueClass::kNone:
      break;
  }
  return Skip(c, end, length);  // NULL and unknown tags keep no value
}

}  // namespace

OIDDecode::~OIDDecode() = default;

int OIDDecode::ReadTag(const unsigned char *&cursor, const unsigned char *end, unsigned char *tag) {
  return TakeTag(cursor, end, tag);
}

int OIDDecode::ReadLength(const unsigned char *&cursor, const unsigned char *end, uint16_t *length) {
  return TakeLength(cursor, end, length);
}

int OIDDecode::ReadSignedInteger(const unsigned char *&cursor, const unsigned char *end, int32_t *value,
                                 uint16_t length) {
  return TakeSigned(cursor, end, value, length);
}

int OIDDecode::ReadUnsignedInteger(const unsigned char *&cursor, const unsigned char *end, uint32_t *value,
                                   uint16_t length) {
  return TakeUnsigned(cursor, end, value, length);
}

int OIDDecode::ReadOid(const unsigned char *&cursor, const unsigned char *end, OID_ARCS *oid, uint16_t length) {
  return TakeOid(cursor, end, oid, length);
}

int OIDDecode::ReadOctets(const unsigned char *&cursor, const unsigned char *end, OCTETS *octets, uint16_t length) {
  return TakeOctets(cursor, end, octets, length);
}

int OIDDecode::DecodeResponse(SNMP *handle, const unsigned char *data, uint16_t length) {
  const unsigned char *c = data;
  const unsigned char *end = data + length;
  OCTETS *community = handle->operation == SNMP_OP_SET ? &handle->writeCommunity : &handle->readCommunity;
  const HeaderFields header{&handle->version,         community,          &handle->answerPduType,
                            &handle->answerRequestId, &handle->errorStatus, &handle->errorIndex};
  uint16_t listLength = 0;
  if (ReadHeader(c, end, header, &listLength) != kCodecOk) return kCodecFailed;

  // The list's end is kept as an offset: the declared length may point past
  // the received bytes, and the readers then refuse the element that would.
  const unsigned char *listStart = c;
  OID_MESS *const *items = handle->items.data();
  const size_t itemCount = handle->items.size();
  size_t decoded = 0;
  while (static_cast<size_t>(c - listStart) < listLength) {
    if (decoded >= itemCount) return kCodecFailed;
    OID_MESS *item = items[decoded];
    uint16_t varbindLength = 0, nameLength = 0, valueLength = 0;
    unsigned char tag = 0;
    if (Expect(c, end, kTagSequence, &varbindLength) != kCodecOk || Expect(c, end, kTagOid, &nameLength) != kCodecOk ||
        nameLength >= varbindLength || TakeOid(c, end, item->answerOid, nameLength) != kCodecOk ||
        TakeTag(c, end, &tag) != kCodecOk)
      return kCodecFailed;
    item->answerType = tag;
    const ValueFields value{&item->answerInteger, true, item->answerOctets, kMaxOctetsKept, item->answerOidValue};
    if (TakeLength(c, end, &valueLength) != kCodecOk || ReadValue(c, end, tag, valueLength, value) != kCodecOk)
      return kCodecFailed;
    ++decoded;
  }
  handle->answerVarbindCount = static_cast<int32_t>(decoded);
  return kCodecOk;
}

int OIDDecode::DecodeMessage(SNMP_MSG *msg, const unsigned char *data, uint16_t length) {
  const uint32_t bound = msg->count;
  msg->count = 0;
  const unsigned char *c = data;
  const unsigned char *end = data + length;
  const HeaderFields header{&msg->version,   &msg->community,   &msg->pduType,
                            &msg->requestId, &msg->errorStatus, &msg->errorIndex};
  uint16_t listLength = 0;
  if (ReadHeader(c, end, header, &listLength) != kCodecOk) return kCodecFailed;

  SNMP_VARBIND *vars = msg->vars;  // as many entries as the caller allocated
  const unsigned char *listStart = c;
  while (static_cast<size_t>(c - listStart) < listLength) {
    if (msg->count >= bound) return kCodecFailed;
    SNMP_VARBIND &var = vars[msg->count];
    uint16_t varbindLength = 0, nameLength = 0, valueLength = 0;
    unsigned char tag = 0;
    if (Expect(c, end, kTagSequence, &varbindLength) != kCodecOk || Expect(c, end, kTagOid, &nameLength) != kCodecOk ||
        TakeOid(c, end, var.oid, nameLength) != kCodecOk || TakeTag(c, end, &tag) != kCodecOk)
      return kCodecFailed;
    var.type = tag;
    const ValueFields value{&var.intValue, false, var.octets, kWholeOctets, var.oidValue};
    if (TakeLength(c, end, &valueLength) != kCodecOk || ReadValue(c, end, tag, valueLength, value) != kCodecOk)
      return kCodecFailed;
    ++msg->count;
  }
  return kCodecOk;
}

int OIDDecode::ReadRequestId(const unsigned char *data, uint16_t length, int32_t *requestId) {
  const unsigned char *c = data;
  const unsigned char *end = data + length;
  uint16_t n = 0;
  unsigned char pduTag = 0;
  if (Expect(c, end, kTagSequence, &n) != kCodecOk || Expect(c, end, kTagInteger, &n) != kCodecOk ||
      Skip(c, end, n) != kCodecOk || Expect(c, end, kTagOctets, &n) != kCodecOk || Skip(c, end, n) != kCodecOk ||
      TakeTag(c, end, &pduTag) != kCodecOk || TakeLength(c, end, &n) != kCodecOk)
    return kCodecFailed;
  return ExpectSigned(c, end, requestId);
}

}  // namespace tarnwick
