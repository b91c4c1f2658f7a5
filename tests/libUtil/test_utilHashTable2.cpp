// HashTable2: growth points, probe positions, replace rules, removal with
// deleted slots, iteration, and a model check against std::unordered_map.
#include "utilHashTable.h"
#include "utilHashTable2.h"
#include "intKeyHash.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Hashes chosen to place keys in known slots or to force collisions.
u32 identityHash(int key) {
    return (u32)key;
}
u32 constantHash(int) {
    return 5;
}
u32 twoBitHash(int key) {
    return (u32)key & 3;
}

typedef HashTable2<int, int> IntTable;

TEST(HashTable2, SizeIsRoundedUpToPowerOfTwo) {
    struct Case {
        int n;
        int slots;
    } cases[] = {{1, 1}, {2, 2}, {5, 8}, {8, 8}, {9, 16}, {1000, 1024}};
    for (const Case& c : cases) {
        IntTable t(c.n, identityHash, intCompare);
        EXPECT_EQ(t.max_size, c.slots) << c.n;
        EXPECT_EQ(t.count, 0);
        for (int i = 0; i < t.max_size; i++)
            EXPECT_FALSE(t.slots[i].used || t.slots[i].deleted);
    }
}

TEST(HashTable2, GrowsBeforeTheInsertThatReachesTheLoadLimit) {
    // 8 slots: the 6th add sees count 5 < 5.84 and does not grow; the 7th sees
    // 6 >= 5.84 and doubles first.
    IntTable t(5, mixHash, intCompare);
    for (int i = 0; i < 6; i++)
        t.add(i, i * 10, false);
    EXPECT_EQ(t.max_size, 8);
    t.add(6, 60, false);
    EXPECT_EQ(t.max_size, 16);
    EXPECT_EQ(t.count, 7);

    // 16 slots take 12 keys, the 13th doubles.
    IntTable u(16, mixHash, intCompare);
    for (int i = 0; i < 12; i++)
        u.add(i, i, false);
    EXPECT_EQ(u.max_size, 16);
    u.add(12, 12, false);
    EXPECT_EQ(u.max_size, 32);
    for (int i = 0; i < 13; i++) {
        int v = -1;
        EXPECT_TRUE(u.find(i, &v));
        EXPECT_EQ(v, i);
    }

    // The check happens before the search: an existing key at the limit grows
    // the table too.
    IntTable w(8, mixHash, intCompare);
    for (int i = 0; i < 6; i++)
        w.add(i, i, false);
    EXPECT_FALSE(w.add(0, 99, false));
    EXPECT_EQ(w.max_size, 16);
}

TEST(HashTable2, ReplaceRules) {
    IntTable t(8, identityHash, intCompare);
    EXPECT_TRUE(t.add(3, 30, false));
    EXPECT_FALSE(t.add(3, 31, false));
    int v = 0;
    EXPECT_TRUE(t.find(3, &v));
    EXPECT_EQ(v, 30);
    EXPECT_TRUE(t.add(3, 32, true));
    EXPECT_EQ(t.count, 1);
    EXPECT_TRUE(t.find(3, &v));
    EXPECT_EQ(v, 32);
    t.add(3, 33);  // the two-argument form always overwrites
    EXPECT_TRUE(t.find(3, &v));
    EXPECT_EQ(v, 33);
    EXPECT_EQ(t.size(), 1);
}

TEST(HashTable2, FindOfAbsentKeyWritesNothing) {
    IntTable t(8, constantHash, intCompare);
    t.add(1, 10, false);
    t.add(2, 20, false);
    int v = 12345;
    EXPECT_FALSE(t.find(3, &v));
    EXPECT_EQ(v, 12345);
    EXPECT_EQ(t.find_idx(3), -1);
    EXPECT_TRUE(t.find(2, nullptr));
}

TEST(HashTable2, EqualHashesProbeTriangularly) {
    IntTable t(16, constantHash, intCompare);  // every key starts at slot 5
    int keys[] = {100, 200, 300, 400, 500};
    int expect[] = {5, 6, 8, 11, 15};  // offsets 0, 1, 3, 6, 10
    for (int k : keys)
        t.add(k, k, false);
    for (size_t i = 0; i < ARRAY_SIZE(keys); i++)
        EXPECT_EQ(t.find_idx(keys[i]), expect[i]) << keys[i];
}

