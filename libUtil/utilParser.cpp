// Struct parser: table registry, lookups, sub-record allocation, destroy, copy
// and compare.
#include "utilParser.h"
#include "utilParserTypes.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilHashTable.h"
#include "utilString.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

// Every ParseInfoData ever created, in creation order. Zero-initialised plain
// data, so static initialisers of other files may register tables first.
static ParseInfoData** parser_registry;

static HashTable* parserMakeTokenTable(ParseInfo* table, int count) {
    int slots = (int)(count / 0.7);
    if (slots < 1) {
        slots = 1;
    }
    HashTable* ht = hashtableCreate(slots, HASHTABLE_CASE_INSENSITIVE);
    for (int i = 0; i < count; i++) {
        hashtableAdd(ht, table[i].token, &table[i]);
    }
    return ht;
}

void parserRegisterParseInfo(ParseInfo* pi, void* (*alloc)(), void (*free_fn)(void*)) {
    assert_util(!pi[0].cached.parse_data);
    ParseInfoData* data = (ParseInfoData*)calloc(1, sizeof(ParseInfoData));
    assert_util(data);
    _arrayAdd(&parser_registry, data);
    pi[0].cached.parse_data = data;
    data->table = pi;
    if (alloc) {
        data->allocCallback = alloc;
    }
    if (free_fn) {
        data->freeCallback = free_fn;
    }
    int count = 0;
    while (pi[count].token && pi[count].token[0]) {
        count++;
    }
    data->count = count;
    data->token_table = parserMakeTokenTable(pi, count);
}

ParseInfoData* parserGetParseInfoData(ParseInfo* table) {
    if (!table[0].cached.parse_data) {
        parserRegisterParseInfo(table, nullptr, nullptr);
    }
    return table[0].cached.parse_data;
}

int parserParseInfoSize(ParseInfo* table) {
    return parserGetParseInfoData(table)->count;
}

int parseInfoFindIndex(ParseInfo* table, const char* name) {
    if (!name) {
        return -1;
    }
    int count = parserParseInfoSize(table);
    for (int i = 0; i < count; i++) {
        if (strcasecmp(table[i].token, name) == 0) {
            return i;
        }
    }
    return -1;
}

ParseInfo* parserFindToken(ParseInfo* table, const char* name) {
    ParseInfoData* data = parserGetParseInfoData(table);
    void* value = nullptr;
    if (!name || !hashtableFind(data->token_table, name, &value)) {
        return nullptr;
    }
    return (ParseInfo*)value;
}

void* parserAllocSubStruct(const ParseInfo* parse_info) {
    assert_util(parse_info->type == PARSER_STRUCT || parse_info->type == PARSER_STRUCTARRAY);
    ParseInfoData* data = parserGetParseInfoData(parse_info->subtable);
    if (data->allocCallback) {
        return data->allocCallback();
    }
    assert_util(parse_info->size);
    void* ret = calloc(1, (size_t)parse_info->size);
    assert_util(ret);
    return ret;
}

const char* parserStringField(const ParseInfo* entry, const void* field) {
    const char* s = *(const char* const*)field;
    if (entry->type == PARSER_POOLEDSTRING) {
        devassert_util(!s || poolString(s) == s);
    }
    return s ? s : "";
}

static void parserFreeRecord(void* record, ParseInfo* table) {
    ParseInfoData* data = parserGetParseInfoData(table);
    if (data->freeCallback) {
        data->freeCallback(record);
    } else {
        free(record);
    }
}

// ---------------------------------------------------------------------------
// Destroy, per field type (the rows of utilParserTypes.cpp)

void parserDestroyClear(const ParseInfo* pi, void* field, bool free_record) {
    (void)free_record;
    memset(field, 0, (size_t)parserTypeInfo(pi->type)->size);
}

void parserDestroyString(const ParseInfo* pi, void* field, bool free_record) {
    (void)pi;
    (void)free_record;
    char** s = (char**)field;
    free(*s);
    *s = nullptr;
}

