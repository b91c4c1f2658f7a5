// Shared fixture of the settings tests and the settings fuzz target: a record
// shaped like the engine's settings (nested struct, struct array, pointer to a
// struct, pooled string, a field never written while zero, a dotted key) and its
// parse tables. Everything sits in an unnamed namespace: include it from one
// source file of a program only.
#pragma once

#include "utilParser.h"

#include <cstddef>

namespace {

struct KeyMap {
    int key;
    int mapped_key;
};

struct EngineSettings {
    int version;
    int fullscreen;
    F32 scale;
    char* name;
    KeyMap** keymapping;
    KeyMap* single;
};

struct AppSettings {
    EngineSettings tarn_settings;
    char* last_game;
    const char* pooled;
    int hidden;
    F32 volume;
    int dotted;
};

ParseInfo parse_KeyMap[] = {
    {"key", PARSER_INT, offsetof(KeyMap, key), 0, nullptr, 0, {}},
    {"mapped_key", PARSER_INT, offsetof(KeyMap, mapped_key), 0, nullptr, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

ParseInfo parse_EngineSettings[] = {
    {"version", PARSER_INT, offsetof(EngineSettings, version), 0, nullptr, 0, {}},
    {"fullscreen", PARSER_INT, offsetof(EngineSettings, fullscreen), 0, nullptr, 0, {}},
    {"scale", PARSER_FLOAT, offsetof(EngineSettings, scale), 0, nullptr, 0, {}},
    {"name", PARSER_STRING, offsetof(EngineSettings, name), 0, nullptr, 0, {}},
    {"keymapping", PARSER_STRUCTARRAY, offsetof(EngineSettings, keymapping), sizeof(KeyMap), parse_KeyMap, 0, {}},
    {"single", PARSER_STRUCT, offsetof(EngineSettings, single), sizeof(KeyMap), parse_KeyMap, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

ParseInfo parse_AppSettings[] = {
    {"tarn_settings", PARSER_EMBEDDEDSTRUCT, offsetof(AppSettings, tarn_settings), sizeof(EngineSettings),
     parse_EngineSettings, 0, {}},
    {"last_game", PARSER_STRING, offsetof(AppSettings, last_game), 0, nullptr, 0, {}},
    {"pooled", PARSER_POOLEDSTRING, offsetof(AppSettings, pooled), 0, nullptr, 0, {}},
    {"hidden", PARSER_INT, offsetof(AppSettings, hidden), 0, nullptr, PARSEINFO_NEVER_WRITE_ZERO, {}},
    {"volume", PARSER_FLOAT, offsetof(AppSettings, volume), 0, nullptr, 0, {}},
    {"dotted.name", PARSER_INT, offsetof(AppSettings, dotted), 0, nullptr, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

}  // namespace
