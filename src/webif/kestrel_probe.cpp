#include "webif/kestrel_probe.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/text.h"
#include "webif/web_log.h"

namespace tarnwick {
namespace {

constexpr int kProbeFirstRequestId = 200;
constexpr int kProbeWaitSeconds = 2;
constexpr int kHexTextSize = 4098;
// The most bytes whose digits fit the text with its NUL.
constexpr int32_t kMaxHexBytes = (kHexTextSize - 2) / 2;

std::string CommunityText(const OCTETS &community) {
  return community.data ? std::string(reinterpret_cast<const char *>(community.data), community.length) : std::string();
}

// The capability records as hex digits, every character past the digits
// (and past the buffer) reading as NUL, so that a record whose length
// runs past the value only meets NULs.
class HexText {
 public:
  HexText(const unsigned char *bytes, int32_t n) : text_{} {
    BytesToHex(text_, n < kMaxHexBytes ? n : kMaxHexBytes, bytes);
  }
  char At(int64_t pos) const { return pos >= 0 && pos < kHexTextSize ? text_[pos] : '\0'; }

  // The hex number of the count characters at pos, read up to the first
  // character that is no digit: false when none is, or above INT32_MAX.
  bool Number(int64_t pos, int64_t count, int64_t *number) const {
    int64_t value = 0;
    int64_t i = 0;
    for (; i < count; ++i) {
      int digit = HexDigit(At(pos + i));
      if (digit < 0) break;
      value = value * 16 + digit;
      if (value > INT32_MAX) return false;
    }
    if (i == 0) return false;
    *number = value;
    return true;
  }

 private:
  char text_[kHexTextSize];
};

}  // namespace

bool check_kestrel_support(SNMP *handle) {
  WebLog log;
  OID_VALUE record;
  std::memset(&record, 0, sizeof record);
  std::strcpy(record.oid, kKestrelAllCapabilityOid);
  record.type = SNMP_TYPE_NULL;

  auto probe = std::make_unique<SNMP>(CommunityText(handle->writeCommunity).c_str(),
                                      CommunityText(handle->readCommunity).c_str(), SNMP_OP_GET, SNMP_PROTOCOL_IP,
                                      kProbeFirstRequestId);
  probe->SetAddress(handle->GetAddress().c_str());
  probe->waitSeconds = kProbeWaitSeconds;
  probe->waitMicroseconds = 0;
  probe->SetItems(&record, 1);
  // The record's socket address stays the caller's; the probe only borrows it.
  if (handle->HasAddressInfo()) probe->SetAddressInfo(handle->GetAddressInfo());

  if (probe->Load() != 0) {
    TW_WEB_TRACE(log.get(), kLogLevel, "Get KESTREL_ALL_CAPABILITY failed.\n");
    return false;
  }
  probe->GetItemRecord(0, &record);
  probe.reset();

  // Only an OCTET STRING carries capability records. Any other answer type
  // leaves the record's value unset or holds a text or a number in it (an
  // INTEGER's length is the number itself), so it counts as not offered
  // rather than being walked as bytes.
  const bool supported = record.type == SNMP_TYPE_OCTETS &&
                         ParseCapabilityTlv(reinterpret_cast<const unsigned char *>(record.value), record.length);
  TW_WEB_TRACE(log.get(), kLogLevel, "%s\n", supported ? "Kestrel Support." : "Kestrel Not Support.");
  return supported;
}

bool ParseCapabilityTlv(const unsigned char *value, int32_t n) {
  if (n <= 0) return false;
  const HexText text(value, n);
  int64_t pos = 0;
  int64_t number = 0;  // kept from one record to the next, as the walk reads it
  for (int32_t counter = 0;;) {
    const char type[3] = {text.At(pos), text.At(pos + 1), '\0'};
    if (std::strcmp(type, "ff") == 0 || std::strcmp(type, "FF") == 0) return false;
    int64_t length = 0;
    if (!text.Number(pos + 2, 2, &length)) length = 0;  // two NULs past the end read as 0
    pos += 4;
    if (length > 0) {
      if (!text.Number(pos, 2 * length, &number)) return false;
      pos += 2 * length;
    }
    if (type[0] == '0' && (type[1] == 'b' || type[1] == 'B')) {  // the web interface
      // A web-interface record without a value says nothing about the
      // interface; it counts as not offered rather than deciding by the
      // number of an earlier record.
      return length > 0 && number == 1;
    }
    if (++counter >= n) return false;
  }
}

void BytesToHex(char *out, int32_t n, const unsigned char *bytes) {
  for (int32_t i = 0; i < n; ++i) std::snprintf(out + 2 * i, 3, "%02x", static_cast<unsigned>(bytes[i]));
}

}  // namespace tarnwick
