// The processor's cycle counter, read by the perf scopes and for the seed of the
// global random generator.
#pragma once

#include "utilTypes.h"

// The compiler's built-in reads the counter on x86: no intrinsics header, whose
// declarations clash with mingw-w64's <intrin.h> (pulled in by <windows.h>) on i686.
#if !defined(__x86_64__) && !defined(__i386__)
#include <time.h>
#endif

// Returns the time-stamp counter (all 64 bits). Where the processor has none,
// returns a monotonic nanosecond count, which serves as a cycle-like unit.
inline u64 utilReadCycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
    return (u64)__builtin_ia32_rdtsc();
#else
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u64)ts.tv_sec * 1000000000ull + (u64)ts.tv_nsec;
#endif
}
