#include "legacy/gmain.h"

#include <cstring>
#include <new>
#include <string>

#include "legacy/gmain_exchange.h"
#include "legacy/gmain_result.h"
#include "legacy/legacy_state.h"
#include "platform/cstring.h"
#include "platform/settings.h"
#include "platform/sockets.h"

namespace tarnwick {
namespace {

// Points the block at a community buffer. The copy keeps at most the
// buffer's capacity of characters, so that a longer text is cut rather
// than written past the buffer (the device then refuses it, and the read
// fails with 5). text may be the buffer itself: a block prepared before
// still points there.
void Prepare(SNMP_MSG *msg, int count, const char *text, unsigned char *buffer, uint16_t capacity) {
  const size_t n = text ? strnlen(text, capacity) : 0;
  if (n) std::memmove(buffer, text, n);
  buffer[n] = 0;
  msg->version = 0;
  msg->community.length = static_cast<uint16_t>(n);
  msg->community.capacity = capacity;
  msg->community.data = buffer;
  msg->errorStatus = 0;
  msg->errorIndex = 0;
  msg->count = static_cast<uint32_t>(count);
  for (int i = 0; i < count; ++i) msg->vars[i].type = SNMP_TYPE_NULL;
}

int CopyOctets(const OCTETS *answer, OCTETS *out) {
  const uint16_t n = answer->length;
  if (!out || !out->data || out->capacity < n) return kGmainFailed;
  std::memcpy(out->data, answer->data, n);
  out->length = n;
  out->data[n] = 0;
  return kGmainOk;
}

bool IsOctetType(int32_t type) {
  return type == SNMP_TYPE_OCTETS || type == SNMP_TYPE_IPADDRESS || type == SNMP_TYPE_OPAQUE;
}

// gmain: the answer type must be the one the caller expects; the octet
// kinds are copied as octets, every other type as an integer.
int CopyChecked(const SNMP_VARBIND &answer, GMAIN_VAR &out) {
  if (answer.type != out.type) return kGmainFailed;
  if (IsOctetType(answer.type)) return CopyOctets(answer.octets, out.octets);
  out.intValue = answer.intValue;
  return kGmainOk;
}

// gmain2 and gmain2_timeout: by the class of the answer. Gauge32 and
// TimeTicks are integers to the decoder and reach intValue; types that
// leave no value in the octets buffer (NULL, OBJECT IDENTIFIER, tags
// outside the table) are not copied at all, since that buffer then holds
// the 1500 bytes of the attach step and whatever an earlier answer left.
int CopyByClass(const SNMP_VARBIND &answer, GMAIN_VAR &out) {
  if (IsOctetType(answer.type)) return CopyOctets(answer.octets, out.octets);
  switch (answer.type) {
    case SNMP_TYPE_BOOLEAN:
    case SNMP_TYPE_INTEGER:
    case SNMP_TYPE_COUNTER32:
    case SNMP_TYPE_GAUGE32:
    case SNMP_TYPE_TIMETICKS:
      out.intValue = answer.intValue;
      return kGmainOk;
    default:
      return kGmainOk;
  }
}

// The three reads. host is used only when toHost (gmain2, gmain2_timeout).
int Read(SNMP_MSG *msg, GMAIN_VAR *vars, int count, bool toHost, const char *host, int waitSeconds) {
  // There are ten value buffers; a varbind beyond them (the read's count,
  // or the block's count from snmp_init when it is larger) would have
  // none and receive its answer through whatever pointer it holds.
  if (count < 0 || count > kLegacyValueCount || msg->count > static_cast<uint32_t>(count)) return kGmainFailed;

  msg->pduType = SNMP_OP_GET;
  msg->requestId = LegacyRequestId;
  AdvanceLegacyRequestId();
  for (int i = 0; i < count; ++i) {
    LegacyValueBuffers[i].length = kLegacyValueSize;
    LegacyValueBuffers[i].capacity = kLegacyValueSize;
    LegacyValueBuffers[i].data = LegacyValueStorage(i);
    msg->vars[i].octets = &LegacyValueBuffers[i];
    msg->vars[i].intValue = 0;
  }

  int result;
  {
    WinsockScope winsock;  // stopped again on every way out, also when memory runs out
    result = toHost ? GmainExchangeTo(msg, host, waitSeconds) : GmainExchange(msg);
  }
  if (result != kGmainOk) return result;
  if (msg->errorStatus != 0) return msg->errorStatus;

  for (int j = 0; j < count; ++j) {
    // An answer that left variable j out has nothing for it, and its
    // buffer still holds the attach step's 1500 bytes.
    if (static_cast<uint32_t>(j) >= msg->count) return kGmainFailed;
    const int copied = toHost ? CopyByClass(msg->vars[j], vars[j]) : CopyChecked(msg->vars[j], vars[j]);
    if (copied != kGmainOk) return copied;
  }
  return kGmainOk;
}

}  // namespace

void SnmpInit(SNMP_MSG *msg, int count) {
  std::string community;
  try {
    community = settings::DefaultReadCommunity();
  } catch (const std::bad_alloc &) {
    // No memory to read the setting: the block is still prepared, with an
    // empty community that no device answers, so the read that follows
    // fails with 5 instead of sending through a stale pointer.
  }
  Prepare(msg, count, community.c_str(), LegacyCommunity, kLegacyCommunityCapacity);
}

void SnmpInit2(SNMP_MSG *msg, int count) {
  Prepare(msg, count, reinterpret_cast<const char *>(msg->community.data), LegacyCommunity2,
          kLegacyCommunity2Capacity);
}

int Gmain(SNMP_MSG *msg, GMAIN_VAR *vars, int count) { return Read(msg, vars, count, false, nullptr, 0); }

int Gmain2(SNMP_MSG *msg, GMAIN_VAR *vars, int count, const char *host, int waitSeconds) {
  return Read(msg, vars, count, true, host, waitSeconds);
}

int SetTarget(const char *host) {
  // One copy first: host may be the text GetIP handed out, which the
  // assignments below replace.
  const CString given(host);
  LegacyTargetHost = given;
  LegacyTargetIp = given;
  // The text is a leading character, the name, a space and anything after
  // it. Without a space the whole rest is the name.
  CString name = given;
  const int space = name.Find(' ');
  if (space >= 0) name = name.Left(space);
  name = name.Mid(1);
  LegacyTargetHost = name;
  in_addr address{};
  if (LegacyLookUp(name, &address)) {
    LegacyTargetIp = winsock::inet_ntoa(address);
    return kTargetResolved;
  }
  LegacyTargetIp = name;
  return kTargetNotResolved;
}

const char *TargetIp() { return LegacyTargetIp; }

int CompareOid(const OID_ARCS *a, const OID_ARCS *b) {
  const uint16_t shorter = a->count < b->count ? a->count : b->count;
  for (uint16_t i = 0; i < shorter; ++i) {
    if (a->arcs[i] != b->arcs[i]) return a->arcs[i] < b->arcs[i] ? -1 : 1;
  }
  return a->count < b->count ? -1 : 0;
}

}  // namespace tarnwick
