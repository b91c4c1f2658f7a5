// HashTable2 against std::unordered_map: building a table by adds (growth
// included), lookups of present and absent keys, and remove/add churn.
#include "utilHashTable.h"
#include "utilHashTable2.h"
#include "../tests/libUtil/intKeyHash.h"

#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

namespace {

// std::unordered_map hashes with mixHash too, so both tables pay a similar
// hashing cost.
struct MixHasher {
    size_t operator()(int key) const { return mixHash(key); }
};
typedef std::unordered_map<int, int, MixHasher> RefMap;

std::vector<int> randomKeys(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<int> keys(n);
    for (int& k : keys)
        k = (int)(rng() & 0x7fffffff);
    return keys;
}

void BM_HashTable2_Add(benchmark::State& state) {
    std::vector<int> keys = randomKeys((size_t)state.range(0), 1);
    for (auto _ : state) {
        HashTable2<int, int> t(16, mixHash, intCompare);
        for (int k : keys)
            t.add(k, k, true);
        benchmark::DoNotOptimize(t.count);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMap_Add(benchmark::State& state) {
    std::vector<int> keys = randomKeys((size_t)state.range(0), 1);
    for (auto _ : state) {
        RefMap m;
        for (int k : keys)
            m[k] = k;
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same with the final size known up front (no growth).
void BM_HashTable2_AddPresized(benchmark::State& state) {
    std::vector<int> keys = randomKeys((size_t)state.range(0), 1);
    for (auto _ : state) {
        HashTable2<int, int> t((int)(keys.size() * 100 / 73 + 1), mixHash, intCompare);
        for (int k : keys)
            t.add(k, k, true);
        benchmark::DoNotOptimize(t.count);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMap_AddPresized(benchmark::State& state) {
    std::vector<int> keys = randomKeys((size_t)state.range(0), 1);
    for (auto _ : state) {
        RefMap m;
        m.reserve(keys.size());
        for (int k : keys)
            m[k] = k;
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HashTable2_FindHit(benchmark::State& state) {
    std::vector<int> keys = randomKeys((size_t)state.range(0), 2);
    HashTable2<int, int> t(16, mixHash, intCompare);
    for (int k : keys)
        t.add(k, k, true);
    for (auto _ : state) {
        long long sum = 0;
        for (int k : keys) {
            int v = 0;
            t.find(k, &v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMap_FindHit(benchmark::State& state) {
    std::vector<int> keys = randomKeys((size_t)state.range(0), 2);
    RefMap m;
    for (int k : keys)
        m[k] = k;
    for (auto _ : state) {
        long long sum = 0;
        for (int k : keys) {
            auto it = m.find(k);
            if (it != m.end())
                sum += it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HashTable2_FindMiss(benchmark::State& state) {
    std::vector<int> keys = randomKeys((size_t)state.range(0), 3);
    std::vector<int> absent = randomKeys((size_t)state.range(0), 4);
    HashTable2<int, int> t(16, mixHash, intCompare);
    for (int k : keys)
        t.add(k, k, true);
    for (auto _ : state) {
        int hits = 0;
        for (int k : absent)
            hits += t.find(k, nullptr);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMap_FindMiss(benchmark::State& state) {
    std::vector<int> keys = randomKeys((size_t)state.range(0), 3);
    std::vector<int> absent = randomKeys((size_t)state.range(0), 4);
    RefMap m;
    for (int k : keys)
        m[k] = k;
    for (auto _ : state) {
        int hits = 0;
        for (int k : absent)
            hits += (int)m.count(k);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The library's own integer hash (lookup2) and compare, as the system uses them.
void BM_HashTable2_LibHash_Add(benchmark::State& state) {
    std::vector<int> keys = randomKeys((size_t)state.range(0), 1);
    for (auto _ : state) {
        HashTable2<int, int> t(16, hashInt, cmpInt);
        for (int k : keys)
            t.add(k, k, true);
        benchmark::DoNotOptimize(t.count);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HashTable2_LibHash_FindHit(benchmark::State& state) {
    std::vector<int> keys = randomKeys((size_t)state.range(0), 2);
    HashTable2<int, int> t(16, hashInt, cmpInt);
    for (int k : keys)
        t.add(k, k, true);
    for (auto _ : state) {
        long long sum = 0;
        for (int k : keys) {
            int v = 0;
            t.find(k, &v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A steady population with one removal and one new key per step, which leaves
// deleted slots behind in HashTable2.
void BM_HashTable2_Churn(benchmark::State& state) {
    size_t n = (size_t)state.range(0);
    std::vector<int> keys = randomKeys(n * 2, 5);
    HashTable2<int, int> t(16, mixHash, intCompare);
    for (size_t i = 0; i < n; i++)
        t.add(keys[i], 1, true);
    size_t step = 0;
    for (auto _ : state) {
        size_t out = step % (n * 2), in = (step + n) % (n * 2);
        t.remove(keys[out]);
        t.add(keys[in], 1, true);
        step++;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMap_Churn(benchmark::State& state) {
    size_t n = (size_t)state.range(0);
    std::vector<int> keys = randomKeys(n * 2, 5);
    RefMap m;
    for (size_t i = 0; i < n; i++)
        m[keys[i]] = 1;
    size_t step = 0;
    for (auto _ : state) {
        size_t out = step % (n * 2), in = (step + n) % (n * 2);
        m.erase(keys[out]);
        m[keys[in]] = 1;
        step++;
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_HashTable2_Add)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(BM_UnorderedMap_Add)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(BM_HashTable2_AddPresized)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(BM_UnorderedMap_AddPresized)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(BM_HashTable2_FindHit)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(BM_UnorderedMap_FindHit)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(BM_HashTable2_FindMiss)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(BM_UnorderedMap_FindMiss)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(BM_HashTable2_LibHash_Add)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK(BM_HashTable2_LibHash_FindHit)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK(BM_HashTable2_Churn)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK(BM_UnorderedMap_Churn)->Arg(1 << 10)->Arg(1 << 16);

BENCHMARK_MAIN();
