// Keys and key names: every name of the table and keyToEnum's answers, and
// the desktop queries with keys and buttons held through XTest on a private X
// server.
#include "ScreenReaderInput.h"
#include "TarnInput.h"
#include "luaDrivenRun.h"
#include "scriptApiKeyNames.h"
#include "scriptApiKeys.h"
#include "scriptStateFixture.h"
#include "utilAssert.h"

#include <SDL_keycode.h>

#include "screenReaderFixture.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace {

// Every name of the table, as scripts write it in any letter case, gives its
// own code without a report; names and codes are each given once.
TEST(ScriptKeys, EveryKeyNameGivesItsCode) {
    std::set<std::string> names;
    std::set<int> codes;
    for (const ScriptKeyName& row : key_names) {
        names.insert(row.name);
        codes.insert(row.code);
    }
    EXPECT_EQ(names.size(), (size_t)script_key_name_count);
    EXPECT_EQ(codes.size(), (size_t)script_key_name_count);
    for (const ScriptKeyName& row : key_names) {
        SCOPED_TRACE(row.name);
        std::string lower = row.name;
        for (char& c : lower)
            c = (char)tolower((unsigned char)c);
        for (const std::string& name : {std::string(row.name), lower}) {
            last_error[0] = 0;
            EXPECT_EQ(keyToEnum(name.c_str()), row.code);
            EXPECT_STREQ(last_error, "");
        }
    }
    // The SDL names the table leaves out on purpose: keys that scripts give
    // as their character.
    for (const char* name : {"ESCAPE", "RETURN", "TAB", "SPACE", "BACKSPACE"}) {
        last_error[0] = 0;
        EXPECT_EQ(keyToEnum(name), 0) << name;
        EXPECT_STRNE(last_error, "") << name;
    }
}

TEST(ScriptKeys, KeyToEnum) {
    struct Row {
        const char* key;
        int code;
        bool reported;
    } rows[] = {
        {"F5", SDLK_F5, false},
        {"f5", SDLK_F5, false},
        {"kp_enter", SDLK_KP_ENTER, false},
        {"SHIFT", TARN_KEY_SHIFT, false},
        {"Sleep", SDLK_SLEEP, false},
        {"a", 'a', false},
        {"A", 'a', false},
        {"1", '1', false},
        {"\x1b", SDLK_ESCAPE, false},
        {"\xC4", 0xC4, false},  // a high byte reads as unsigned, never negative
        {"ESCAPE", 0, true},
        {"", 0, false},
        {nullptr, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key ? row.key : "(null)");
        last_error[0] = 0;
        EXPECT_EQ(keyToEnum(row.key), row.code);
        if (row.reported)
            EXPECT_STREQ(last_error,
                         (std::string("Unknown key name passed to UI function \"") + row.key + "\"").c_str());
        else
            EXPECT_STREQ(last_error, "");
    }
}

// The desktop queries, as scripts call them, against keys and buttons held
// through XTest on the screen reader's own display connection.
class DesktopKeys : public srtest::DisplayTest {
protected:
    ScriptStateFixture script;
    lua_State*& L = script.L;
    void SetUp() override {
        DisplayTest::SetUp();
        script.open();
    }
    void TearDown() override {
        script.close();
        DisplayTest::TearDown();
    }
    // Whether the Lua expression is true (not nil or false).
    bool yes(const char* expr) {
        std::string chunk = std::string("return ") + expr;
        EXPECT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK) << lua_tostring(L, -1);
        bool value = lua_toboolean(L, -1);
        EXPECT_TRUE(lua_isnil(L, -1) || lua_isboolean(L, -1)) << expr << " gave neither true nor nil";
        lua_settop(L, 0);
        return value;
    }

public:
    static void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down, 0);
        XSync(dpy, False);
    }
};

