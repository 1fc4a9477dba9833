#include "snmp/oid_mess.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarnwick {
namespace {

constexpr int kOidTextLimit = sizeof(OID_VALUE::oid);      // 512
constexpr int kValueFieldSize = sizeof(OID_VALUE::value);  // 256

OID_ARCS *NewArcs(uint16_t capacity) {
  auto *arcs = new OID_ARCS{capacity, capacity, nullptr};
  arcs->arcs = new uint32_t[capacity + 1]();
  return arcs;
}

OCTETS *NewOctets(uint16_t length, size_t storage) {
  auto *octets = new OCTETS{length, kItemOctetCapacity, nullptr};
  octets->data = new unsigned char[storage]();
  return octets;
}

void FreeArcs(OID_ARCS *&arcs) {
  if (!arcs) return;
  delete[] arcs->arcs;
  delete arcs;
  arcs = nullptr;
}

void FreeOctets(OCTETS *&octets) {
  if (!octets) return;
  delete[] octets->data;
  delete octets;
  octets = nullptr;
}

// A record length outside 0..256 is clamped so that nothing is read past
// the 256-byte value field.
int ClampedLength(int32_t length) {
  if (length < 0) return 0;
  return length > kValueFieldSize ? kValueFieldSize : length;
}

// Dotted text to arcs. Every part goes through atoi's conversion (strtol,
// then the int), so junk gives 0 and a negative number wraps.
OID_ARCS *ParseDotted(const char *text, size_t limit) {
  std::string copy(text, strnlen(text, limit));
  size_t parts = 1;
  for (char c : copy)
    if (c == '.') ++parts;
  // The arc count lives in 16 bits; a text longer than that many parts
  // cannot be told apart from a shorter one, so it keeps the first 65535.
  if (parts > 0xFFFF) parts = 0xFFFF;
  auto *arcs = new OID_ARCS{static_cast<uint16_t>(parts), static_cast<uint16_t>(parts), nullptr};
  arcs->arcs = new uint32_t[parts + 1]();
  size_t start = 0;
  for (size_t i = 0; i < parts; ++i) {
    size_t dot = copy.find('.', start);
    std::string part = copy.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    arcs->arcs[i] = static_cast<uint32_t>(static_cast<int>(std::strtol(part.c_str(), nullptr, 10)));
    start = dot == std::string::npos ? copy.size() : dot + 1;
  }
  return arcs;
}


// Copies a text into a fixed field, cut to the field with its NUL; returns
// the characters written.
int CopyText(char *field, size_t size, const std::string &text) {
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
  return static_cast<int>(n);
}

// IpAddress text of at least three dots to four bytes; false when rejected.
bool ParseIpText(const char *value, int length, unsigned char out[4]) {
  std::string text(value, static_cast<size_t>(length));
  text.resize(strnlen(text.c_str(), text.size()));
  size_t cursor = 0;
  for (int i = 0; i < 3; ++i) {
    size_t dot = text.find('.', cursor);
    if (dot == std::string::npos) return false;
    out[i] = static_cast<unsigned char>(std::atoi(text.substr(cursor, dot - cursor).c_str()));
    cursor = dot + 1;
  }
  out[3] = static_cast<unsigned char>(std::atoi(text.c_str() + cursor));
  return true;
}

}  // namespace

std::string JoinArcs(const OID_ARCS *arcs, bool asSigned) {
  std::string text;
  if (!arcs) return text;
  char digits[16];
  for (uint16_t i = 0; i < arcs->count; ++i) {
    if (asSigned)
      std::snprintf(digits, sizeof digits, "%d", static_cast<int32_t>(arcs->arcs[i]));
    else
      std::snprintf(digits, sizeof digits, "%u", arcs->arcs[i]);
    if (i) text += '.';
    text += digits;
  }
  return text;
}

OID_MESS::OID_MESS()
    : requestType(0),
      requestInteger(0),
      answerType(0),
      answerInteger(0),
      requestOid(nullptr),
      requestOidValue(nullptr),
      requestOctets(nullptr),
      encodedLength(0),
      answerOid(nullptr),
      answerOidValue(nullptr),
      answerOctets(nullptr) {}

OID_MESS::~OID_MESS() { FreeBuffers(); }

void OID_MESS::FreeBuffers() {
  FreeArcs(requestOid);
  FreeArcs(requestOidValue);
  FreeArcs(answerOid);
  FreeArcs(answerOidValue);
  FreeOctets(requestOctets);
  FreeOctets(answerOctets);
}

