// Counts the heap allocations of the whole process (the C allocator's entry
// points are replaced in this binary, so net-snmp's and the C++ runtime's
// allocations are counted too).
#ifndef TARNWICK_BENCH_ALLOC_COUNTER_H
#define TARNWICK_BENCH_ALLOC_COUNTER_H

#include <cstdint>

uint64_t AllocationCount();

#endif
