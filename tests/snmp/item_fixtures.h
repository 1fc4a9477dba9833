// Small helpers shared by the item tests: caller records and answers set on
// an item as a decoder would leave them.
#ifndef TARNWICK_TESTS_SNMP_ITEM_FIXTURES_H
#define TARNWICK_TESTS_SNMP_ITEM_FIXTURES_H

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "snmp/oid_mess.h"
#include "tarnwick.h"

namespace tarnwick::test {

inline OID_VALUE MakeRecord(const char *oid, int type, const std::string &value = std::string(), int length = 0) {
  OID_VALUE record{};
  std::strncpy(record.oid, oid, sizeof record.oid - 1);
  std::memcpy(record.value, value.data(), value.size() < sizeof record.value ? value.size() : sizeof record.value);
  record.length = length;
  record.type = type;
  return record;
}

inline std::vector<uint32_t> Arcs(const OID_ARCS *arcs) {
  if (!arcs) return {};
  return std::vector<uint32_t>(arcs->arcs, arcs->arcs + arcs->count);
}

inline std::vector<unsigned char> Bytes(const OCTETS *octets) {
  if (!octets) return {};
  return std::vector<unsigned char>(octets->data, octets->data + octets->length);
}

inline void SetArcs(OID_ARCS *target, std::initializer_list<uint32_t> arcs) {
  target->count = 0;
  for (uint32_t arc : arcs) target->arcs[target->count++] = arc;
}

inline void SetOctets(OCTETS *target, const std::vector<unsigned char> &bytes) {
  if (!bytes.empty()) std::memcpy(target->data, bytes.data(), bytes.size());
  target->length = static_cast<uint16_t>(bytes.size());
}

// An OID_VALUE whose every byte is one marker, to see which fields a getter
// writes.
inline OID_VALUE MarkedRecord(unsigned char marker = 0xA5) {
  OID_VALUE record;
  std::memset(&record, marker, sizeof record);
  return record;
}

inline bool SameBytes(const OID_VALUE &a, const OID_VALUE &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace tarnwick::test

#endif
