// Random numbers: the Mersenne twister against the standard library's MT19937
// loaded with the same words, the xorshift seed and the rand() fallback.
#include "utilRand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <sstream>

namespace {

// A standard MT19937 whose words are the 69069 initialisation of seed, about to
// regenerate (as a generator that has just been initialised).
std::mt19937 referenceFor(u32 seed) {
    u32 words[624];
    words[0] = seed;
    for (int i = 1; i < 624; i++)
        words[i] = words[i - 1] * 69069u + 1u;
    std::stringstream text;
    for (u32 w : words)
        text << w << ' ';
    text << 624;
    std::mt19937 ref;
    text >> ref;
    EXPECT_FALSE(text.fail());
    return ref;
}

TEST(Rand, UnseededTwisterMatchesMT19937FromTheDefaultSeed) {
    RandMersenneState* st = randMersenneCreate();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->seed, 0x8F8F8F8Fu);
    EXPECT_FALSE(st->seeded);
    EXPECT_EQ(st->index, 0u);

    std::mt19937 ref = referenceFor(0x8F8F8F8Fu);
    // Past two regenerations.
    for (int i = 0; i < 2000; i++)
        ASSERT_EQ(randMersenneStep(st), ref()) << "output " << i;
    randMersenneDestroy(st);
    randMersenneDestroy(nullptr);
}

TEST(Rand, SeededTwisterStartsAtTheSecondWord) {
    for (int seed : {5489, 1, 0, -1, 0x12345678}) {
        RandMersenneState* st = randMersenneCreate();
        randMersenneSeed(st, seed);
        EXPECT_TRUE(st->seeded);
        EXPECT_EQ(st->seed, (u32)seed);
        EXPECT_EQ(st->index, 1u);
        std::mt19937 ref = referenceFor((u32)seed);
        ref.discard(1);
        for (int i = 0; i < 1500; i++)
            ASSERT_EQ(randMersenneStep(st), ref()) << "seed " << seed << " output " << i;
        randMersenneDestroy(st);
    }
}

TEST(Rand, TwoUnseededTwistersAgree) {
    RandMersenneState* a = randMersenneCreate();
    RandMersenneState* b = randMersenneCreate();
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(randMersenneStep(a), randMersenneStep(b));
    randMersenneDestroy(a);
    randMersenneDestroy(b);
}

TEST(Rand, TwisterIntAndFloatScaleTheNextOutput) {
    RandMersenneState* st = randMersenneCreate();
    RandMersenneState* twin = randMersenneCreate();
    const int ns[] = {1, 2, 6, 100, 1 << 20, 0x7FFFFFFF};
    for (int round = 0; round < 200; round++) {
        for (int n : ns) {
            u64 raw = randMersenneStep(twin);
            int v = randMersenneInt(st, n);
            EXPECT_EQ(v, (int)((raw * (u64)n) >> 32));
            EXPECT_GE(v, 0);
            EXPECT_LT(v, n);
        }
        u32 raw = randMersenneStep(twin);
        float f = randMersenneFloat(st);
        EXPECT_EQ(f, (float)(raw / 4294967296.0));
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
    // n <= 0 gives 0 and still consumes an output.
    for (int n : {0, -1, -1000}) {
        randMersenneStep(twin);
        EXPECT_EQ(randMersenneInt(st, n), 0);
    }
    EXPECT_EQ(randMersenneStep(st), randMersenneStep(twin));
    randMersenneDestroy(st);
    randMersenneDestroy(twin);
}

TEST(Rand, GlobalTwisterGivesVaryingOutputs) {
    std::set<u32> seen;
    for (int i = 0; i < 100; i++)
        seen.insert(randSeed());
    EXPECT_GT(seen.size(), 90u);
}

TEST(Rand, XorshiftSequence) {
    struct {
        u32 seed;
        u32 returned;
        u32 next;
    } steps[] = {
        {1, 1, 270369},
        {270369, 270369, 67634689},
        {67634689, 67634689, 2647435461u},
        {2647435461u, 2647435461u, 307599695},
        {0xDEADBEEFu, 0xDEADBEEFu, 0x477D20B7u},
        {0, 0, 0},  // 0 stays 0
    };
    for (const auto& s : steps) {
        u32 seed = s.seed;
        EXPECT_EQ(randSeededStep(&seed), s.returned);
        EXPECT_EQ(seed, s.next) << s.seed;
    }
}

TEST(Rand, SeededIntAndFloat) {
    u32 seed = 0xDEADBEEFu;
    u32 twin = seed;
    for (int n : {1, 7, 100, 1000000}) {
        int v = randSeededInt(&seed, n);
        EXPECT_EQ(v, (int)(randSeededStep(&twin) % (u32)n));
        EXPECT_GE(v, 0);
        EXPECT_LT(v, n);
    }
    float f = randSeededFloat(&seed);
    EXPECT_EQ(f, (float)(randSeededStep(&twin) / 4294967296.0));
    EXPECT_EQ(seed, twin);

    // n = 0 gives 0, seeded or not, and leaves the seed alone.
    EXPECT_EQ(randSeededInt(&seed, 0), 0);
    EXPECT_EQ(seed, twin);
    EXPECT_EQ(randSeededInt(nullptr, 0), 0);
}

TEST(Rand, NoSeedFallsBackToRand) {
    for (int n : {3, 1000}) {
        srand(4242);
        int expect1 = rand() % n;
        int expect2 = rand() % n;
        srand(4242);
        u32 zero = 0;
        EXPECT_EQ(randSeededInt(nullptr, n), expect1);
        EXPECT_EQ(randSeededInt(&zero, n), expect2);
        EXPECT_EQ(zero, 0u);
    }
    srand(99);
    float expect1 = (float)(rand() / 2147483648.0);
    float expect2 = (float)(rand() / 2147483648.0);
    srand(99);
    u32 zero = 0;
    EXPECT_EQ(randSeededFloat(nullptr), expect1);
    EXPECT_EQ(randSeededFloat(&zero), expect2);
    EXPECT_LT(expect1, 1.0f);
}

}  // namespace
