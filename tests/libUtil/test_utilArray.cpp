#include "utilArray.h"

#include "testSupport.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Distinct fake element pointers (never dereferenced).
int storage[16];
int* const A = &storage[0];
int* const B = &storage[1];
int* const C = &storage[2];
int* const D = &storage[3];

std::vector<int*> contents(int** arr) {
    std::vector<int*> out;
    for (int i = 0; i < _arrayGetSize(&arr); i++)
        out.push_back(arr[i]);
    return out;
}

int** make(std::initializer_list<int*> elems) {
    int** arr = nullptr;
    for (int* e : elems)
        _arrayAdd(&arr, e);
    return arr;
}

TEST(Array, NullArrayIsEmptyAndFirstAddCreatesCapacity100) {
    int** arr = nullptr;
    EXPECT_EQ(_arrayGetSize(&arr), 0);
    EXPECT_EQ(_arrayGetCapacity(&arr), 0);
    EXPECT_EQ(ags((void***)&arr), 0);
    EXPECT_EQ(_arrayPop(&arr), nullptr);
    EXPECT_EQ(_arrayRemoveIdx(&arr, 0), nullptr);
    EXPECT_EQ(_arrayFindIdx(&arr, A), -1);
    _arrayClear(&arr);  // left alone
    EXPECT_EQ(arr, nullptr);

    EXPECT_EQ(_arrayAdd(&arr, A), 0);
    EXPECT_EQ(_arrayGetCapacity(&arr), 100);
    for (int i = 1; i < 100; i++)
        EXPECT_EQ(_arrayAdd(&arr, B), i);
    EXPECT_EQ(_arrayGetCapacity(&arr), 100);
    EXPECT_EQ(_arrayAdd(&arr, C), 100);  // 101st add doubles
    EXPECT_EQ(_arrayGetCapacity(&arr), 200);
    EXPECT_EQ(arr[0], A);
    EXPECT_EQ(arr[100], C);
    _arrayDestroy(&arr);
    EXPECT_EQ(arr, nullptr);
}

TEST(Array, InsertPadsWithNullsAndShifts) {
    int** arr = nullptr;
    _arrayInsert(&arr, 5, A);
    EXPECT_EQ(contents(arr), (std::vector<int*>{nullptr, nullptr, nullptr, nullptr, nullptr, A}));
    _arrayInsert(&arr, 0, B);
    _arrayInsert(&arr, 7, C);  // index == size: appends without padding
    _arrayInsert(&arr, 1, D);
    EXPECT_EQ(contents(arr), (std::vector<int*>{B, D, nullptr, nullptr, nullptr, nullptr, nullptr, A, C}));
    // Inserting at or beyond the capacity grows to at least index + 1.
    _arrayInsert(&arr, 250, A);
    EXPECT_EQ(_arrayGetSize(&arr), 251);
    EXPECT_GE(_arrayGetCapacity(&arr), 251);
    EXPECT_EQ(arr[250], A);
    EXPECT_EQ(arr[249], nullptr);
    _arrayDestroy(&arr);
}

TEST(Array, RemovalKinds) {
    struct Case {
        const char* name;
        int index;
        bool slow;
        std::vector<int*> expected;
        int* returned;
    } cases[] = {
        {"unordered at 0", 0, false, {C, B}, A},
        {"ordered at 0", 0, true, {B, C}, A},
        {"unordered at end", 2, false, {A, B}, C},
        {"ordered at 1", 1, true, {A, C}, B},
        {"unordered negative", -1, false, {A, B, C}, nullptr},
        {"ordered past end", 3, true, {A, B, C}, nullptr},
        {"unordered past end", 3, false, {A, B, C}, nullptr},
    };
    for (const Case& c : cases) {
        int** arr = make({A, B, C});
        int* got = c.slow ? _arrayRemoveIdxSlow(&arr, c.index) : _arrayRemoveIdx(&arr, c.index);
        EXPECT_EQ(got, c.returned) << c.name;
        EXPECT_EQ(contents(arr), c.expected) << c.name;
        _arrayDestroy(&arr);
    }
}

