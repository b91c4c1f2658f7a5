#include "utilHashTable.h"

#include "testSupport.h"
#include "utilStrSafe.h"

#include <atomic>
#include <climits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Golden values computed by a separate transcription of the hash algorithms.
TEST(HashFunctions, Lookup2KnownValues) {
    struct Case {
        const char* data;
        int len;
        unsigned long long expected;
    } cases[] = {
        {"", 0, 0xEC1BEF8DE9ABB1B0ULL},
        {"a", 1, 0xEC1BEC2350468B7EULL},
        {"hello world", 11, 0xECCB0AB44A48D326ULL},
        {"hello world!", 12, 0x6FA0B77DFADB493FULL},
        {"hello world!!", 13, 0x6FA0B787854A96C9ULL},
        {"abcdefghijklmnopqrstuvwx", 24, 0x85F45113B79F600DULL},
        {"\x80\xff\x7f", 3, 0x62030B2B6E4E5707ULL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((unsigned long long)hashFunction(c.data, c.len), c.expected) << c.data;
        EXPECT_EQ(hashString(c.data), (u32)c.expected) << c.data;
    }
    EXPECT_EQ(hashInt(12345), 0xE7F92896u);
}

TEST(HashFunctions, OneAtATimeTakesSignedBytes) {
    struct Case {
        const char* data;
        unsigned len;
        unsigned expected;
    } cases[] = {
        {"", 0, 0x00000000u},
        {"a", 1, 0xCA2E9442u},
        {"Name", 4, 0xACEC22BEu},
        {"\x80\xff\x7f", 3, 0x8785D7C7u},
        {"hello world", 11, 0x3E4A5A57u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(one_at_a_time(c.data, c.len), c.expected) << c.data;
}

TEST(HashFunctions, ComparePairs) {
    EXPECT_EQ(cmpString("abc", "abc"), 0);
    EXPECT_NE(cmpString("abc", "ABC"), 0);
    EXPECT_EQ(cmpStringInsensitive("abc", "ABC"), 0);
    EXPECT_NE(cmpStringInsensitive("abc", "abd"), 0);
    EXPECT_EQ(hashStringInsensitive("MiXeD Case"), hashString("mixed case"));
    std::string long_key(3000, 'Q');  // folded on the heap
    EXPECT_EQ(hashStringInsensitive(long_key.c_str()), hashString(std::string(3000, 'q').c_str()));

    EXPECT_EQ(cmpInt(5, 5), 0);
    EXPECT_GT(cmpInt(1, 2), 0);  // sign of rhs - lhs
    EXPECT_LT(cmpInt(2, 1), 0);
    EXPECT_GT(cmpInt(INT_MIN, INT_MAX), 0);  // a plain subtraction overflows here
    EXPECT_LT(cmpInt(INT_MAX, INT_MIN), 0);

    int x[2];
    EXPECT_EQ(cmpPtr(&x[1], &x[0]), 1);
    EXPECT_EQ(cmpPtr(&x[0], &x[1]), -1);
    EXPECT_EQ(cmpPtr(&x[0], &x[0]), 0);
    EXPECT_EQ(hashPtr(&x[0]), hashPtr(&x[0]));
    EXPECT_NE(hashPtr(&x[0]), hashPtr(&x[1]));

    TestStruct a{7}, b{7}, c{8};
    EXPECT_EQ(hashStruct(a), hashInt(7));
    EXPECT_EQ(hashStruct2(&a), hashInt(7));
    EXPECT_EQ(cmpStruct(a, b), 0);
    EXPECT_NE(cmpStruct2(&a, &c), 0);
}

TEST(Crc32, KnownVectors) {
    struct Case {
        const char* data;
        size_t len;
        unsigned expected;
    } cases[] = {
        {"", 0, 0u},
        {"123456789", 9, 0xCBF43926u},
        {"a", 1, 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 43, 0x414FA339u},
        {"\0\0\0\0", 4, 0x2144DF1Cu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hashCRC32(c.data, c.len), c.expected) << c.data;
}

// Many threads ask for CRCs at once right at start-up: all see the whole table.
TEST(Crc32, ConcurrentFirstUse) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; i++) {
                if (hashCRC32("123456789", 9) != 0xCBF43926u)
                    wrong++;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// ---------------------------------------------------------------------------
// HashTable

TEST(HashTable, CreateRoundsToPowerOfTwo) {
    struct Case {
        int n, size;
    } cases[] = {{1, 1}, {2, 2}, {3, 4}, {16, 16}, {17, 32}, {1000, 1024}};
    for (const Case& c : cases) {
        HashTable* t = hashtableCreate(c.n, 0);
        EXPECT_EQ(t->size, c.size) << c.n;
        EXPECT_EQ(t->count, 0);
        hashtableDestroy(&t);
        EXPECT_EQ(t, nullptr);
    }
    hashtableDestroy(nullptr);
    HashTable* none = nullptr;
    hashtableDestroy(&none);
}

TEST(HashTableDeathTest, CreateBelowOneFailsCheck) {
    EXPECT_CHECK_FAILS(hashtableCreate(0, 0), "ASSERTION FAILED: n >= 1");
}

TEST(HashTable, AddFindRemove) {
    HashTable* t = hashtableCreate(16, 0);
    int v1 = 1, v2 = 2;
    int slot = hashtableAdd(t, "alpha", &v1);
    EXPECT_GE(slot, 0);
    EXPECT_LT(slot, 16);
    EXPECT_STREQ(t->mem[slot]->key, "alpha");
    hashtableAdd(t, "beta", &v2);
    void* out = nullptr;
    EXPECT_TRUE(hashtableFind(t, "alpha", &out));
    EXPECT_EQ(out, &v1);
    EXPECT_TRUE(hashtableFind(t, "beta", nullptr));
    EXPECT_FALSE(hashtableFind(t, "Alpha", &out));  // case matters here
    EXPECT_FALSE(hashtableFind(t, "gamma", &out));
    EXPECT_EQ(hashtableFindIdx(t, "alpha"), slot);
    EXPECT_EQ(hashtableFindIdx(t, "gamma"), -1);

    EXPECT_EQ(hashtableRemove(t, "gamma"), nullptr);  // absent: nothing changes
    EXPECT_EQ(t->count, 2);
    EXPECT_EQ(hashtableRemove(t, "alpha"), &v1);
    EXPECT_EQ(t->mem[slot], HASH_DELETED);
    EXPECT_EQ(t->count, 2);  // removal does not lower the count
    EXPECT_FALSE(hashtableFind(t, "alpha", &out));
    EXPECT_TRUE(hashtableFind(t, "beta", &out));
    EXPECT_EQ(out, &v2);

    // Re-adding reuses the removed slot, which lies first on its probe path;
    // count still grows by one.
    EXPECT_EQ(hashtableAdd(t, "alpha", &v2), slot);
    EXPECT_EQ(t->count, 3);
    hashtableDestroy(&t);
}

TEST(HashTable, DuplicateKeysStoreTwoEntries) {
    HashTable* t = hashtableCreate(16, 0);
    int v1 = 1, v2 = 2;
    int first = hashtableAdd(t, "dup", &v1);
    int second = hashtableAdd(t, "dup", &v2);
    EXPECT_NE(first, second);
    void* out = nullptr;
    EXPECT_TRUE(hashtableFind(t, "dup", &out));
    EXPECT_EQ(out, &v1);  // the one earlier on the probe path
    EXPECT_EQ(hashtableRemove(t, "dup"), &v1);
    EXPECT_TRUE(hashtableFind(t, "dup", &out));
    EXPECT_EQ(out, &v2);
    hashtableDestroy(&t);
}

void collect(const char* key, void* value, void* user) {
    (*(std::map<std::string, void*>*)user)[key] = value;
}

TEST(HashTable, CaseInsensitiveKeys) {
    HashTable* t = hashtableCreate(8, HASHTABLE_CASE_INSENSITIVE);
    int v = 1;
    hashtableAdd(t, "Name", &v);
    void* out = nullptr;
    EXPECT_TRUE(hashtableFind(t, "NAME", &out));
    EXPECT_EQ(out, &v);
    EXPECT_TRUE(hashtableFind(t, "name", nullptr));
    std::map<std::string, void*> seen;
    hashtableForEach(t, &seen, collect);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.begin()->first, "name");

    // Keys of 128 characters and more are folded on the heap.
    std::string long_key(300, 'K');
    long_key += "Tail";
    hashtableAdd(t, long_key.c_str(), &v);
    std::string other_case(300, 'k');
    other_case += "TAIL";
    EXPECT_TRUE(hashtableFind(t, other_case.c_str(), nullptr));
    EXPECT_EQ(hashtableRemove(t, other_case.c_str()), &v);
    EXPECT_FALSE(hashtableFind(t, long_key.c_str(), nullptr));
    hashtableDestroy(&t);
}

TEST(HashTable, GrowsOnThe13thAddOfSixteenSlots) {
    HashTable* t = hashtableCreate(16, 0);
    char key[32];
    for (int i = 0; i < 12; i++) {
        sprintf_s(key, sizeof(key), "key%d", i);
        hashtableAdd(t, key, (void*)(intptr_t)(i + 1));
    }
    EXPECT_EQ(t->size, 16);
    EXPECT_EQ(t->count, 12);
    // Remove one: the count stays 12, so the next add still rebuilds.
    EXPECT_EQ(hashtableRemove(t, "key3"), (void*)(intptr_t)4);
    hashtableAdd(t, "key12", (void*)(intptr_t)13);
    EXPECT_EQ(t->size, 32);
    EXPECT_EQ(t->count, 12);  // 11 live ones rebuilt plus the new one
    for (int i = 0; i <= 12; i++) {
        sprintf_s(key, sizeof(key), "key%d", i);
        void* out = nullptr;
        EXPECT_EQ(hashtableFind(t, key, &out), i != 3) << key;
        if (i != 3) {
            EXPECT_EQ(out, (void*)(intptr_t)(i + 1));
        }
    }
    hashtableDestroy(&t);
}

// Keys whose start slots are all the same fill a table right up to the load
// limit without a failed check, and every key is found again.
TEST(HashTable, CollidingKeysFillUpToTheLoadLimit) {
    for (int size : {16, 64, 256}) {
        std::vector<std::string> keys;
        for (int i = 0; (int)keys.size() < (int)(size * 0.73); i++) {
            std::string k = "c" + std::to_string(i);
            if ((one_at_a_time(k.c_str(), (unsigned)k.size()) & (unsigned)(size - 1)) == 0)
                keys.push_back(k);
        }
        HashTable* t = hashtableCreate(size, 0);
        for (size_t i = 0; i < keys.size(); i++)
            hashtableAdd(t, keys[i].c_str(), (void*)(intptr_t)(i + 1));
        EXPECT_EQ(t->size, size);
        for (size_t i = 0; i < keys.size(); i++) {
            void* out = nullptr;
            ASSERT_TRUE(hashtableFind(t, keys[i].c_str(), &out)) << size << " " << keys[i];
            EXPECT_EQ(out, (void*)(intptr_t)(i + 1));
        }
        hashtableDestroy(&t);
    }
}

void countValue(void* value) {
    *(int*)value += 1;
}

void removeGiven(const char* key, void* value, void* user) {
    (void)value;
    std::string copy(key);  // the key text is freed by the removal
    hashtableRemove((HashTable*)user, copy.c_str());
}

TEST(HashTable, ForEachMayRemoveTheGivenEntry) {
    HashTable* t = hashtableCreate(8, 0);
    int v = 0;
    for (const char* k : {"a", "b", "c", "d", "e"})
        hashtableAdd(t, k, &v);
    hashtableForEach(t, t, removeGiven);
    for (const char* k : {"a", "b", "c", "d", "e"})
        EXPECT_FALSE(hashtableFind(t, k, nullptr)) << k;
    hashtableDestroy(&t);
}

// Random operations in both case modes against a model.
TEST(HashTable, MatchesModel) {
    for (int flags : {0, (int)HASHTABLE_CASE_INSENSITIVE}) {
        std::mt19937 rng(99 + flags);
        HashTable* t = hashtableCreate(4, flags);
        std::map<std::string, int> model;  // folded key -> value
        std::vector<int> values(64);
        for (int step = 0; step < 3000; step++) {
            int n = (int)(rng() % 64);
            std::string key = "Key" + std::to_string(n);
            if (rng() % 2)
                key = "key" + std::to_string(n);
            std::string folded = key;
            if (flags)
                folded[0] = 'k';
            switch (rng() % 3) {
            case 0:
                if (!model.count(folded)) {
                    hashtableAdd(t, key.c_str(), &values[(size_t)n]);
                    model[folded] = n;
                }
                break;
            case 1: {
                void* got = hashtableRemove(t, key.c_str());
                auto it = model.find(folded);
                EXPECT_EQ(got, it == model.end() ? nullptr : (void*)&values[(size_t)it->second]);
                if (it != model.end())
                    model.erase(it);
                break;
            }
            case 2: {
                void* out = nullptr;
                bool found = hashtableFind(t, key.c_str(), &out);
                EXPECT_EQ(found, model.count(folded) == 1) << key;
                break;
            }
            }
            ASSERT_LE((double)t->count, t->size * 0.73 + 1);
        }
        std::map<std::string, void*> seen;
        hashtableForEach(t, &seen, collect);
        EXPECT_EQ(seen.size(), model.size());
        for (auto& kv : model)
            EXPECT_EQ(seen[kv.first], (void*)&values[(size_t)kv.second]) << kv.first;
        for (int& v : values)
            v = 0;
        hashtableForEachValue(t, countValue);
        int total = 0;
        for (int v : values)
            total += v;
        EXPECT_EQ(total, (int)model.size());
        hashtableDestroy(&t);
    }
}

}  // namespace
