// Any datagram into a gmain message block of five varbinds, each with buffers
// of its own; the count held on entry varies with the input.
#include "fuzz_input.h"
#include "snmp/codec_fixture.h"
#include "snmp/oid_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static tarnwick::test::MessageBlock *block = new tarnwick::test::MessageBlock(5, 8);
  SNMP_MSG *msg = block->msg();
  const uint32_t bound = size ? data[size - 1] % 6 : 5;
  tarnwick::OIDDecode dec;
  auto feed = [&](const FuzzDatagram &in) {
    msg->count = bound;
    const int result = dec.DecodeMessage(msg, in.data(), in.length());
    Require(result == 0 || result == 5);
    Require(msg->count <= bound);
    Require(msg->community.length <= msg->community.capacity);
    for (uint32_t i = 0; i < 5; ++i) {
      const SNMP_VARBIND &v = block->var(i);
      Require(v.oid->count <= v.oid->capacity);
      Require(v.oidValue->count <= v.oidValue->capacity);
      Require(v.octets->length <= v.octets->capacity);
    }
  };
  feed(FuzzDatagram(data, size));
  feed(FuzzDatagram::AsVarbinds(data, size));
  return 0;
}
