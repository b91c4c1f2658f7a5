// Keys and key names: the name table against SDL's own keycodes (checked at
// compile time), keyToEnum's answers, and the desktop queries with keys and
// buttons held through XTest on a private X server.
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

#include <cstring>
#include <string>

namespace {

// SDL's keycodes by name, in the order of SDL's keycode list.
// clang-format off
#define K(name) ScriptKeyName{SDLK_##name, #name}
#define SHIFT_ROW ScriptKeyName{TARN_KEY_SHIFT, "SHIFT"}
constexpr ScriptKeyName sdl_rows[] = {
    K(CAPSLOCK), K(F1), K(F2), K(F3), K(F4), K(F5), K(F6), K(F7), K(F8), K(F9), K(F10), K(F11), K(F12),
    K(PRINTSCREEN), K(SCROLLLOCK), K(PAUSE), K(INSERT), K(HOME), K(PAGEUP), K(DELETE), K(END), K(PAGEDOWN), K(RIGHT),
    K(LEFT), K(DOWN), K(UP), K(NUMLOCKCLEAR), K(KP_DIVIDE), K(KP_MULTIPLY), K(KP_MINUS), K(KP_PLUS), K(KP_ENTER),
    K(KP_1), K(KP_2), K(KP_3), K(KP_4), K(KP_5), K(KP_6), K(KP_7), K(KP_8), K(KP_9), K(KP_0), K(KP_PERIOD),
    K(APPLICATION), K(POWER), K(KP_EQUALS), K(F13), K(F14), K(F15), K(F16), K(F17), K(F18), K(F19), K(F20), K(F21),
    K(F22), K(F23), K(F24), K(EXECUTE), K(HELP), K(MENU), K(SELECT), K(STOP), K(AGAIN), K(UNDO), K(CUT), K(COPY),
    K(PASTE), K(FIND), K(MUTE), K(VOLUMEUP), K(VOLUMEDOWN), K(KP_COMMA), K(KP_EQUALSAS400), K(ALTERASE), K(SYSREQ),
    K(CANCEL), K(CLEAR), K(PRIOR), K(RETURN2), K(SEPARATOR), K(OUT), K(OPER), K(CLEARAGAIN), K(CRSEL), K(EXSEL),
    K(KP_00), K(KP_000), K(THOUSANDSSEPARATOR), K(DECIMALSEPARATOR), K(CURRENCYUNIT), K(CURRENCYSUBUNIT),
    K(KP_LEFTPAREN), K(KP_RIGHTPAREN), K(KP_LEFTBRACE), K(KP_RIGHTBRACE), K(KP_TAB), K(KP_BACKSPACE), K(KP_A),
    K(KP_B), K(KP_C), K(KP_D), K(KP_E), K(KP_F), K(KP_XOR), K(KP_POWER), K(KP_PERCENT), K(KP_LESS), K(KP_GREATER),
    K(KP_AMPERSAND), K(KP_DBLAMPERSAND), K(KP_VERTICALBAR), K(KP_DBLVERTICALBAR), K(KP_COLON), K(KP_HASH),
    K(KP_SPACE), K(KP_AT), K(KP_EXCLAM), K(KP_MEMSTORE), K(KP_MEMRECALL), K(KP_MEMCLEAR), K(KP_MEMADD),
    K(KP_MEMSUBTRACT), K(KP_MEMMULTIPLY), K(KP_MEMDIVIDE), K(KP_PLUSMINUS), K(KP_CLEAR), K(KP_CLEARENTRY),
    K(KP_BINARY), K(KP_OCTAL), K(KP_DECIMAL), K(KP_HEXADECIMAL), K(LCTRL), SHIFT_ROW, K(LSHIFT), K(LALT), K(LGUI),
    K(RCTRL), K(RSHIFT), K(RALT), K(RGUI), K(MODE), K(AUDIONEXT), K(AUDIOPREV), K(AUDIOSTOP), K(AUDIOPLAY),
    K(AUDIOMUTE), K(MEDIASELECT), K(WWW), K(MAIL), K(CALCULATOR), K(COMPUTER), K(AC_SEARCH), K(AC_HOME), K(AC_BACK),
    K(AC_FORWARD), K(AC_STOP), K(AC_REFRESH), K(AC_BOOKMARKS), K(BRIGHTNESSDOWN), K(BRIGHTNESSUP), K(DISPLAYSWITCH),
    K(KBDILLUMTOGGLE), K(KBDILLUMDOWN), K(KBDILLUMUP), K(EJECT), K(SLEEP),
};
// clang-format on
#undef K
#undef SHIFT_ROW

constexpr bool sameText(const char* a, const char* b) {
    for (; *a && *a == *b; a++, b++) {
    }
    return *a == *b;
}

constexpr bool tableMatchesSdl() {
    for (int i = 0; i < script_key_name_count; i++)
        if (key_names[i].code != sdl_rows[i].code || !sameText(key_names[i].name, sdl_rows[i].name))
            return false;
    return true;
}

static_assert(sizeof(sdl_rows) / sizeof(sdl_rows[0]) == script_key_name_count, "167 key names");
static_assert(tableMatchesSdl(), "every key name has SDL's keycode, in SDL's order");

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
