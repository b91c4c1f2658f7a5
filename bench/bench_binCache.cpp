// Loading a large struct file from the bin cache against parsing its text form.
// The record is the all-types test record with thousands of sub-records and
// array elements, written to a temporary folder.
#include "../tests/libUtil/support_parserFixture.cpp"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilBinLoader.h"
#include "utilFile.h"
#include "utilParserBin.h"

#include <benchmark/benchmark.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* const kFile = "data/big.font";

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

// Makes a temporary working folder holding the text file, for the program's life.
struct BenchFolder {
    std::string root;
    char saved[4096] = "";
    size_t text_bytes = 0;
    BenchFolder() {
        char tmpl[] = "/tmp/pickwell_benchXXXXXX";
        if (!mkdtemp(tmpl) || !getcwd(saved, sizeof(saved)) || chdir(tmpl) != 0)
            abort();
        root = tmpl;
        FixtureRecord* rec = fixtureNew();
        fixtureFillAll(rec);
        char label[32];
        for (int i = 0; i < 5000; i++) {
            snprintf(label, sizeof(label), "glyph %d", i);
            _arrayAdd(&rec->leaves, fixtureLeaf(i, label, {(F32)i * 0.5f, 1.25f, -3.0f}));
        }
        for (int i = 0; i < 3000; i++) {
            _array32Add(&rec->ints, i * 7919);
            _array32Add(&rec->floats, (F32)i / 3.0f);
        }
        for (int i = 0; i < 500; i++) {
            snprintf(label, sizeof(label), "path/to/file%d.png", i);
            _arrayAdd(&rec->strs, strdup(label));
        }
        if (!parserWrite(kFile, rec, parse_FixtureRecord, 0))
            abort();
        text_bytes = (size_t)fsize(kFile);
        parserDestroy(rec, parse_FixtureRecord, true);
    }
    ~BenchFolder() {
        if (chdir(saved) != 0)
            return;
        nftw(root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
};

BenchFolder& folder() {
    static BenchFolder f;
    return f;
}

void BM_ParseTextForm(benchmark::State& state) {
    folder();
    for (auto _ : state) {
        FixtureRecord rec = {};
        if (!parserLoad(kFile, &rec, parse_FixtureRecord, 0))
            state.SkipWithError("parserLoad failed");
        benchmark::DoNotOptimize(rec.leaves);
        parserDestroy(&rec, parse_FixtureRecord, false);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)folder().text_bytes);
}
BENCHMARK(BM_ParseTextForm)->Unit(benchmark::kMillisecond);

void BM_LoadFromBinCache(benchmark::State& state) {
    folder();
    // The first load builds bin/big.font.bin; every timed load reuses it.
    {
        FixtureRecord rec = {};
        if (!parserLoadBin(kFile, &rec, parse_FixtureRecord, 0))
            state.SkipWithError("parserLoadBin failed");
        parserDestroy(&rec, parse_FixtureRecord, false);
    }
    for (auto _ : state) {
        FixtureRecord rec = {};
        if (!parserLoadBin(kFile, &rec, parse_FixtureRecord, 0))
            state.SkipWithError("parserLoadBin failed");
        benchmark::DoNotOptimize(rec.leaves);
        parserDestroy(&rec, parse_FixtureRecord, false);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)folder().text_bytes);
}
BENCHMARK(BM_LoadFromBinCache)->Unit(benchmark::kMillisecond);

// The two forms without the file system: reading text from memory against
// reading the binary form from memory.
void BM_ReadTextInMemory(benchmark::State& state) {
    folder();
    s64 len = 0;
    char* text = fload(kFile, "rb", &len);
    std::string copy;
    for (auto _ : state) {
        state.PauseTiming();
        copy.assign(text, (size_t)len);
        state.ResumeTiming();
        FixtureRecord rec = {};
        parserLoadFromMem(&copy[0], &rec, parse_FixtureRecord, 0);
        benchmark::DoNotOptimize(rec.leaves);
        parserDestroy(&rec, parse_FixtureRecord, false);
    }
    free(text);
}
BENCHMARK(BM_ReadTextInMemory)->Unit(benchmark::kMillisecond);

void BM_ReadBinaryInMemory(benchmark::State& state) {
    folder();
    FixtureRecord src = {};
    parserLoad(kFile, &src, parse_FixtureRecord, 0);
    int len = 0;
    u8* bytes = parserSerialize2(&src, parse_FixtureRecord, 0, len);
    parserDestroy(&src, parse_FixtureRecord, false);
    for (auto _ : state) {
        FixtureRecord rec = {};
        if (!parserDeserialize2(&rec, parse_FixtureRecord, 0, bytes, len))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(rec.leaves);
        parserDestroy(&rec, parse_FixtureRecord, false);
    }
    state.counters["binary_bytes"] = len;
    state.counters["text_bytes"] = (double)folder().text_bytes;
    free(bytes);
}
BENCHMARK(BM_ReadBinaryInMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