void parserDestroyStringList(const ParseInfo* pi, void* field, bool free_record) {
    (void)free_record;
    char*** arr = (char***)field;
    if (!parserTypeInfo(pi->type)->pooled) {
        int n = _arrayGetSize(arr);
        for (int k = 0; k < n; k++) {
            free((*arr)[k]);
        }
    }
    _arrayDestroy(arr);
}

void parserDestroyNumberList(const ParseInfo* pi, void* field, bool free_record) {
    (void)pi;
    (void)free_record;
    _array32Destroy((u32**)field);
}

void parserDestroyStructArray(const ParseInfo* pi, void* field, bool free_record) {
    (void)free_record;
    void*** arr = (void***)field;
    int n = _arrayGetSize(arr);
    for (int i = 0; i < n; i++) {
        parserDestroy((*arr)[i], pi->subtable, true);
    }
    _arrayDestroy(arr);
}

void parserDestroyStruct(const ParseInfo* pi, void* field, bool free_record) {
    (void)free_record;
    void** sub = (void**)field;
    parserDestroy(*sub, pi->subtable, true);
    *sub = nullptr;
}

void parserDestroyEmbedded(const ParseInfo* pi, void* field, bool free_record) {
    parserDestroy(field, pi->subtable, false);
    // The outer record is about to be freed: its bytes need no clearing.
    if (!free_record) {
        memset(field, 0, (size_t)pi->size);
    }
}

void parserDestroy(void* record, ParseInfo* table, bool free_record) {
    if (!record) {
        return;
    }
    int count = parserParseInfoSize(table);
    u8* base = (u8*)record;
    for (int i = 0; i < count; i++) {
        const ParseInfo* pi = &table[i];
        const ParserTypeInfo* info = parserTypeInfo(pi->type);
        if (!info) {
            devassert_util(!"Unhandled token type");
            continue;
        }
        if (info->destroy) {
            info->destroy(pi, base + pi->offset, free_record);
        }
    }
    if (free_record) {
        parserFreeRecord(record, table);
    }
}

void parserCopy(ParseInfo* table, void* dst, const void* src) {
    parserDestroy(dst, table, false);
    std::string text;
    parserWriteStruct(text, src, table, 0, 0);
    // The reader cuts its text in place, so it gets a writable copy.
    char* buf = (char*)malloc(text.size() + 1);
    assert_util(buf);
    memcpy(buf, text.c_str(), text.size() + 1);
    parserLoadFromMem(buf, dst, table, 0);
    free(buf);
}

int parserCompare(ParseInfo* table, const void* a, const void* b) {
    std::string ta, tb;
    parserWriteStruct(ta, a, table, 0, 0);
    parserWriteStruct(tb, b, table, 0, 0);
    return strcasecmp(ta.c_str(), tb.c_str());
}

int parserCompareCaseSensitive(ParseInfo* table, const void* a, const void* b) {
    std::string ta, tb;
    parserWriteStruct(ta, a, table, 0, 0);
    parserWriteStruct(tb, b, table, 0, 0);
    return strcmp(ta.c_str(), tb.c_str());
}

static void parserVerifyOne(const char* key, void* value, void* user) {
    (void)key;
    (void)value;
    (void)user;
}

void parserVerifyParseInfos() {
    int n = _arrayGetSize(&parser_registry);
    for (int i = 0; i < n; i++) {
        hashtableForEach(parser_registry[i]->token_table, nullptr, parserVerifyOne);
    }
}

void parserShutdown() {
    int n = _arrayGetSize(&parser_registry);
    for (int i = 0; i < n; i++) {
        ParseInfoData* data = parser_registry[i];
        hashtableDestroy(&data->token_table);
        // The record was made with calloc, so it goes back with free (the table's
        // free callback is for the table's records, not for this one). The table
        // forgets it, so a later use registers it again instead of using freed memory.
        if (data->table) {
            data->table[0].cached.parse_data = nullptr;
        }
        free(data);
    }
    _arrayDestroy(&parser_registry);
}
