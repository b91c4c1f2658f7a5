#include "testSupport.h"
#include "thistleTestSupport.h"
#include "thistleTrim.h"
#include "utilRand.h"

#include <set>
#include <string>
#include <vector>

namespace {

const u16 zero7[7] = {0, 0, 0, 0, 0, 0, 0};

std::string categoryOf(u8 h, u8 o, u8 sun) {
    TState s;
    initState(s);
    s.h = h;
    s.o = o;
    s.sun = sun;
    bool ok;
    return catStateRanged(&s, zero7, zero7, zero7, zero7, ok);
}

class ThistleTrim : public ThistleConfigTest {};

TEST_F(ThistleTrim, CategoryLevelDigitsAndSun) {
    const struct {
        u8 level;
        char h_digit;
        char o_digit;
    } cases[] = {
        {0, '2', '3'},  {10, '2', '3'}, {20, '2', '3'}, {30, '3', '3'}, {40, '4', '4'},
        {50, '5', '5'}, {60, '5', '5'}, {70, '7', '7'}, {80, '8', '8'}, {90, '8', '9'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        std::string cat = categoryOf(c.level, c.level, 0);
        ASSERT_EQ(cat.size(), (size_t)THISTLE_CAT_LEN);
        EXPECT_EQ(cat.substr(0, 14), "A-B-C-F-N-P-T-");
        EXPECT_EQ(cat[14], 'H');
        EXPECT_EQ(cat[15], c.h_digit);
        EXPECT_EQ(cat[16], 'O');
        EXPECT_EQ(cat[17], c.o_digit);
    }
    EXPECT_EQ(categoryOf(50, 50, 99).substr(18), "S+");
    EXPECT_EQ(categoryOf(50, 50, 33).substr(18), "S~");
    EXPECT_EQ(categoryOf(50, 50, 0).substr(18), "S-");
}

TEST_F(ThistleTrim, CategoryVitaminSymbolsAndOk) {
    const u16 lo[7] = {0, 0, 0, 0, 0, 0, 1000};
    const u16 hi[7] = {4000, 4000, 4000, 4000, 4000, 4000, 1000};
    const u16 r[7] = {62, 62, 62, 62, 62, 62, 0};
    TState s;
    initState(s);
    s.asc = 62;    // lo + r: "-"
    s.bio = 3938;  // hi - r: "+"
    s.car = 2000;  // the midpoint: "~", ok
    s.fol = 2062;  // midpoint + tolerance: still ok
    s.nia = 63;    // just above lo + r: "~" and far from the midpoint
    s.pyr = 3937;
    s.thi = 1000;  // min = max: "-"
    bool ok = true;
    std::string cat = catStateRanged(&s, lo, hi, r, r, ok);
    EXPECT_EQ(cat.substr(0, 14), "A-B+C~F~N~P~T-");
    EXPECT_FALSE(ok);
    s.nia = 1990;
    s.pyr = 2010;
    cat = catStateRanged(&s, lo, hi, r, r, ok);
    EXPECT_EQ(cat.substr(0, 14), "A-B+C~F~N~P~T-");
    EXPECT_TRUE(ok);
    s.fol = 2063;
    catStateRanged(&s, lo, hi, r, r, ok);
    EXPECT_FALSE(ok);
}

TEST_F(ThistleTrim, InternedStringsAreSharedCopies) {
    char buf[16] = "A-B-C-";
    const char* a = allocAddString(buf);
    EXPECT_NE(a, buf);
    EXPECT_STREQ(a, "A-B-C-");
    buf[0] = 'Z';
    EXPECT_EQ(allocAddString("A-B-C-"), a);
    EXPECT_STREQ(a, "A-B-C-");
}

// A set of states that share one category (levels H 50, O 50, sun 0, no
// vitamins) and differ only in Nit and Pot, in the set's slot order.
std::vector<TState*> fillSameCategory(TStateSet& set, int n) {
    for (int i = 0; i < n; i++) {
        TState* s = thistleMakeState((u8)(i % 5 * 10), (u8)(i / 5 * 10), 50, 50, 0);
        set.add(s, s);
    }
    std::vector<TState*> order;
    for (auto it = set.begin(); it != set.end(); ++it)
        order.push_back(it.key());
    return order;
}

TEST_F(ThistleTrim, FourPerCategoryInEachOfTheFivePasses) {
    thistle_config.random_per_tick = 0;
    TStateSet states(64, tsHashFunc, tsCmpFunci), kept(64, tsHashFunc, tsCmpFunci);
    std::vector<TState*> order = fillSameCategory(states, 30);
    ASSERT_EQ(order.size(), 30u);
    int free_before = thistlePoolFreeCount();
    trimStatesCat(states, kept);
    EXPECT_EQ(states.size(), 0);
    ASSERT_EQ(kept.size(), 20);
    // The category picks are the first twenty in slot order; the rest is dropped.
    for (int i = 0; i < 30; i++)
        EXPECT_EQ(kept.find(order[i], nullptr), i < 20) << i;
    EXPECT_EQ(thistlePoolFreeCount(), free_before + 10);
    thistleReleaseSet(kept);
}

TEST_F(ThistleTrim, RandomShareFollowsTheUnseededGenerator) {
    thistle_config.random_per_tick = 3;
    thistleTrimResetRandom();
    TStateSet states(64, tsHashFunc, tsCmpFunci), kept(64, tsHashFunc, tsCmpFunci);
    std::vector<TState*> order = fillSameCategory(states, 30);
    trimStatesCat(states, kept);
    // The ten left after the category passes each survive when the draw
    // randMersenneInt(rm, 10) is below the quota of 3.
    RandMersenneState* reference = randMersenneCreate();
    int random_kept = 0;
    for (int i = 20; i < 30; i++) {
        bool expected = randMersenneInt(reference, 10) < 3;
        random_kept += expected;
        EXPECT_EQ(kept.find(order[i], nullptr), expected) << i;
    }
    randMersenneDestroy(reference);
    EXPECT_EQ(kept.size(), 20 + random_kept);
    EXPECT_GT(random_kept, 0);
    EXPECT_LT(random_kept, 10);
    thistleReleaseSet(kept);

    // The same input keeps the same states when the generator starts again.
    thistleTrimResetRandom();
    TStateSet again(64, tsHashFunc, tsCmpFunci), kept2(64, tsHashFunc, tsCmpFunci);
    std::vector<TState*> order2 = fillSameCategory(again, 30);
    trimStatesCat(again, kept2);
    EXPECT_EQ(kept2.size(), 20 + random_kept);
    thistleReleaseSet(kept2);
}

TEST_F(ThistleTrim, EnoughRandomShareKeepsEverything) {
    thistle_config.random_per_tick = 10;
    TStateSet states(64, tsHashFunc, tsCmpFunci), kept(64, tsHashFunc, tsCmpFunci);
    fillSameCategory(states, 30);
    trimStatesCat(states, kept);
    EXPECT_EQ(kept.size(), 30);
    thistleReleaseSet(kept);
}

TEST_F(ThistleTrim, OneStateSurvives) {
    TStateSet states(64, tsHashFunc, tsCmpFunci), kept(64, tsHashFunc, tsCmpFunci);
    TState* s = thistleMakeState(40, 40, 40, 40, 99);
    s->asc = 5000;
    states.add(s, s);
    trimStatesCat(states, kept);
    EXPECT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept.find(s, nullptr));
    thistleReleaseSet(kept);
}

TEST_F(ThistleTrim, DistinctCategoriesAllSurvive) {
    TStateSet states(64, tsHashFunc, tsCmpFunci), kept(64, tsHashFunc, tsCmpFunci);
    const u8 levels[] = {30, 50, 70};
    for (u8 h : levels)
        for (u8 o : levels)
            for (u8 sun : {0, 99}) {
                TState* s = thistleMakeState(40, 40, h, o, sun);
                states.add(s, s);
            }
    trimStatesCat(states, kept);
    EXPECT_EQ(kept.size(), 18);
    thistleReleaseSet(kept);
}

TEST_F(ThistleTrim, OtherTrimsKeepTheirContract) {
    TStateSet states(64, tsHashFunc, tsCmpFunci), kept(64, tsHashFunc, tsCmpFunci);
    fillSameCategory(states, 30);
    trimStatesRandom(states, kept);  // quota min(2000, 30): all survive
    EXPECT_EQ(states.size(), 0);
    EXPECT_EQ(kept.size(), 30);

    TStateSet kept2(64, tsHashFunc, tsCmpFunci);
    trimStatesCat2(kept, kept2);  // random share of up to 1000 keeps the rest
    EXPECT_EQ(kept.size(), 0);
    EXPECT_EQ(kept2.size(), 30);

    TStateSet kept3(64, tsHashFunc, tsCmpFunci);
    trimStates(kept2, kept3);
    EXPECT_EQ(kept3.size(), 20);  // random_per_tick 0: category picks only
    thistleReleaseSet(kept3);
}

TEST_F(ThistleTrim, Cat2HandsEveryStateOnWhenFewerThanItsRandomShare) {
    TStateSet states(64, tsHashFunc, tsCmpFunci), kept(64, tsHashFunc, tsCmpFunci);
    std::vector<TState*> order = fillSameCategory(states, 30);
    for (int i = 0; i < 30; i += 3)
        order[i]->thi = (u16)(i * 100);  // spread one vitamin over the lists
    trimStatesCat2(states, kept);
    EXPECT_EQ(states.size(), 0);
    EXPECT_EQ(kept.size(), 30);
    for (TState* s : order)
        EXPECT_TRUE(kept.find(s, nullptr));
    thistleReleaseSet(kept);
}

}  // namespace
