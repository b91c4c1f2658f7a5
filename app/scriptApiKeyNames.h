// The key names scripts may give to the key functions: every SDL 2 keycode
// from CAPSLOCK to SLEEP in the order of SDL's keycode list, with its name
// without the SDLK_ prefix, and SHIFT (either Shift key) after LCTRL. Keys
// whose keycode is their character (Escape, Return, Tab, letters, digits)
// have no name: scripts give the character itself. Each row is made from
// SDL's own constant, so a name and its code cannot disagree.
#pragma once

#include "TarnInput.h"

#include <SDL_keycode.h>

struct ScriptKeyName {
    int code;
    const char* name;
};

inline constexpr int script_key_name_count = 167;

// clang-format off
#define K(name) ScriptKeyName{SDLK_##name, #name}
#define SHIFT_ROW ScriptKeyName{TARN_KEY_SHIFT, "SHIFT"}
inline constexpr ScriptKeyName key_names[] = {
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
#undef SHIFT_ROW
#undef K
// clang-format on

static_assert(sizeof(key_names) / sizeof(key_names[0]) == script_key_name_count, "167 key names");
