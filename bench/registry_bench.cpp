// A key open of the registry file that has not changed since the last one:
// the cost that Init, the IPv6-aware calls and the logging pay at every
// open, beside the plain read of the same file that every open makes. The
// file is the example (examples/registry.reg); nothing else is needed, no
// namespace, no agent.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/registry.h"
#include "platform/trusted_file.h"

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

// What a key open costs at the least: the file's bytes, read as a program
// would read a small file, with nothing checked and nothing compared.
void BM_PlainFileRead(benchmark::State &state) {
  const char *path = TW_SOURCE_DIR "/examples/registry.reg";
  std::string bytes;
  for (auto _ : state) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
      state.SkipWithError("the example file cannot be read");
      break;
    }
    bytes.resize(static_cast<size_t>(status.st_size));
    if (read(fd, &bytes[0], bytes.size()) != static_cast<ssize_t>(bytes.size())) state.SkipWithError("short read");
    close(fd);
    benchmark::DoNotOptimize(bytes.data());
  }
}

// The part of a key open that decides whether the file may be trusted: one
// lstat per component of its path.
void BM_TrustedFileCheck(benchmark::State &state) {
  for (auto _ : state) {
    if (TrustedFilePath(TW_SOURCE_DIR "/examples/registry.reg").empty()) {
      state.SkipWithError("the example file is not trusted");
      break;
    }
  }
}

}  // namespace

BENCHMARK(BM_PlainFileRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrustedFileCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegistryKeyOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegistryKeyOpenAndQuery)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
