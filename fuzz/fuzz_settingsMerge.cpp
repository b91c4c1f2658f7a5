// Fuzzes the settings merge: any text as the file on disk, under a process that
// changed a value that needs quoting, a number, a list, a pointed-to record and
// a field never written while zero. Whenever the merge gives a text, that text
// reads whole, holds each of this process's changes, and reads every field
// this process did not change as the file does (over base; over an empty
// record too when the file is of the key/value form, which the merge edits in
// place rather than writing anew).
#include "../tests/libUtil/settingsFixture.h"

#include "fuzzSupport.h"
#include "utilArray.h"
#include "utilFile.h"
#include "utilParser.h"
#include "utilSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// Forgets, in a record read back, the fields this process changed: what is
// left are the fields the merge must not change.
void forgetChanged(AppSettings* s) {
    free(s->last_game);
    s->last_game = nullptr;
    s->volume = 0;
    _arrayDestroyEx(&s->tarn_settings.keymapping, free);
    free(s->tarn_settings.single);
    s->tarn_settings.single = nullptr;
    s->hidden = 0;
}

// text (comments and all) read over a copy of from, then forgotten as
// above. False when it does not read whole.
bool readOver(const char* text, const AppSettings& from, AppSettings* out) {
    *out = {};
    parserCopy(parse_AppSettings, out, &from);
    forgetChanged(out);
    char* readable = settingsReadableText(text);
    SettingsRefusal refusal;
    settingsKVPairLoadFromMem(readable, out, parse_AppSettings, parse_EngineSettings, &refusal);
    free(readable);
    settingsCommentsClosed(text, &refusal);
    forgetChanged(out);
    return refusal.count == 0;
}

// Whether every field this process did not change reads the same from the
// merged text as from the file, over from.
bool othersKept(const char* disk, const char* merged, const AppSettings& from) {
    AppSettings file_read;
    AppSettings merged_read;
    bool ok = readOver(disk, from, &file_read) && readOver(merged, from, &merged_read);
    ok = ok && parserCompareCaseSensitive(parse_AppSettings, &file_read, &merged_read) == 0;
    parserDestroy(&file_read, parse_AppSettings, false);
    parserDestroy(&merged_read, parse_AppSettings, false);
    return ok;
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
        char* readable = settingsReadableText(disk.c_str());
        // The merge's own test of the key/value form.
        const char* first = readable + strspn(readable, " \t\n\r");
        int version = 0;
        bool edited = strncmp(first, "version", 7) == 0 && first[7] && strchr(" \t\n\r", first[7]) &&
                      sscanf(first, "version %d", &version) == 1 && version >= 2;
        free(readable);
        AppSettings empty = {};
        ok = ok && othersKept(disk.c_str(), merged, base) && (!edited || othersKept(disk.c_str(), merged, empty));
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
