// Hash and compare functions for int keys, shared by the hash table tests and
// benchmarks.
#pragma once

#include "utilTypes.h"

// A cheap integer mixer that spreads nearby keys over the whole range, so the
// tables are measured with a hash of realistic quality and cost.
inline u32 mixHash(int key) {
    u32 x = (u32)key;
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Orders two int keys: 0 when equal, -1 when a < b, 1 otherwise.
inline int intCompare(int a, int b) {
    return a == b ? 0 : (a < b ? -1 : 1);
}
