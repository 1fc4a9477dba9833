// The same GetResponse through net-snmp's own encoder (snmp_build) and parser
// (snmp_parse), kept apart from our headers, whose names overlap net-snmp's.
#ifndef TARNWICK_BENCH_NETSNMP_CODEC_H
#define TARNWICK_BENCH_NETSNMP_CODEC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct BenchVarbind {
  std::vector<uint32_t> name;
  int type;  // our value type code, which is the BER tag
  int32_t integer;
  std::string octets;             // OCTET STRING and IpAddress bytes
  std::vector<uint32_t> oidValue;
};

class NetSnmpCodec {
 public:
  NetSnmpCodec(const std::string &community, int32_t requestId, const std::vector<BenchVarbind> &varbinds);
  ~NetSnmpCodec();
  NetSnmpCodec(const NetSnmpCodec &) = delete;
  NetSnmpCodec &operator=(const NetSnmpCodec &) = delete;

  // One snmp_build into the codec's buffer; the message's length, or 0 on
  // failure. Encoded() is where the message starts.
  size_t Encode();
  const unsigned char *Encoded() const { return encoded_; }
  // One snmp_parse into a fresh PDU (snmp_pdu_create), freed again
  // (snmp_free_pdu); true when it parsed.
  bool Decode(const unsigned char *data, size_t length);
  // Parses and describes what it read ("reqid 201, 10 vars: ..."), for the
  // start-up check that both codecs read the same message.
  std::string Describe(const unsigned char *data, size_t length);

 private:
  void *session_;
  void *pdu_;
  unsigned char *buffer_;
  const unsigned char *encoded_;
};

#endif
