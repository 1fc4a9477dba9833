// Any datagram into two handles: one of gets, whose items own every answer
// buffer, and one of typed items, which lack some of them.
#include <vector>

#include "fuzz_input.h"
#include "snmp/oid_decode.h"

namespace {

SNMP *MakeHandle(int operation, const std::vector<int> &types) {
  auto *h = new SNMP("private", "public", operation, SNMP_PROTOCOL_IP, 200);
  for (int type : types) {
    OID_VALUE r{};
    std::strcpy(r.oid, "1.3.6.1.2.1.1.5.0");
    std::strcpy(r.value, type == SNMP_TYPE_IPADDRESS ? "10.0.0.1" : "1.3.6.1");
    r.length = type == SNMP_TYPE_IPADDRESS ? 8 : 7;
    r.type = type;
    h->AddItem(&r);
  }
  h->itemCount = static_cast<int32_t>(h->items.size());
  return h;
}

void Check(const SNMP *h, int result) {
  Require(result == 0 || result == 5);
  Require(h->answerVarbindCount >= 0 && static_cast<size_t>(h->answerVarbindCount) <= h->items.size());
  for (const tarnwick::OID_MESS *item : h->items) {
    Require(item->answerOid->count <= item->answerOid->capacity);
    if (item->answerOidValue) Require(item->answerOidValue->count <= item->answerOidValue->capacity);
    if (item->answerOctets) Require(item->answerOctets->length <= item->answerOctets->capacity);
  }
  Require(h->readCommunity.length <= h->readCommunity.capacity);
  Require(h->writeCommunity.length <= h->writeCommunity.capacity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static SNMP *gets = MakeHandle(0, std::vector<int>(5, SNMP_TYPE_NULL));
  static SNMP *typed = MakeHandle(3, {SNMP_TYPE_INTEGER, SNMP_TYPE_OCTETS, SNMP_TYPE_OID, SNMP_TYPE_IPADDRESS,
                                      SNMP_TYPE_GAUGE32});
  tarnwick::OIDDecode dec;
  auto feed = [&](const FuzzDatagram &in) {
    gets->answerVarbindCount = 0;
    Check(gets, dec.DecodeResponse(gets, in.data(), in.length()));
    typed->answerVarbindCount = 0;
    Check(typed, dec.DecodeResponse(typed, in.data(), in.length()));
  };
  feed(FuzzDatagram(data, size));
  feed(FuzzDatagram::AsVarbinds(data, size));
  return 0;
}
