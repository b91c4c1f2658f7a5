// Pasting into the middle of a long edit-box text against a plain memmove of
// the same bytes: the paste moves the tail once, so the ratio stays flat as
// the sizes grow.
#include "TarnEditBox.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

typedef std::chrono::steady_clock Clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The reference: room for the paste, the tail moved once, the paste copied in.
std::string referencePaste(const std::string& text, const std::string& paste, size_t at) {
    std::string out;
    out.resize(text.size() + paste.size());
    memcpy(&out[0], text.data(), text.size());
    memmove(&out[at + paste.size()], &out[at], text.size() - at);
    memcpy(&out[at], paste.data(), paste.size());
    return out;
}

void BM_PasteIntoMiddleVsMemmove(benchmark::State& state) {
    size_t n = (size_t)state.range(0);
    std::string text(n, 'a'), paste(n, 'b');
    size_t at = n / 2;
    {
        TarnEditBox box(text.c_str());
        box.cur_idx = (int)at;
        box.editBoxAddString(paste.c_str());
        if (box.getText() != referencePaste(text, paste, at)) {
            state.SkipWithError("the paste and the reference differ");
            return;
        }
    }
    double ours = 0, reference = 0;
    for (auto _ : state) {
        TarnEditBox box(text.c_str());
        box.cur_idx = (int)at;
        Clock::time_point t = Clock::now();
        box.editBoxAddString(paste.c_str());
        ours += secondsSince(t);
        benchmark::DoNotOptimize(box.text);
        t = Clock::now();
        std::string ref = referencePaste(text, paste, at);
        reference += secondsSince(t);
        benchmark::DoNotOptimize(ref.data());
    }
    state.counters["ours_ms"] = ours * 1000 / (double)state.iterations();
    state.counters["reference_ms"] = reference * 1000 / (double)state.iterations();
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_PasteIntoMiddleVsMemmove)->Arg(1 << 18)->Arg(1 << 20)->Arg(1 << 22)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
