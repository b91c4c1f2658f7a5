// The script host's tables on fixture folders: the game list, the script tree
// and its labels, the "Update" button's colour, pending names and the detour to
// the menu when a newer program exists.
#include "luaDriven.h"

#include "Settings.h"
#include "TarnInput.h"
#include "TarnLua.h"
#include "appState.h"
#include "TarnSettings.h"
#include "fakeHttpServer.h"
#include "testSigningKey.h"
#include "testSupport.h"
#include "updateCheck.h"
#include "utilFile.h"
#include "utilParser.h"
#include "utilSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A temporary working folder with the settings registered, so that choosing a
// game can store it.
struct HostTest : ::testing::Test {
    TempDir dir{TempDir::ENTER};
    void SetUp() override {
        parserDestroy(&settings, parse_Settings, false);
        memset(&settings, 0, sizeof(settings));
        tarnSetSettingsData(parse_Settings, sizeof(Settings), &settings, settingsSetDefaults, settingsPostProcess);
        tarnSettingsSetFilename("settings.txt");
        fileSearchDirsClear();
    }
    void TearDown() override {
        parserDestroy(&settings, parse_Settings, false);
        memset(&settings, 0, sizeof(settings));
    }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (int i = 0; i < luaDrivenRowCount(); i++)
            out.push_back(luaDrivenRow(i));
        return out;
    }
    int rowOf(const std::string& label) {
        for (int i = 0; i < luaDrivenRowCount(); i++)
            if (label == luaDrivenRow(i))
                return i;
        return -1;
    }
};

using Rows = std::vector<std::string>;

TEST_F(HostTest, GameListLeavesOutSharedAndOldFoldersAndSortsWithoutCase) {
    for (const char* d : {"Common", "atitd", "ATITD10", ".hidden", "Zeta", "alpha", "ATITD11", "beta"})
        std::filesystem::create_directories(std::string("games/") + d);
    dir.write("games/file.lua", "");
    luaDrivenInit();
    EXPECT_EQ(rows(), (Rows{"alpha", "ATITD11", "beta", "Zeta"}));
}

TEST_F(HostTest, ScriptTreeOpensFolderByFolder) {
    for (const char* f : {"a/b/c.lua", "a/e.lua", "D.lua", "xlua", "notes.txt", ".hidden.lua", "a/.git/x.lua"})
        dir.write(std::string("games/G/scripts/") + f, "");
    luaDrivenInitGame("G");
    EXPECT_STREQ(luaDrivenGameFolder(), "games/G");
    EXPECT_STREQ(settingsGetLastGame(), "G");
    struct Step {
        const char* open;  // the row activated before looking; null for none
        Rows rows;
    } steps[] = {
        {nullptr, {"- a", "D.lua", "xlua"}},
        {"- a", {"+ a", "    - b", "    e.lua", "D.lua", "xlua"}},
        {"    - b", {"+ a", "    + b", "        c.lua", "    e.lua", "D.lua", "xlua"}},
        {"+ a", {"- a", "D.lua", "xlua"}},
        {"- a", {"+ a", "    + b", "        c.lua", "    e.lua", "D.lua", "xlua"}},
    };
    for (const Step& s : steps) {
        if (s.open) {
            ASSERT_GE(rowOf(s.open), 0) << s.open;
            luaDrivenActivateRow(rowOf(s.open));
        }
        EXPECT_EQ(rows(), s.rows) << (s.open ? s.open : "built");
    }
    EXPECT_STREQ(luaDrivenRowPath(rowOf("        c.lua")), "a/b/c.lua");
    EXPECT_STREQ(luaDrivenRowPath(rowOf("    + b")), "a/b");
    luaDrivenActivateRow(rowOf("        c.lua"));
    EXPECT_EQ(luaDrivenHostState(), HOST_RUN_SCRIPT);
    EXPECT_STREQ(luaDrivenChosenScript(), "a/b/c.lua");
    luaDrivenActivateRow(99);  // past the rows: nothing
    EXPECT_STREQ(luaDrivenChosenScript(), "a/b/c.lua");
}

