// Cost of perf scopes (the overhead that overhead removal subtracts) and of the
// random generators.
#include "utilPerf.h"
#include "utilRand.h"

#include <benchmark/benchmark.h>

namespace {

const char* const kScope = "bench_scope";
const char* const kSiblings[] = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7"};

// One scope on a known path: the sibling walk finds it first.
void BM_ScopeOpenClose(benchmark::State& state) {
    for (auto _ : state) {
        AutoTimer t(kScope);
        benchmark::ClobberMemory();
    }
    AutoTimer::beginNewFrame();
}
BENCHMARK(BM_ScopeOpenClose);

// A scope behind eight earlier siblings, and one nested inside it.
void BM_ScopeAfterSiblingsNested(benchmark::State& state) {
    for (const char* name : kSiblings)
        AutoTimer t(name);
    for (auto _ : state) {
        AutoTimer outer(kScope);
        AutoTimer inner(kSiblings[0]);
        benchmark::ClobberMemory();
    }
    AutoTimer::beginNewFrame();
}
BENCHMARK(BM_ScopeAfterSiblingsNested);

void BM_MersenneStep(benchmark::State& state) {
    RandMersenneState* st = randMersenneCreate();
    for (auto _ : state)
        benchmark::DoNotOptimize(randMersenneStep(st));
    randMersenneDestroy(st);
}
BENCHMARK(BM_MersenneStep);

void BM_XorshiftStep(benchmark::State& state) {
    u32 seed = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(randSeededStep(&seed));
}
BENCHMARK(BM_XorshiftStep);

}  // namespace

BENCHMARK_MAIN();
