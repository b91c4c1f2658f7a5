// Throughput of the growable arrays, the arena, the string hash table and CRC-32.
#include "utilArray.h"
#include "utilHashTable.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

static void BM_ArrayAdd(benchmark::State& state) {
    int n = (int)state.range(0);
    static int item;
    for (auto _ : state) {
        int** arr = nullptr;
        for (int i = 0; i < n; i++)
            _arrayAdd(&arr, &item);
        benchmark::DoNotOptimize(arr);
        _arrayDestroy(&arr);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayAdd)->Arg(1000)->Arg(100000);

static void BM_Array32RemoveIdx(benchmark::State& state) {
    int n = (int)state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        int* arr = nullptr;
        for (int i = 0; i < n; i++)
            _array32Add(&arr, i);
        state.ResumeTiming();
        while (_array32GetSize(&arr))
            _array32RemoveIdx(&arr, 0);
        _array32Destroy(&arr);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Array32RemoveIdx)->Arg(10000);

static void BM_ArenaCallocAndClear(benchmark::State& state) {
    Arena* arena = arenaCreate(131072);
    for (auto _ : state) {
        for (int i = 0; i < 10000; i++)
            benchmark::DoNotOptimize(arenaCalloc(arena, 48));
        arenaClear(arena);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    arenaDestroy(&arena);
}
BENCHMARK(BM_ArenaCallocAndClear);

static std::vector<std::string> makeKeys(int n) {
    std::vector<std::string> keys;
    for (int i = 0; i < n; i++)
        keys.push_back("data/textures/item_" + std::to_string(i) + ".png");
    return keys;
}

static void BM_HashTableAdd(benchmark::State& state) {
    std::vector<std::string> keys = makeKeys((int)state.range(0));
    for (auto _ : state) {
        HashTable* t = hashtableCreate(16, (int)state.range(1));
        for (const std::string& k : keys)
            hashtableAdd(t, k.c_str(), nullptr);
        hashtableDestroy(&t);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)keys.size());
}
BENCHMARK(BM_HashTableAdd)->Args({10000, 0})->Args({10000, HASHTABLE_CASE_INSENSITIVE});

static void BM_HashTableFind(benchmark::State& state) {
    std::vector<std::string> keys = makeKeys(10000);
    HashTable* t = hashtableCreate(16, (int)state.range(0));
    for (const std::string& k : keys)
        hashtableAdd(t, k.c_str(), nullptr);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hashtableFind(t, keys[i].c_str(), nullptr));
        i = (i + 7919) % keys.size();
    }
    state.SetItemsProcessed(state.iterations());
    hashtableDestroy(&t);
}
BENCHMARK(BM_HashTableFind)->Arg(0)->Arg(HASHTABLE_CASE_INSENSITIVE);

static void BM_CRC32(benchmark::State& state) {
    std::vector<char> data((size_t)state.range(0), 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(hashCRC32(data.data(), data.size()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CRC32)->Arg(1 << 20);

BENCHMARK_MAIN();