TEST(Array, RemoveByValue) {
    int** arr = make({A, B, C, D});
    EXPECT_EQ(_arrayRemove(&arr, B), B);
    EXPECT_EQ(contents(arr), (std::vector<int*>{A, D, C}));
    EXPECT_EQ(_arrayRemove(&arr, B), nullptr);
    EXPECT_EQ(_arrayRemoveSlow(&arr, A), A);
    EXPECT_EQ(contents(arr), (std::vector<int*>{D, C}));
    EXPECT_EQ(_arrayRemoveSlow(&arr, A), nullptr);
    _arrayDestroy(&arr);

    // Ordered removal by value removes every occurrence, including adjacent ones.
    arr = make({A, B, B, C, B});
    EXPECT_EQ(_arrayRemoveSlow(&arr, B), B);
    EXPECT_EQ(contents(arr), (std::vector<int*>{A, C}));
    _arrayDestroy(&arr);
}

TEST(Array, PopSetSizeSetCapacityCopy) {
    int** arr = make({A, B});
    _arraySetSize(&arr, 5);
    EXPECT_EQ(contents(arr), (std::vector<int*>{A, B, nullptr, nullptr, nullptr}));
    _arraySetSize(&arr, 1);
    EXPECT_EQ(contents(arr), (std::vector<int*>{A}));
    EXPECT_EQ(_arrayGetCapacity(&arr), 100);
    _arraySetSize(&arr, 150);  // raises the capacity to exactly the size
    EXPECT_EQ(_arrayGetCapacity(&arr), 150);
    EXPECT_EQ(arr[149], nullptr);
    EXPECT_EQ(_arrayPop(&arr), nullptr);
    _arraySetSize(&arr, 1);
    EXPECT_EQ(_arrayPop(&arr), A);
    EXPECT_EQ(_arrayPop(&arr), nullptr);
    _arrayDestroy(&arr);

    int** zero = nullptr;
    _arraySetCapacity(&zero, 0);
    EXPECT_EQ(_arrayGetCapacity(&zero), 1);
    EXPECT_EQ(_arrayGetSize(&zero), 0);
    _arrayAdd(&zero, A);
    _arrayAdd(&zero, B);  // grows from capacity 1
    EXPECT_EQ(contents(zero), (std::vector<int*>{A, B}));
    _arrayDestroy(&zero);

    // Copy: null source leaves the destination alone; an empty source makes a
    // capacity-0 destination that can still grow.
    int** dst = make({A, B});
    int** src = nullptr;
    EXPECT_EQ(_arrayCopy(&dst, &src), 0);
    EXPECT_EQ(contents(dst), (std::vector<int*>{A, B}));
    src = make({C, D, A});
    EXPECT_EQ(_arrayCopy(&dst, &src), 3);
    EXPECT_EQ(contents(dst), (std::vector<int*>{C, D, A}));
    int** fresh = nullptr;
    EXPECT_EQ(_arrayCopy(&fresh, &src), 3);
    EXPECT_EQ(_arrayGetCapacity(&fresh), 3);
    EXPECT_EQ(contents(fresh), contents(src));
    _arrayClear(&src);
    int** empty_copy = nullptr;
    EXPECT_EQ(_arrayCopy(&empty_copy, &src), 0);
    EXPECT_EQ(_arrayGetCapacity(&empty_copy), 0);
    _arrayAdd(&empty_copy, B);
    EXPECT_EQ(contents(empty_copy), (std::vector<int*>{B}));
    _arrayDestroy(&dst);
    _arrayDestroy(&src);
    _arrayDestroy(&fresh);
    _arrayDestroy(&empty_copy);
}

int destroyed_count;
void countDestroy(int* p) {
    destroyed_count += *p;
    free(p);
}

