// Fuzzes the settings loader (current, key/value and legacy forms) on a record
// shaped like the engine's settings, then checks that the record saves and that
// the saved text loads back to the same record.
#include "utilAssert.h"
#include "utilParser.h"
#include "utilSettings.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    (void)argc;
    (void)argv;
    // The application runs with development checks on; no input may reach one.
    g_is_production_mode = 0;
    if (!freopen("/dev/null", "w", stdout)) {
        return 0;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    text = text.c_str();
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    AppSettings rec = {};
    rec.tarn_settings.version = 3;
    settingsKVPairLoadFromMem(buf.data(), &rec, parse_AppSettings, parse_EngineSettings);
    // The struct text forms may carry nan or inf, which the key/value form refuses
    // on load; such a record does not come back the same by design.
    bool finite = std::isfinite(rec.volume) && std::isfinite(rec.tarn_settings.scale);
    char* saved = finite ? settingsKVPairSaveToMem(&rec, parse_AppSettings) : nullptr;
    if (saved) {
        AppSettings back = {};
        std::string copy = saved;
        settingsKVPairLoadFromMem(saved, &back, parse_AppSettings, parse_EngineSettings);
        char* again = settingsKVPairSaveToMem(&back, parse_AppSettings);
        if (!again || copy != again) {
            abort();
        }
        free(again);
        parserDestroy(&back, parse_AppSettings, false);
        free(saved);
    }
    parserDestroy(&rec, parse_AppSettings, false);
    return 0;
}
