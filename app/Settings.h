// The application's settings record: the engine's record first, then the
// modifier key codes, the capture insets of the screen reader, the last game
// chosen in the script host and whether the scripts' server listens on every
// interface. The engine loads and saves it in
// "settings.txt" through parse_Settings and the two callbacks below. Main
// thread only.
#pragma once

#include "TarnSettings.h"

// This build's default key codes of the modifiers: X key symbols of the left
// keys on Linux (SettingsKeysLinux.cpp), the virtual-key codes 16, 17 and 18
// on Windows (platform/windows/app/SettingsKeysWin.cpp).
struct SettingsKeycodes {
    int shift, control, alt;
};
extern const SettingsKeycodes settings_keycode_defaults;
// Whether this build can use a modifier key code read from the settings: any
// non-zero code on Linux, 1..255 on Windows (the file is shared with the
// Linux build, whose codes are X key symbols).
bool settingsKeycodeUsable(int code);

struct Settings {
    TarnSettings tarn_settings;  // the engine finds its part at the start
    int keycode_shift;
    int keycode_control;
    int keycode_alt;
    int xoffs;  // capture insets from the window's left, top, right and bottom edges
    int yoffs;
    int woffs;
    int hoffs;
    char* last_game;                  // heap copy or null
    char* last_game_admin;            // the same for a process with raised rights
    char* update_host;                // update server "host[:port]" (port 80 by default); null or empty: none
    int script_server_any_interface;  // 1: the scripts' server listens on every interface, not only 127.0.0.1
};

// The one record, zero at program start.
extern Settings settings;
// Field table of Settings, in field order, ending with "End".
extern ParseInfo parse_Settings[];

// Pre-load callback: record must be &settings (check). Sets the three key
// codes to their defaults; the insets and last-game texts are left alone.
void settingsSetDefaults(TarnSettings* record);
// Post-load callback: record must be &settings (check). A key code this build
// cannot use (settingsKeycodeUsable) gets its default, vsync becomes 1, and an empty last-game text becomes null.
void settingsPostProcess(TarnSettings* record);
// The last game of this process's kind of rights (last_game_admin when
// elevated, else last_game); null when none is stored.
const char* settingsGetLastGame();
// Stores a heap copy of name (null clears) in the field settingsGetLastGame
// reads and saves the settings, which writes the file only when something
// changed. Clearing an already empty field does nothing.
void settingsSetLastGame(const char* name);
// When the load left settings.txt alone (tarnSettingsNotRead: a line refused,
// a NUL byte, text saved as UTF-16, a folder or special file in its place, a
// file that cannot be opened, a link that leads nowhere), says so in a message box the user closes with Ok: which line and
// why, whether the values read from the rest of it are used or none is, that
// the file is kept as it is and nothing is saved to it in this run, and the
// file's form. The console has had the same. Nothing otherwise. After the
// graphics start.
void settingsTellNotRead();
// When a save of the settings wrote nothing and the user has not been told
// (tarnSettingsTakeNotSaved: a read-only file, a file that does not read whole
// now, a failed write), says why in a message box the user closes with Ok.
// Nothing otherwise. After the graphics start, between frames.
void settingsTellNotSaved();
