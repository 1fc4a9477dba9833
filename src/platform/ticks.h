// Tick counter and sleep, as the waits of discovery and the gmain family
// use them.
#ifndef TARNWICK_PLATFORM_TICKS_H
#define TARNWICK_PLATFORM_TICKS_H

#include <cstdint>

namespace tarnwick {

// Milliseconds of CLOCK_MONOTONIC as a 32-bit count that wraps, as
// Windows' tick count does after 49.7 days: compare ticks by subtraction.
uint32_t GetTickCount();
void Sleep(uint32_t milliseconds);

}  // namespace tarnwick

#endif
