#include "testSupport.h"
#include "thistleResults.h"
#include "thistleTestSupport.h"

#include <string>

namespace {

TEST(ThistleResults, KindBoundaries)
{
    TState s;
    initState(s);
    s.asc = 7680;   // 20.0: low
    s.bio = 7681;   // just above 20.0: middle
    s.car = 30719;  // just below 80.0: middle
    s.fol = 30720;  // 80.0: high
    s.nia = 0;
    s.pyr = 38016;
    s.thi = 12000;
    EXPECT_STREQ(catState(&s), "A-B~C~F+N-P+T~");
}

TEST(ThistleResults, MeetsConditionTable)
{
    const struct {
        const char* kind;
        const char* requirement;
        bool met;
    } cases[] = {
        {"A+B-C~F-N-P+T-", "", true},
        {"A+B-C~F-N-P+T-", "A+", true},
        {"A+B-C~F-N-P+T-", "A-", false},
        {"A+B-C~F-N-P+T-", "A+C~T-", true},
        {"A+B-C~F-N-P+T-", "A+C-T-", false},
        {"A+B-C~F-N-P+T-", "C~A+", false},  // out of the kind's letter order
        {"A+B-C~F-N-P+T-", "A+A+", false},  // a repeated letter
        {"A+B-C~F-N-P+T-", "X+", false},    // not a vitamin letter
        {"A+B-C~F-N-P+T-", "P+T-", true},
        {"A+B-C~F-N-P+T-", "T", false},     // a letter without its symbol
        {"A-B-C-F-N-P-T-", "A-B-C-F-N-P-T-", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(meetsCondition(c.kind, c.requirement), c.met) << c.kind << " / " << c.requirement;
}

TEST(ThistleResults, StockLines)
{
    int count = 0;
    char word[64];
    EXPECT_TRUE(thistleReadStockLine("3 A+B-C~F-N-P+T-", &count, word));
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(word, "A+B-C~F-N-P+T-");
    EXPECT_FALSE(thistleReadStockLine("3 A+B-C~F-N-P+T", &count, word));  // 13 characters
    EXPECT_FALSE(thistleReadStockLine("label:Shed", &count, word));
    EXPECT_FALSE(thistleReadStockLine("", &count, word));
    EXPECT_FALSE(thistleReadStockLine("4", &count, word));
    EXPECT_FALSE(thistleReadStockLine("99999999999 A+B-C~F-N-P+T-", &count, word));  // not an int
    EXPECT_TRUE(thistleReadStockLine("  -2\tA-B-C-F-N-P-T-  trailing", &count, word));
    EXPECT_EQ(count, -2);
    EXPECT_STREQ(word, "A-B-C-F-N-P-T-");
    EXPECT_TRUE(thistleReadStockLine("7A-B-C-F-N-P-T-", &count, word));  // as "%d %s" reads it
    EXPECT_EQ(count, 7);
    std::string long_word = "5 " + std::string(200, 'A');
    EXPECT_FALSE(thistleReadStockLine(long_word.c_str(), &count, word));
    EXPECT_EQ(strlen(word), 63u);  // read within the buffer
}

TEST(ThistleResults, HistoryCountsActionsPerTickAndTakesTheSunInForce)
{
    thistleZeroConfig();
    // Tick 0: H raised twice, then the sun switched to 33; the tick passes;
    // tick 1: dung and saltpeter once each; the tick passes.
    TState* start = thistleMakeState(50, 50, 50, 50, 99);
    TState* h1 = dupstate(start);
    h1->h += 20;
    TState* h2 = dupstate(h1);
    h2->h += 20;
    TState* sun = dupstate(h2);
    sun->sun = 33;
    TState* t1 = dupstate(sun);
    tickState(t1);
    TState* dung = dupstate(t1);
    dung->nit = (u8)(t1->nit + 20);
    TState* salt = dupstate(dung);
    salt->pot = (u8)(dung->pot + 20);
    TState* t2 = dupstate(salt);
    tickState(t2);

    Instruction table[THISTLE_RECIPE_TICKS];
    memset(table, 0, sizeof(table));
    printHistory(nullptr, t2, table, false);
    EXPECT_EQ(table[0].h, 2);
    EXPECT_EQ(table[0].nit, 0);
    EXPECT_EQ(table[0].sun, 33);  // the sun in force after the switch
    EXPECT_EQ(table[1].nit, 1);
    EXPECT_EQ(table[1].pot, 1);
    EXPECT_EQ(table[1].h, 0);
    EXPECT_EQ(table[1].sun, 33);
    EXPECT_EQ(table[2].sun, 33);
    EXPECT_EQ(table[3].sun, 0);

    // With print_history the path's lines come first state first.
    thistle_config.print_history = 1;
    std::string out;
    Instruction scratch[THISTLE_RECIPE_TICKS];
    memset(scratch, 0, sizeof(scratch));
    printHistory(&out, t2, scratch, true);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1),
              " 0, 50, 50, 50, 50, 99, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00, \n");
    size_t lines = 0;
    for (char c : out)
        lines += c == '\n';
    EXPECT_EQ(lines, 8u);
    EXPECT_NE(out.find(" 2, 50, 50, 70, 30, 33, "), std::string::npos) << out;
    thistleZeroConfig();

    freeState(t2, true);
    freeState(salt, false);
    freeState(dung, false);
    freeState(t1, false);
    freeState(sun, false);
    freeState(h2, false);
    freeState(h1, false);
    int before = thistlePoolFreeCount();
    freeState(start, true);
    EXPECT_EQ(thistlePoolFreeCount(), before + 1);
}

TEST(ThistleResults, StateLines)
{
    TState s;
    initState(s);
    s.tick = 7;
    s.sun = 99;
    s.asc = 384;
    s.thi = 38016;
    std::string out;
    printState(&out, s);
    EXPECT_EQ(out, " 7, 50, 50, 50, 50, 99, 1.00, 0.00, 0.00, 0.00, 0.00, 0.00, 99.00, \n");
    testing::internal::CaptureStdout();
    printState(s);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " 7, 50, 50, 50, 50, 99, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 99.0, \n");
}

}  // namespace