TEST(Array, DestroyExCallsDestroyOrFree) {
    int** arr = nullptr;
    for (int i = 1; i <= 3; i++) {
        int* p = (int*)malloc(sizeof(int));
        *p = i;
        _arrayAdd(&arr, p);
    }
    destroyed_count = 0;
    _arrayDestroyEx(&arr, countDestroy);
    EXPECT_EQ(destroyed_count, 6);
    EXPECT_EQ(arr, nullptr);

    char** strs = nullptr;
    _arrayAdd(&strs, strdup("one"));
    _arrayAdd(&strs, strdup("two"));
    _arrayDestroyEx(&strs, nullptr);  // frees with free (leak sanitizer checks)
    EXPECT_EQ(strs, nullptr);
}

TEST(ArrayDeathTest, LoweringCapacityFailsCheck) {
    EXPECT_CHECK_FAILS(
        {
            int** arr = nullptr;
            _arrayCreateSize(&arr, 10);
            _arraySetCapacity(&arr, 5);
        },
        "ASSERTION FAILED: \"_arraySetCapacity called with a smaller capacity than the current capacity\" == 0");
    EXPECT_CHECK_FAILS(
        {
            int* arr = nullptr;
            _array32CreateSize(&arr, 10);
            _array32SetCapacity(&arr, 5);
        },
        "ASSERTION FAILED: \"_array32SetCapacity called with a smaller capacity than the current capacity\" == 0");
}

// A model-based run: random operations on both families against std::vector.
TEST(Array, MatchesVectorModel) {
    std::mt19937 rng(1234);
    int** arr = nullptr;
    int* arr32 = nullptr;
    std::vector<int*> model;
    std::vector<int> model32;
    for (int step = 0; step < 4000; step++) {
        int op = (int)(rng() % 8);
        int v = (int)(rng() % 16);
        int* p = &storage[v];
        int n = (int)model.size();
        int idx = n ? (int)(rng() % (unsigned)(n + 2)) - 1 : 0;
        switch (op) {
        case 0:
        case 1:
            EXPECT_EQ(_arrayAdd(&arr, p), n);
            EXPECT_EQ(_array32Add(&arr32, v - 8), n);
            model.push_back(p);
            model32.push_back(v - 8);
            break;
        case 2: {
            int at = (int)(rng() % (unsigned)(n + 3));
            _arrayInsert(&arr, at, p);
            _array32Insert(&arr32, at, v - 8);
            if (at > n) {
                model.resize((size_t)at, nullptr);
                model32.resize((size_t)at, 0);
            }
            model.insert(model.begin() + at, p);
            model32.insert(model32.begin() + at, v - 8);
            break;
        }
        case 3: {
            bool valid = idx >= 0 && idx < n;
            int* got = _arrayRemoveIdx(&arr, idx);
            int got32 = _array32RemoveIdx(&arr32, idx);
            EXPECT_EQ(got, valid ? model[(size_t)idx] : nullptr);
            EXPECT_EQ(got32, valid ? model32[(size_t)idx] : 0);
            if (valid) {
                model[(size_t)idx] = model.back();
                model.pop_back();
                model32[(size_t)idx] = model32.back();
                model32.pop_back();
            }
            break;
        }
        case 4: {
            bool valid = idx >= 0 && idx < n;
            int* got = _arrayRemoveIdxSlow(&arr, idx);
            int got32 = _array32RemoveIdxSlow(&arr32, idx);
            EXPECT_EQ(got, valid ? model[(size_t)idx] : nullptr);
            EXPECT_EQ(got32, valid ? model32[(size_t)idx] : 0);
            if (valid) {
                model.erase(model.begin() + idx);
                model32.erase(model32.begin() + idx);
            }
            break;
        }
        case 5: {
            int* got = _arrayPop(&arr);
            int got32 = _array32Pop(&arr32);
            EXPECT_EQ(got, n ? model.back() : nullptr);
            EXPECT_EQ(got32, n ? model32.back() : 0);
            if (n) {
                model.pop_back();
                model32.pop_back();
            }
            break;
        }
        case 6: {
            auto it = std::find(model.begin(), model.end(), p);
            EXPECT_EQ(_arrayFindIdx(&arr, p), it == model.end() ? -1 : (int)(it - model.begin()));
            auto it32 = std::find(model32.begin(), model32.end(), v - 8);
            EXPECT_EQ(_array32FindIdx(&arr32, v - 8), it32 == model32.end() ? -1 : (int)(it32 - model32.begin()));
            break;
        }
        case 7:
            if (rng() % 20 == 0) {
                _arrayClear(&arr);
                _array32Clear(&arr32);
                model.clear();
                model32.clear();
            }
            break;
        }
        ASSERT_EQ(contents(arr), model) << "step " << step;
        ASSERT_EQ(_array32GetSize(&arr32), (int)model32.size());
        for (size_t i = 0; i < model32.size(); i++)
            ASSERT_EQ(arr32[i], model32[i]) << "step " << step;
        ASSERT_GE(_arrayGetCapacity(&arr), _arrayGetSize(&arr));
    }
    _arrayDestroy(&arr);
    _array32Destroy(&arr32);
}

