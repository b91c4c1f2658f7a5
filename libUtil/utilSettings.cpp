// Key/value settings files.
#include "utilSettings.h"
#include "utilParserTypes.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilStrSafe.h"
#include "utilString.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
void parserSettingsLoadNumber(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                              void* field) {
    (void)rest;
    const ParserNumberCodec* codec = parserTypeInfo(pi->type)->number;
    if (codec->is_float) {
        F32 v = 0;
        strAtof(value, &v);
        if (!std::isfinite(v)) {
            printf_wrapped("Invalid setting \"%s\" (value is not a finite number), ignoring.\n", full_key);
            return;
        }
        codec->store_float(field, 0, (F64)v);
    } else {
        int v = 0;
        strAtoi(value, &v);
        codec->store_int(field, 0, v);
    }
}

void parserSettingsLoadString(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                              void* field) {
    (void)full_key;
    (void)rest;
    const ParserTypeInfo* info = parserTypeInfo(pi->type);
    const char** s = (const char**)field;
    if (!info->pooled) {
        free((char*)*s);
    }
    *s = parserKeepString(info, value);
}

// Without a rest the value "STRUCT" appends an element; with one, the rest
// goes to the last element.
void parserSettingsLoadStructArray(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                                   void* field) {
    void*** arr = (void***)field;
    if (!rest) {
        if (strcmp(value, "STRUCT") != 0) {
            printf_wrapped("Unknown setting \"%s\" (setting structure, not value), ignoring.\n", full_key);
            return;
        }
        _arrayAdd(arr, parserAllocSubStruct(pi));
        return;
    }
    int n = _arrayGetSize(arr);
    if (n == 0) {
        printf_wrapped("Invalid setting \"%s\" (no \"STRUCT\" entry for its list before it), ignoring.\n", full_key);
        return;
    }
    settingsDeserializeOne(full_key, rest, value, (*arr)[n - 1], pi->subtable);
}

void parserSettingsLoadStruct(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                              void* field) {
    void** sub = (void**)field;
    if (!*sub) {
        *sub = parserAllocSubStruct(pi);
    }
    settingsDeserializeOne(full_key, rest, value, *sub, pi->subtable);
}

void parserSettingsLoadEmbedded(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                                void* field) {
    settingsDeserializeOne(full_key, rest, value, field, pi->subtable);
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

void settingsDeserializeOne(const char* full_key, const char* key, const char* value, void* structptr,
                            ParseInfo* table) {
    assert_util(structptr);
    if (strlen(key) > SETTINGS_MAX_KEY) {
        printf_wrapped("Invalid setting \"%.32s...\" (key longer than %d characters), ignoring.\n", full_key,
                       SETTINGS_MAX_KEY);
        return;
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
        printf_wrapped("Unknown setting \"%s\" (name not found), ignoring.\n", full_key);
        return;
    }
    const ParseInfo* pi = &table[idx];
    const ParserTypeInfo* info = parserTypeInfo(pi->type);
    bool is_struct = info && info->sub_record;
    // A struct array takes both shapes: "STRUCT" alone, or a key with a rest.
    if (pi->type != PARSER_STRUCTARRAY) {
        if (!is_struct && rest) {
            printf_wrapped("Unknown setting \"%s\" (setting value, not structure), ignoring.\n", full_key);
            return;
        }
        if (is_struct && !rest) {
            printf_wrapped("Unknown setting \"%s\" (setting structure, not value), ignoring.\n", full_key);
            return;
        }
    }
    if (info && info->keyword) {
        printf_wrapped("Unknown setting \"%s\" (not settable), ignoring.\n", full_key);
        return;
    }
    if (!info || !info->settings_load) {
        assert_util(!"Unhandled token type in settings");
        return;
    }
    info->settings_load(full_key, rest, value, pi, (u8*)structptr + pi->offset);
}

void settingsKVPairLoadFromMem(char* text, void* record, ParseInfo* table, ParseInfo* legacy_table) {
    if (!text) {
        return;
    }
    if (strncmp(text, "tarn_settings", 13) == 0) {
        parserLoadFromMem(text, record, table, 0);
        return;
    }
    int version = 0;
    if (strncmp(text, "version ", 8) == 0 && sscanf(text, "version %d", &version) == 1 && version >= 2) {
        SettingsData data = {};
        bool ok = parserLoadFromMem(text, &data, parse_SettingsData, 0);
        int n = _arrayGetSize(&data.Pair);
        if (!ok && n > 0) {
            // The text ends inside its last pair; that pair is not complete.
            printf_wrapped("Settings text is cut short, its last setting is ignored.\n");
            n--;
        }
        for (int i = 0; i < n; i++) {
            SettingsElem* elem = data.Pair[i];
            if (!elem->K) {
                printf_wrapped("Invalid setting found (missing Key), ignoring.\n");
                continue;
            }
            settingsDeserializeOne(elem->K, elem->K, elem->V ? elem->V : "", record, table);
        }
        parserDestroy(&data, parse_SettingsData, false);
        return;
    }
    if (!legacy_table) {
        printf_wrapped("Settings text is in an older form that cannot be read here, ignoring.\n");
        return;
    }
    parserLoadFromMem(text, record, legacy_table, 0);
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
