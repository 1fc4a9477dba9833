// Shared helpers of the codec tests: byte texts, a small BER builder for
// answers, request handles built from records, and a gmain message block with
// buffers of its own.
#ifndef TARNWICK_TESTS_SNMP_CODEC_FIXTURE_H
#define TARNWICK_TESTS_SNMP_CODEC_FIXTURE_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "snmp/snmp.h"
#include "tarnwick.h"

namespace tarnwick::test {

using Bytes = std::vector<unsigned char>;

// "30 21 02" (spaces optional) to bytes.
inline Bytes Hex(const std::string &text) {
  Bytes out;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string ToHex(const unsigned char *data, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    if (i) text += ' ';
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 15];
  }
  return text;
}
inline std::string ToHex(const Bytes &b) { return ToHex(b.data(), b.size()); }

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One element with its length in the shortest definite form.
inline Bytes Tlv(unsigned char tag, const Bytes &contents) {
  Bytes out{tag};
  size_t n = contents.size();
  if (n < 0x80) {
    out.push_back(static_cast<unsigned char>(n));
  } else if (n <= 0xFF) {
    out.push_back(0x81);
    out.push_back(static_cast<unsigned char>(n));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<unsigned char>(n >> 8));
    out.push_back(static_cast<unsigned char>(n & 0xFF));
  }
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}

inline Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// A varbind of a name element's contents and a whole value element.
inline Bytes Varbind(const Bytes &nameContents, const Bytes &value) {
  return Tlv(0x30, Join({Tlv(0x06, nameContents), value}));
}

// An answer: version 0, the community, PDU tag, request-id 201, the status
// and index given as INTEGER contents, then the varbinds.
inline Bytes Answer(const std::vector<Bytes> &varbinds, const std::string &community = "public",
                    unsigned char pduTag = 0xA2, const Bytes &status = {0x00}, const Bytes &index = {0x00}) {
  Bytes list;
  for (const Bytes &v : varbinds) list.insert(list.end(), v.begin(), v.end());
  return Tlv(0x30, Join({Tlv(0x02, {0x00}), Tlv(0x04, Text(community)),
                         Tlv(pduTag, Join({Tlv(0x02, {0x00, 0xC9}), Tlv(0x02, status), Tlv(0x02, index),
                                           Tlv(0x30, list)}))}));
}

// 1.3.6.1.2.1.1.1.0, sysDescr.0, as OID contents.
inline Bytes SysDescrName() { return Hex("2B 06 01 02 01 01 01 00"); }

// A record for SetItems; value bytes copied into the value field.
inline OID_VALUE Record(const char *oid, int type, int32_t length = 0, const void *value = nullptr,
                        size_t valueSize = 0) {
  OID_VALUE r{};
  std::strncpy(r.oid, oid, sizeof r.oid - 1);
  r.type = type;
  r.length = length;
  if (value) std::memcpy(r.value, value, valueSize);
  return r;
}

inline OID_VALUE TextRecord(const char *oid, int type, const std::string &text) {
  return Record(oid, type, static_cast<int32_t>(text.size()), text.data(), text.size());
}

// A handle with the given communities and operation, its items built from
// the records, and itemCount set as a load sets it.
inline std::unique_ptr<SNMP> MakeHandle(int operation, const std::vector<OID_VALUE> &records,
                                        const char *read = "public", const char *write = "private") {
  auto h = std::make_unique<SNMP>(write, read, operation, SNMP_PROTOCOL_IP, 200);
  h->requestId = 201;
  if (!records.empty()) h->SetItems(records.data(), static_cast<int>(records.size()));
  h->itemCount = static_cast<int32_t>(h->items.size());
  return h;
}

inline std::vector<uint32_t> Arcs(const OID_ARCS *oid) {
  return oid ? std::vector<uint32_t>(oid->arcs, oid->arcs + oid->count) : std::vector<uint32_t>{};
}

inline Bytes OctetBytes(const OCTETS *o) { return o ? Bytes(o->data, o->data + o->length) : Bytes{}; }

// A gmain message block of n varbinds; each entry has a name buffer and an OID
// value buffer of capacity 30 and an octet buffer of capacity 255, each its own
// allocation of exactly the room the record rules give, so that a write past
// it shows under AddressSanitizer.
class MessageBlock {
 public:
  explicit MessageBlock(size_t n, uint16_t communityCapacity = 32, uint16_t arcCapacity = 30)
      : raw_(new unsigned char[sizeof(SNMP_MSG) + (n ? n - 1 : 0) * sizeof(SNMP_VARBIND)]()),
        community_(communityCapacity ? communityCapacity : 1) {
    msg_ = new (raw_.get()) SNMP_MSG{};
    msg_->community = OCTETS{0, communityCapacity, community_.data()};
    msg_->count = static_cast<uint32_t>(n);
    names_.resize(n);
    oidValues_.resize(n);
    octets_.resize(n);
    nameBuffers_.resize(n);
    oidValueBuffers_.resize(n);
    octetBuffers_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      names_[i].assign(arcCapacity + 1u, 0);
      oidValues_[i].assign(arcCapacity + 1u, 0);
      octets_[i].assign(256, 0);
      nameBuffers_[i] = OID_ARCS{0, arcCapacity, names_[i].data()};
      oidValueBuffers_[i] = OID_ARCS{0, arcCapacity, oidValues_[i].data()};
      octetBuffers_[i] = OCTETS{0, 255, octets_[i].data()};
      SNMP_VARBIND &v = var(i);
      v.type = SNMP_TYPE_NULL;
      v.oid = &nameBuffers_[i];
      v.octets = &octetBuffers_[i];
      v.oidValue = &oidValueBuffers_[i];
    }
  }

  SNMP_MSG *msg() { return msg_; }
  // Entries past the first lie beyond the declared one-element array.
  SNMP_VARBIND &var(size_t i) {
    SNMP_VARBIND *first = msg_->vars;
    return first[i];
  }

  void SetCommunity(const std::string &text) {
    std::memcpy(community_.data(), text.data(), text.size());
    msg_->community.length = static_cast<uint16_t>(text.size());
  }
  void SetName(size_t i, const std::vector<uint32_t> &arcs) { SetArcs(nameBuffers_[i], arcs); }
  void SetOidValue(size_t i, const std::vector<uint32_t> &arcs) { SetArcs(oidValueBuffers_[i], arcs); }
  void SetOctets(size_t i, const Bytes &bytes) {
    if (!bytes.empty()) std::memcpy(octets_[i].data(), bytes.data(), bytes.size());
    octetBuffers_[i].length = static_cast<uint16_t>(bytes.size());
  }
  std::string Community() const { return std::string(community_.begin(), community_.begin() + msg_->community.length); }

 private:
  static void SetArcs(OID_ARCS &buffer, const std::vector<uint32_t> &arcs) {
    if (!arcs.empty()) std::memcpy(buffer.arcs, arcs.data(), arcs.size() * sizeof(uint32_t));
    buffer.count = static_cast<uint16_t>(arcs.size());
  }

  std::unique_ptr<unsigned char[]> raw_;
  SNMP_MSG *msg_;
  std::vector<unsigned char> community_;
  std::vector<std::vector<uint32_t>> names_, oidValues_;
  std::vector<Bytes> octets_;
  std::vector<OID_ARCS> nameBuffers_, oidValueBuffers_;
  std::vector<OCTETS> octetBuffers_;
};

}  // namespace tarnwick::test

#endif