TEST_F(DesktopKeys, HeldKeysAndModifiers) {
    struct Row {
        KeySym held;
        const char* yes;  // true while held
        const char* no;   // nil while held
        // clang-format off
    } rows[] = {
        {XK_Shift_L, "lsKeyHeld(16)", "lsKeyHeld(17)"},
        {XK_Shift_L, "lsShiftHeld()", "lsControlHeld()"},
        {XK_Control_L, "lsKeyHeld(17)", "lsKeyHeld(16)"},
        {XK_Control_L, "lsControlHeld()", "lsAltHeld()"},
        {XK_Alt_L, "lsAltHeld()", "lsShiftHeld()"},
        {XK_a, "lsKeyHeld(65)", "lsKeyHeld(0)"},
        {XK_a, "lsKeyHeld(65)", "lsKeyHeld(200)"},
        {XK_Return, "lsKeyHeld(13)", "lsKeyHeld(10)"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.yes);
        EXPECT_FALSE(yes(row.yes)) << "before the press";
        key(row.held, true);
        EXPECT_TRUE(srtest::waitFor([&] { return yes(row.yes); }));
        EXPECT_FALSE(yes(row.no));
        key(row.held, false);
        EXPECT_TRUE(srtest::waitFor([&] { return !yes(row.yes); }));
    }
}

TEST_F(DesktopKeys, CapsLockIsNoShift) {
    key(XK_Caps_Lock, true);
    key(XK_Caps_Lock, false);
    XkbStateRec state{};
    ASSERT_TRUE(srtest::waitFor([&] {
        return XkbGetState(dpy, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask);
    })) << "Caps Lock did not lock";
    EXPECT_FALSE(yes("lsShiftHeld()"));
    EXPECT_FALSE(yes("lsKeyHeld(20)"));
    key(XK_Caps_Lock, true);
    key(XK_Caps_Lock, false);
    EXPECT_TRUE(srtest::waitFor(
        [&] { return XkbGetState(dpy, XkbUseCoreKbd, &state) == Success && !(state.locked_mods & LockMask); }));
}

// Whether the keyboard indicator of that name ("Caps Lock", "Num Lock") is on.
bool lockOn(const char* name) {
    Bool on = False;
    XkbGetNamedIndicator(dpy, XInternAtom(dpy, name, False), nullptr, &on, nullptr, nullptr);
    return on;
}

// Turns Caps Lock and Num Lock on or off as asked, through the desktop's keys
// (a test's set-up, and its clean-up with both off).
void setLocks(bool caps, bool num) {
    for (auto [name, wanted] : {std::pair{"Caps Lock", caps}, std::pair{"Num Lock", num}}) {
        if (lockOn(name) != wanted) {
            KeySym sym = std::string(name) == "Caps Lock" ? XK_Caps_Lock : XK_Num_Lock;
            DesktopKeys::key(sym, true);
            DesktopKeys::key(sym, false);
        }
        ASSERT_EQ(lockOn(name), wanted) << name << " before the run";
    }
}

