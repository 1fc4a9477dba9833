// Encoding and decoding one GetResponse of ten varbinds (INTEGER, OCTET
// STRING, OBJECT IDENTIFIER, IpAddress, Counter32) with our codec and with
// net-snmp's own encoder and parser, in one run. Prints the time per message
// of each, their ratio and the heap allocations per operation; exits 1 when
// ours allocates.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "alloc_counter.h"
#include "netsnmp_codec.h"
#include "snmp/oid_decode.h"
#include "snmp/oid_encode.h"
#include "snmp/snmp.h"

namespace {

const char kCommunity[] = "public";
constexpr int32_t kRequestId = 201;

std::vector<BenchVarbind> Varbinds() {
  return {
      {{1, 3, 6, 1, 2, 1, 1, 1, 0}, SNMP_TYPE_OCTETS, 0, "Kestrel office printer, firmware 4.2.17", {}},
      {{1, 3, 6, 1, 2, 1, 1, 2, 0}, SNMP_TYPE_OID, 0, "", {1, 3, 6, 1, 4, 1, 70000, 1, 2}},
      {{1, 3, 6, 1, 2, 1, 2, 1, 0}, SNMP_TYPE_INTEGER, 2, "", {}},
      {{1, 3, 6, 1, 2, 1, 4, 20, 1, 1, 192, 168, 0, 10}, SNMP_TYPE_IPADDRESS, 0, std::string("\xC0\xA8\x00\x0A", 4), {}},
      {{1, 3, 6, 1, 2, 1, 2, 2, 1, 10, 1}, SNMP_TYPE_COUNTER32, 2000000000, "", {}},
      {{1, 3, 6, 1, 2, 1, 1, 5, 0}, SNMP_TYPE_OCTETS, 0, "kestrel-3f", {}},
      {{1, 3, 6, 1, 2, 1, 2, 2, 1, 8, 1}, SNMP_TYPE_INTEGER, -1, "", {}},
      {{1, 3, 6, 1, 2, 1, 4, 21, 1, 7, 0, 0, 0, 0}, SNMP_TYPE_IPADDRESS, 0, std::string("\xC0\xA8\x00\x01", 4), {}},
      {{1, 3, 6, 1, 2, 1, 2, 2, 1, 16, 1}, SNMP_TYPE_COUNTER32, 123456, "", {}},
      {{1, 3, 6, 1, 2, 1, 25, 3, 2, 1, 2, 1}, SNMP_TYPE_OID, 0, "", {1, 3, 6, 1, 2, 1, 25, 3, 1, 5}},
  };
}

std::string Dotted(const uint32_t *arcs, size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += (i ? "." : "") + std::to_string(arcs[i]);
  return text;
}

OID_VALUE ToRecord(const BenchVarbind &v) {
  OID_VALUE r{};
  std::snprintf(r.oid, sizeof r.oid, "%s", Dotted(v.name.data(), v.name.size()).c_str());
  r.type = v.type;
  if (v.type == SNMP_TYPE_INTEGER || v.type == SNMP_TYPE_COUNTER32) {
    r.length = v.integer;
  } else if (v.type == SNMP_TYPE_OID) {
    std::snprintf(r.value, sizeof r.value, "%s", Dotted(v.oidValue.data(), v.oidValue.size()).c_str());
  } else {
    std::memcpy(r.value, v.octets.data(), v.octets.size());
    r.length = static_cast<int32_t>(v.octets.size());
  }
  return r;
}

// The same text as NetSnmpCodec::Describe, from our decoder.
std::string DescribeOurs(const unsigned char *data, size_t length) {
  std::vector<OID_VALUE> gets(10);
  for (OID_VALUE &g : gets) {
    std::snprintf(g.oid, sizeof g.oid, "1.3");
    g.type = SNMP_TYPE_NULL;
  }
  SNMP h("", "public", 0, SNMP_PROTOCOL_IP, 0);
  h.SetItems(gets.data(), static_cast<int>(gets.size()));
  tarnwick::OIDDecode dec;
  if (dec.DecodeResponse(&h, data, static_cast<uint16_t>(length)) != 0) return "";
  std::string text = "pdu " + std::to_string(h.answerPduType) + " reqid " + std::to_string(h.answerRequestId) +
                     " community " + std::string(reinterpret_cast<char *>(h.readCommunity.data), h.readCommunity.length);
  for (int i = 0; i < h.answerVarbindCount; ++i) {
    const tarnwick::OID_MESS *item = h.items[i];
    text += "; " + Dotted(item->answerOid->arcs, item->answerOid->count) + " " + std::to_string(item->answerType) + ":";
    switch (item->answerType) {
      case SNMP_TYPE_INTEGER:
        text += std::to_string(item->answerInteger);
        break;
      case SNMP_TYPE_COUNTER32:
        text += std::to_string(static_cast<uint32_t>(item->answerInteger));
        break;
      case SNMP_TYPE_OID:
        text += Dotted(item->answerOidValue->arcs, item->answerOidValue->count);
        break;
      default:
        for (uint16_t k = 0; k < item->answerOctets->length; ++k) {
          char digits[3];
          std::snprintf(digits, sizeof digits, "%02X", item->answerOctets->data[k]);
          text += digits;
        }
    }
  }
  return text;
}

struct Shared {
  Shared() : netsnmp(kCommunity, kRequestId, Varbinds()) {
    std::vector<OID_VALUE> records;
    for (const BenchVarbind &v : Varbinds()) records.push_back(ToRecord(v));
    // Operation 2 puts the GetResponse tag A2 on the PDU.
    encoder = std::make_unique<SNMP>("", kCommunity, 2, SNMP_PROTOCOL_IP, 0);
    encoder->requestId = kRequestId;
    encoder->SetItems(records.data(), static_cast<int>(records.size()));
    encoder->itemCount = static_cast<int32_t>(encoder->items.size());
    std::vector<OID_VALUE> gets(records.size());
    for (OID_VALUE &g : gets) {
      std::snprintf(g.oid, sizeof g.oid, "1.3");
      g.type = SNMP_TYPE_NULL;
    }
    decoder = std::make_unique<SNMP>("", kCommunity, 0, SNMP_PROTOCOL_IP, 0);
    decoder->SetItems(gets.data(), static_cast<int>(gets.size()));
    tarnwick::OIDEncode enc;
    if (enc.EncodeRequest(encoder.get(), encoder->sendBuffer, &encoder->requestLength) != 0) std::abort();
    message.assign(encoder->sendBuffer, encoder->sendBuffer + encoder->requestLength);
  }
  NetSnmpCodec netsnmp;
  std::unique_ptr<SNMP> encoder, decoder;
  std::vector<unsigned char> message;  // ours; both decoders read it
};

Shared &Fixture() {
  static Shared shared;
  return shared;
}

void EncodeOurs() {
  SNMP *h = Fixture().encoder.get();
  tarnwick::OIDEncode enc;
  benchmark::DoNotOptimize(enc.EncodeRequest(h, h->sendBuffer, &h->requestLength));
  benchmark::ClobberMemory();
}

void EncodeNetSnmp() {
  benchmark::DoNotOptimize(Fixture().netsnmp.Encode());
  benchmark::ClobberMemory();
}

void DecodeOurs() {
  Shared &f = Fixture();
  tarnwick::OIDDecode dec;
  benchmark::DoNotOptimize(dec.DecodeResponse(f.decoder.get(), f.message.data(), static_cast<uint16_t>(f.message.size())));
  benchmark::ClobberMemory();
}

void DecodeNetSnmp() {
  Shared &f = Fixture();
  benchmark::DoNotOptimize(f.netsnmp.Decode(f.message.data(), f.message.size()));
}

void BM_Encode_Tarnwick(benchmark::State &state) {
  for (auto _ : state) EncodeOurs();
}
void BM_Encode_NetSnmp(benchmark::State &state) {
  for (auto _ : state) EncodeNetSnmp();
}
void BM_Decode_Tarnwick(benchmark::State &state) {
  for (auto _ : state) DecodeOurs();
}
void BM_Decode_NetSnmp(benchmark::State &state) {
  for (auto _ : state) DecodeNetSnmp();
}
// Many short repetitions: the summary takes the fastest of them, which other
// load on the machine can only slow down.
constexpr int kRepetitions = 20;
BENCHMARK(BM_Encode_Tarnwick)->Unit(benchmark::kNanosecond)->MinTime(0.05)->Repetitions(kRepetitions);
BENCHMARK(BM_Encode_NetSnmp)->Unit(benchmark::kNanosecond)->MinTime(0.05)->Repetitions(kRepetitions);
BENCHMARK(BM_Decode_Tarnwick)->Unit(benchmark::kNanosecond)->MinTime(0.05)->Repetitions(kRepetitions);
BENCHMARK(BM_Decode_NetSnmp)->Unit(benchmark::kNanosecond)->MinTime(0.05)->Repetitions(kRepetitions);

double AllocationsPer(void (*op)()) {
  constexpr int kRuns = 1000;
  op();  // first-use set-up is not the operation's cost
  const uint64_t before = AllocationCount();
  for (int i = 0; i < kRuns; ++i) op();
  return static_cast<double>(AllocationCount() - before) / kRuns;
}

// Keeps each benchmark's fastest repetition for the summary and shows only
// the aggregates (mean, median, deviation) on the console.
class Capture : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    std::vector<Run> aggregates;
    for (const Run &run : runs) {
      if (run.run_type == Run::RT_Aggregate) {
        aggregates.push_back(run);
        continue;
      }
      const std::string name = run.run_name.function_name;
      const double t = run.GetAdjustedRealTime();
      auto it = fastest.find(name);
      if (it == fastest.end() || t < it->second) fastest[name] = t;
    }
    if (!aggregates.empty()) ConsoleReporter::ReportRuns(aggregates);
  }
  std::map<std::string, double> fastest;
};

}  // namespace

