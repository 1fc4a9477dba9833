// Any datagram through the request-id reader. Whatever the full decoder
// accepts, the header reader must accept too, with the same request-id.
#include <vector>

#include "fuzz_input.h"
#include "snmp/oid_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static SNMP *handle = [] {
    auto *h = new SNMP("private", "public", 0, SNMP_PROTOCOL_IP, 200);
    OID_VALUE r{};
    std::strcpy(r.oid, "1.3.6.1.2.1.1.5.0");
    r.type = SNMP_TYPE_NULL;
    for (int i = 0; i < 5; ++i) h->AddItem(&r);
    h->itemCount = 5;
    return h;
  }();
  FuzzDatagram in(data, size);
  tarnwick::OIDDecode dec;
  int32_t requestId = 0;
  const int header = dec.ReadRequestId(in.data(), in.length(), &requestId);
  Require(header == 0 || header == 5);
  if (dec.DecodeResponse(handle, in.data(), in.length()) == 0) {
    Require(header == 0);
    Require(requestId == handle->answerRequestId);
  }
  return 0;
}
