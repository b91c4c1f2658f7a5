// Timing helpers shared by the benchmarks: a monotonic clock in milliseconds
// and the median of a run's samples.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

// Milliseconds on the steady clock (only differences mean anything).
inline double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The median of samples; the caller gives at least one.
inline double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}
