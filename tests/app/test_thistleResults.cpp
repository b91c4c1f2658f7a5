#include "testSupport.h"
#include "thistleResults.h"
#include "thistleTestSupport.h"
#include "utilFile.h"

#include <climits>
#include <string>
#include <vector>

namespace {

class ThistleResults : public ThistleConfigTest {};

TEST_F(ThistleResults, KindBoundaries) {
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

TEST_F(ThistleResults, MeetsConditionTable) {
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
        {"A+B-C~F-N-P+T-", "T", false},  // a letter without its symbol
        {"A-B-C-F-N-P-T-", "A-B-C-F-N-P-T-", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(meetsCondition(c.kind, c.requirement), c.met) << c.kind << " / " << c.requirement;
}

TEST_F(ThistleResults, StockLines) {
    int count = 0;
    char word[64];
    EXPECT_TRUE(thistleReadStockLine("3 A+B-C~F-N-P+T-", &count, word));
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(word, "A+B-C~F-N-P+T-");
    EXPECT_FALSE(thistleReadStockLine("3 A+B-C~F-N-P+T", &count, word));  // 13 characters
    EXPECT_FALSE(thistleReadStockLine("label:Shed", &count, word));
    EXPECT_FALSE(thistleReadStockLine("", &count, word));
    EXPECT_FALSE(thistleReadStockLine("4", &count, word));
    // Counts at and beyond both ends of int: beyond is refused, never wrapped.
    const struct {
        const char* line;
        bool read;
        int count;
    } bounds[] = {
        {"2147483647 A-B-C-F-N-P-T-", true, INT_MAX},
        {"-2147483648 A-B-C-F-N-P-T-", true, INT_MIN},
        {"2147483648 A-B-C-F-N-P-T-", false, 0},
        {"-2147483649 A-B-C-F-N-P-T-", false, 0},
        {"99999999999 A+B-C~F-N-P+T-", false, 0},
        {"-99999999999 A-B-C-F-N-P-T-", false, 0},
        {"-99999999999999999999999 A-B-C-F-N-P-T-", false, 0},
    };
    for (const auto& b : bounds) {
        count = 0;
        EXPECT_EQ(thistleReadStockLine(b.line, &count, word), b.read) << b.line;
        if (b.read) {
            EXPECT_EQ(count, b.count) << b.line;
        }
    }
    EXPECT_TRUE(thistleReadStockLine("  -2\tA-B-C-F-N-P-T-  trailing", &count, word));
    EXPECT_EQ(count, -2);
    EXPECT_STREQ(word, "A-B-C-F-N-P-T-");
    EXPECT_TRUE(thistleReadStockLine("7A-B-C-F-N-P-T-", &count, word));  // as "%d %s" reads it
    EXPECT_EQ(count, 7);
    std::string long_word = "5 " + std::string(200, 'A');
    EXPECT_FALSE(thistleReadStockLine(long_word.c_str(), &count, word));
    EXPECT_EQ(strlen(word), 63u);  // read within the buffer
}

TEST_F(ThistleResults, HistoryCountsActionsPerTickAndTakesTheSunInForce) {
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

TEST_F(ThistleResults, StateLines) {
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
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " 7, 50, 50, 50, 50, 99, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 99.0, \n");
}

// A final state of the family of sun (0 or 99): raised H h_raises times in tick
// 0, then ticks ticks with every rule off; amounts are set on the final state.
// The path's records hold only their children's references; the returned state
// holds one, the set's.
TState* finalState(u8 sun, int ticks, int h_raises, u16 asc, u16 bio, u16 car, u16 thi) {
    TState* cur = thistleMakeState(50, 50, 50, 50, sun);
    for (int i = 0; i < h_raises; i++) {
        TState* next = dupstate(cur);
        next->h = (u8)(next->h + 20);
        freeState(cur, false);
        cur = next;
    }
    for (int i = 0; i < ticks; i++) {
        TState* next = dupstate(cur);
        tickState(next);
        freeState(cur, false);
        cur = next;
    }
    cur->asc = asc;
    cur->bio = bio;
    cur->car = car;
    cur->thi = thi;
    return cur;
}

// The blocks of recipes at the top of the history text, each ending before its
// dashed line.
std::vector<std::string> recipeBlocks(const std::string& history) {
    std::vector<std::string> blocks;
    const std::string end = "------------------------------\n\n";
    size_t at = 0;
    for (size_t found; (found = history.find(end, at)) != std::string::npos; at = found + end.size())
        blocks.push_back(history.substr(at, found - at));
    return blocks;
}

TEST_F(ThistleResults, FamiliesBestCountsAndBlocks) {
    TempDir dir(TempDir::ENTER);
    dir.write("games/Fam/config_thistle.txt",
              "print_unique 1\nprint_history 1\n"
              "desired A+\ndesired B+\ndesired T+\ndesired N+\n");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(thistleLoadConfig("Fam"));
    TStateSet* set = thistleCreateSet();
    // Sun family, one H raise: A+ and B+.
    TState* both = finalState(99, 2, 1, 38016, 38016, 0, 0);
    // Sun-0 family, no action: A+ only; two states of one kind and one count,
    // told apart only by an amount below the kind's threshold.
    TState* twin_a = finalState(0, 2, 0, 38016, 0, 0, 0);
    TState* twin_b = finalState(0, 2, 0, 38016, 0, 384, 0);
    // Sun family through all 40 ticks: T+.
    TState* long_run = finalState(99, 40, 0, 0, 0, 0, 38016);
    for (TState* s : {both, twin_a, twin_b, long_run})
        ASSERT_TRUE(set->add(s, s, false));
    TState* first_twin = nullptr;
    for (auto it = set->begin(); it != set->end() && !first_twin; ++it)
        if (it.key() == twin_a || it.key() == twin_b)
            first_twin = it.key();
    EXPECT_TRUE(printOneOfEach(*set, 1.5f, "Fam"));
    std::string console = testing::internal::GetCapturedStdout();
    std::string history = dir.read("games/Fam/thistle_history.txt");

    // Both families meet A+; only the sun family meets B+ and T+; nobody N+.
    const std::string summary =
        "  Best for A+:0/1 (*)\n"
        "  Best for B+:1000/1 (D)\n"
        "  Best for T+:1000/0 (D)\n"
        "  Best for N+:1000/1000 (-)\n";
    EXPECT_NE(history.find(summary), std::string::npos) << history;
    EXPECT_NE(console.find(summary), std::string::npos) << console;
    EXPECT_NE(console.find("\nAll unique thistles:\nA+B+C-F-N-P-T- (0/1)\nA+B-C-F-N-P-T- (2/0)\n"
                           "A-B-C-F-N-P-T+ (0/1)\n  3  unique states in 1.5s\n"),
              std::string::npos)
        << console;

    std::vector<std::string> blocks = recipeBlocks(history);
    ASSERT_EQ(blocks.size(), 3u) << history;
    int seen = 0;
    for (const std::string& block : blocks) {
        if (block.rfind("A+B+C-F-N-P-T-\n", 0) == 0) {
            // One table for two improvements, each with its own actions line.
            seen |= 1;
            EXPECT_EQ(block.find("A+B+C-F-N-P-T-", 1), std::string::npos) << block;
            EXPECT_EQ(block.substr(block.size() - 26), "A+:1 actions\nB+:1 actions\n") << block;
            EXPECT_NE(block.find("\n0,0,1,0,99,\n"), std::string::npos) << block;
        } else if (block.rfind("A+B-C-F-N-P-T-\n", 0) == 0) {
            // Only the first twin in slot order writes; its final line shows it.
            seen |= 2;
            const char* car = first_twin == twin_b ? "1.00" : "0.00";
            EXPECT_NE(block.find(std::string(" 2, 30, 30, 30, 30, 0, 99.00, 0.00, ") + car), std::string::npos)
                << block;
            EXPECT_EQ(block.substr(block.size() - 13), "A+:0 actions\n") << block;
        } else if (block.rfind("A-B-C-F-N-P-T+\n", 0) == 0) {
            // Tick 40's entry holds the final state's sun behind four zeros.
            seen |= 4;
            EXPECT_NE(block.find("\n0,0,0,0,99,\nT+:0 actions\n"), std::string::npos) << block;
        }
    }
    EXPECT_EQ(seen, 7) << history;
    thistleReleaseSet(*set);
    delete set;
}

// A history found in the program's own folder (a core search folder) is left
// there; the new one is written to the working folder.
TEST_F(ThistleResults, HistoryIsNeverWrittenIntoTheProgramsFolder) {
    TempDir dir(TempDir::ENTER);
    dir.write("games/Fam/config_thistle.txt", "desired A+\n");
    dir.write("program/games/Fam/thistle_history.txt", "shipped");
    fileAddSearchDir("program", false);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(thistleLoadConfig("Fam"));
    TStateSet* set = thistleCreateSet();
    TState* state = finalState(0, 2, 0, 38016, 0, 0, 0);
    ASSERT_TRUE(set->add(state, state, false));
    EXPECT_TRUE(printOneOfEach(*set, 1.0f, "Fam"));
    testing::internal::GetCapturedStdout();
    fileSearchDirsClear();
    EXPECT_EQ(dir.read("program/games/Fam/thistle_history.txt"), "shipped");
    EXPECT_NE(dir.read("games/Fam/thistle_history.txt").find("Best for A+:0/"), std::string::npos)
        << dir.read("games/Fam/thistle_history.txt");
    thistleReleaseSet(*set);
    delete set;
}

TEST_F(ThistleResults, StartingStatesAreOneKindCountedInEachFamily) {
    TempDir dir(TempDir::ENTER);
    dir.write("games/Start/config_thistle.txt", "print_unique 1\n");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(thistleLoadConfig("Start"));
    TStateSet* set = thistleCreateSet();
    thistleAddStartStates(set);
    EXPECT_TRUE(printOneOfEach(*set, 0.f, "Start"));
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("All unique thistles:\nA-B-C-F-N-P-T- (1/1)\n  1  unique states in 0.0s\n"),
              std::string::npos)
        << console;
    thistleReleaseSet(*set);
    delete set;
}

}  // namespace
