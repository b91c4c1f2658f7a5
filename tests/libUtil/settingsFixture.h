// Shared fixture of the settings tests and the settings fuzz target: a record
// shaped like the engine's settings (nested struct, struct array, pointer to a
// struct, pooled string, a field never written while zero, a dotted key, a name that
// begins with a list's name) and its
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
    int keymapping_delay;  // a name that begins with a list's name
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
    PARSE_ROW(KeyMap, "key", PARSER_INT, key),
    PARSE_ROW(KeyMap, "mapped_key", PARSER_INT, mapped_key),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

ParseInfo parse_EngineSettings[] = {
    PARSE_ROW(EngineSettings, "version", PARSER_INT, version),
    PARSE_ROW(EngineSettings, "fullscreen", PARSER_INT, fullscreen),
    PARSE_ROW(EngineSettings, "scale", PARSER_FLOAT, scale),
    PARSE_ROW(EngineSettings, "name", PARSER_STRING, name),
    PARSE_ROW_STRUCTARRAY(EngineSettings, "keymapping", keymapping, parse_KeyMap),
    PARSE_ROW_STRUCT(EngineSettings, "single", single, parse_KeyMap),
    PARSE_ROW_FLAGS(EngineSettings, "keymapping_delay", PARSER_INT, keymapping_delay, PARSEINFO_NEVER_WRITE_ZERO),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

ParseInfo parse_AppSettings[] = {
    PARSE_ROW_EMBEDDED(AppSettings, "tarn_settings", tarn_settings, parse_EngineSettings),
    PARSE_ROW(AppSettings, "last_game", PARSER_STRING, last_game),
    PARSE_ROW(AppSettings, "pooled", PARSER_POOLEDSTRING, pooled),
    PARSE_ROW_FLAGS(AppSettings, "hidden", PARSER_INT, hidden, PARSEINFO_NEVER_WRITE_ZERO),
    PARSE_ROW(AppSettings, "volume", PARSER_FLOAT, volume),
    PARSE_ROW(AppSettings, "dotted.name", PARSER_INT, dotted),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

}  // namespace
