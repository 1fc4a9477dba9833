// Loading and unloading libtarnwick.so with a settings file present gives
// back everything its key opens kept. The process-wide objects open keys
// while the library loads, so the parsed file is cached by then.
//
// Under AddressSanitizer, LeakSanitizer looks for what nothing points to
// any more once the library is gone. In the plain build this binary counts
// the C allocator's live blocks itself (it replaces the allocator's entry
// points, which the loader and the library call too), so the test means the
// same in both builds. Each case runs in a child process.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "fixtures/child_process.h"
#include "fixtures/registry_file.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#else
#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *ptr, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *ptr);
}

namespace {
std::atomic<long> g_liveBlocks{0};

void *Counted(void *block) {
  if (block != nullptr) ++g_liveBlocks;
  return block;
}
}  // namespace

extern "C" void *malloc(size_t size) { return Counted(__libc_malloc(size)); }
extern "C" void *calloc(size_t count, size_t size) { return Counted(__libc_calloc(count, size)); }
extern "C" void *realloc(void *ptr, size_t size) {
  void *block = __libc_realloc(ptr, size);
  if (ptr == nullptr) return Counted(block);
  if (size == 0 && block == nullptr) --g_liveBlocks;  // realloc(p, 0) frees p
  return block;
}
extern "C" void *memalign(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }
extern "C" void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
extern "C" void *valloc(size_t size) { return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size); }
extern "C" int posix_memalign(void **out, size_t alignment, size_t size) {
  void *block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}
extern "C" void free(void *ptr) {
  if (ptr != nullptr) --g_liveBlocks;
  __libc_free(ptr);
}
#endif

namespace {

using tarnwick::test::InChild;
using tarnwick::test::RegistryFile;

// One load and unload of the library: false when either failed.
bool LoadAndUnload() {
  void *library = dlopen(TW_LIBTARNWICK, RTLD_NOW | RTLD_LOCAL);
  return library != nullptr && dlclose(library) == 0 &&
         dlopen(TW_LIBTARNWICK, RTLD_NOW | RTLD_NOLOAD) == nullptr;
}

#if defined(__SANITIZE_ADDRESS__)
// A block nothing points to once this returns.
__attribute__((noinline)) void LoseABlock() {
  int *volatile lost = new int(1);
  lost = nullptr;
  (void)lost;
}

// Leaks nothing, or the check reports it. The deliberate leak afterwards
// shows that the check is on at all.
int LeakedByUnload() {
  if (!LoadAndUnload()) return 100;
  if (__lsan_do_recoverable_leak_check() != 0) return 1;
  LoseABlock();
  if (__lsan_do_recoverable_leak_check() == 0) return 101;
  return 0;
}
#else
// The first two rounds pay what the loader keeps for good; after them its
// table of loaded objects (kept in two copies, rebuilt in turns) holds the
// same blocks every second round. Ten rounds after them must give back
// every block they took, and the library's blocks must be seen at all.
int LeakedByUnload() {
  for (int round = 0; round < 2; ++round)
    if (!LoadAndUnload()) return 100;
  const long before = g_liveBlocks;
  void *library = dlopen(TW_LIBTARNWICK, RTLD_NOW | RTLD_LOCAL);
  const long loaded = g_liveBlocks;
  if (library == nullptr || dlclose(library) != 0) return 100;
  for (int round = 1; round < 10; ++round)
    if (!LoadAndUnload()) return 100;
  if (g_liveBlocks != before) return 1;
  if (loaded <= before) return 101;
  return 0;
}
#endif

TEST(RegistryUnload, TheParsedFileGoesWithTheLibrary) {
  RegistryFile file;
  file.Write("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Tarnwick]\n"
             "\"DefaultReadCommunity\"=\"other\"\n\"IpxTunnelPeer\"=\"127.0.0.1:2213\"\n");
  EXPECT_EQ(InChild(LeakedByUnload), 0)
      << "1 blocks of the library outlived it, 100 the library did not load or unload, "
         "101 the leak check sees nothing";
}

}  // namespace
