#include "alloc_counter.h"

#include <cstddef>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *ptr, size_t size);
void __libc_free(void *ptr);
}

namespace {
// Static TLS in the executable: reading it allocates nothing.
thread_local uint64_t allocations = 0;
}

uint64_t AllocationCount() { return allocations; }

// operator new of the C++ runtime allocates through malloc, so these four
// see every allocation of the benchmark's operations.
extern "C" void *malloc(size_t size) {
  ++allocations;
  return __libc_malloc(size);
}

extern "C" void *calloc(size_t count, size_t size) {
  ++allocations;
  return __libc_calloc(count, size);
}

extern "C" void *realloc(void *ptr, size_t size) {
  ++allocations;
  return __libc_realloc(ptr, size);
}

extern "C" void free(void *ptr) { __libc_free(ptr); }