TEST_F(HostTest, PendingScriptIsMatchedOnlyAmongVisibleRows) {
    dir.write("games/G/scripts/a/b/c.lua", "");
    dir.write("games/G/scripts/Top.lua", "");
    luaDrivenAutoChoose("g\\A/B/C.LUA");  // backslash as slash; case ignored
    EXPECT_STREQ(luaDrivenPendingGame(), "g");
    EXPECT_STREQ(luaDrivenPendingScript(), "A/B/C.LUA");
    luaDrivenInitGame("G");
    EXPECT_EQ(luaDrivenTakePendingScript(), -1) << "inside a closed folder";
    EXPECT_STREQ(luaDrivenPendingScript(), "A/B/C.LUA");
    luaDrivenActivateRow(rowOf("- a"));
    luaDrivenActivateRow(rowOf("    - b"));
    EXPECT_EQ(luaDrivenTakePendingScript(), rowOf("        c.lua"));
    EXPECT_STREQ(luaDrivenPendingScript(), "");

    // The run gets the name as it is on disk.
    luaDrivenAutoChoose("G/top.lua");
    int top = luaDrivenTakePendingScript();
    EXPECT_EQ(top, rowOf("Top.lua"));
    luaDrivenActivateRow(top);
    EXPECT_STREQ(luaDrivenChosenScript(), "Top.lua");

    testing::internal::CaptureStdout();
    luaDrivenAutoChoose("NoSlash");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Missing slash in -run NoSlash\n");
    EXPECT_STREQ(luaDrivenPendingScript(), "");
}

TEST_F(HostTest, PendingGameIsMatchedWithoutCase) {
    for (const char* d : {"Alpha", "Beta"})
        std::filesystem::create_directories(std::string("games/") + d);
    luaDrivenInit();
    luaDrivenAutoChoose("beta/x.lua");
    EXPECT_EQ(luaDrivenTakePendingGame(), 1);
    EXPECT_STREQ(luaDrivenPendingGame(), "");
    luaDrivenAutoChoose("Gamma/x.lua");
    EXPECT_EQ(luaDrivenTakePendingGame(), -1);
    EXPECT_STREQ(luaDrivenPendingGame(), "Gamma");
}

// The last error is the chosen game's: choosing another game puts it away
// with its game and brings back the other's own (none for a game that has
// none); choosing the same game again, or none, keeps it.
TEST_F(HostTest, EachGameKeepsItsOwnLastError) {
    for (const char* d : {"A", "B", "C"})
        std::filesystem::create_directories(std::string("games/") + d + "/scripts");
    struct Step {
        const char* choose;    // the game chosen; null: the current one again
        const char* set;       // the error a run of it leaves; null: none
        const char* expected;  // the error shown once chosen; null: none
    } steps[] = {
        {"A", "Error running Lua(a.lua):a.lua:1: A failed", nullptr},
        {"B", nullptr, nullptr},
        {"A", nullptr, "Error running Lua(a.lua):a.lua:1: A failed"},
        {nullptr, nullptr, "Error running Lua(a.lua):a.lua:1: A failed"},
        {"A", nullptr, "Error running Lua(a.lua):a.lua:1: A failed"},
        {"C", "Error running Lua(c.lua):c.lua:1: C failed", nullptr},
        {"A", nullptr, "Error running Lua(a.lua):a.lua:1: A failed"},
        {"C", nullptr, "Error running Lua(c.lua):c.lua:1: C failed"},
        {"B", nullptr, nullptr},
    };
    tarnLuaClearLastError();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.choose ? step.choose : "(the current game)");
        luaDrivenInitGame(step.choose);
        const char* shown = tarnLuaGetLastError();
        EXPECT_STREQ(shown ? shown : "(none)", step.expected ? step.expected : "(none)");
        if (step.set)
            tarnLuaSetLastError(step.set);
    }
    tarnLuaClearLastError();
}

// Writes games/<game>/data/last_updated.bin with the bytes given.
void writeStamp(const TempDir& d, const std::string& game, const std::string& bytes) {
    d.write("games/" + game + "/data/last_updated.bin", bytes);
}

std::string littleEndian(u32 v) {
    return std::string{(char)(v & 255), (char)(v >> 8 & 255), (char)(v >> 16 & 255), (char)(v >> 24 & 255)};
}

