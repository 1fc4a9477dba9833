// A key open of the registry file that has not changed since the last one:
// the cost that Init, the IPv6-aware calls and the logging pay at every
// open. The file is the example (examples/registry.reg); nothing else is
// needed, no namespace, no agent.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/registry.h"

namespace {

using namespace tarnwick;

constexpr char kKey[] = "Software\\Kovarin\\IPv6Setting\\Setting";

void UseTheExampleFile() { setenv("TARNWICK_REGISTRY", TW_SOURCE_DIR "/examples/registry.reg", 1); }

void BM_RegistryKeyOpen(benchmark::State &state) {
  UseTheExampleFile();
  for (auto _ : state) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
      state.SkipWithError("the key is missing");
    RegCloseKey(key);
  }
}

// The open, one number read and the close, as the IPv6 preference reads it.
void BM_RegistryKeyOpenAndQuery(benchmark::State &state) {
  UseTheExampleFile();
  for (auto _ : state) {
    HKEY key = nullptr;
    DWORD number = 0;
    DWORD size = sizeof number;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS ||
        RegQueryValueExA(key, "Enable IPv6", nullptr, nullptr, reinterpret_cast<BYTE *>(&number), &size) !=
            ERROR_SUCCESS)
      state.SkipWithError("the value is missing");
    RegCloseKey(key);
  }
}

}  // namespace

BENCHMARK(BM_RegistryKeyOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegistryKeyOpenAndQuery)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
