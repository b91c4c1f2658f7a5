// The general functions of the scripting API, called from Lua in a script's
// state over a temporary data root: the version check, file and sound names,
// the window-on-top wish, the stopwatch across runs, the time table and a
// negative sleep.
#include "TarnTimer.h"
#include "appFrame.h"
#include "luaDriven.h"
#include "luaDrivenRun.h"
#include "scriptApiLua.h"
#include "scriptStateFixture.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

class ScriptApiGeneral : public ::testing::Test {
protected:
    TempDir work{TempDir::ENTER};
    ScriptStateFixture script;
    lua_State*& L = script.L;
    void SetUp() override {
        luaDrivenInitGame("G");
        script.open();
    }
    std::string run(const std::string& chunk) { return luaRunChunk(L, chunk); }
    std::string global(const char* name) { return luaGlobalText(L, name); }
};

TEST_F(ScriptApiGeneral, RequireVersionPassesUpToTheProgramsOwn) {
    struct Row {
        const char* call;
        const char* error;  // "" when it passes
    } rows[] = {
        {"lsRequireVersion(2, 73)", ""},
        {"lsRequireVersion(2, 74)", "This script requires Pickwell v2.74 (you are running 2.73)"},
        {"lsRequireVersion(3, 0)", "This script requires Pickwell v3.0 (you are running 2.73)"},
        {"lsRequireVersion(1, 99)", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        EXPECT_EQ(run(row.call), row.error);
    }
}

TEST_F(ScriptApiGeneral, FileNamesFoundInTheGameThenCommonAndNulBytesRefused) {
    work.write("games/G/both.txt", "game");
    work.write("games/common/both.txt", "common");
    work.write("games/common/shared.txt", "common");
    struct Row {
        std::string chunk;
        const char* result;  // the global r afterwards
        const char* error;
    } rows[] = {
        {"r = lsFileLocate('both.txt')", "games/G/both.txt", ""},
        {"r = lsFileLocate('shared.txt')", "games/common/shared.txt", ""},
        {"r = lsFileLocate('none.txt')", "games/G/none.txt", ""},
        // C would locate "both.txt" and the sandbox saw a ".lua" name.
        {"r = lsFileLocate('both.txt\\0.lua')", "nil", ":Invalid file name"},
        {"r = lsFileLocate()", "nil", ":Invalid file name"},
        // Sounds: not found plays nothing and raises nothing; names follow the
        // script-name rule.
        {"lsPlaySound('missing.wav') r = 'played'", "played", ""},
        {"r = lsPlaySound('a.wav\\0x')", "nil", ":Invalid file name"},
        {"r = lsPlaySound('../../a.wav')", "nil", ":Invalid file name"},
        {"r = lsPlaySound('/etc/a.wav')", "nil", ":Invalid file name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chunk);
        run("r = nil");
        EXPECT_EQ(run(row.chunk), row.error);
        EXPECT_EQ(global("r"), row.result);
    }
}

TEST_F(ScriptApiGeneral, TopmostTogglesWithTwoAndSetsWithZeroAndOne) {
    g_want_topmost = true;
    struct Row {
        const char* call;
        bool want;
    } rows[] = {
        {"lsTopmost(2)", false}, {"lsTopmost(2)", true}, {"lsTopmost(0)", false},
        {"lsTopmost(0)", false}, {"lsTopmost(1)", true}, {"lsTopmost(-7)", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        EXPECT_EQ(run(row.call), "");
        EXPECT_EQ(g_want_topmost, row.want);
    }
    g_want_topmost = true;
}

u32 fake_ticks;

TEST_F(ScriptApiGeneral, TimerStartsAtTheFirstCallAndSpansRuns) {
    TarnTimer::setTickSource([] { return fake_ticks; });
    fake_ticks = 1000;
    EXPECT_EQ(run("a = lsGetTimer()"), "");
    fake_ticks = 1250;
    EXPECT_EQ(run("b = lsGetTimer()"), "");
    EXPECT_EQ(global("a"), "0");
    EXPECT_EQ(global("b"), "250");
    // A second run: the stopwatch is not restarted.
    script.nextRun();
    fake_ticks = 4000;
    EXPECT_EQ(run("c = lsGetTimer()"), "");
    EXPECT_EQ(global("c"), "3000");
    TarnTimer::setTickSource(nullptr);
}

TEST_F(ScriptApiGeneral, LocalTimeTableHoldsTheDateOnlyWhenAsked) {
    const char* keys =
        "function keys(t) local k = {} for n, v in pairs(t) do assert(math.type(v) == 'integer') k[#k + 1] = n end "
        "table.sort(k) return table.concat(k, ',') end ";
    EXPECT_EQ(run(std::string(keys) + "plain = keys(lsGetLocalTimeTable()) dated = keys(lsGetLocalTimeTable(true)) "
                                      "t = lsGetLocalTimeTable(1) "
                                      "ok = t.mon >= 1 and t.mon <= 12 and t.year >= 2000 and t.day >= 1 "
                                      "and t.hour <= 23 and t.min <= 59 and t.sec <= 60"),
              "");
    EXPECT_EQ(global("plain"), "hour,min,sec");
    EXPECT_EQ(global("dated"), "day,hour,min,mon,sec,year");
    EXPECT_EQ(global("ok"), "true");
}

TEST_F(ScriptApiGeneral, NegativeSleepReturnsAtOnce) {
    // As an unsigned count -5 would sleep for some 49 days; the bound only
    // tells a return from a hang.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run("lsSleep(-5) lsSleep(0) done = true"), "");
    EXPECT_EQ(global("done"), "true");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