TEST_F(HostTest, UpdateColourFollowsTheDaysSinceTheLastUpdate) {
    u32 now = (u32)timeGet();
    struct Case {
        const char* game;
        std::string stamp;  // empty: no file
        unsigned days;      // 0xFFFFFFFF: do not compare
        int colour;
    } cases[] = {
        {"NoStamp", "", 1000000, (int)0xFF0000FF},
        {"Short", "abc", 1000000, (int)0xFF0000FF},
        {"OneDay", littleEndian(now - 86400 - 60), 1, (int)0x808080FF},
        {"TwoDays", littleEndian(now - 2 * 86400 - 60), 2, 0x00FF00FF},
        {"Fifteen", littleEndian(now - 15 * 86400 - 60), 15, (int)0xFFFF00FF},
        {"Twenty", littleEndian(now - 20 * 86400 - 60), 20, (int)0xFFFF00FF},
        {"Thirty", littleEndian(now - 30 * 86400 - 60), 30, (int)0xFFFF00FF},
        {"Forty", littleEndian(now - 40 * 86400 - 60), 40, (int)0xFF0000FF},
        // A stamp in the future wraps around in unsigned arithmetic: very old.
        {"Future", littleEndian(now + 5 * 86400), 0xFFFFFFFF, (int)0xFF0000FF},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(std::string("games/") + c.game + "/scripts");
        if (!c.stamp.empty())
            writeStamp(dir, c.game, c.stamp);
        if (c.days != 0xFFFFFFFF) {
            EXPECT_EQ(daysSinceLastUpdate(c.game), c.days) << c.game;
        }
        luaDrivenInitGame(c.game);
        EXPECT_EQ(luaDrivenUpdateColour(), c.colour) << c.game;
    }
    EXPECT_GT(daysSinceLastUpdate("Future"), 40000u);
}

// A check that fails before anything is sent (a malformed update_host) leaves
// the button its days colour; the script tree says why without a click. No
// server set is no failure: nothing is said.
TEST_F(HostTest, FailedCheckIsNamedBesideTheUpdateButton) {
    const std::string form =
        "\" set by update_host in settings.txt is not host or host:port (port 1-65535), written without \"http://\"";
    struct Case {
        const char* host;  // update_host; "" for none
        const char* game;  // a game of its own: checks are kept per game
        std::string note;
    } cases[] = {
        {"", "NoServer", ""},
        {"host:0", "PortZero", "Update check failed: The update server \"host:0" + form},
        {"host/path", "WithPath", "Update check failed: The update server \"host/path" + form},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        free(settings.update_host);
        settings.update_host = c.host[0] ? strdup(c.host) : nullptr;
        writeStamp(dir, c.game, littleEndian((u32)timeGet()));
        luaDrivenInitGame(c.game);
        EXPECT_EQ(luaDrivenUpdateColour(), (int)0x808080FF);
        EXPECT_EQ(luaDrivenUpdateNote(), c.note);
    }
}

// With a newer program on the server, a stored game sends the user to the menu
// once; after a host frame with no stored game it no longer does.
TEST(HostNewerVersion, StoredGameGoesToTheMenuOnce) {
    IN_FRESH_PROCESS({
        TempDir d(TempDir::ENTER);
        tarnSetSettingsData(parse_Settings, sizeof(Settings), &settings, settingsSetDefaults, settingsPostProcess);
        tarnSettingsSetFilename("settings.txt");
        TestSigningKey key;
        testTrustKey(key);
        FakeHttpServer server;
        std::string path = "/Pickwell/base/version.txt";
        server.serve(path, "9.99");
        server.serve(path + ".sig", key.sign(path, "9.99"));
        settings.update_host = strdup(server.address().c_str());
        updateCheckStart();
        ASSERT_TRUE(waitUntil([] { return updateCheckGetResult() == UPDATE_CHECK_NEWER; }, 10000));

        std::filesystem::create_directories("games/G/scripts");
        std::ofstream("games/G/scripts/s.lua") << "";
        luaDrivenInitGame("G");  // stores G as the last game
        g_AppState = APP_STATE_SCRIPT_HOST;
        // A pending "-run" script keeps the user on the way to it.
        luaDrivenAutoChoose("G/s.lua");
        EXPECT_FALSE(luaDrivenNewerVersionGate());
        EXPECT_EQ(luaDrivenTakePendingScript(), 0);
        // Without one, the stored game gives way to the menu.
        EXPECT_TRUE(luaDrivenNewerVersionGate());
        EXPECT_EQ(settingsGetLastGame(), nullptr);
        EXPECT_EQ(luaDrivenHostState(), HOST_START);
        EXPECT_EQ(g_AppState, APP_STATE_MENU);
        // The menu shown, a host frame runs with no stored game; from then on a
        // stored game is taken to at once.
        EXPECT_FALSE(luaDrivenNewerVersionGate());
        settingsSetLastGame("G");
        EXPECT_FALSE(luaDrivenNewerVersionGate());
        EXPECT_STREQ(settingsGetLastGame(), "G");
    });
}

}  // namespace