TEST(HashTable2, IterationFollowsSlotOrder) {
    IntTable t(16, identityHash, intCompare);
    t.add(9, 90, false);
    t.add(3, 30, false);
    IntTable::iterator it = t.begin();
    ASSERT_TRUE(it != t.end());
    EXPECT_EQ(it.index, 3);
    EXPECT_EQ(it.key(), 3);
    EXPECT_EQ(it.value(), 30);
    ++it;
    ASSERT_TRUE(it != t.end());
    EXPECT_EQ(it.index, 9);
    EXPECT_EQ(it.key(), 9);
    ++it;
    EXPECT_FALSE(it != t.end());
    EXPECT_EQ(it.index, 16);

    // Values can be changed through the iterator.
    for (auto& slot : t)
        slot.value += 1;
    int v = 0;
    EXPECT_TRUE(t.find(9, &v));
    EXPECT_EQ(v, 91);
}

TEST(HashTable2, ClearKeepsTheSize) {
    IntTable t(4, mixHash, intCompare);
    for (int i = 0; i < 20; i++)
        t.add(i, i, false);
    int size = t.max_size;
    t.clear();
    EXPECT_EQ(t.max_size, size);
    EXPECT_EQ(t.count, 0);
    EXPECT_FALSE(t.begin() != t.end());
    for (int i = 0; i < 20; i++)
        EXPECT_FALSE(t.find(i, nullptr));
    t.add(7, 70, false);
    EXPECT_TRUE(t.find(7, nullptr));
}

TEST(HashTable2, RemoveLeavesADeletedSlotThatLookupsPassOver) {
    IntTable t(16, constantHash, intCompare);  // chain 5, 6, 8
    t.add(1, 10, false);
    t.add(2, 20, false);
    t.add(3, 30, false);
    int v = 0;
    EXPECT_TRUE(t.remove(2, &v));
    EXPECT_EQ(v, 20);
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.size(), 2);
    EXPECT_TRUE(t.slots[6].deleted);
    EXPECT_FALSE(t.slots[6].used);
    EXPECT_FALSE(t.remove(2, nullptr));

    // The key behind the deleted slot is still found.
    EXPECT_EQ(t.find_idx(3), 8);
    EXPECT_FALSE(t.find(2, nullptr));

    // Iteration skips the deleted slot.
    std::vector<int> seen;
    for (IntTable::iterator it = t.begin(); it != t.end(); ++it)
        seen.push_back(it.key());
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));

    // Replacing a key behind the deleted slot overwrites it in place.
    EXPECT_TRUE(t.add(3, 31, true));
    EXPECT_EQ(t.find_idx(3), 8);
    EXPECT_EQ(t.count, 2);

    // A new key takes the deleted slot on its path.
    t.add(4, 40, false);
    EXPECT_EQ(t.find_idx(4), 6);
    EXPECT_FALSE(t.slots[6].deleted);
    EXPECT_EQ(t.count, 3);

    // Growing drops deleted slots.
    t.remove(1);
    t.grow();
    EXPECT_EQ(t.max_size, 32);
    EXPECT_EQ(t.count, 2);
    for (int i = 0; i < t.max_size; i++)
        EXPECT_FALSE(t.slots[i].deleted);
    EXPECT_TRUE(t.find(3, &v));
    EXPECT_EQ(v, 31);
    EXPECT_TRUE(t.find(4, &v));
    EXPECT_EQ(v, 40);
}

TEST(HashTable2, ChurnDoesNotFillTheTableWithDeletedSlots) {
    // A steady set of 10 live keys with endless removals and new keys: the
    // deleted slots must not use up the empty ones (a probe walk that meets no
    // empty slot would fail its check), and the table must not grow without end.
    IntTable t(16, identityHash, intCompare);
    for (int k = 0; k < 10; k++)
        t.add(k, k, false);
    for (int k = 10; k < 20000; k++) {
        ASSERT_TRUE(t.remove(k - 10));
        t.add(k, k, false);
        ASSERT_EQ(t.count, 10);
        ASSERT_LT(t.count + t.deleted_count, 0.73 * t.max_size + 1);
    }
    EXPECT_LE(t.max_size, 32);
    for (int k = 20000 - 10; k < 20000; k++)
        EXPECT_TRUE(t.find(k, nullptr));
    EXPECT_EQ(t.find_idx(5), -1);
}