int OID_MESS::InitFromRecord(const OID_VALUE *record) {
  FreeBuffers();
  requestType = record->type;
  ParseRequestOid(record->oid);
  // Answer OID buffers start zero-filled, so an item no answer has reached
  // reads as thirty 0 arcs rather than as whatever the heap held.
  answerOid = NewArcs(kAnswerOidCapacity);
  switch (requestType) {
    case SNMP_TYPE_INTEGER:
    case SNMP_TYPE_COUNTER32:
    case SNMP_TYPE_GAUGE32:
    case SNMP_TYPE_TIMETICKS:
      requestInteger = record->length;
      break;
    case SNMP_TYPE_OCTETS:
    case SNMP_TYPE_HEX: {
      int n = ClampedLength(record->length);
      requestOctets = NewOctets(static_cast<uint16_t>(n), n + 1);
      std::memcpy(requestOctets->data, record->value, n);
      answerOctets = NewOctets(0, kItemOctetCapacity + 1);
      break;
    }
    case SNMP_TYPE_NULL:
      requestOctets = NewOctets(0, kItemOctetCapacity + 1);
      answerOctets = NewOctets(0, kItemOctetCapacity + 1);
      answerOidValue = NewArcs(kAnswerOidCapacity);
      break;
    case SNMP_TYPE_OID:
      ParseRequestOidValue(record->value);
      answerOidValue = NewArcs(kAnswerOidCapacity);
      break;
    case SNMP_TYPE_IPADDRESS: {
      requestOctets = NewOctets(4, 5);
      bool ok = true;
      if (record->length == 4)
        std::memcpy(requestOctets->data, record->value, 4);
      else
        ok = ParseIpText(record->value, ClampedLength(record->length), requestOctets->data);
      if (!ok) {
        FreeOctets(requestOctets);
        return 0;
      }
      answerOctets = NewOctets(0, kItemOctetCapacity + 1);
      break;
    }
    default:
      break;
  }
  return 1;
}

void OID_MESS::ParseRequestOid(const char *text) {
  FreeArcs(requestOid);
  requestOid = ParseDotted(text, kOidTextLimit);
}

void OID_MESS::ParseRequestOidValue(const char *text) {
  FreeArcs(requestOidValue);
  requestOidValue = ParseDotted(text, kValueFieldSize);
}

void OID_MESS::ToRecord(OID_VALUE *record) const {
  CopyText(record->oid, sizeof record->oid, ResponseOidText(0));
  record->type = answerType;
  switch (answerType) {
    case SNMP_TYPE_INTEGER:
    case SNMP_TYPE_COUNTER32:
    case SNMP_TYPE_GAUGE32:
    case SNMP_TYPE_TIMETICKS:
      record->length = answerInteger;
      record->value[0] = '\0';
      break;
    case SNMP_TYPE_OCTETS:
    case SNMP_TYPE_OPAQUE:
      if (!answerOctets) break;
      std::memcpy(record->value, answerOctets->data, answerOctets->length);
      record->value[answerOctets->length] = '\0';
      record->length = answerOctets->length;
      break;
    case SNMP_TYPE_OID:
      // Thirty signed arcs can need 360 characters; the text is cut to the
      // 255 the field holds with its NUL.
      if (!answerOidValue) break;
      record->length = CopyText(record->value, sizeof record->value, ResponseOidText(1));
      break;
    case SNMP_TYPE_IPADDRESS: {
      if (!answerOctets) break;
      std::memset(record->value, 0, kValueFieldSize - 1);
      std::string text;
      char digits[4];
      for (uint16_t i = 0; i < answerOctets->length; ++i) {
        std::snprintf(digits, sizeof digits, "%u", answerOctets->data[i]);
        if (i) text += '.';
        text += digits;
      }
      // An address of more than 64 octets is cut to the 255 characters
      // the field holds with its NUL.
      record->length = CopyText(record->value, sizeof record->value, text);
      break;
    }
    default:
      break;
  }
}

void OID_MESS::ToRequestRecord(OID_VALUE *record) const {
  std::string oid = RequestOidText();
  if (oid.size() > sizeof record->oid - 1) {
    CopyText(record->oid, sizeof record->oid, oid);
    return;
  }
  CopyText(record->oid, sizeof record->oid, oid);
  record->type = requestType;
  if (requestOctets && requestOctets->length < kValueFieldSize) {
    std::memcpy(record->value, requestOctets->data, requestOctets->length);
    record->value[requestOctets->length] = '\0';
    record->length = requestOctets->length;
  }
}

std::string OID_MESS::RequestOidText() const { return JoinArcs(requestOid, false); }

std::string OID_MESS::ResponseOidText(int which) const {
  return JoinArcs(which == 0 ? answerOid : answerOidValue, true);
}

std::string OID_MESS::ResponseOidShortText() const { return ResponseOidText(0); }

void HexPairsToBytes(const char *hex, int n, unsigned char *out) {
  for (int i = 0; i < n; ++i) {
    unsigned value = 0;
    if (std::sscanf(hex + 2 * i, "%02x", &value) != 1 || value > 255) return;
    out[i] = static_cast<unsigned char>(value);
  }
}

}  // namespace tarnwick
