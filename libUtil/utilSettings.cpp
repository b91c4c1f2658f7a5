// Key/value settings files.
#include "utilSettings.h"
#include "utilParserTypes.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilStrSafe.h"
#include "utilString.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

ParseInfo parse_SettingsElem[] = {
    PARSE_ROW(SettingsElem, "K", PARSER_POOLEDSTRING, K),
    PARSE_ROW(SettingsElem, "V", PARSER_STRING, V),
    PARSE_ROW_END("EndPair"),
    PARSE_ROW_NULL,
};

ParseInfo parse_SettingsData[] = {
    PARSE_ROW(SettingsData, "version", PARSER_INT, version),
    PARSE_ROW_STRUCTARRAY(SettingsData, "Pair", Pair, parse_SettingsElem),
    PARSE_ROW_END(""),
    PARSE_ROW_NULL,
};

namespace {

void addPair(SettingsData* data, const char* key, const char* value) {
    SettingsElem* elem = (SettingsElem*)calloc(1, sizeof(SettingsElem));
    assert_util(elem);
    elem->K = poolString(key);
    elem->V = strdup(value);
    assert_util(elem->V);
    _arrayAdd(&data->Pair, elem);
}

// Keys are built in SETTINGS_MAX_KEY + 1 bytes; a longer key comes from the
// table itself and fails the bounded copy's check.
void makeKey(char* out, size_t size, const char* prefix, const char* token) {
    if (prefix) {
        strcpy_s(out, size, prefix);
        strcat_s(out, size, ".");
        strcat_s(out, size, token);
    } else {
        strcpy_s(out, size, token);
    }
}

void flatten(SettingsData* data, const void* record, ParseInfo* table, const char* prefix) {
    int count = parserParseInfoSize(table);
    const u8* base = (const u8*)record;
    for (int i = 0; i < count; i++) {
        const ParseInfo* pi = &table[i];
        const ParserTypeInfo* info = parserTypeInfo(pi->type);
        if (info && info->keyword) {
            continue;
        }
        if (!info || !info->settings_save) {
            assert_util(!"Unhandled token type in settings");
            continue;
        }
        info->settings_save(data, pi, base + pi->offset, prefix);
    }
}

bool neverWriteZero(const ParseInfo* pi) {
    return (pi->flags & PARSEINFO_NEVER_WRITE_ZERO) != 0;
}

// Why the last pair was refused, for the load's report.
thread_local char last_refusal[256];

// Reports a refused pair ("<why>, ignoring.") and keeps why; false, for the
// caller to return.
bool refuse(const char* format, ...) UTIL_PRINTF(1, 2);
bool refuse(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(last_refusal, sizeof(last_refusal), format, args);
    va_end(args);
    printf_wrapped("%s, ignoring.\n", last_refusal);
    return false;
}

void noteRefusal(SettingsRefusal* refusal, int line, const char* reason) {
    if (refusal && refusal->count++ == 0) {
        refusal->line = line;
        snprintf(refusal->reason, sizeof(refusal->reason), "%s", reason);
    }
}

// The line (from 1) of every "Pair" block of key/value text, in order: the
// reader's own tokens of a copy of the text, walked as the reader walks the
// two tables (each of "version", "K" and "V" takes one value, "EndPair" ends
// a block, anything else is skipped).
std::vector<int> pairLines(const char* text) {
    std::string copy = text;
    char** tokens = nullptr;
    int n = tokenizeStringQuotedAlloc(&copy[0], " \t\n\r", &tokens);
    std::vector<int> lines;
    bool inside = false;
    for (int i = 0; i < n; i++) {
        const char* tok = tokens[i];
        if (!inside && strcasecmp(tok, "Pair") == 0) {
            size_t offset = (size_t)(tok - copy.data());
            lines.push_back(1 + (int)std::count(text, text + offset, '\n'));
            inside = true;
        } else if (inside && strcasecmp(tok, "EndPair") == 0) {
            inside = false;
        } else if (strcasecmp(tok, inside ? "K" : "version") == 0 || (inside && strcasecmp(tok, "V") == 0)) {
            i++;
        }
    }
    _arrayDestroy(&tokens);
    return lines;
}

// The pairs of one field of record as the save writes them, under prefix.
void fieldPairs(SettingsData* out, const ParseInfo* pi, const void* record, const char* prefix) {
    parserTypeInfo(pi->type)->settings_save(out, pi, (const u8*)record + pi->offset, prefix);
}

bool samePairs(const SettingsData& a, const SettingsData& b) {
    int n = _arrayGetSize(&a.Pair);
    if (n != _arrayGetSize(&b.Pair)) {
        return false;
    }
    for (int i = 0; i < n; i++) {
        if (strcmp(a.Pair[i]->K, b.Pair[i]->K) != 0 || strcmp(a.Pair[i]->V, b.Pair[i]->V) != 0) {
            return false;
        }
    }
    return true;
}

// The fields of one (embedded) record: a field whose pairs differ between
// mine and base is cleared in dst and filled with mine's pairs, applied to
// the whole record top of top_table. An embedded record is walked field by
// field; any other field (a list as well) is taken whole.
void takeChanges(void* dst, const void* mine, const void* base, ParseInfo* table, const char* prefix, void* top,
                 ParseInfo* top_table) {
    int count = parserParseInfoSize(table);
    for (int i = 0; i < count; i++) {
        const ParseInfo* pi = &table[i];
        const ParserTypeInfo* info = parserTypeInfo(pi->type);
        if (!info || info->keyword || !info->settings_save) {
            continue;
        }
        if (pi->type == PARSER_EMBEDDEDSTRUCT) {
            char key[SETTINGS_MAX_KEY + 1];
            makeKey(key, sizeof(key), prefix, pi->token);
            takeChanges((u8*)dst + pi->offset, (const u8*)mine + pi->offset, (const u8*)base + pi->offset, pi->subtable,
                        key, top, top_table);
            continue;
        }
        SettingsData ours = {};
        SettingsData before = {};
        fieldPairs(&ours, pi, mine, prefix);
        fieldPairs(&before, pi, base, prefix);
        if (!samePairs(ours, before)) {
            info->destroy(pi, (u8*)dst + pi->offset, false);
            for (int k = 0; k < _arrayGetSize(&ours.Pair); k++) {
                settingsDeserializeOne(ours.Pair[k]->K, ours.Pair[k]->K, ours.Pair[k]->V, top, top_table);
            }
        }
        parserDestroy(&ours, parse_SettingsData, false);
        parserDestroy(&before, parse_SettingsData, false);
    }
}

// Empties every list and sub-record of record, so that a text read into it
// gives its own lists rather than adding to these.
void emptyLists(void* record, ParseInfo* table) {
    int count = parserParseInfoSize(table);
    for (int i = 0; i < count; i++) {
        const ParseInfo* pi = &table[i];
        if (pi->type == PARSER_EMBEDDEDSTRUCT) {
            emptyLists((u8*)record + pi->offset, pi->subtable);
        } else if (pi->type == PARSER_STRUCTARRAY || pi->type == PARSER_STRUCT) {
            parserTypeInfo(pi->type)->destroy(pi, (u8*)record + pi->offset, false);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings save and load, per field type (the rows of utilParserTypes.cpp)

// An int as "%d", a float as "%1.6g"; a zero of a field that is never written
// while zero is left out.
void parserSettingsSaveNumber(SettingsData* data, const ParseInfo* pi, const void* field, const char* prefix) {
    const ParserNumberCodec* codec = parserTypeInfo(pi->type)->number;
    char value[64];
    if (codec->is_float) {
        F32 v = (F32)codec->load_float(field, 0);
        if (v == 0.0f && neverWriteZero(pi)) {
            return;
        }
        snprintf(value, sizeof(value), "%1.6g", (double)v);
    } else {
        long long v = codec->load_int(field, 0);
        if (v == 0 && neverWriteZero(pi)) {
            return;
        }
        snprintf(value, sizeof(value), "%lld", v);
    }
    char key[SETTINGS_MAX_KEY + 1];
    makeKey(key, sizeof(key), prefix, pi->token);
    addPair(data, key, value);
}

void parserSettingsSaveString(SettingsData* data, const ParseInfo* pi, const void* field, const char* prefix) {
    const char* s = parserStringField(pi, field);
    if (s[0] || !neverWriteZero(pi)) {
        char key[SETTINGS_MAX_KEY + 1];
        makeKey(key, sizeof(key), prefix, pi->token);
        addPair(data, key, s);
    }
}

// Each element opens with the pair (key, "STRUCT"), followed by its own pairs.
void parserSettingsSaveStructArray(SettingsData* data, const ParseInfo* pi, const void* field, const char* prefix) {
    void* const* arr = *(void* const* const*)field;
    int n = _arrayGetSize(&arr);
    char key[SETTINGS_MAX_KEY + 1];
    makeKey(key, sizeof(key), prefix, pi->token);
    for (int k = 0; k < n; k++) {
        addPair(data, key, "STRUCT");
        flatten(data, arr[k], pi->subtable, key);
    }
}

void parserSettingsSaveStruct(SettingsData* data, const ParseInfo* pi, const void* field, const char* prefix) {
    const void* sub = *(const void* const*)field;
    if (sub) {
        char key[SETTINGS_MAX_KEY + 1];
        makeKey(key, sizeof(key), prefix, pi->token);
        flatten(data, sub, pi->subtable, key);
    }
}

void parserSettingsSaveEmbedded(SettingsData* data, const ParseInfo* pi, const void* field, const char* prefix) {
    char key[SETTINGS_MAX_KEY + 1];
    makeKey(key, sizeof(key), prefix, pi->token);
    flatten(data, field, pi->subtable, key);
}

// An int is read as a 32-bit decimal integer, a float with "%f" (0 for text
// that is not a number; a float that is not finite is refused).
bool parserSettingsLoadNumber(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                              void* field) {
    (void)rest;
    const ParserNumberCodec* codec = parserTypeInfo(pi->type)->number;
    if (codec->is_float) {
        F32 v = 0;
        strAtof(value, &v);
        if (!std::isfinite(v)) {
            return refuse("Invalid setting \"%s\" (value is not a finite number)", full_key);
        }
        codec->store_float(field, 0, (F64)v);
    } else {
        int v = 0;
        strAtoi(value, &v);
        codec->store_int(field, 0, v);
    }
    return true;
}

bool parserSettingsLoadString(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                              void* field) {
    (void)full_key;
    (void)rest;
    const ParserTypeInfo* info = parserTypeInfo(pi->type);
    const char** s = (const char**)field;
    if (!info->pooled) {
        free((char*)*s);
    }
    *s = parserKeepString(info, value);
    return true;
}

// Without a rest the value "STRUCT" appends an element; with one, the rest
// goes to the last element.
bool parserSettingsLoadStructArray(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                                   void* field) {
    void*** arr = (void***)field;
    if (!rest) {
        if (strcmp(value, "STRUCT") != 0) {
            return refuse("Unknown setting \"%s\" (setting structure, not value)", full_key);
        }
        _arrayAdd(arr, parserAllocSubStruct(pi));
        return true;
    }
    int n = _arrayGetSize(arr);
    if (n == 0) {
        return refuse("Invalid setting \"%s\" (no \"STRUCT\" entry for its list before it)", full_key);
    }
    return settingsDeserializeOne(full_key, rest, value, (*arr)[n - 1], pi->subtable);
}

bool parserSettingsLoadStruct(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                              void* field) {
    void** sub = (void**)field;
    if (!*sub) {
        *sub = parserAllocSubStruct(pi);
    }
    return settingsDeserializeOne(full_key, rest, value, *sub, pi->subtable);
}

bool parserSettingsLoadEmbedded(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                                void* field) {
    return settingsDeserializeOne(full_key, rest, value, field, pi->subtable);
}

char* settingsKVPairSaveToMem(const void* record, ParseInfo* table) {
    SettingsData data = {};
    data.version = 2;
    flatten(&data, record, table, nullptr);
    std::string text;
    bool ok = parserWriteStructForFile(text, &data, parse_SettingsData, 0, 0);
    parserDestroy(&data, parse_SettingsData, false);
    if (!ok) {
        return nullptr;
    }
    char* ret = strdup(text.c_str());
    assert_util(ret);
    return ret;
}

bool settingsDeserializeOne(const char* full_key, const char* key, const char* value, void* structptr,
                            ParseInfo* table) {
    assert_util(structptr);
    if (strlen(key) > SETTINGS_MAX_KEY) {
        return refuse("Invalid setting \"%.32s...\" (key longer than %d characters)", full_key, SETTINGS_MAX_KEY);
    }
    char head[SETTINGS_MAX_KEY + 1];
    strcpy_s(head, sizeof(head), key);
    char* rest = strchr(head, '.');
    if (rest) {
        *rest++ = '\0';
    }
    int idx = parseInfoFindIndex(table, head);
    if (idx < 0 && rest) {
        // Tokens may hold dots themselves.
        idx = parseInfoFindIndex(table, key);
        rest = nullptr;
    }
    if (idx < 0) {
        return refuse("Unknown setting \"%s\" (name not found)", full_key);
    }
    const ParseInfo* pi = &table[idx];
    const ParserTypeInfo* info = parserTypeInfo(pi->type);
    bool is_struct = info && info->sub_record;
    // A struct array takes both shapes: "STRUCT" alone, or a key with a rest.
    if (pi->type != PARSER_STRUCTARRAY) {
        if (!is_struct && rest) {
            return refuse("Unknown setting \"%s\" (setting value, not structure)", full_key);
        }
        if (is_struct && !rest) {
            return refuse("Unknown setting \"%s\" (setting structure, not value)", full_key);
        }
    }
    if (info && info->keyword) {
        return refuse("Unknown setting \"%s\" (not settable)", full_key);
    }
    if (!info || !info->settings_load) {
        assert_util(!"Unhandled token type in settings");
        return false;
    }
    return info->settings_load(full_key, rest, value, pi, (u8*)structptr + pi->offset);
}

// Whether text, once its blanks are skipped, begins with word as a whole token.
static bool beginsWith(const char* text, const char* word) {
    text += strspn(text, " \t\n\r");
    size_t n = strlen(word);
    return strncmp(text, word, n) == 0 && (!text[n] || strchr(" \t\n\r", text[n]));
}

void settingsKVPairLoadFromMem(char* text, void* record, ParseInfo* table, ParseInfo* legacy_table,
                               SettingsRefusal* refusal) {
    if (refusal) {
        memset(refusal, 0, sizeof(*refusal));
    }
    if (!text) {
        return;
    }
    ParserReadProblems problems;
    // Blanks before the first word and blank lines above it (a block copied
    // from an indented page) do not change the form; the reader itself skips
    // them, and its line numbers count from the text's own first line.
    if (beginsWith(text, "tarn_settings")) {
        parserLoadFromMemReport(text, record, table, 0, &problems);
        if (problems.count) {
            noteRefusal(refusal, problems.line, problems.first);
        }
        return;
    }
    int version = 0;
    if (beginsWith(text, "version") && sscanf(text, " version %d", &version) == 1 && version >= 2) {
        std::vector<int> lines = pairLines(text);
        SettingsData data = {};
        bool ok = parserLoadFromMemReport(text, &data, parse_SettingsData, 0, &problems);
        if (problems.count) {
            noteRefusal(refusal, problems.line, problems.first);
        }
        int n = _arrayGetSize(&data.Pair);
        if (!ok && n > 0) {
            // The text ends inside its last pair; that pair is not complete.
            // (The reader has reported where.)
            printf_wrapped("Settings text is cut short, its last setting is ignored.\n");
            n--;
        }
        for (int i = 0; i < n; i++) {
            SettingsElem* elem = data.Pair[i];
            int line = i < (int)lines.size() ? lines[i] : 0;
            if (!elem->K) {
                printf_wrapped("Invalid setting found (missing Key), ignoring.\n");
                noteRefusal(refusal, line, "a setting without its K line");
                continue;
            }
            if (!settingsDeserializeOne(elem->K, elem->K, elem->V ? elem->V : "", record, table)) {
                noteRefusal(refusal, line, last_refusal);
            }
        }
        parserDestroy(&data, parse_SettingsData, false);
        return;
    }
    if (!legacy_table) {
        printf_wrapped("Settings text is in an older form that cannot be read here, ignoring.\n");
        noteRefusal(refusal, 1, "a form of settings that cannot be read here");
        return;
    }
    // The older form begins with "version" (below 2); a text that does not
    // (the pairs alone, without their first line) is read as that form too,
    // and its first refusal says what it lacks.
    bool versioned = beginsWith(text, "version");
    parserLoadFromMemReport(text, record, legacy_table, 0, &problems);
    if (problems.count) {
        noteRefusal(
            refusal, problems.line,
            versioned
                ? problems.first
                : (std::string(problems.first) + ": the file does not begin with the line \"version 2\"").c_str());
    }
}

char* settingsKVPairMergeToMem(char* disk_text, const void* mine, const void* base, ParseInfo* table, size_t size,
                               ParseInfo* legacy_table, SettingsRefusal* refusal) {
    SettingsRefusal own;
    if (!refusal) {
        refusal = &own;
    }
    void* merged = calloc(1, size);
    assert_util(merged);
    // What the file does not name stays as base has it; its lists are its own.
    parserCopy(table, merged, base);
    emptyLists(merged, table);
    settingsKVPairLoadFromMem(disk_text, merged, table, legacy_table, refusal);
    char* text = nullptr;
    if (!refusal->count) {
        takeChanges(merged, mine, base, table, nullptr, merged, table);
        text = settingsKVPairSaveToMem(merged, table);
    }
    parserDestroy(merged, table, true);
    return text;
}

bool settingsKVPairSave(const char* path, const void* record, ParseInfo* table) {
    char* text = settingsKVPairSaveToMem(record, table);
    if (!text) {
        return false;
    }
    bool ok = fdump(path, "wt", text, (s64)strlen(text));
    free(text);
    return ok;
}

void settingsKVPairLoad(const char* path, void* record, ParseInfo* table) {
    char* text = fload_commented(path, "rt", nullptr, false, true);
    if (!text) {
        return;
    }
    settingsKVPairLoadFromMem(text, record, table, nullptr);
    free(text);
}
