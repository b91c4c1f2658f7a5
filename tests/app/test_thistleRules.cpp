#include "testSupport.h"
#include "thistleTestSupport.h"

#include <regex>
#include <string>
#include <vector>

namespace {

struct Levels {
    u8 nit, pot, h, o, sun;
};
struct Amounts {
    u16 asc, bio, car, fol, nia, pyr, thi;
};
struct TickCase {
    const char* name;
    std::vector<int ThistleConfig::*> rules;
    Levels before_levels;
    Amounts before;
    Levels after_levels;
    Amounts after;
};

// Values in the planner's units: 384 is 1.0, increases are cut at 38016 (99.0).
const std::vector<TickCase>& tickCases() {
    // clang-format off
    static const std::vector<TickCase> cases = {
        {"no rules: only the levels change", {},
         {50, 50, 50, 50, 0}, {0, 0, 0, 0, 0, 0, 0},
         {40, 40, 40, 40, 0}, {0, 0, 0, 0, 0, 0, 0}},
        {"decay stops at zero", {},
         {10, 0, 0, 10, 99}, {5, 6, 7, 8, 9, 10, 11},
         {0, 0, 0, 0, 99}, {5, 6, 7, 8, 9, 10, 11}},
        {"Car_Asc moves at most 10.0 and gives half", {&ThistleConfig::rule_Car_Asc},
         {50, 50, 50, 40, 0}, {0, 0, 5000, 0, 0, 0, 0},
         {40, 40, 40, 30, 0}, {1920, 0, 1160, 0, 0, 0, 0}},
        {"Car_Asc needs O at most 48", {&ThistleConfig::rule_Car_Asc},
         {50, 50, 50, 50, 0}, {0, 0, 5000, 0, 0, 0, 0},
         {40, 40, 40, 40, 0}, {0, 0, 5000, 0, 0, 0, 0}},
        {"Nia_Fol triples", {&ThistleConfig::rule_Nia_Fol},
         {50, 50, 50, 50, 0}, {0, 0, 0, 0, 3000, 0, 0},
         {40, 40, 40, 40, 0}, {0, 0, 0, 9000, 0, 0, 0}},
        {"Nia_Fol is cut at 99.0", {&ThistleConfig::rule_Nia_Fol},
         {50, 50, 50, 50, 0}, {0, 0, 0, 35000, 3000, 0, 0},
         {40, 40, 40, 40, 0}, {0, 0, 0, 38016, 0, 0, 0}},
        {"Nit_Asc: Nit decays to 0 before the rule", {&ThistleConfig::rule_Nit_Asc},
         {10, 50, 80, 50, 0}, {0, 0, 0, 0, 0, 0, 0},
         {0, 40, 70, 40, 0}, {0, 0, 0, 0, 0, 0, 0}},
        {"Nit_Asc with Nit left after decay", {&ThistleConfig::rule_Nit_Asc},
         {30, 50, 80, 50, 0}, {0, 0, 0, 0, 0, 0, 0},
         {10, 40, 70, 40, 0}, {1279, 0, 0, 0, 0, 0, 0}},
        {"Nit_Asc needs H above 79", {&ThistleConfig::rule_Nit_Asc},
         {30, 50, 70, 50, 0}, {0, 0, 0, 0, 0, 0, 0},
         {20, 40, 60, 40, 0}, {0, 0, 0, 0, 0, 0, 0}},
        {"Asc gained in the tick moves on by a later rule",
         {&ThistleConfig::rule_Nit_Asc, &ThistleConfig::rule_Asc_Car},
         {30, 50, 90, 50, 99}, {0, 0, 0, 0, 0, 0, 0},
         {10, 40, 80, 40, 99}, {0, 0, 1279, 0, 0, 0, 0}},
        {"Car_Asc then Asc_Bio in rule order",
         {&ThistleConfig::rule_Car_Asc, &ThistleConfig::rule_Asc_Bio},
         {50, 50, 20, 40, 0}, {0, 0, 4000, 0, 0, 0, 0},
         {40, 40, 10, 30, 0}, {0, 3840, 160, 0, 0, 0, 0}},
        {"Pyr_Nia halves (integer)", {&ThistleConfig::rule_Pyr_Nia},
         {50, 50, 70, 50, 0}, {0, 0, 0, 0, 0, 1001, 0},
         {40, 40, 60, 40, 0}, {0, 0, 0, 0, 500, 0, 0}},
        {"Pot_Car cut at 99.0", {&ThistleConfig::rule_Pot_Car},
         {50, 50, 50, 70, 0}, {0, 0, 37500, 0, 0, 0, 0},
         {40, 30, 40, 60, 0}, {0, 0, 38016, 0, 0, 0, 0}},
        {"Pot_Bio and Pot_Car take 10 Pot each; Pot_Fol needs sun",
         {&ThistleConfig::rule_Pot_Bio, &ThistleConfig::rule_Pot_Car, &ThistleConfig::rule_Pot_Fol},
         {50, 50, 50, 70, 0}, {0, 0, 0, 0, 0, 0, 0},
         {40, 20, 40, 60, 0}, {0, 960, 1279, 0, 0, 0, 0}},
        {"Pot_Fol needs the sun above 69 and Pot left", {&ThistleConfig::rule_Pot_Fol},
         {50, 20, 50, 50, 99}, {0, 0, 0, 0, 0, 0, 0},
         {40, 0, 40, 40, 99}, {0, 0, 0, 960, 0, 0, 0}},
        {"Pyr_Bio needs O above 89", {&ThistleConfig::rule_Pyr_Bio},
         {50, 50, 50, 90, 0}, {0, 0, 0, 0, 0, 2000, 0},
         {40, 40, 40, 80, 0}, {0, 2000, 0, 0, 0, 0, 0}},
        {"Fol_Asc doubles under sun 99 but not 33", {&ThistleConfig::rule_Fol_Asc},
         {50, 50, 50, 50, 33}, {0, 0, 0, 1000, 0, 0, 0},
         {40, 40, 40, 40, 33}, {0, 0, 0, 1000, 0, 0, 0}},
        {"Thi rules in order: Thi_Car first, then Thi_Fol, then Thi_Nia",
         {&ThistleConfig::rule_Thi_Car, &ThistleConfig::rule_Thi_Fol, &ThistleConfig::rule_Thi_Nia},
         {50, 50, 30, 30, 0}, {0, 0, 0, 0, 0, 0, 5000},
         {40, 40, 20, 20, 0}, {0, 0, 7680, 2320, 0, 0, 0}},
        {"Nit_Pyr, then Car_Pyr, Fol_Pyr and Asc_Thi",
         {&ThistleConfig::rule_Nit_Pyr, &ThistleConfig::rule_Car_Pyr, &ThistleConfig::rule_Fol_Pyr,
          &ThistleConfig::rule_Asc_Thi},
         {50, 50, 30, 80, 33}, {100, 0, 200, 300, 0, 0, 0},
         {30, 40, 20, 70, 33}, {0, 0, 200, 0, 0, 1879, 100}},
        {"Asc_Nia, Car_Thi and Nia_Thi", {&ThistleConfig::rule_Asc_Nia, &ThistleConfig::rule_Car_Thi,
                                          &ThistleConfig::rule_Nia_Thi},
         {50, 50, 40, 40, 0}, {100, 0, 300, 0, 0, 0, 0},
         {40, 40, 30, 30, 0}, {0, 0, 0, 0, 0, 0, 700}},
    };
    // clang-format on
    return cases;
}

class ThistleTick : public ThistleConfigTest {};

TEST_F(ThistleTick, RuleTable) {
    for (const TickCase& c : tickCases()) {
        SCOPED_TRACE(c.name);
        thistleConfigClear();
        for (int ThistleConfig::*rule : c.rules)
            thistle_config.*rule = 1;
        TState s;
        initState(s);
        s.nit = c.before_levels.nit;
        s.pot = c.before_levels.pot;
        s.h = c.before_levels.h;
        s.o = c.before_levels.o;
        s.sun = c.before_levels.sun;
        s.asc = c.before.asc;
        s.bio = c.before.bio;
        s.car = c.before.car;
        s.fol = c.before.fol;
        s.nia = c.before.nia;
        s.pyr = c.before.pyr;
        s.thi = c.before.thi;
        s.tick = 3;
        tickState(&s);
        EXPECT_EQ(s.tick, 4);
        EXPECT_EQ(s.nit, c.after_levels.nit);
        EXPECT_EQ(s.pot, c.after_levels.pot);
        EXPECT_EQ(s.h, c.after_levels.h);
        EXPECT_EQ(s.o, c.after_levels.o);
        EXPECT_EQ(s.sun, c.after_levels.sun);
        EXPECT_EQ(s.asc, c.after.asc);
        EXPECT_EQ(s.bio, c.after.bio);
        EXPECT_EQ(s.car, c.after.car);
        EXPECT_EQ(s.fol, c.after.fol);
        EXPECT_EQ(s.nia, c.after.nia);
        EXPECT_EQ(s.pyr, c.after.pyr);
        EXPECT_EQ(s.thi, c.after.thi);
    }
}

struct SuccCase {
    const char* name;
    Levels levels;
    u8 dung_uses, saltpeter_uses;
    int max_dung, max_saltpeter, do_sun;
    bool first;
    int expected;  // new same-tick states
};

class ThistleSucc : public ThistleConfigTest {};

TEST_F(ThistleSucc, AddAllSuccCounts) {
    const SuccCase cases[] = {
        {"start state: H and O only", {50, 50, 50, 50, 0}, 0, 0, 5, 5, 0, true, 2},
        {"H at 90 gets no H action", {50, 50, 90, 50, 0}, 0, 0, 0, 0, 0, true, 1},
        {"H at 70 gets one", {50, 50, 70, 90, 0}, 0, 0, 0, 0, 0, true, 1},
        {"both at 90: nothing", {50, 50, 90, 90, 0}, 0, 0, 0, 0, 0, true, 0},
        {"saltpeter allowed under sun 0", {50, 30, 90, 90, 0}, 0, 0, 0, 1, 0, true, 1},
        {"saltpeter limit reached", {50, 30, 90, 90, 0}, 0, 1, 0, 1, 0, true, 0},
        {"saltpeter needs Pot at most 39", {50, 40, 90, 90, 0}, 0, 0, 0, 1, 0, true, 0},
        {"saltpeter not under sun 33 with low O (O action only)", {50, 30, 90, 50, 33}, 0, 0, 0, 1, 0, true, 1},
        {"saltpeter under sun 33 with O 70", {50, 30, 90, 70, 33}, 0, 0, 0, 1, 0, true, 2},
        {"dung with H 90 and Nit 20", {20, 50, 90, 90, 0}, 0, 0, 1, 0, 0, true, 1},
        {"dung needs Nit at most 29", {30, 50, 90, 90, 0}, 0, 0, 1, 0, 0, true, 0},
        {"dung not with H 50", {20, 50, 50, 90, 0}, 0, 0, 1, 0, 0, true, 1},
        {"dung with H 30", {20, 50, 30, 90, 0}, 0, 0, 1, 0, 0, true, 2},
        {"dung limit reached", {20, 50, 90, 90, 0}, 2, 0, 2, 0, 0, true, 0},
        {"sun 99 switches to 33 in the first pass", {50, 50, 90, 90, 99}, 0, 0, 0, 0, 1, true, 1},
        {"sun 33 switches to 99", {50, 50, 90, 90, 33}, 0, 0, 0, 0, 1, true, 1},
        {"no switch after the first pass", {50, 50, 90, 90, 99}, 0, 0, 0, 0, 1, false, 0},
        {"sun 0 never switches", {50, 50, 90, 90, 0}, 0, 0, 0, 0, 1, true, 0},
        {"everything at once", {20, 30, 30, 70, 99}, 0, 0, 1, 1, 1, true, 5},
    };
    for (const SuccCase& c : cases) {
        SCOPED_TRACE(c.name);
        thistleConfigClear();
        thistle_config.max_dung = c.max_dung;
        thistle_config.max_saltpeter = c.max_saltpeter;
        thistle_config.do_sun = c.do_sun;
        TStateSet next(64, tsHashFunc, tsCmpFunci), ticked(64, tsHashFunc, tsCmpFunci);
        TState* s = thistleMakeState(c.levels.nit, c.levels.pot, c.levels.h, c.levels.o, c.levels.sun);
        s->dung_uses = c.dung_uses;
        s->saltpeter_uses = c.saltpeter_uses;
        EXPECT_EQ(addAllSucc(s, next, ticked, c.first), c.expected);
        EXPECT_EQ(next.size(), c.expected);
        // Every new same-tick state also went through the tick, plus the no-action copy.
        EXPECT_EQ(ticked.size(), c.expected + 1);
        for (auto it = next.begin(); it != next.end(); ++it) {
            EXPECT_EQ(it.key()->parent, s);
            EXPECT_EQ(it.key()->tick, 0);
        }
        for (auto it = ticked.begin(); it != ticked.end(); ++it)
            EXPECT_EQ(it.key()->tick, 1);
        thistleReleaseSet(next);
        thistleReleaseSet(ticked);
        freeState(s, true);
    }
}

TEST_F(ThistleSucc, ActionsSetTheirCounters) {
    thistle_config.max_dung = 1;
    thistle_config.max_saltpeter = 1;
    TStateSet next(64, tsHashFunc, tsCmpFunci), ticked(64, tsHashFunc, tsCmpFunci);
    TState* s = thistleMakeState(20, 30, 30, 90, 0);
    EXPECT_EQ(addAllSucc(s, next, ticked, true), 3);
    int seen = 0;
    for (auto it = next.begin(); it != next.end(); ++it) {
        TState* c = it.key();
        if (c->h == 50) {
            EXPECT_EQ(c->h_adds, 1);
            seen |= 1;
        } else if (c->pot == 50) {
            EXPECT_EQ(c->saltpeter_uses, 1);
            seen |= 2;
        } else if (c->nit == 40) {
            EXPECT_EQ(c->dung_uses, 1);
            seen |= 4;
        }
    }
    EXPECT_EQ(seen, 7);
    thistleReleaseSet(next);
    thistleReleaseSet(ticked);
    freeState(s, true);
}

TEST_F(ThistleSucc, AddSuccKeepsTheFirstOfEqualStates) {
    TStateSet set(64, tsHashFunc, tsCmpFunci);
    TState* a = thistleMakeState(40, 40, 40, 40, 0);
    TState* b = thistleMakeState(40, 40, 40, 40, 0);
    b->dung_uses = 1;
    int free_before = thistlePoolFreeCount();
    EXPECT_EQ(addSucc(a, set), 1);
    EXPECT_EQ(addSucc(b, set), 0);  // dropped at once
    EXPECT_EQ(thistlePoolFreeCount(), free_before + 1);
    TState* kept = nullptr;
    EXPECT_TRUE(set.find(a, &kept));
    EXPECT_EQ(kept, a);
    thistleReleaseSet(set);
}

// Runs the search over the given ticks from the two starting states; the
// sets and the per-tick lines come back.
struct SearchRun {
    TStateSet* last = thistleCreateSet();
    TStateSet* next = thistleCreateSet();
    TStateSet* ticked = thistleCreateSet();
    std::string output;
    void run(int ticks) {
        thistleAddStartStates(last);
        testing::internal::CaptureStdout();
        thistleSearch(last, next, ticked, ticks);
        output = testing::internal::GetCapturedStdout();
    }
    ~SearchRun() {
        thistleReleaseSet(*last);
        delete last;
        delete next;
        delete ticked;
    }
};

class ThistleSearch : public ThistleConfigTest {};

TEST_F(ThistleSearch, FirstTickWithoutSunSwitch) {
    thistle_config.max_dung = 3;
    thistle_config.max_saltpeter = 3;
    SearchRun r;
    r.run(1);
    EXPECT_NE(r.output.find("Tick 0: 18 unique states, 18 after tick, 18 after trim\n"), std::string::npos) << r.output;
    // The memory figure: 0 on Linux, the page-file usage on Windows.
    EXPECT_TRUE(std::regex_search(r.output, std::regex(" [0-9]+\\.[0-9]mb: Tick 0"))) << r.output;
    EXPECT_EQ(r.last->size(), 18);
    EXPECT_EQ(r.next->size(), 0);
    EXPECT_EQ(r.ticked->size(), 0);
}

TEST_F(ThistleSearch, FirstTickWithSunSwitch) {
    thistle_config.do_sun = 1;
    SearchRun r;
    r.run(1);
    EXPECT_NE(r.output.find("Tick 0: 27 unique states, 27 after tick, 27 after trim\n"), std::string::npos) << r.output;
    int sun33 = 0;
    for (auto it = r.last->begin(); it != r.last->end(); ++it)
        sun33 += it.key()->sun == 33;
    EXPECT_EQ(sun33, 9);
}

TEST_F(ThistleSearch, EveryFinalPathLeadsBackToAStartingState) {
    thistle_config.max_dung = 2;
    thistle_config.max_saltpeter = 2;
    thistle_config.do_sun = 1;
    thistle_config.rule_Nit_Asc = 1;
    thistle_config.rule_Pot_Car = 1;
    thistle_config.random_per_tick = 5;
    SearchRun r;
    r.run(3);
    ASSERT_GT(r.last->size(), 0);
    for (auto it = r.last->begin(); it != r.last->end(); ++it) {
        TState* s = it.key();
        EXPECT_EQ(s->tick, 3);
        TState* p = s;
        while (p->parent) {
            EXPECT_GE(p->refs, 1);
            EXPECT_LE(p->parent->tick, p->tick);
            p = p->parent;
        }
        EXPECT_EQ(p->tick, 0);
        EXPECT_EQ(p->nit, 50);
        EXPECT_EQ(p->h, 50);
    }
}

TEST_F(ThistleSearch, FortiethTickIsNotTrimmed) {
    // Dung and saltpeter make many states per category (Nit and Pot are not part
    // of it), so every trimmed tick drops some; no random share.
    thistle_config.max_dung = 40;
    thistle_config.max_saltpeter = 40;
    SearchRun r;
    r.run(40);
    std::regex line("Tick ([0-9]+): [0-9]+ unique states, ([0-9]+) after tick, ([0-9]+) after trim\n");
    int ticks = 0;
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), line), end; it != end; ++it) {
        int tick = std::stoi((*it)[1]);
        int after_tick = std::stoi((*it)[2]);
        int after_trim = std::stoi((*it)[3]);
        EXPECT_EQ(tick, ticks++);
        if (tick == 38) {
            EXPECT_LT(after_trim, after_tick);  // the last tick of a 39-tick run is trimmed
        }
        if (tick == 39) {
            EXPECT_EQ(after_trim, after_tick);
            EXPECT_EQ(r.last->size(), after_tick);
        }
    }
    EXPECT_EQ(ticks, 40) << r.output;
    for (auto it = r.last->begin(); it != r.last->end(); ++it)
        EXPECT_EQ(it.key()->tick, 40);
}

}  // namespace
