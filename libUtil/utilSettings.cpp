// Key/value settings files.
#include "utilSettings.h"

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
        const void* field = base + pi->offset;
        bool never_zero = (pi->flags & PARSEINFO_NEVER_WRITE_ZERO) != 0;
        char key[SETTINGS_MAX_KEY + 1];
        char value[64];
        switch (pi->type) {
            case PARSER_START:
            case PARSER_END:
            case PARSER_IGNORE:
                break;
            case PARSER_INT: {
                int v = *(const int*)field;
                if (v || !never_zero) {
                    makeKey(key, sizeof(key), prefix, pi->token);
                    snprintf(value, sizeof(value), "%d", v);
                    addPair(data, key, value);
                }
                break;
            }
            case PARSER_FLOAT: {
                F32 v = *(const F32*)field;
                if (v != 0.0f || !never_zero) {
                    makeKey(key, sizeof(key), prefix, pi->token);
                    snprintf(value, sizeof(value), "%1.6g", (double)v);
                    addPair(data, key, value);
                }
                break;
            }
            case PARSER_STRING:
            case PARSER_POOLEDSTRING: {
                const char* s = parserStringField(pi, field);
                if (s[0] || !never_zero) {
                    makeKey(key, sizeof(key), prefix, pi->token);
                    addPair(data, key, s);
                }
                break;
            }
            case PARSER_STRUCTARRAY: {
                void* const* arr = *(void* const* const*)field;
                int n = _arrayGetSize(&arr);
                makeKey(key, sizeof(key), prefix, pi->token);
                for (int k = 0; k < n; k++) {
                    addPair(data, key, "STRUCT");
                    flatten(data, arr[k], pi->subtable, key);
                }
                break;
            }
            case PARSER_STRUCT: {
                const void* sub = *(const void* const*)field;
                if (sub) {
                    makeKey(key, sizeof(key), prefix, pi->token);
                    flatten(data, sub, pi->subtable, key);
                }
                break;
            }
            case PARSER_EMBEDDEDSTRUCT:
                makeKey(key, sizeof(key), prefix, pi->token);
                flatten(data, field, pi->subtable, key);
                break;
            default:
                assert_util(!"Unhandled token type in settings");
                break;
        }
    }
}

}  // namespace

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
    void* field = (u8*)structptr + pi->offset;
    bool is_struct = pi->type >= PARSER_STRUCTARRAY && pi->type <= PARSER_EMBEDDEDSTRUCT;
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
    switch (pi->type) {
        case PARSER_START:
        case PARSER_END:
        case PARSER_IGNORE:
            printf_wrapped("Unknown setting \"%s\" (not settable), ignoring.\n", full_key);
            break;
        case PARSER_INT: {
            int v = 0;
            strAtoi(value, &v);
            *(int*)field = v;
            break;
        }
        case PARSER_FLOAT: {
            F32 v = 0;
            strAtof(value, &v);
            if (!std::isfinite(v)) {
                printf_wrapped("Invalid setting \"%s\" (value is not a finite number), ignoring.\n", full_key);
                break;
            }
            *(F32*)field = v;
            break;
        }
        case PARSER_STRING: {
            char** s = (char**)field;
            free(*s);
            *s = strdup(value);
            assert_util(*s);
            break;
        }
        case PARSER_POOLEDSTRING:
            *(const char**)field = poolString(value);
            break;
        case PARSER_STRUCTARRAY: {
            void*** arr = (void***)field;
            if (!rest) {
                if (strcmp(value, "STRUCT") != 0) {
                    printf_wrapped("Unknown setting \"%s\" (setting structure, not value), ignoring.\n", full_key);
                    break;
                }
                _arrayAdd(arr, parserAllocSubStruct(pi));
                break;
            }
            int n = _arrayGetSize(arr);
            if (n == 0) {
                printf_wrapped("Invalid setting \"%s\" (no \"STRUCT\" entry for its list before it), ignoring.\n",
                               full_key);
                break;
            }
            settingsDeserializeOne(full_key, rest, value, (*arr)[n - 1], pi->subtable);
            break;
        }
        case PARSER_STRUCT: {
            void** sub = (void**)field;
            if (!*sub) {
                *sub = parserAllocSubStruct(pi);
            }
            settingsDeserializeOne(full_key, rest, value, *sub, pi->subtable);
            break;
        }
        case PARSER_EMBEDDEDSTRUCT:
            settingsDeserializeOne(full_key, rest, value, field, pi->subtable);
            break;
        default:
            assert_util(!"Unhandled token type in settings");
            break;
    }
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
