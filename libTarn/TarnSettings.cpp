// The engine settings record: tables, install, load with defaults and
// fix-ups, save when changed, key and controller-button remapping, and the
// special-effects switches.
#include "TarnSettings.h"

#include "TarnGraphics.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilFileLink.h"
#include "utilFileLock.h"
#include "utilPackFile.h"
#include "utilSettings.h"
#include "utilString.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

ParseInfo parse_MappedKey[] = {
    PARSE_ROW(MappedKey, "key", PARSER_INT, key),
    PARSE_ROW(MappedKey, "mapped_key", PARSER_INT, mapped_key),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

ParseInfo parse_MappedControllerButton[] = {
    PARSE_ROW(MappedControllerButton, "from", PARSER_INT, from),
    PARSE_ROW(MappedControllerButton, "to", PARSER_INT, to),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

// The engine's settings in file order, one row per key: its parser type, its
// field and the value every load starts from (KEPT: the load leaves the field as
// the record holds it). The fix-ups fall back to the same starting values.
#define ENGINE_SETTINGS(FIELD, LIST)                                          \
    FIELD("version", PARSER_INT, version, KEPT)                               \
    FIELD("fullscreen", PARSER_INT, fullscreen, KEPT)                         \
    FIELD("fullscreen_w", PARSER_INT, fullscreen_w, KEPT)                     \
    FIELD("fullscreen_h", PARSER_INT, fullscreen_h, KEPT)                     \
    FIELD("vsync", PARSER_INT, vsync, 2)                                      \
    FIELD("aspect", PARSER_FLOAT, aspect, -1.0f)                              \
    FIELD("render_scale", PARSER_FLOAT, render_scale, 1.0f)                   \
    FIELD("no_high_dpi", PARSER_INT, no_high_dpi, KEPT)                       \
    FIELD("custom_dpi_scale", PARSER_FLOAT, custom_dpi_scale, KEPT)           \
    FIELD("music", PARSER_INT, music, 1)                                      \
    FIELD("sound_fx", PARSER_INT, sound_fx, 1)                                \
    FIELD("volume_music", PARSER_FLOAT, volume_music, 1.0f)                   \
    FIELD("volume_sound", PARSER_FLOAT, volume_sound, 1.0f)                   \
    FIELD("special_effects", PARSER_INT, special_effects, 1)                  \
    LIST("keymapping", keymapping, parse_MappedKey)                           \
    LIST("buttonmapping", buttonmapping, parse_MappedControllerButton)        \
    FIELD("master_controller_mode", PARSER_INT, master_controller_mode, KEPT) \
    FIELD("safe_area", PARSER_FLOAT, safe_area, 1.0f)

#define FIELD_ROW(key, type, field, start) PARSE_ROW(TarnSettings, key, type, field),
#define LIST_ROW(key, field, table) PARSE_ROW_STRUCTARRAY(TarnSettings, key, field, table),
ParseInfo parse_TarnSettings[] = {
    ENGINE_SETTINGS(FIELD_ROW, LIST_ROW) PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};
#undef FIELD_ROW
#undef LIST_ROW

// A setting's starting value: KEPT sets nothing.
struct KeptValue {};
static constexpr KeptValue KEPT{};
template <typename T, typename V>
static void setStart(T& field, V value) {
    field = value;
}
template <typename T>
static void setStart(T&, KeptValue) {}

// Sets every field that has a starting value.
static void applyStarts(TarnSettings* s) {
#define FIELD_START(key, type, field, start) setStart(s->field, start);
#define NO_LIST(key, field, table)
    ENGINE_SETTINGS(FIELD_START, NO_LIST)
#undef FIELD_START
#undef NO_LIST
}

// The starting values alone, on an otherwise zero record.
static TarnSettings startValues() {
    TarnSettings s = {};
    applyStarts(&s);
    return s;
}

// The engine's own record, installed until the application installs its own.
struct DefaultCustomSettings {
    TarnSettings tarn_settings;
};

ParseInfo parse_DefaultCustomSettings[] = {
    PARSE_ROW_EMBEDDED(DefaultCustomSettings, "tarn_settings", tarn_settings, parse_TarnSettings),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

static_assert(sizeof(void*) != 8 || sizeof(TarnSettings) == 80, "TarnSettings is 80 bytes on 64-bit systems");

static DefaultCustomSettings default_custom_settings;

TarnSettings* tarn_settings = &default_custom_settings.tarn_settings;

// Installed record.
static ParseInfo* settings_table = parse_DefaultCustomSettings;
static size_t settings_size = sizeof(DefaultCustomSettings);
static TarnSettingsCallback settings_pre_load;
static TarnSettingsCallback settings_post_load;
static const char* settings_filename = "settings.txt";
static bool settings_never_save;
// Why the load left the settings file alone (it is there but did not read
// whole): no save writes it then. Empty when it read whole or is absent.
static char settings_not_read[512];
// Whether the load used some values of a file that did not read whole.
static bool settings_not_read_used;
// Why the last save wrote nothing ("" after a save that wrote), and whether
// the window has yet to be told.
static char settings_not_saved[768];
static bool settings_not_saved_untold;
// A read-only file is told once a run.
static bool settings_read_only_told;
// The record as last written (or read), for the change test of the save.
static void* settings_last_saved;
// Whether the last save that found a change wrote nothing: the change is
// still to be written, by the next save or the one at exit.
static bool settings_unsaved;
// How long a save waits for a second copy of the program to end its own
// save of the file; a save takes milliseconds.
static const int settings_lock_wait_ms = 3000;

// mapped key -> growable u32 array of the physical keys mapped to it.
static u32** mapped_key_to_key;
// controller button -> the button it fires as, 0 = not remapped.
static u32* controller_button_map;

static bool special_effects_option = true;
static bool special_effects_renderer_disabled;

// ---- Lookups ------------------------------------------------------------------

static bool mappedKeyInRange(int mapped_key) {
    return mapped_key >= 0 && mapped_key < TARN_MAX_MAPPED_KEY;
}

static bool controllerButtonInRange(int button) {
    return button >= 0 && button < TARN_MAX_CONTROLLER_BUTTON;
}

static void lookupAddKey(const MappedKey* mk) {
    if (!mk->key)
        return;
    assertf_util(mappedKeyInRange(mk->mapped_key), "Mapped key %d out of range", mk->mapped_key);
    while (_arrayGetSize(&mapped_key_to_key) <= mk->mapped_key)
        _arrayAdd(&mapped_key_to_key, (u32*)nullptr);
    _array32Add(&mapped_key_to_key[mk->mapped_key], (u32)mk->key);
}

static void lookupRemoveKey(const MappedKey* mk) {
    if (!mk->key)
        return;
    assertf_util(mk->mapped_key >= 0 && mk->mapped_key < _arrayGetSize(&mapped_key_to_key),
                 "mk->mapped_key < arraySize(&mapped_key_to_key)");
    u32** list = &mapped_key_to_key[mk->mapped_key];
    int idx = _array32FindIdx(list, (u32)mk->key);
    assertf_util(idx != -1, "idx != -1");
    if (_array32GetSize(list) == 1)
        _array32Destroy(list);
    else
        _array32RemoveIdxSlow(list, idx);
}

static void lookupSetButton(int from, int to) {
    while (_array32GetSize(&controller_button_map) <= from)
        _array32Add(&controller_button_map, 0u);
    controller_button_map[from] = from == to ? 0u : (u32)to;
}

static void lookupsClear() {
    for (int i = 0; i < _arrayGetSize(&mapped_key_to_key); i++)
        _array32Destroy(&mapped_key_to_key[i]);
    _arrayDestroy(&mapped_key_to_key);
    _array32Destroy(&controller_button_map);
}

static void freeMappedKeys(MappedKey*** list) {
    _arrayDestroyEx(list, free);
}

// ---- Install ------------------------------------------------------------------

void tarnSetSettingsData(ParseInfo* table, size_t size, void* record, TarnSettingsCallback pre_load,
                         TarnSettingsCallback post_load) {
    assert_util(table && record && size >= sizeof(TarnSettings));
    if (settings_last_saved) {
        parserDestroy(settings_last_saved, settings_table, false);
        free(settings_last_saved);
        settings_last_saved = nullptr;
    }
    settings_table = table;
    settings_size = size;
    tarn_settings = (TarnSettings*)record;
    settings_pre_load = pre_load;
    settings_post_load = post_load;
}

void tarnSettingsSetFilename(const char* name) {
    assert_util(name);
    settings_filename = poolString(name);
}

void tarnSettingsNeverSaveSettings(bool never_save) {
    settings_never_save = never_save;
}

// ---- Load and save ------------------------------------------------------------

// Drops, with a message, the mappings whose numbers would index the lookups
// out of range. The order of the others is kept (the first mapping of a key
// wins). An emptied key list becomes none, so the defaults stand.
static void dropBadMappings(TarnSettings* s) {
    for (int i = 0; i < _arrayGetSize(&s->keymapping);) {
        MappedKey* mk = s->keymapping[i];
        if (mappedKeyInRange(mk->mapped_key)) {
            i++;
            continue;
        }
        printf_wrapped("Invalid setting \"tarn_settings.keymapping\" (key %d mapped to %d, outside 0..%d), ignoring.\n",
                       mk->key, mk->mapped_key, TARN_MAX_MAPPED_KEY - 1);
        free(mk);
        _arrayRemoveIdxSlow(&s->keymapping, i);
    }
    if (s->keymapping && !_arrayGetSize(&s->keymapping))
        _arrayDestroy(&s->keymapping);

    for (int i = 0; i < _arrayGetSize(&s->buttonmapping);) {
        MappedControllerButton* mb = s->buttonmapping[i];
        if (controllerButtonInRange(mb->from) && controllerButtonInRange(mb->to)) {
            i++;
            continue;
        }
        printf_wrapped(
            "Invalid setting \"tarn_settings.buttonmapping\" (button %d mapped to %d, outside 0..%d), ignoring.\n",
            mb->from, mb->to, TARN_MAX_CONTROLLER_BUTTON - 1);
        free(mb);
        _arrayRemoveIdxSlow(&s->buttonmapping, i);
    }
}

// Values outside their range (NaN included) fall back to their defaults.
static void fixUp(TarnSettings* s) {
    const TarnSettings start = startValues();
    if (!(s->aspect >= 0.5f && s->aspect <= 3.0f))
        s->aspect = start.aspect;
    if (!(s->render_scale >= 0.01f && s->render_scale <= 1.0f))
        s->render_scale = start.render_scale;
    if (s->fullscreen_w == 0) {
        s->fullscreen_w = defaultXRES;
        s->fullscreen_h = defaultYRES;
    }
    if (!(s->safe_area >= 0.5f && s->safe_area <= 1.0f))
        s->safe_area = start.safe_area;
    if (s->version <= 0) {
        freeMappedKeys(&s->keymapping);
        s->version = 1;
    }
    if (s->version <= 2) {
        s->vsync = start.vsync;
        s->version = 3;
    }
}

static void* lastSavedCopy() {
    if (!settings_last_saved) {
        settings_last_saved = calloc(1, settings_size);
        assert_util(settings_last_saved);
    }
    return settings_last_saved;
}

// Whether the bytes are text saved as UTF-16: its byte-order mark first, or
// the first two characters in either order of bytes with a zero byte each.
static bool savedAsUtf16(const u8* b, size_t n) {
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
        return true;
    if (n < 4)
        return false;
    bool little = b[0] && !b[1] && b[2] && !b[3];
    bool big = !b[0] && b[1] && !b[2] && b[3];
    return little || big;
}

// The settings file as it is on disk now.
struct SettingsFile {
    char* text;      // its text, comments removed (caller frees); null when absent or not read
    char* raw;       // its bytes as they are, comments and line ends included (caller frees); null as text
    bool present;    // something is in its place
    bool read_only;  // a file without any write permission bit: the user keeps it as it is
    char why[512];   // why it does not read whole ("" when it does or is absent)
};

static void describeRefusal(char* out, size_t size, const SettingsRefusal& refusal);

// Reads the settings file where the save writes it: the working folder (or
// its override folder), never a search folder. The search folders hold the
// program's own data; a settings file found there (the program's folder, after
// a start with that folder as the working folder) belongs to another working
// folder, and reading it would hand its settings to this one. A file that is
// there but does not read whole has its why: something other than a file (a
// folder; a FIFO, whose open would wait for a writer), a file this process may
// not read, a file holding a NUL byte (the text before it is read), a file
// saved as UTF-16, a link that leads nowhere (its target on a disk not mounted
// yet: writing would put a plain file in the link's place). Refused lines are
// the reader's to find.
static SettingsFile readSettingsFile(const char* disk) {
    SettingsFile f = {};
    if (packfileIsPackFile(settings_filename)) {
        f.text = fload_commented(settings_filename, "rt", nullptr, false, true);
        f.raw = f.text ? strdup(f.text) : nullptr;
        f.present = f.text != nullptr;
        return f;
    }
    if (!disk[0])
        return f;
    struct stat st;
    errno = 0;
    if (fileStat(disk, &st) != 0) {
        // Only a name that leads nowhere is no file; anything else in the
        // way (a link whose target is missing, a loop of links, a file where
        // a folder of the path should be) is something there that cannot be
        // read.
        int stat_error = errno;
        std::string target;
        if (fileLinkLeadsNowhere(disk, &target)) {
            f.present = true;
            snprintf(f.why, sizeof(f.why),
                     "it is a link%s%s, which leads nowhere (a disk not mounted, or a file moved)",
                     target.empty() ? "" : " to ", target.c_str());
        } else if (stat_error != ENOENT) {
            f.present = true;
            snprintf(f.why, sizeof(f.why), "it cannot be opened for reading");
        }
        return f;
    }
    f.present = true;
    if ((st.st_mode & S_IFMT) != S_IFREG) {
        snprintf(f.why, sizeof(f.why), "it is not a file (a folder or a special file)");
        return f;
    }
    // Permission bits, not access(): a process with every right (root) may
    // write any file, but a user who took the write bits away wants it kept.
    f.read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    s64 length = 0;
    char* raw = fload(disk, "rb", &length);
    if (!raw) {
        snprintf(f.why, sizeof(f.why), "it cannot be opened for reading");
        return f;
    }
    // The text read stops at a NUL byte: what follows it is not read. Text
    // saved as UTF-16 (an editor's "Unicode") holds one in nearly every
    // character: told as such, with what to do.
    if (savedAsUtf16((const u8*)raw, (size_t)length))
        snprintf(f.why, sizeof(f.why), "it is saved as UTF-16: save it as UTF-8");
    else if (const char* nul = (const char*)memchr(raw, 0, (size_t)length))
        snprintf(f.why, sizeof(f.why), "line %d holds a NUL byte, and nothing after it was read",
                 1 + (int)std::count((const char*)raw, nul, '\n'));
    // A "/*" never closed makes the rest of the file a comment: a save
    // would put its settings there, where no load finds them.
    SettingsRefusal unclosed = {};
    if (!f.why[0] && !settingsCommentsClosed(raw, &unclosed))
        describeRefusal(f.why, sizeof(f.why), unclosed);
    f.raw = raw;
    f.text = fload_commented(disk, "rt", nullptr, false, true);
    if (!f.text && !f.why[0])
        snprintf(f.why, sizeof(f.why), "it cannot be opened for reading");
    return f;
}

// Where the settings file is read and written: the working folder (or its
// override folder), never a search folder; "" when it has no place. A relative
// path is given as "./" and the path, which keeps the file wrapper from
// searching for it again.
static void settingsDiskPath(char* disk, size_t size) {
    disk[0] = 0;
    if (packfileIsPackFile(settings_filename))
        return;
    char path[FILE_PATH_MAX];
    fileLocateForWrite_s(path, sizeof(path), settings_filename);
    if (path[0])
        snprintf(disk, size, "%s%s", fileIsAbsolutePath(path) ? "" : "./", path);
}

static void freeSettingsFile(SettingsFile* f) {
    free(f->text);
    free(f->raw);
    f->text = f->raw = nullptr;
}

// The text of the first line or pair the reader refused.
static void describeRefusal(char* out, size_t size, const SettingsRefusal& refusal) {
    char more[64] = "";
    if (refusal.count > 1)
        snprintf(more, sizeof(more), ", and %d more", refusal.count - 1);
    if (refusal.line)
        snprintf(out, size, "line %d was refused (%s)%s", refusal.line, refusal.reason, more);
    else
        snprintf(out, size, "a setting was refused (%s)%s", refusal.reason, more);
}

void tarnSettingsLoad() {
    TarnSettings* s = tarn_settings;
    applyStarts(s);

    if (settings_pre_load)
        settings_pre_load(s);

    MappedKey** default_keys = s->keymapping;
    s->keymapping = nullptr;

    settings_not_read[0] = 0;
    settings_not_read_used = false;
    settings_not_saved[0] = 0;
    settings_not_saved_untold = false;
    settings_read_only_told = false;
    settings_unsaved = false;
    if (!settings_never_save) {
        char disk[FILE_PATH_MAX + 2];
        settingsDiskPath(disk, sizeof(disk));
        SettingsFile file = readSettingsFile(disk);
        snprintf(settings_not_read, sizeof(settings_not_read), "%s", file.why);
        if (file.text) {
            void* before = calloc(1, settings_size);
            assert_util(before);
            parserCopy(settings_table, before, s);
            SettingsRefusal refusal;
            settingsKVPairLoadFromMem(file.text, s, settings_table, parse_TarnSettings, &refusal);
            if (refusal.count && !settings_not_read[0])
                describeRefusal(settings_not_read, sizeof(settings_not_read), refusal);
            settings_not_read_used = parserCompareCaseSensitive(settings_table, before, s) != 0;
            parserDestroy(before, settings_table, true);
            parserCopy(settings_table, lastSavedCopy(), s);
        }
        freeSettingsFile(&file);
        // A file that did not read whole holds what the user wrote: it is
        // never replaced by what this process made of it.
        if (settings_not_read[0])
            printf_wrapped(
                "The settings file %s %s: %s. %s It is left as it is, and no setting is saved to it until it "
                "is mended or removed.\n",
                settings_filename, settings_not_read_used ? "did not read whole" : "was not read", settings_not_read,
                settings_not_read_used ? "The settings read from the rest of it are used, the refused ones are not."
                                       : "No setting of it is used.");
    }

    dropBadMappings(s);
    fixUp(s);

    if (!s->keymapping)
        s->keymapping = default_keys;
    else
        freeMappedKeys(&default_keys);

    for (int i = 0; i < _arrayGetSize(&s->keymapping); i++) {
        for (int j = i + 1; j < _arrayGetSize(&s->keymapping);) {
            if (s->keymapping[j]->key == s->keymapping[i]->key) {
                free(s->keymapping[j]);
                _arrayRemoveIdx(&s->keymapping, j);  // the last entry moves here and is examined next
            } else {
                j++;
            }
        }
    }

    if (settings_post_load)
        settings_post_load(s);

    lookupsClear();
    for (int i = _arrayGetSize(&s->keymapping) - 1; i >= 0; i--)
        lookupAddKey(s->keymapping[i]);
    for (int i = _arrayGetSize(&s->buttonmapping) - 1; i >= 0; i--) {
        MappedControllerButton* mb = s->buttonmapping[i];
        assertf_util(controllerButtonInRange(mb->from) && controllerButtonInRange(mb->to),
                     "Controller button mapping %d -> %d out of range", mb->from, mb->to);
        lookupSetButton(mb->from, mb->to);
    }

    tarnSettingsSave();
}

// Notes why a save wrote nothing, on the console at once and for the window
// (tarnSettingsTakeNotSaved) when it is news: a problem other than the last
// one told, or the same one after a save that wrote.
static void noteNotSaved(const char* why) {
    printf_wrapped("%s\n", why);
    if (strcmp(why, settings_not_saved) != 0) {
        snprintf(settings_not_saved, sizeof(settings_not_saved), "%s", why);
        settings_not_saved_untold = true;
    }
}

// Whether text holds nothing but blanks.
static bool blankText(const char* text) {
    return text[strspn(text, " \t\r\n")] == 0;
}

// Writes the settings this process changed since last over the file as it is
// now (disk: where it is, settingsDiskPath). False when nothing was written;
// why is told (noteNotSaved) but for a read-only file told before.
static bool saveOver(const char* disk, const void* last) {
    SettingsFile file = readSettingsFile(disk);
    char why[768];
    if (file.read_only) {
        freeSettingsFile(&file);
        // Told once a run: the user made it so.
        if (!settings_read_only_told) {
            settings_read_only_told = true;
            snprintf(why, sizeof(why),
                     "The settings file %s is read-only: it is left as it is, and the settings changed in this "
                     "run are not saved.",
                     settings_filename);
            noteNotSaved(why);
        }
        return false;
    }
    char* text = nullptr;
    if (!file.present || (file.text && !file.why[0] && blankText(file.text))) {
        text = settingsKVPairSaveToMem(tarn_settings, settings_table);
        // A file of comments and blank lines alone keeps them, above the
        // settings, in its own line ends.
        if (text && file.raw && !blankText(file.raw)) {
            std::string eol = strstr(file.raw, "\r\n") ? "\r\n" : "\n";
            std::string kept = file.raw;
            if (kept.back() != '\n' && kept.back() != '\r')
                kept += eol;
            for (const char* c = text; *c; c++)
                kept += *c == '\n' ? eol : std::string(1, *c);
            free(text);
            text = strdup(kept.c_str());
            assert_util(text);
        }
    } else if (!file.why[0] && file.raw) {
        SettingsRefusal refusal;
        std::string not_edited;
        text = settingsKVPairMergeToMem(file.raw, tarn_settings, last, settings_table, settings_size,
                                        parse_TarnSettings, &refusal, &not_edited);
        if (refusal.count)
            describeRefusal(file.why, sizeof(file.why), refusal);
        if (!not_edited.empty()) {
            freeSettingsFile(&file);
            snprintf(why, sizeof(why),
                     "The settings file %s was not saved: %s. It is left as it is: write the change into it by "
                     "hand, or remove it to have it written anew; the next change of a setting tries again.",
                     settings_filename, not_edited.c_str());
            noteNotSaved(why);
            return false;
        }
    }
    freeSettingsFile(&file);
    if (file.why[0]) {
        snprintf(why, sizeof(why),
                 "The settings file %s was not saved: it does not read whole now (%s). It is left as it is; the "
                 "next change of a setting tries again.",
                 settings_filename, file.why);
        noteNotSaved(why);
        return false;
    }
    if (!text)
        return false;  // reported by the writer; tried again on the next save
    bool written = fdump(settings_filename, "wt", text, (s64)strlen(text));
    free(text);
    if (!written) {
        snprintf(why, sizeof(why),
                 "The settings file %s could not be written (a full disk, or a folder this process may not write "
                 "to): the settings changed are not saved. The next change of a setting tries again.",
                 settings_filename);
        noteNotSaved(why);
    }
    return written;
}

void tarnSettingsSave() {
    tarn_settings->version = 3;
    if (settings_never_save || settings_not_read[0])
        return;
    void* last = lastSavedCopy();
    // Letter case counts: a setting whose text changed only in case is saved too.
    if (parserCompareCaseSensitive(settings_table, tarn_settings, last) == 0)
        return;
    // What this process changed goes over the file as it is now: a value
    // written into it meanwhile (by its user, by a second copy of the
    // program) stays unless this process changed that value itself. The
    // lock, held from the read to the replacement, keeps a second copy from
    // replacing the file between the two with what it read before. A copy
    // that holds it for long (stopped, or on a disk that does not answer)
    // keeps this one from saving, never from running: after a while this
    // save is given up and told, and the next change tries again.
    char disk[FILE_PATH_MAX + 2];
    settingsDiskPath(disk, sizeof(disk));
    bool busy = false;
    FileLock* lock = disk[0] ? fileLockTake(disk, settings_lock_wait_ms, &busy) : nullptr;
    if (busy) {
        char why[768];
        snprintf(why, sizeof(why),
                 "The settings file %s was not saved: another copy of the program has been saving it for more than "
                 "%d seconds (it is stopped, or its disk does not answer). It is left as it is; the next change of a "
                 "setting tries again.",
                 settings_filename, settings_lock_wait_ms / 1000);
        noteNotSaved(why);
        settings_unsaved = true;
        return;
    }
    bool written = saveOver(disk, last);
    fileLockRelease(lock);
    settings_unsaved = !written;
    if (written) {
        settings_not_saved[0] = 0;
        parserCopy(settings_table, last, tarn_settings);
    }
}

void tarnSettingsSaveAtExit() {
    if (settings_unsaved)
        tarnSettingsSave();
}

const char* tarnSettingsTakeNotSaved() {
    if (!settings_not_saved_untold)
        return nullptr;
    settings_not_saved_untold = false;
    return settings_not_saved;
}

bool tarnSettingsNotReadUsed() {
    return settings_not_read[0] && settings_not_read_used;
}

const char* tarnSettingsNotRead() {
    return settings_not_read[0] ? settings_not_read : nullptr;
}

// ---- Key mapping --------------------------------------------------------------

void tarnSettingsMapKey(int key, int mapped_key) {
    assertf_util(mappedKeyInRange(mapped_key), "Mapped key %d out of range", mapped_key);
    tarnSettingsUnmapKey(key);
    MappedKey* mk = (MappedKey*)calloc(1, sizeof(MappedKey));
    assert_util(mk);
    mk->key = key;
    mk->mapped_key = mapped_key;
    _arrayAdd(&tarn_settings->keymapping, mk);
    lookupAddKey(mk);
}

void tarnSettingsUnmapKey(int key) {
    MappedKey*** list = &tarn_settings->keymapping;
    for (int i = _arrayGetSize(list) - 1; i >= 0; i--) {
        MappedKey* mk = (*list)[i];
        if (mk->key != key)
            continue;
        lookupRemoveKey(mk);
        free(mk);
        _arrayRemoveIdx(list, i);
    }
}

int tarnSettingsGetMappedKey(int mapped_key, int i) {
    if (mapped_key < 0 || mapped_key >= _arrayGetSize(&mapped_key_to_key))
        return 0;
    u32* list = mapped_key_to_key[mapped_key];
    if (i < 0 || i >= _array32GetSize(&list))
        return 0;
    return (int)list[i];
}

// ---- Controller buttons -------------------------------------------------------

void tarnSettingsMapControllerButton(int from, int to) {
    assertf_util(controllerButtonInRange(from) && controllerButtonInRange(to),
                 "Controller button mapping %d -> %d out of range", from, to);
    if (to != 0) {
        MappedControllerButton* mb = (MappedControllerButton*)calloc(1, sizeof(MappedControllerButton));
        assert_util(mb);
        mb->from = from;
        mb->to = to;
        _arrayAdd(&tarn_settings->buttonmapping, mb);
    }
    lookupSetButton(from, to);
}

void tarnSettingsUnmapControllerButton(int from, int to) {
    MappedControllerButton*** list = &tarn_settings->buttonmapping;
    for (int i = _arrayGetSize(list) - 1; i >= 0; i--) {
        MappedControllerButton* mb = (*list)[i];
        if (mb->from != from && mb->to != to)
            continue;
        free(mb);
        _arrayRemoveIdx(list, i);
    }
    int size = _array32GetSize(&controller_button_map);
    if (from >= 0 && from < size)
        controller_button_map[from] = 0;
    for (int i = 0; i < size; i++) {
        if (controller_button_map[i] == (u32)to)
            controller_button_map[i] = 0;
    }
}

void tarnSettingsResetControllerButtonMappings() {
    _array32Destroy(&controller_button_map);
    _arrayDestroyEx(&tarn_settings->buttonmapping, free);
}

int tarnSettingsGetMappedControllerButtonTo(int button) {
    int size = _array32GetSize(&controller_button_map);
    for (int i = 0; i < size; i++) {
        if (controller_button_map[i] == (u32)button)
            return i;
    }
    if (button >= 0 && button < size && controller_button_map[button])
        return 0;
    return button;
}

int tarnInputControllerMap(int button) {
    if (button >= 0 && button < _array32GetSize(&controller_button_map) && controller_button_map[button])
        return (int)controller_button_map[button];
    return button;
}

// ---- Special effects ----------------------------------------------------------

void tarnSetSpecialEffects(bool on) {
    special_effects_option = on;
}

void tarnDisableSpecialEffects() {
    special_effects_renderer_disabled = true;
}

bool tarnUseSpecialEffects() {
    return special_effects_option && tarn_settings->special_effects && !special_effects_renderer_disabled &&
           tarn_auto_disable_special_effects == 0;
}
