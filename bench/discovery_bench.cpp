// What a discovery costs the discovering process: a discovery of 2 s on a bed
// whose one device namespace answers from 200 addresses, all answers within
// a few milliseconds of the broadcast. The agents run in their own process,
// so the process CPU time measured around the call is the discovery's alone.
//
// Counters: records (answers kept per discovery; all 200 expected), cpu_ms
// (process CPU time per discovery) and cpu_percent (of the 2 s time-out).
// Needs root: it builds its own network namespaces (see bench/README.md).
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <string>

#include "fixtures/net_bed.h"
#include "tarnwick.h"

namespace {

using tarnwick::test::NetBed;

constexpr int kNet = 72;
constexpr int kAgents = 200;
constexpr int kSeconds = 2;

double ProcessCpuMilliseconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One agent on the wildcard address that answers every request once from
// each of the device's addresses.
std::string Script(const NetBed &bed) {
  std::string actions;
  for (int k = 0; k < kAgents; ++k) {
    const int host = 2 + k;
    if (k) actions += ",";
    actions += R"({"from":{"address":")" + bed.Address(host) + R"("},"answer":{"varbinds":[{"type":4,"value":"dev-)" +
               std::to_string(host) + R"("},{"type":6,"value":"1.3.6.1.4.1.54321.)" + std::to_string(host) + R"("}]}})";
  }
  return R"({"agents":[{"name":"many","listen":"0.0.0.0:161","script":[[)" + actions + "]]}]}";
}

void DiscoveryOf200Agents(benchmark::State &state) {
  NetBed bed(kNet);
  std::vector<int> hosts;
  for (int k = 0; k < kAgents; ++k) hosts.push_back(2 + k);
  if (!bed.Create() || !bed.AddDevice("many", hosts) || !bed.StartAgent("many", Script(bed))) {
    state.SkipWithError(bed.error().c_str());
    return;
  }
  WinsockStart();
  SNMP *handle = nullptr;
  Init2("private", "public", SNMP_OP_GET, SNMP_PROTOCOL_IP, 0, &handle);
  OID_VALUE items[2] = {};
  std::snprintf(items[0].oid, sizeof items[0].oid, "1.3.6.1.2.1.1.5.0");
  std::snprintf(items[1].oid, sizeof items[1].oid, "1.3.6.1.2.1.1.2.0");
  items[0].type = items[1].type = SNMP_TYPE_NULL;
  SetOidMess(items, 2, handle);

  double cpu = 0, records = 0, fewest = kAgents;
  for (auto _ : state) {
    const double before = ProcessCpuMilliseconds();
    if (BroadCastLoad(bed.Broadcast().c_str(), kSeconds, handle) != 1) state.SkipWithError("BroadCastLoad gave 0");
    cpu += ProcessCpuMilliseconds() - before;
    const int kept = GetBroadCastSize(handle);
    records += kept;
    if (kept < fewest) fewest = kept;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["records"] = records / n;
  state.counters["fewest_records"] = fewest;
  state.counters["cpu_ms"] = cpu / n;
  state.counters["cpu_percent"] = cpu / n / (kSeconds * 1000.0) * 100.0;
  Quit(handle);
  WinsockClose();
}
BENCHMARK(DiscoveryOf200Agents)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  // The bed must exist only in this process's own namespaces; that can be
  // arranged only while the process has one thread.
  std::string error;
  if (!tarnwick::test::IsolateProcess(&error)) {
    std::fprintf(stderr, "discovery_bench: %s (needs root)\n", error.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
