// Helpers shared by the load tests: caller records, handles and what a
// handle's items hold.
#ifndef TARNWICK_TESTS_SNMP_LOAD_TEST_UTIL_H
#define TARNWICK_TESTS_SNMP_LOAD_TEST_UTIL_H

#include <dirent.h>

#include <cstring>
#include <string>

#include "fixtures/open_descriptors.h"
#include "snmp/snmp.h"
#include "tarnwick.h"

namespace tarnwick::test {

// A caller record; for the number types (2, 65, 66, 67) the number goes in
// as `number`.
inline OID_VALUE Record(const std::string &oid, int type, const std::string &value = "", int number = 0) {
  OID_VALUE r;
  std::memset(&r, 0, sizeof r);
  std::strncpy(r.oid, oid.c_str(), sizeof r.oid - 1);
  std::memcpy(r.value, value.data(), value.size() < sizeof r.value ? value.size() : sizeof r.value);
  const bool numberType = type == SNMP_TYPE_INTEGER || type == SNMP_TYPE_COUNTER32 || type == SNMP_TYPE_GAUGE32 ||
                          type == SNMP_TYPE_TIMETICKS;
  r.length = numberType ? number : static_cast<int>(value.size());
  r.type = type;
  return r;
}

// A handle on the exports' road: write community "private", read "public".
inline SNMP *NewHandle(int operation, int firstRequestId, const char *address, int protocol = SNMP_PROTOCOL_IP) {
  SNMP *h = nullptr;
  Init2("private", "public", operation, protocol, firstRequestId, &h);
  SetAddress(address, h);
  return h;
}

inline bool Add(SNMP *h, const OID_VALUE &record) {
  OID_VALUE copy = record;
  return SetOidMess(&copy, 1, h) == 1;
}

// The answer of item index as the caller reads it.
inline OID_VALUE Answer(SNMP *h, int index) {
  OID_VALUE r;
  std::memset(&r, 0, sizeof r);
  GetValueEx(index, &r, h);
  return r;
}

inline std::string AnswerText(SNMP *h, int index) {
  OID_VALUE r = Answer(h, index);
  return std::string(r.value, r.length > 0 ? static_cast<size_t>(r.length) : 0);
}

inline std::string Hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

}  // namespace tarnwick::test

#endif