TEST(Array32, EmptyResultsAreZeroAndFloatsKeepTheirBits) {
    int* ints = nullptr;
    EXPECT_EQ(_array32Pop(&ints), 0);
    EXPECT_EQ(_array32RemoveIdx(&ints, 0), 0);
    EXPECT_EQ(_array32Remove(&ints, 5), 0);
    EXPECT_EQ(_array32GetSize(&ints), 0);
    _array32Add(&ints, INT_MIN);
    _array32Add(&ints, INT_MAX);
    EXPECT_EQ(ints[0], INT_MIN);
    EXPECT_EQ(_array32Remove(&ints, INT_MIN), INT_MIN);
    EXPECT_EQ(ints[0], INT_MAX);
    _array32SetSize(&ints, 4);
    EXPECT_EQ(ints[3], 0);
    _array32Destroy(&ints);

    F32* floats = nullptr;
    _array32Add(&floats, 1.5f);
    _array32Add(&floats, -0.0f);
    _array32Add(&floats, 3.25f);
    EXPECT_EQ(floats[0], 1.5f);
    EXPECT_TRUE(std::signbit(floats[1]));
    EXPECT_EQ(_array32FindIdx(&floats, 3.25f), 2);
    EXPECT_EQ(_array32RemoveSlow(&floats, 1.5f), 1.5f);
    EXPECT_EQ(_array32Pop(&floats), 3.25f);
    F32* copy = nullptr;
    EXPECT_EQ(_array32Copy(&copy, &floats), 1);
    EXPECT_TRUE(std::signbit(copy[0]));
    _array32Destroy(&floats);
    _array32Destroy(&copy);

    // Read-only int arrays are filled through the same front end.
    const int* fixed = nullptr;
    _array32Add(&fixed, 5);
    _array32Insert(&fixed, 0, -5);
    EXPECT_EQ(_array32GetSize(&fixed), 2);
    EXPECT_EQ(fixed[0], -5);
    EXPECT_EQ(_array32Pop(&fixed), 5);
    _array32Destroy(&fixed);

    EXPECT_EQ(arrayTestFuncC(), 6);
}

// ---------------------------------------------------------------------------
// Tolerant iteration

enum Removal { NONE, UNORDERED, ORDERED };

struct IterCase {
    const char* name;
    std::vector<int*> start;
    int* at;      // remove/add when this element is returned
    int* target;  // element to remove (or to add when add is set)
    Removal removal;
    bool add;
    std::vector<int*> visited;
};

std::vector<int*> iterate(const IterCase& c, ArrayIterator** it) {
    int** arr = nullptr;
    for (int* e : c.start)
        _arrayAdd(&arr, e);
    std::vector<int*> visited;
    bool done = false;
    for (int i = _arrayFirstIdx(it, &arr); i >= 0; i = arrayNextIdx(it)) {
        EXPECT_EQ(arrayIteratorLastReturnedIdx(it), i) << c.name;
        int* e = arr[i];
        visited.push_back(e);
        if (e == c.at && !done) {
            done = true;
            if (c.add) {
                _arrayAdd(&arr, c.target);
            } else if (c.removal == UNORDERED) {
                _arrayRemove(&arr, c.target);
            } else if (c.removal == ORDERED) {
                _arrayRemoveSlow(&arr, c.target);
            }
        }
        if (visited.size() > 20)
            break;
    }
    _arrayDestroy(&arr);
    return visited;
}