int main(int argc, char **argv) {
  Shared &f = Fixture();
  const size_t netsnmpLength = f.netsnmp.Encode();
  const std::vector<unsigned char> theirs(f.netsnmp.Encoded(), f.netsnmp.Encoded() + netsnmpLength);
  // Both encoders must write the same message, as each decoder reads it.
  const std::string expected = f.netsnmp.Describe(f.message.data(), f.message.size());
  if (expected.empty() || DescribeOurs(theirs.data(), theirs.size()) != expected ||
      DescribeOurs(f.message.data(), f.message.size()) != expected ||
      f.netsnmp.Describe(theirs.data(), theirs.size()) != expected) {
    std::fprintf(stderr, "the two codecs disagree on the message:\n  %s\n  %s\n", expected.c_str(),
                 DescribeOurs(theirs.data(), theirs.size()).c_str());
    return 2;
  }
  std::printf("GetResponse of 10 varbinds, %zu bytes from tarnwick, %zu from net-snmp:\n%s\n\n", f.message.size(),
              theirs.size(), expected.c_str());
  std::fflush(stdout);

  const double ourEncodeAllocs = AllocationsPer(EncodeOurs);
  const double theirEncodeAllocs = AllocationsPer(EncodeNetSnmp);
  const double ourDecodeAllocs = AllocationsPer(DecodeOurs);
  const double theirDecodeAllocs = AllocationsPer(DecodeNetSnmp);

  benchmark::Initialize(&argc, argv);
  Capture reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  auto report = [&](const char *what, const char *ours, const char *theirsName, double ourAllocs, double theirAllocs) {
    auto o = reporter.fastest.find(ours);
    auto t = reporter.fastest.find(theirsName);
    if (o == reporter.fastest.end() || t == reporter.fastest.end()) return;
    std::printf("%s: tarnwick %.1f ns/message, net-snmp %.1f ns/message, net-snmp/tarnwick %.1fx; "
                "heap allocations per %s: tarnwick %.1f, net-snmp %.1f\n",
                what, o->second, t->second, t->second / o->second, what, ourAllocs, theirAllocs);
  };
  std::printf("\nfastest of %d repetitions:\n", kRepetitions);
  report("encode", "BM_Encode_Tarnwick", "BM_Encode_NetSnmp", ourEncodeAllocs, theirEncodeAllocs);
  report("decode", "BM_Decode_Tarnwick", "BM_Decode_NetSnmp", ourDecodeAllocs, theirDecodeAllocs);
  benchmark::Shutdown();
  if (ourEncodeAllocs != 0 || ourDecodeAllocs != 0) {
    std::fprintf(stderr, "tarnwick's codec allocated\n");
    return 1;
  }
  return 0;
}
