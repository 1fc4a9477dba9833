#include "snmp/oid_encode.h"

#include <cstddef>
#include <cstring>

#include "snmp/snmp.h"

namespace tarnwick {
namespace {

constexpr unsigned char kTagInteger = 0x02;
constexpr unsigned char kTagOctets = 0x04;
constexpr unsigned char kTagNull = 0x05;
constexpr unsigned char kTagOid = 0x06;
constexpr unsigned char kTagSequence = 0x30;
constexpr unsigned char kTagPduBase = 0xA0;
constexpr int kOperationSet = 3;

enum class ValueClass { kInteger, kOctets, kNull, kOid, kNone };

ValueClass ClassOf(unsigned char tag) {
  switch (tag) {
    case 0x01: case 0x02: case 0x41: case 0x42: case 0x43:
      return ValueClass::kInteger;
    case 0x04: case 0x40: case 0x44:
      return ValueClass::kOctets;
    case 0x05:
      return ValueClass::kNull;
    case 0x06:
      return ValueClass::kOid;
    default:
      return ValueClass::kNone;
  }
}

size_t LengthFieldSize(size_t length) { return length < 0x80 ? 1 : length <= 0xFF ? 2 : 3; }

size_t IntegerContentSize(int32_t value) {
  if (value >= -128 && value <= 127) return 1;
  if (value >= -32768 && value <= 32767) return 2;
  if (value >= -8388608 && value <= 8388607) return 3;
  return 4;
}

size_t ArcSize(uint32_t arc) {
  size_t n = 1;
  while (n < 5 && arc >= (1u << (7 * n))) ++n;
  return n;
}

bool Fits(const unsigned char *cursor, const unsigned char *end, size_t size) {
  return cursor <= end && size <= static_cast<size_t>(end - cursor);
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

int WriteValue(OIDEncode &enc, unsigned char *&cursor, const unsigned char *end, const Varbind &v, bool measuring) {
  switch (ClassOf(v.tag)) {
    case ValueClass::kInteger:
      return measuring ? enc.PutInteger(cursor, end, *v.integer, v.tag) : enc.WriteIntegerRef(cursor, end, v.integer, v.tag);
    case ValueClass::kOctets:
      return enc.WriteOctets(cursor, end, v.octets, v.tag);
    case ValueClass::kNull:
      return enc.WriteNull(cursor, end);
    case ValueClass::kOid:
      return enc.WriteOid(cursor, end, v.oidValue);
    case ValueClass::kNone:
      break;
  }
  return 0;  // a type outside every class sends the name alone
}

// Measures every element by writing it at the start of out, where the writing
// pass overwrites it later; so a size is always what the writer really writes.
template <typename VarbindAt>
int Encode(OIDEncode &enc, const Header &h, uint32_t count, VarbindAt varbindAt, unsigned char *out,
           uint16_t *length) {
  const unsigned char *end = out + kMessageBufferSize;
  auto measure = [&](auto write, size_t *size) {
    unsigned char *scratch = out;
    if (write(scratch) != 0) return false;
    *size = static_cast<size_t>(scratch - out);
    return true;
  };

  size_t listLength = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Varbind v = varbindAt(i);
    size_t content = 0;
    bool ok = measure([&](unsigned char *&c) {
      if (enc.WriteOid(c, end, v.name) != 0) return 5;
      return WriteValue(enc, c, end, v, true);
    }, &content);
    if (!ok) return 5;
    *v.encodedLength = static_cast<uint16_t>(content);
    listLength += 1 + LengthFieldSize(content) + content;
    // Past the buffer the 16-bit lengths could wrap; stop before they do.
    if (listLength > kMessageBufferSize) return 5;
  }

  size_t requestIdSize = 0, errorStatusSize = 0, errorIndexSize = 0, versionSize = 0, communitySize = 0;
  if (!measure([&](unsigned char *&c) { return enc.WriteInteger(c, end, h.requestId, kTagInteger); }, &requestIdSize) ||
      !measure([&](unsigned char *&c) { return enc.WriteInteger(c, end, h.errorStatus, kTagInteger); }, &errorStatusSize) ||
      !measure([&](unsigned char *&c) { return enc.WriteInteger(c, end, h.errorIndex, kTagInteger); }, &errorIndexSize) ||
      !measure([&](unsigned char *&c) { return enc.WriteInteger(c, end, h.version, kTagInteger); }, &versionSize) ||
      !measure([&](unsigned char *&c) { return enc.WriteOctets(c, end, h.community, kTagOctets); }, &communitySize))
    return 5;
  const size_t pduLength =
      requestIdSize + errorStatusSize + errorIndexSize + 1 + LengthFieldSize(listLength) + listLength;
  const size_t messageLength = versionSize + communitySize + 1 + LengthFieldSize(pduLength) + pduLength;
  if (1 + LengthFieldSize(messageLength) + messageLength > kMessageBufferSize) return 5;

  unsigned char *c = out;
  if (enc.WriteByte(c, end, kTagSequence) || enc.WriteLength(c, end, static_cast<uint16_t>(messageLength)) ||
      enc.WriteInteger(c, end, h.version, kTagInteger) || enc.WriteOctets(c, end, h.community, kTagOctets) ||
      enc.WriteByte(c, end, h.pduTag) || enc.WriteLength(c, end, static_cast<uint16_t>(pduLength)) ||
      enc.WriteInteger(c, end, h.requestId, kTagInteger) || enc.WriteInteger(c, end, h.errorStatus, kTagInteger) ||
      enc.WriteInteger(c, end, h.errorIndex, kTagInteger) || enc.WriteByte(c, end, kTagSequence) ||
      enc.WriteLength(c, end, static_cast<uint16_t>(listLength)))
    return 5;
  for (uint32_t i = 0; i < count; ++i) {
    Varbind v = varbindAt(i);
    if (enc.WriteByte(c, end, kTagSequence) || enc.WriteLength(c, end, *v.encodedLength) ||
        enc.WriteOid(c, end, v.name) || WriteValue(enc, c, end, v, false))
      return 5;
  }
  *length = static_cast<uint16_t>(c - out);
  return 0;
}

}  // namespace

OIDEncode::~OIDEncode() = default;

int OIDEncode::EncodeRequest(SNMP *handle, unsigned char *out, uint16_t *length) {
  // A negative count is taken as unsigned, so it too lies beyond the items.
  const uint32_t count = static_cast<uint32_t>(handle->itemCount);
  if (count > handle->items.size()) return 5;
  const Header h{handle->version,
                 handle->operation == kOperationSet ? &handle->writeCommunity : &handle->readCommunity,
                 static_cast<unsigned char>(kTagPduBase | (handle->operation & 0xFF)),
                 handle->requestId,
                 handle->errorStatus,
                 handle->errorIndex};
  return Encode(*this, h, count, [handle](uint32_t i) {
    OID_MESS *item = handle->items[i];
    return Varbind{item->requestOid,       static_cast<unsigned char>(item->requestType & 0xFF),
                   &item->requestInteger,  item->requestOctets,
                   item->requestOidValue,  &item->encodedLength};
  }, out, length);
}

int OIDEncode::EncodeMessage(SNMP_MSG *msg, unsigned char *out, uint16_t *length) {
  const Header h{msg->version,   &msg->community,    static_cast<unsigned char>(kTagPduBase | (msg->pduType & 0xFF)),
                 msg->requestId, msg->errorStatus,   msg->errorIndex};
  // The entries run on past the declared one-element array, as far as the
  // caller allocated them.
  SNMP_VARBIND *vars = msg->vars;
  return Encode(*this, h, msg->count, [vars](uint32_t i) {
    SNMP_VARBIND &var = vars[i];
    return Varbind{var.oid, static_cast<unsigned char>(var.type & 0xFF), &var.intValue, var.octets, var.oidValue,
                   &var.encodedLength};
  }, out, length);
}

int OIDEncode::WriteByte(unsigned char *&cursor, const unsigned char *end, unsigned char byte) {
  if (!Fits(cursor, end, 1)) return 5;
  *cursor++ = byte;
  return 0;
}

int OIDEncode::WriteLength(unsigned char *&cursor, const unsigned char *end, uint16_t length) {
  const size_t size = LengthFieldSize(length);
  if (!Fits(cursor, end, size)) return 5;
  if (size == 1) {
    *cursor++ = static_cast<unsigned char>(length);
  } else if (size == 2) {
    *cursor++ = 0x81;
    *cursor++ = static_cast<unsigned char>(length);
  } else {
    *cursor++ = 0x82;
    *cursor++ = static_cast<unsigned char>(length >> 8);
    *cursor++ = static_cast<unsigned char>(length & 0xFF);
  }
  return 0;
}

int OIDEncode::WriteInteger(unsigned char *&cursor, const unsigned char *end, int32_t value, unsigned char tag) {
  const size_t content = IntegerContentSize(value);
  if (!Fits(cursor, end, 2 + content)) return 5;
  *cursor++ = tag;
  *cursor++ = static_cast<unsigned char>(content);
  const uint32_t bits = static_cast<uint32_t>(value);
  for (size_t k = content; k-- > 0;) *cursor++ = static_cast<unsigned char>(bits >> (8 * k));
  return 0;
}

int OIDEncode::WriteIntegerRef(unsigned char *&cursor, const unsigned char *end, const int32_t *value,
                               unsigned char tag) {
  return WriteInteger(cursor, end, *value, tag);
}

int OIDEncode::PutInteger(unsigned char *&cursor, const unsigned char *end, int32_t value, unsigned char tag) {
  return WriteInteger(cursor, end, value, tag);
}

int OIDEncode::WriteNull(unsigned char *&cursor, const unsigned char *end) {
  if (!Fits(cursor, end, 2)) return 5;
  *cursor++ = kTagNull;
  *cursor++ = 0x00;
  return 0;
}

int OIDEncode::WriteOctets(unsigned char *&cursor, const unsigned char *end, const OCTETS *octets,
                           unsigned char tag) {
  // A descriptor without storage is no buffer either, unless it holds nothing.
  if (!octets || (!octets->data && octets->length > 0)) return 5;
  const size_t n = octets->length;
  if (!Fits(cursor, end, 1 + LengthFieldSize(n) + n)) return 5;
  *cursor++ = tag;
  WriteLength(cursor, end, octets->length);
  if (n > 0) std::memcpy(cursor, octets->data, n);
  cursor += n;
  return 0;
}

int OIDEncode::WriteOid(unsigned char *&cursor, const unsigned char *end, const OID_ARCS *oid) {
  if (!oid || oid->count < 2 || !oid->arcs) return 5;
  size_t content = 1;
  for (uint16_t i = 2; i < oid->count; ++i) content += ArcSize(oid->arcs[i]);
  if (content > 0xFFFF || !Fits(cursor, end, 1 + LengthFieldSize(content) + content)) return 5;
  *cursor++ = kTagOid;
  WriteLength(cursor, end, static_cast<uint16_t>(content));
  *cursor++ = static_cast<unsigned char>(40u * oid->arcs[0] + oid->arcs[1]);
  for (uint16_t i = 2; i < oid->count; ++i) {
    const uint32_t arc = oid->arcs[i];
    for (size_t k = ArcSize(arc); k-- > 0;) {
      const unsigned char group = static_cast<unsigned char>((arc >> (7 * k)) & 0x7F);
      *cursor++ = k > 0 ? static_cast<unsigned char>(group | 0x80) : group;
    }
  }
  return 0;
}

}  // namespace tarnwick