TEST(ArrayIterator, ToleratesChangesDuringTheLoop) {
    IterCase cases[] = {
        {"no change", {A, B, C}, nullptr, nullptr, NONE, false, {A, B, C}},
        {"remove current B unordered", {A, B, C}, B, B, UNORDERED, false, {A, B, C}},
        {"remove current B ordered", {A, B, C}, B, B, ORDERED, false, {A, B, C}},
        {"remove current A unordered", {A, B, C}, A, A, UNORDERED, false, {A, B, C}},
        {"remove current A ordered", {A, B, C}, A, A, ORDERED, false, {A, B, C}},
        {"remove C while at A unordered", {A, B, C}, A, C, UNORDERED, false, {A, B}},
        {"remove C while at A ordered", {A, B, C}, A, C, ORDERED, false, {A, B}},
        {"remove B while at A unordered", {A, B, C, D}, A, B, UNORDERED, false, {A, C, D}},
        {"remove B while at A ordered", {A, B, C, D}, A, B, ORDERED, false, {A, C, D}},
        {"remove last while at it", {A, B, C}, C, C, UNORDERED, false, {A, B, C}},
        {"added element not visited", {A, B}, A, D, NONE, true, {A, B}},
        {"single element removed", {A}, A, A, UNORDERED, false, {A}},
    };
    ArrayIterator* it = nullptr;  // reused across loops, as iteration sites do
    for (const IterCase& c : cases)
        EXPECT_EQ(iterate(c, &it), c.visited) << c.name;
    arrayIteratorDestroy(&it);
    EXPECT_EQ(it, nullptr);
}

TEST(ArrayIterator, EmptyArrayMakesNoRecord) {
    ArrayIterator* it = nullptr;
    int** arr = nullptr;
    EXPECT_EQ(_arrayFirstIdx(&it, &arr), -1);
    EXPECT_EQ(it, nullptr);
    arrayIteratorDestroy(&it);  // null is fine
}

TEST(ArrayIterator, RemovingEverythingDuringTheLoopEnds) {
    int** arr = make({A, B, C, D});
    ArrayIterator* it = nullptr;
    std::vector<int*> visited;
    for (int i = _arrayFirstIdx(&it, &arr); i >= 0; i = arrayNextIdx(&it)) {
        visited.push_back(arr[i]);
        _arrayRemoveIdx(&arr, i);
    }
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, (std::vector<int*>{A, B, C, D}));
    EXPECT_EQ(_arrayGetSize(&arr), 0);
    arrayIteratorDestroy(&it);
    _arrayDestroy(&arr);
}

// ---------------------------------------------------------------------------
// Comparators

TEST(ArrayCompare, IntComparatorsSortTheWholeRange) {
    std::vector<int> values = {5, INT_MIN, -1, INT_MAX, 0, INT_MIN + 1, 1, INT_MAX - 1, -100000};
    std::vector<int> asc = values;
    qsort(asc.data(), asc.size(), sizeof(int), cmpIntAscending);
    EXPECT_TRUE(std::is_sorted(asc.begin(), asc.end()));
    std::vector<int> desc = values;
    qsort(desc.data(), desc.size(), sizeof(int), cmpIntDescending);
    EXPECT_TRUE(std::is_sorted(desc.rbegin(), desc.rend()));
    int lo = INT_MIN, hi = INT_MAX;
    EXPECT_LT(cmpIntAscending(&lo, &hi), 0);  // a subtraction would overflow here
    EXPECT_GT(cmpIntDescending(&lo, &hi), 0);
    EXPECT_EQ(cmpIntAscending(&lo, &lo), 0);
}