// A run leaves the lock keys as it found them: each lock a script's keys
// turned (by any key function, also a lock key still held at the end) is
// turned back when the run ends; one the script never sent keeps what the
// user made of it during the run.
TEST_F(DesktopKeys, TheRunLeavesTheLockKeysAsItFoundThem) {
    struct Row {
        const char* name;
        const char* script;
        bool caps_before, num_before;                // the locks as the run finds them
        bool caps_during, num_during;                // as the script leaves them
        bool user_turns_num = false;                 // the user turns Num Lock during the run
        bool caps_after = false, num_after = false;  // as the run leaves them: as found unless the user turned one
    } rows[] = {
        {"srKeyDown2 and srKeyUp2", "srKeyDown2(20) srKeyUp2(20)", false, false, true, false},
        {"srKeyEvent2, Caps Lock on before", "srKeyEvent2('\\20')", true, false, false, false, false, true},
        {"srKeyEvent", "srKeyEvent('\\20')", false, false, true, false},
        {"srKeyDown and srKeyUp of Num Lock", "srKeyDown(144) srKeyUp(144)", false, false, false, true},
        {"Caps Lock still held at the end", "srKeyDown2(20)", false, false, true, false},
        {"both locks", "srKeyEvent2('\\20\\144')", false, true, true, false, false, false, true},
        {"turned twice", "srKeyEvent2('\\20\\20')", false, false, false, false},
        {"a lock the script never sent is the user's", "srKeyEvent2('\\20')", false, false, true, false, true, false,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setLocks(row.caps_before, row.num_before);
        ASSERT_FALSE(HasFatalFailure());
        script.nextRun();
        ASSERT_EQ(luaL_dostring(L, row.script), LUA_OK) << lua_tostring(L, -1);
        EXPECT_EQ(lockOn("Caps Lock"), row.caps_during);
        EXPECT_EQ(lockOn("Num Lock"), row.num_during);
        if (row.user_turns_num) {
            key(XK_Num_Lock, true);
            key(XK_Num_Lock, false);
        }
        script.close();
        EXPECT_EQ(lockOn("Caps Lock"), row.caps_after) << "after the run";
        EXPECT_EQ(lockOn("Num Lock"), row.num_after) << "after the run";
    }
    setLocks(false, false);
}

// The program's end from another thread (the quit path, while a script is
// stuck) turns the lock keys back too, on its own connection; the run's own
// release afterwards finds nothing left to turn.
TEST_F(DesktopKeys, TheProgramsEndTurnsTheLockKeysBack) {
    struct Row {
        const char* name;
        const char* script;
        bool caps_before, num_before;
    } rows[] = {
        {"Caps Lock typed", "srKeyEvent2('\\20')", false, false},
        {"Caps Lock held", "srKeyDown2(20)", false, false},
        {"Num Lock turned off", "srKeyDown(144) srKeyUp(144)", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setLocks(row.caps_before, row.num_before);
        ASSERT_FALSE(HasFatalFailure());
        script.nextRun();
        ASSERT_EQ(luaL_dostring(L, row.script), LUA_OK) << lua_tostring(L, -1);
        EXPECT_NE(lockOn("Caps Lock") == row.caps_before && lockOn("Num Lock") == row.num_before, true)
            << "the script turned no lock";
        std::thread(releaseHeldInputAtExit).join();
        EXPECT_EQ(lockOn("Caps Lock"), row.caps_before) << "after the program's end";
        EXPECT_EQ(lockOn("Num Lock"), row.num_before) << "after the program's end";
        script.close();
        EXPECT_EQ(lockOn("Caps Lock"), row.caps_before) << "after the run's end";
        EXPECT_EQ(lockOn("Num Lock"), row.num_before) << "after the run's end";
    }
    if (lockOn("Num Lock")) {
        key(XK_Num_Lock, true);
        key(XK_Num_Lock, false);
    }
}

TEST_F(DesktopKeys, MouseButtons) {
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XSync(dpy, False);
    EXPECT_TRUE(srtest::waitFor([&] { return yes("lsMouseIsDown(1)"); }));
    EXPECT_FALSE(yes("lsMouseIsDown(3)"));
    EXPECT_FALSE(yes("lsMouseIsDown(4)"));
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XSync(dpy, False);
    EXPECT_TRUE(srtest::waitFor([&] { return !yes("lsMouseIsDown(1)"); }));
}

TEST_F(DesktopKeys, WithoutADisplayTheAnswerIsNil) {
    key(XK_Shift_L, true);
    ASSERT_TRUE(srtest::waitFor([&] { return yes("lsShiftHeld()"); }));
    struct _XDisplay* saved = dpy;
    dpy = nullptr;
    for (const char* expr : {"lsShiftHeld()", "lsControlHeld()", "lsAltHeld()", "lsKeyHeld(16)", "lsMouseIsDown(1)"})
        EXPECT_FALSE(yes(expr)) << expr;
    dpy = saved;
    key(XK_Shift_L, false);
}

}  // namespace
