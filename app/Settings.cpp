// The application's settings record, its field table, load callbacks and the
// last-game accessors.
#include "Settings.h"

#include "TarnUIModalDialogs.h"
#include "utilAssert.h"
#include "utilSystem.h"

#include <cstdlib>
#include <cstring>
#include <string>

Settings settings;

ParseInfo parse_Settings[] = {
    {"tarn_settings",
     PARSER_EMBEDDEDSTRUCT,
     offsetof(Settings, tarn_settings),
     sizeof(TarnSettings),
     parse_TarnSettings,
     0,
     {}},
    {"keycode_shift", PARSER_INT, offsetof(Settings, keycode_shift), 0, nullptr, 0, {}},
    {"keycode_control", PARSER_INT, offsetof(Settings, keycode_control), 0, nullptr, 0, {}},
    {"keycode_alt", PARSER_INT, offsetof(Settings, keycode_alt), 0, nullptr, 0, {}},
    {"xoffs", PARSER_INT, offsetof(Settings, xoffs), 0, nullptr, 0, {}},
    {"yoffs", PARSER_INT, offsetof(Settings, yoffs), 0, nullptr, 0, {}},
    {"woffs", PARSER_INT, offsetof(Settings, woffs), 0, nullptr, 0, {}},
    {"hoffs", PARSER_INT, offsetof(Settings, hoffs), 0, nullptr, 0, {}},
    {"last_game", PARSER_STRING, offsetof(Settings, last_game), 0, nullptr, 0, {}},
    {"last_game_admin", PARSER_STRING, offsetof(Settings, last_game_admin), 0, nullptr, 0, {}},
    {"update_host", PARSER_STRING, offsetof(Settings, update_host), 0, nullptr, 0, {}},
    {"script_server_any_interface", PARSER_INT, offsetof(Settings, script_server_any_interface), 0, nullptr, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

static void defaultIfUnusable(int* code, int value) {
    if (!settingsKeycodeUsable(*code))
        *code = value;
}

static void nullIfEmpty(char** text) {
    if (*text && !(*text)[0]) {
        free(*text);
        *text = nullptr;
    }
}

// The engine hands back the record it was given; anything else is a program error.
static void checkRecord(TarnSettings* record) {
    assertf_util((Settings*)record == &settings, "(Settings*)tarn_settings == &settings");
}

static char** lastGameField() {
    return isElevated() ? &settings.last_game_admin : &settings.last_game;
}

void settingsSetDefaults(TarnSettings* record) {
    checkRecord(record);
    settings.keycode_shift = settings_keycode_defaults.shift;
    settings.keycode_control = settings_keycode_defaults.control;
    settings.keycode_alt = settings_keycode_defaults.alt;
}

void settingsPostProcess(TarnSettings* record) {
    checkRecord(record);
    defaultIfUnusable(&settings.keycode_shift, settings_keycode_defaults.shift);
    defaultIfUnusable(&settings.keycode_control, settings_keycode_defaults.control);
    defaultIfUnusable(&settings.keycode_alt, settings_keycode_defaults.alt);
    // The program always runs with vsync on, whatever the file says.
    settings.tarn_settings.vsync = 1;
    nullIfEmpty(&settings.last_game);
    nullIfEmpty(&settings.last_game_admin);
    nullIfEmpty(&settings.update_host);
}

const char* settingsGetLastGame() {
    return *lastGameField();
}

void settingsSetLastGame(const char* name) {
    char** field = lastGameField();
    if (!name && !*field)
        return;
    // Copy before freeing: name may be the stored text itself.
    char* copy = name ? strdup(name) : nullptr;
    free(*field);
    *field = copy;
    tarnSettingsSave();
}

void settingsTellNotRead() {
    const char* why = tarnSettingsNotRead();
    if (!why)
        return;
    std::string text =
        std::string("settings.txt ") + (tarnSettingsNotReadUsed() ? "did not read whole: " : "was not read: ") + why +
        (tarnSettingsNotReadUsed() ? ". Pickwell uses the settings it could read from the rest of the file, and "
                                     "not the refused ones."
                                   : ". Pickwell uses no setting of it: its own defaults stand.") +
        "\n\nPickwell leaves the file as it is and saves no setting to it until it is mended or "
        "removed. The file begins with the line \"version 2\", then one block per setting: the line "
        "Pair, a tab and K with the setting's name, a tab and V with its value, the line EndPair "
        "(README.md shows it).";
    tarnUIModalMessageBox("Settings not read", text.c_str(), 1, 0.7f);
}

void settingsTellNotSaved() {
    if (const char* why = tarnSettingsTakeNotSaved())
        tarnUIModalMessageBox("Settings not saved", why, 1, 0.7f);
}