TEST(ArrayCompare, StringsSortWithoutCase) {
    const char* names[] = {"beta", "Alpha", "gamma", "ALPHB", "Beta"};
    qsort(names, ARRAY_SIZE(names), sizeof(names[0]), cmpStringForSort);
    EXPECT_STREQ(names[0], "Alpha");
    EXPECT_STREQ(names[1], "ALPHB");
    EXPECT_EQ(strcasecmp(names[2], "beta"), 0);
    EXPECT_EQ(strcasecmp(names[3], "beta"), 0);
    EXPECT_STREQ(names[4], "gamma");
}

// ---------------------------------------------------------------------------
// Arena

TEST(Arena, BlocksOversizeAndClear) {
    Arena* arena = arenaCreate(16);
    EXPECT_EQ(arena->current_block, -1);
    EXPECT_EQ(arena->used, 16);
    u8* a = (u8*)arenaCalloc(arena, 10);
    EXPECT_EQ(arena->current_block, 0);
    EXPECT_EQ(a, (u8*)arena->blocks[0]);
    u8* b = (u8*)arenaCalloc(arena, 10);
    EXPECT_EQ(arena->current_block, 1);
    EXPECT_EQ(b, (u8*)arena->blocks[1]);
    u8* big = (u8*)arenaCalloc(arena, 20);
    EXPECT_EQ(_arrayGetSize(&arena->oversize), 1);
    EXPECT_EQ(arena->oversize[0], big);
    EXPECT_EQ(arena->current_block, 1);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(big[i], 0);
    memset(a, 0xAB, 10);
    memset(b, 0xCD, 10);
    memset(big, 0xEF, 20);

    arenaClear(arena);
    EXPECT_EQ(arena->current_block, -1);
    EXPECT_EQ(arena->oversize, nullptr);          // freed (leak sanitizer checks)
    EXPECT_EQ(_arrayGetSize(&arena->blocks), 2);  // kept for reuse
    u8* again = (u8*)arenaCalloc(arena, 10);
    EXPECT_EQ(again, a);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(again[i], 0);
    u8* again2 = (u8*)arenaCalloc(arena, 16);
    EXPECT_EQ(again2, b);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(again2[i], 0);
    arenaClear(nullptr);
    arenaDestroy(&arena);
    EXPECT_EQ(arena, nullptr);
    arenaDestroy(&arena);
}

TEST(Arena, AllocationsAreAlignedAndDisjoint) {
    Arena* arena = arenaCreate(1024);
    std::vector<std::pair<uintptr_t, int>> spans;
    for (int size : {0, 1, 3, 8, 10, 15, 16, 17, 33, 100, 7, 1000, 2000, 5, 24}) {
        u8* p = (u8*)arenaCalloc(arena, size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((uintptr_t)p % alignof(std::max_align_t), 0u) << size;
        for (int i = 0; i < size; i++)
            ASSERT_EQ(p[i], 0);
        memset(p, 0x5A, (size_t)size);
        spans.push_back({(uintptr_t)p, size});
    }
    for (size_t i = 0; i < spans.size(); i++) {
        for (size_t j = i + 1; j < spans.size(); j++) {
            bool disjoint = spans[i].first + (uintptr_t)spans[i].second <= spans[j].first ||
                            spans[j].first + (uintptr_t)spans[j].second <= spans[i].first;
            EXPECT_TRUE(disjoint) << i << " " << j;
        }
    }
    arenaDestroy(&arena);
}

TEST(Arena, FixedCapacityArrayInsideTheArena) {
    Arena* arena = arenaCreate(131072);
    int** arr = (int**)arenaCallocArray(arena, 4);
    EXPECT_EQ(_arrayGetSize(&arr), 0);
    EXPECT_EQ(_arrayGetCapacity(&arr), 4);
    for (int* e : {A, B, C, D})
        _arrayAdd(&arr, e);
    EXPECT_EQ(contents(arr), (std::vector<int*>{A, B, C, D}));
    EXPECT_EQ(_arrayRemoveIdxSlow(&arr, 0), A);
    EXPECT_EQ(contents(arr), (std::vector<int*>{B, C, D}));
    arenaDestroy(&arena);  // no separate free of the array
}

}  // namespace
