// Fuzzes the settings merge: any text as the file on disk, under a process that
// changed a value that needs quoting, a number, a list, a pointed-to record and
// a field never written while zero. Whenever the merge gives a text, that text
// reads whole and holds each of this process's changes.
#include "../tests/libUtil/settingsFixture.h"

#include "fuzzSupport.h"
#include "utilArray.h"
#include "utilFile.h"
#include "utilParser.h"
#include "utilSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

KeyMap* keyMap(int key, int mapped) {
    KeyMap* k = (KeyMap*)calloc(1, sizeof(KeyMap));
    k->key = key;
    k->mapped_key = mapped;
    return k;
}

// The record the process last read or wrote.
AppSettings baseRecord() {
    AppSettings s = {};
    s.tarn_settings.version = 3;
    s.tarn_settings.scale = 0.5f;
    _arrayAdd(&s.tarn_settings.keymapping, keyMap(109, 32));
    s.tarn_settings.single = keyMap(1, 2);
    s.last_game = strdup("old");
    s.hidden = 8;
    s.volume = 1.0f;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string disk((const char*)data, size);
    disk = disk.c_str();
    AppSettings base = baseRecord();
    AppSettings mine = baseRecord();
    free(mine.last_game);
    mine.last_game = strdup("say \"hi\" twice");
    mine.volume = 0.25f;
    _arrayAdd(&mine.tarn_settings.keymapping, keyMap(7, 8));
    mine.tarn_settings.single->key = 5;
    mine.hidden = 0;
    SettingsRefusal refusal;
    char* merged = settingsKVPairMergeToMem(disk.c_str(), &mine, &base, parse_AppSettings, sizeof(AppSettings),
                                            parse_EngineSettings, &refusal);
    if (merged) {
        char* read = settingsReadableText(merged);
        std::string text = read;
        free(read);
        AppSettings back = {};
        SettingsRefusal again;
        settingsKVPairLoadFromMem(&text[0], &back, parse_AppSettings, parse_EngineSettings, &again);
        bool ok = again.count == 0 && back.last_game && strcmp(back.last_game, mine.last_game) == 0 &&
                  back.volume == 0.25f && back.hidden == 0 && back.tarn_settings.single &&
                  back.tarn_settings.single->key == 5 && back.tarn_settings.single->mapped_key == 2 &&
                  _arrayGetSize(&back.tarn_settings.keymapping) == 2 && back.tarn_settings.keymapping[0]->key == 109 &&
                  back.tarn_settings.keymapping[1]->key == 7 && back.tarn_settings.keymapping[1]->mapped_key == 8;
        if (!ok) {
            abort();
        }
        parserDestroy(&back, parse_AppSettings, false);
        free(merged);
    }
    parserDestroy(&base, parse_AppSettings, false);
    parserDestroy(&mine, parse_AppSettings, false);
    return 0;
}
