// Counts the heap allocations of each thread (the C allocator's entry points
// are replaced in the binary that links this, so net-snmp's and the C++
// runtime's allocations are counted too).
#ifndef TARNWICK_BENCH_ALLOC_COUNTER_H
#define TARNWICK_BENCH_ALLOC_COUNTER_H

#include <cstdint>

// The allocations the calling thread has made so far: the difference of two
// readings around an operation is that operation's, whatever other threads
// (an agent thread, the benchmark library) do meanwhile.
uint64_t AllocationCount();

#endif