// Random add / replace / remove / find sequences, compared with a reference map
// after every step; the small key range makes replacements and re-adds common.
void runModel(u32 (*hash)(int), unsigned seed, int steps, int key_range) {
    IntTable t(2, hash, intCompare);
    std::unordered_map<int, int> ref;
    std::mt19937 rng(seed);
    for (int step = 0; step < steps; step++) {
        int key = (int)(rng() % (unsigned)key_range);
        int value = (int)rng();
        switch (rng() % 6) {
        case 0:
        case 1: {
            bool had = ref.count(key) != 0;
            bool ok = t.add(key, value, false);
            ASSERT_EQ(ok, !had) << step;
            if (!had)
                ref[key] = value;
            break;
        }
        case 2:
            t.add(key, value);
            ref[key] = value;
            break;
        case 3:
        case 4: {
            int old = 0;
            bool had = ref.count(key) != 0;
            ASSERT_EQ(t.remove(key, &old), had) << step;
            if (had) {
                ASSERT_EQ(old, ref[key]);
                ref.erase(key);
            }
            break;
        }
        default: {
            int v = -7;
            bool had = ref.count(key) != 0;
            ASSERT_EQ(t.find(key, &v), had) << step;
            ASSERT_EQ(v, had ? ref[key] : -7);
            break;
        }
        }
        ASSERT_EQ(t.count, (int)ref.size());
    }
    // Full comparison at the end: every reference key is found, and the walk
    // yields exactly the reference entries.
    for (const auto& kv : ref) {
        int v = 0;
        ASSERT_TRUE(t.find(kv.first, &v));
        ASSERT_EQ(v, kv.second);
    }
    size_t walked = 0;
    for (IntTable::iterator it = t.begin(); it != t.end(); ++it) {
        auto found = ref.find(it.key());
        ASSERT_NE(found, ref.end());
        ASSERT_EQ(found->second, it.value());
        walked++;
    }
    EXPECT_EQ(walked, ref.size());
}

TEST(HashTable2, MatchesReferenceMap) {
    struct Case {
        const char* name;
        u32 (*hash)(int);
        int key_range;
    } cases[] = {
        {"mixed", mixHash, 3000},
        {"identity", identityHash, 3000},
        {"two bits", twoBitHash, 300},
        {"constant", constantHash, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned seed = 1; seed <= 3; seed++)
            runModel(c.hash, seed, 20000, c.key_range);
    }
}

// String keys are borrowed: the table stores the pointer it is given.
TEST(HashTable2, StringKeysAreStoredAsPointers) {
    HashTable2<const char*, int> t(4, hashString, cmpString);
    static const char alpha[] = "alpha";
    EXPECT_TRUE(t.add(alpha, 1, false));
    char probe[] = "alpha";
    int v = 0;
    EXPECT_TRUE(t.find(probe, &v));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(t.slots[t.find_idx(probe)].key, alpha);
    EXPECT_FALSE(t.add(probe, 2, false));

    // Enough keys to grow a few times; all stay findable, with their values.
    std::vector<std::string> names;
    for (int i = 0; i < 200; i++)
        names.push_back("name" + std::to_string(i));
    for (int i = 0; i < 200; i++)
        t.add(names[i].c_str(), i);
    EXPECT_EQ(t.size(), 201);
    for (int i = 0; i < 200; i++) {
        ASSERT_TRUE(t.find(names[i].c_str(), &v));
        EXPECT_EQ(v, i);
    }
    EXPECT_TRUE(t.remove("name7"));
    EXPECT_FALSE(t.find("name7", nullptr));
    EXPECT_EQ(t.size(), 200);
}

TEST(HashTable2, LibraryIntHashMatchesReferenceMap) {
    for (unsigned seed = 1; seed <= 2; seed++)
        runModel(hashInt, seed, 20000, 3000);
    // The live-texture set's shape: int keys, bool values.
    HashTable2<int, bool> live(1024, hashInt, cmpInt);
    for (int name = 1; name <= 2000; name++)
        live.add(name, true);
    for (int name = 1; name <= 2000; name += 2)
        EXPECT_TRUE(live.remove(name));
    EXPECT_EQ(live.size(), 1000);
    bool value = false;
    EXPECT_TRUE(live.find(2, &value));
    EXPECT_TRUE(value);
    EXPECT_FALSE(live.find(3, &value));
}

TEST(HashTable2DeathTest, SizeMustBePositive) {
    EXPECT_CHECK_FAILS({ IntTable t(0, identityHash, intCompare); }, "n >= 1");
}

}  // namespace
