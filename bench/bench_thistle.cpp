// The thistle search (ticks, trims and results) on the sample garden and on a
// heavier one with every rule on. Reports states made per second and the
// process's peak resident memory.
#include "thistle.h"
#include "thistleResults.h"
#include "thistleRules.h"
#include "thistleTrim.h"
#include "utilParser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Peak resident set size of the process in megabytes (VmHWM), 0 when unknown.
double peakMemoryMB() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double mb = 0;
    while (fgets(line, sizeof(line), f)) {
        long kb;
        if (sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            mb = kb / 1024.0;
    }
    fclose(f);
    return mb;
}

std::string sampleConfigPath() {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../games/ATITD/config_thistle.txt";
}

void loadSample() {
    thistleConfigClear();
    if (!parserLoad(sampleConfigPath().c_str(), &thistle_config, parse_ThistleConfig, 0))
        fprintf(stderr, "could not load %s\n", sampleConfigPath().c_str());
}

void loadHeavy() {
    thistleConfigClear();
    for (int i = 0; parse_ThistleConfig[i].token; i++) {
        const ParseInfo& row = parse_ThistleConfig[i];
        if (!strncmp(row.token, "rule_", 5))
            *(int*)((char*)&thistle_config + row.offset) = 1;
    }
    thistle_config.num_ticks = 12;
    thistle_config.max_dung = 4;
    thistle_config.max_saltpeter = 4;
    thistle_config.do_sun = 1;
    thistle_config.random_per_tick = 500;
}

// Runs the search over the configured ticks; returns the final state count.
int runSearch() {
    TStateSet* last = thistleCreateSet();
    TStateSet* next = thistleCreateSet();
    TStateSet* ticked = thistleCreateSet();
    thistleTrimResetRandom();
    thistleAddStartStates(last);
    thistleSearch(last, next, ticked, thistle_config.num_ticks);
    int n = last->size();
    for (auto it = last->begin(); it != last->end(); ++it)
        freeState(it.key(), false);
    delete last;
    delete next;
    delete ticked;
    return n;
}

void runBench(benchmark::State& state, void (*load)()) {
    load();
    // The per-tick lines would drown the report.
    fflush(stdout);
    FILE* saved = stdout;
    stdout = fopen("/dev/null", "w");
    u64 made_before = thistle_states_made;
    int final_states = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(final_states = runSearch());
    fclose(stdout);
    stdout = saved;
    state.counters["states_per_s"] =
        benchmark::Counter((double)(thistle_states_made - made_before), benchmark::Counter::kIsRate);
    state.counters["final_states"] = final_states;
    state.counters["peak_MB"] = peakMemoryMB();
}

void BM_ThistleSample(benchmark::State& state) {
    runBench(state, loadSample);
}
BENCHMARK(BM_ThistleSample)->Unit(benchmark::kMillisecond);

void BM_ThistleHeavy(benchmark::State& state) {
    runBench(state, loadHeavy);
}
BENCHMARK(BM_ThistleHeavy)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
