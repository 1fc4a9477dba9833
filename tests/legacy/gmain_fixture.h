// Caller-side records of the gmain family for the tests: a message block
// with its varbinds and OID buffers, and the result array with octet buffers.
#ifndef TARNWICK_TESTS_LEGACY_GMAIN_FIXTURE_H
#define TARNWICK_TESTS_LEGACY_GMAIN_FIXTURE_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tarnwick.h"

namespace tarnwick::test {

constexpr int kMaxVars = 12;  // room beyond the family's ten, for the bound tests

inline std::vector<uint32_t> Arcs(const std::string &dotted) {
  std::vector<uint32_t> arcs;
  std::istringstream in(dotted);
  std::string part;
  while (std::getline(in, part, '.')) arcs.push_back(static_cast<uint32_t>(std::stoul(part)));
  return arcs;
}

inline std::string Dotted(const OID_ARCS &oid) {
  std::string text;
  for (uint16_t i = 0; i < oid.count; ++i) text += (i ? "." : "") + std::to_string(oid.arcs[i]);
  return text;
}

// An OID buffer of capacity 30 (arcs has room for one more).
struct OidBuffer {
  uint32_t arcs[31] = {};
  OID_ARCS oid{0, 30, arcs};

  void Set(const std::string &dotted) {
    std::vector<uint32_t> a = Arcs(dotted);
    oid.count = static_cast<uint16_t>(a.size());
    std::copy(a.begin(), a.end(), arcs);
  }
};

// A message block with room for kMaxVars varbinds, each with its own name
// and OID-value buffers.
class MessageBlock {
 public:
  MessageBlock() {
    std::memset(bytes_, 0, sizeof bytes_);
    for (int i = 0; i < kMaxVars; ++i) {
      msg()->vars[i].oid = &names_[i].oid;
      msg()->vars[i].oidValue = &values_[i].oid;
    }
  }
  SNMP_MSG *msg() { return reinterpret_cast<SNMP_MSG *>(bytes_); }
  SNMP_VARBIND &var(int i) { return msg()->vars[i]; }
  // The request names, one per varbind from the first on.
  void Names(const std::vector<std::string> &names) {
    for (size_t i = 0; i < names.size(); ++i) names_[i].Set(names[i]);
  }
  std::string Name(int i) const { return Dotted(names_[i].oid); }
  std::string OidValue(int i) const { return Dotted(values_[i].oid); }

 private:
  alignas(SNMP_MSG) unsigned char bytes_[sizeof(SNMP_MSG) + (kMaxVars - 1) * sizeof(SNMP_VARBIND)];
  OidBuffer names_[kMaxVars];
  OidBuffer values_[kMaxVars];
};

// The result array; every entry's octet buffer holds capacity bytes and
// its NUL, and starts filled with a marker so that writes show.
class Results {
 public:
  static constexpr unsigned char kMarker = 0xEE;
  static constexpr int32_t kIntMarker = -12345;

  explicit Results(uint16_t capacity = 255) {
    for (int i = 0; i < kMaxVars; ++i) {
      data_[i].assign(capacity + 1u, kMarker);
      octets_[i] = OCTETS{0xBEEF, capacity, data_[i].data()};
      vars_[i] = GMAIN_VAR{0xA0A0A0A0u, SNMP_TYPE_NULL, kIntMarker, &octets_[i], 0xB1B1B1B1u, 0xC2C2C2C2u};
    }
  }
  GMAIN_VAR *vars() { return vars_; }
  GMAIN_VAR &var(int i) { return vars_[i]; }
  OCTETS &octets(int i) { return octets_[i]; }
  std::string Text(int i) const {
    return std::string(reinterpret_cast<const char *>(data_[i].data()), octets_[i].length);
  }
  // True when entry i is as it was made.
  bool Untouched(int i) const {
    if (vars_[i].intValue != kIntMarker || octets_[i].length != 0xBEEF) return false;
    for (unsigned char c : data_[i])
      if (c != kMarker) return false;
    return true;
  }
  const std::vector<unsigned char> &Data(int i) const { return data_[i]; }

 private:
  GMAIN_VAR vars_[kMaxVars];
  OCTETS octets_[kMaxVars];
  std::vector<unsigned char> data_[kMaxVars];
};

}  // namespace tarnwick::test

#endif
