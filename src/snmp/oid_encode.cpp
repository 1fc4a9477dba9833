#include "snmp/oid_encode.h"

#include <cstddef>
#include <cstring>

#include "snmp/ber.h"
#include "snmp/codec_result.h"
#include "snmp/snmp.h"

namespace tarnwick {
namespace {

constexpr size_t kMaxLength = 0xFFFF;  // the longest definite length written
// The first subidentifier, 40 x arc 0 + arc 1, takes up to six bytes; every
// further arc up to five.
constexpr size_t kMaxFirstSize = 6;
// Up to this many arcs an OID's contents stay below 128 bytes (6 + 5 x 24),
// so they can be stored in one pass behind a one-byte length.
constexpr uint16_t kShortOidArcs = 26;

// The helpers below are forced inline: the message encoder then keeps its
// cursor in a register, which is most of its speed.
#define TW_INLINE [[gnu::always_inline]] inline

// Sizes.

TW_INLINE size_t LengthFieldSize(size_t length) { return length < 0x80 ? 1 : length <= 0xFF ? 2 : 3; }

TW_INLINE size_t IntegerContentSize(int32_t value) {
  if (value >= -128 && value <= 127) return 1;
  if (value >= -32768 && value <= 32767) return 2;
  if (value >= -8388608 && value <= 8388607) return 3;
  return 4;
}

TW_INLINE size_t ArcSize(uint32_t arc) {
  return 1 + (arc >= (1u << 7)) + (arc >= (1u << 14)) + (arc >= (1u << 21)) + (arc >= (1u << 28));
}

// X.690's first subidentifier. First arcs outside its range (arc 0 above 2,
// arc 1 of 40 or more under arc 0 of 0 or 1) are not refused: the sum goes
// out all the same, as any encoder of the sum would send it.
TW_INLINE uint64_t FirstSubidentifier(const uint32_t *arcs) { return 40ull * arcs[0] + arcs[1]; }

TW_INLINE size_t FirstSize(uint64_t first) {
  size_t size = 1;
  while (first >= 0x80) {
    first >>= 7;
    ++size;
  }
  return size;
}

TW_INLINE bool OidUsable(const OID_ARCS *oid) { return oid && oid->count >= 2 && oid->arcs; }

TW_INLINE size_t OidContentSize(const OID_ARCS *oid) {
  size_t content = FirstSize(FirstSubidentifier(oid->arcs));
  for (uint16_t i = 2; i < oid->count; ++i) content += ArcSize(oid->arcs[i]);
  return content;
}

// The most a short OID (at most kShortOidArcs arcs) takes with tag and length.
TW_INLINE size_t ShortOidBound(const OID_ARCS *oid) { return 2 + kMaxFirstSize + 5 * (oid->count - 2u); }

// A descriptor without storage is no buffer either, unless it holds nothing.
TW_INLINE bool OctetsUsable(const OCTETS *octets) { return octets && (octets->data || octets->length == 0); }

TW_INLINE bool Fits(const unsigned char *cursor, const unsigned char *end, size_t size) {
  return cursor <= end && size <= static_cast<size_t>(end - cursor);
}

// Stores into room already checked; each returns the position after it.

TW_INLINE unsigned char *StoreLength(unsigned char *p, size_t length) {
  if (length < 0x80) {
    *p++ = static_cast<unsigned char>(length);
  } else if (length <= 0xFF) {
    *p++ = 0x81;
    *p++ = static_cast<unsigned char>(length);
  } else {
    *p++ = 0x82;
    *p++ = static_cast<unsigned char>(length >> 8);
    *p++ = static_cast<unsigned char>(length & 0xFF);
  }
  return p;
}

TW_INLINE unsigned char *StoreInteger(unsigned char *p, int32_t value, unsigned char tag) {
  const size_t content = IntegerContentSize(value);
  const uint32_t bits = static_cast<uint32_t>(value);
  p[0] = tag;
  p[1] = static_cast<unsigned char>(content);
  switch (content) {
    case 4:
      p[2] = static_cast<unsigned char>(bits >> 24);
      p[3] = static_cast<unsigned char>(bits >> 16);
      p[4] = static_cast<unsigned char>(bits >> 8);
      break;
    case 3:
      p[2] = static_cast<unsigned char>(bits >> 16);
      p[3] = static_cast<unsigned char>(bits >> 8);
      break;
    case 2:
      p[2] = static_cast<unsigned char>(bits >> 8);
      break;
    default:
      break;
  }
  p[1 + content] = static_cast<unsigned char>(bits);
  return p + 2 + content;
}

TW_INLINE unsigned char *StoreNull(unsigned char *p) {
  p[0] = kTagNull;
  p[1] = 0x00;
  return p + 2;
}

TW_INLINE unsigned char *StoreOctets(unsigned char *p, const OCTETS *octets, unsigned char tag) {
  const size_t n = octets->length;
  *p++ = tag;
  p = StoreLength(p, n);
  if (n > 0) std::memcpy(p, octets->data, n);
  return p + n;
}

// The first subidentifier, then every further arc, each in base 128.
// The arcs and their count are read once: a byte stored through p could
// alias them, and would make the compiler read them again after every store.
TW_INLINE unsigned char *StoreArcs(unsigned char *p, const OID_ARCS *oid) {
  const uint32_t *arcs = oid->arcs;
  const uint16_t count = oid->count;
  const uint64_t first = FirstSubidentifier(arcs);
  if (first >= 0x80) {
    for (size_t k = FirstSize(first) - 1; k > 0; --k) *p++ = static_cast<unsigned char>(0x80 | (first >> (7 * k)));
  }
  *p++ = static_cast<unsigned char>(first & 0x7F);
  uint16_t i = 2;
  // Most arcs take one byte; four of them at a time cost one test.
  while (i + 4 <= count && (arcs[i] | arcs[i + 1] | arcs[i + 2] | arcs[i + 3]) < 0x80) {
    p[0] = static_cast<unsigned char>(arcs[i]);
    p[1] = static_cast<unsigned char>(arcs[i + 1]);
    p[2] = static_cast<unsigned char>(arcs[i + 2]);
    p[3] = static_cast<unsigned char>(arcs[i + 3]);
    p += 4;
    i += 4;
  }
  for (; i < count; ++i) {
    const uint32_t arc = arcs[i];
    if (arc >= 0x80) {
      for (size_t k = ArcSize(arc) - 1; k > 0; --k) *p++ = static_cast<unsigned char>(0x80 | (arc >> (7 * k)));
    }
    *p++ = static_cast<unsigned char>(arc & 0x7F);
  }
  return p;
}

// A short OID: its length is known to take one byte once the arcs are stored.
TW_INLINE unsigned char *StoreShortOid(unsigned char *p, const OID_ARCS *oid) {
  unsigned char *end = StoreArcs(p + 2, oid);
  p[0] = kTagOid;
  p[1] = static_cast<unsigned char>(end - (p + 2));
  return end;
}

// The checked writers behind the members: they store nothing and leave the
// cursor when the element would reach past end.

TW_INLINE int PutByte(unsigned char *&cursor, const unsigned char *end, unsigned char byte) {
  if (!Fits(cursor, end, 1)) return kCodecFailed;
  *cursor++ = byte;
  return kCodecOk;
}

TW_INLINE int PutLength(unsigned char *&cursor, const unsigned char *end, uint16_t length) {
  if (!Fits(cursor, end, LengthFieldSize(length))) return kCodecFailed;
  cursor = StoreLength(cursor, length);
  return kCodecOk;
}

TW_INLINE int PutIntegerElement(unsigned char *&cursor, const unsigned char *end, int32_t value, unsigned char tag) {
  if (!Fits(cursor, end, 2 + IntegerContentSize(value))) return kCodecFailed;
  cursor = StoreInteger(cursor, value, tag);
  return kCodecOk;
}

TW_INLINE int PutNull(unsigned char *&cursor, const unsigned char *end) {
  if (!Fits(cursor, end, 2)) return kCodecFailed;
  cursor = StoreNull(cursor);
  return kCodecOk;
}

TW_INLINE int PutOctets(unsigned char *&cursor, const unsigned char *end, const OCTETS *octets, unsigned char tag) {
  if (!OctetsUsable(octets)) return kCodecFailed;
  const size_t n = octets->length;
  if (!Fits(cursor, end, 1 + LengthFieldSize(n) + n)) return kCodecFailed;
  cursor = StoreOctets(cursor, octets, tag);
  return kCodecOk;
}

TW_INLINE int PutOid(unsigned char *&cursor, const unsigned char *end, const OID_ARCS *oid) {
  if (!OidUsable(oid)) return kCodecFailed;
  if (oid->count <= kShortOidArcs && Fits(cursor, end, ShortOidBound(oid))) {
    cursor = StoreShortOid(cursor, oid);
    return kCodecOk;
  }
  // Longer OIDs, and short ones near the end of the area, are measured first.
  const size_t content = OidContentSize(oid);
  if (content > kMaxLength || !Fits(cursor, end, 1 + LengthFieldSize(content) + content)) return kCodecFailed;
  unsigned char *p = cursor;
  *p++ = kTagOid;
  cursor = StoreArcs(StoreLength(p, content), oid);
  return kCodecOk;
}

// One varbind as the shared encoder sees it, whichever record it comes from.
struct Varbind {
  const OID_ARCS *name;
  unsigned char tag;  // the low byte of the value type
  const int32_t *integer;
  const OCTETS *octets;
  const OID_ARCS *oidValue;
  uint16_t *encodedLength;
};

struct Header {
  int32_t version;
  const OCTETS *community;
  unsigned char pduTag;
  int32_t requestId;
  int32_t errorStatus;
  int32_t errorIndex;
};

TW_INLINE int PutValue(unsigned char *&cursor, const unsigned char *end, const Varbind &v) {
  switch (ClassOf(v.tag)) {
    case ValueClass::kInteger:
      return PutIntegerElement(cursor, end, *v.integer, v.tag);
    case ValueClass::kOctets:
      return PutOctets(cursor, end, v.octets, v.tag);
    case ValueClass::kNull:
      return PutNull(cursor, end);
    case ValueClass::kOid:
      return PutOid(cursor, end, v.oidValue);
    case ValueClass::kNone:
      break;
  }
  return kCodecOk;  // a type outside every class sends the name alone
}

// The most the name and value of a common varbind (short OIDs, buffers
// present) take; 0 for any other, which the checked writers handle.
TW_INLINE size_t CommonContentBound(const Varbind &v, ValueClass valueClass) {
  if (!OidUsable(v.name) || v.name->count > kShortOidArcs) return 0;
  const size_t name = ShortOidBound(v.name);
  switch (valueClass) {
    case ValueClass::kInteger:
      return name + 6;
    case ValueClass::kOctets:
      return OctetsUsable(v.octets) ? name + 4 + v.octets->length : 0;
    case ValueClass::kNull:
      return name + 2;
    case ValueClass::kOid:
      return OidUsable(v.oidValue) && v.oidValue->count <= kShortOidArcs ? name + ShortOidBound(v.oidValue) : 0;
    case ValueClass::kNone:
      break;
  }
  return name;
}

TW_INLINE unsigned char *StoreCommonContents(unsigned char *p, const Varbind &v, ValueClass valueClass) {
  p = StoreShortOid(p, v.name);
  switch (valueClass) {
    case ValueClass::kInteger:
      return StoreInteger(p, *v.integer, v.tag);
    case ValueClass::kOctets:
      return StoreOctets(p, v.octets, v.tag);
    case ValueClass::kNull:
      return StoreNull(p);
    case ValueClass::kOid:
      return StoreShortOid(p, v.oidValue);
    case ValueClass::kNone:
      break;
  }
  return p;
}

// The measuring pass writes the varbinds into the output area behind room for
// the shortest header, each behind a one-byte length that is widened (its
// contents moved up) when they reach 128 bytes; their sizes go to the
// encoded lengths. The writing pass then knows every header length, moves the
// varbinds up to where the header ends and writes the header in front. So
// each length is written once in its shortest form and each arc stored once.
// Where the header is longer than the shortest, the message is longer by as
// much, so a measuring pass that runs out of room means a message that does
// not fit.
template <typename VarbindAt>
int Encode(const Header &h, uint32_t count, VarbindAt varbindAt, unsigned char *out, uint16_t *length) {
  const unsigned char *end = out + kMessageBufferSize;
  if (!OctetsUsable(h.community) || h.community->length > kMessageBufferSize) return kCodecFailed;
  const size_t communitySize = 1 + LengthFieldSize(h.community->length) + h.community->length;
  const size_t integers = 2 + IntegerContentSize(h.requestId) + 2 + IntegerContentSize(h.errorStatus) + 2 +
                          IntegerContentSize(h.errorIndex);
  const size_t versionSize = 2 + IntegerContentSize(h.version);
  // 30 L, version, community, PDU tag and L, the three integers, 30 L.
  const size_t shortestHeader = 2 + versionSize + communitySize + 2 + integers + 2;
  if (shortestHeader > kMessageBufferSize) return kCodecFailed;

  unsigned char *const list = out + shortestHeader;
  unsigned char *c = list;
  for (uint32_t i = 0; i < count; ++i) {
    const Varbind v = varbindAt(i);
    unsigned char *varbind = c;
    // Room for the 30 L in front and for widening its length.
    const ValueClass valueClass = ClassOf(v.tag);
    const size_t bound = CommonContentBound(v, valueClass);
    if (bound > 0 && Fits(c, end, 4 + bound)) {
      c = StoreCommonContents(c + 2, v, valueClass);
    } else {
      if (!Fits(c, end, 2)) return kCodecFailed;
      c += 2;
      if (PutOid(c, end, v.name) || PutValue(c, end, v)) return kCodecFailed;
    }
    const size_t content = static_cast<size_t>(c - (varbind + 2));
    const size_t wider = LengthFieldSize(content) - 1;
    if (wider > 0) {
      if (!Fits(c, end, wider)) return kCodecFailed;
      std::memmove(varbind + 2 + wider, varbind + 2, content);
      c += wider;
    }
    varbind[0] = kTagSequence;
    StoreLength(varbind + 1, content);
    *v.encodedLength = static_cast<uint16_t>(content);
  }

  const size_t listLength = static_cast<size_t>(c - list);
  const size_t pduLength = integers + 1 + LengthFieldSize(listLength) + listLength;
  const size_t messageLength = versionSize + communitySize + 1 + LengthFieldSize(pduLength) + pduLength;
  const size_t total = 1 + LengthFieldSize(messageLength) + messageLength;
  if (total > kMessageBufferSize) return kCodecFailed;
  const size_t headerSize = total - listLength;
  if (headerSize != shortestHeader) std::memmove(out + headerSize, list, listLength);

  c = out;
  if (PutByte(c, end, kTagSequence) || PutLength(c, end, static_cast<uint16_t>(messageLength)) ||
      PutIntegerElement(c, end, h.version, kTagInteger) || PutOctets(c, end, h.community, kTagOctets) ||
      PutByte(c, end, h.pduTag) || PutLength(c, end, static_cast<uint16_t>(pduLength)) ||
      PutIntegerElement(c, end, h.requestId, kTagInteger) || PutIntegerElement(c, end, h.errorStatus, kTagInteger) ||
      PutIntegerElement(c, end, h.errorIndex, kTagInteger) || PutByte(c, end, kTagSequence) ||
      PutLength(c, end, static_cast<uint16_t>(listLength)))
    return kCodecFailed;
  *length = static_cast<uint16_t>(total);
  return kCodecOk;
}

#undef TW_INLINE

}  // namespace

OIDEncode::~OIDEncode() = default;

int OIDEncode::EncodeRequest(SNMP *handle, unsigned char *out, uint16_t *length) {
  // A negative count is taken as unsigned, so it too lies beyond the items.
  const uint32_t count = static_cast<uint32_t>(handle->itemCount);
  if (count > handle->items.size()) return kCodecFailed;
  const Header h{handle->version,
                 handle->operation == SNMP_OP_SET ? &handle->writeCommunity : &handle->readCommunity,
                 static_cast<unsigned char>(kTagPduBase | (handle->operation & 0xFF)),
                 handle->requestId,
                 handle->errorStatus,
                 handle->errorIndex};
  OID_MESS *const *items = handle->items.data();
  return Encode(h, count, [items](uint32_t i) {
    OID_MESS *item = items[i];
    return Varbind{item->requestOid,       static_cast<unsigned char>(item->requestType & 0xFF),
                   &item->requestInteger,  item->requestOctets,
                   item->requestOidValue,  &item->encodedLength};
  }, out, length);
}

int OIDEncode::EncodeMessage(SNMP_MSG *msg, unsigned char *out, uint16_t *length) {
  const Header h{msg->version,   &msg->community,   static_cast<unsigned char>(kTagPduBase | (msg->pduType & 0xFF)),
                 msg->requestId, msg->errorStatus,  msg->errorIndex};
  // The entries run on past the declared one-element array, as far as the
  // caller allocated them.
  SNMP_VARBIND *vars = msg->vars;
  return Encode(h, msg->count, [vars](uint32_t i) {
    SNMP_VARBIND &var = vars[i];
    return Varbind{var.oid, static_cast<unsigned char>(var.type & 0xFF), &var.intValue, var.octets, var.oidValue,
                   &var.encodedLength};
  }, out, length);
}

int OIDEncode::WriteByte(unsigned char *&cursor, const unsigned char *end, unsigned char byte) {
  return PutByte(cursor, end, byte);
}

int OIDEncode::WriteLength(unsigned char *&cursor, const unsigned char *end, uint16_t length) {
  return PutLength(cursor, end, length);
}

int OIDEncode::WriteInteger(unsigned char *&cursor, const unsigned char *end, int32_t value, unsigned char tag) {
  return PutIntegerElement(cursor, end, value, tag);
}

int OIDEncode::WriteIntegerRef(unsigned char *&cursor, const unsigned char *end, const int32_t *value,
                               unsigned char tag) {
  return PutIntegerElement(cursor, end, *value, tag);
}

int OIDEncode::PutInteger(unsigned char *&cursor, const unsigned char *end, int32_t value, unsigned char tag) {
  return PutIntegerElement(cursor, end, value, tag);
}

int OIDEncode::WriteNull(unsigned char *&cursor, const unsigned char *end) { return PutNull(cursor, end); }

int OIDEncode::WriteOctets(unsigned char *&cursor, const unsigned char *end, const OCTETS *octets,
                           unsigned char tag) {
  return PutOctets(cursor, end, octets, tag);
}

int OIDEncode::WriteOid(unsigned char *&cursor, const unsigned char *end, const OID_ARCS *oid) {
  return PutOid(cursor, end, oid);
}

}  // namespace tarnwick
