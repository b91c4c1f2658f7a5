// Struct file dictionary.
#include "utilFileDict.h"

#include "utilAssert.h"
#include "utilFile.h"
#include "utilStrSafe.h"
#include "utilString.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

// One loaded file.
struct StructWrap {
    const char* path;              // pooled
    void* record;                  // null when the first read failed
    ParserGlobalDefine** defines;  // global defines in force at the first read
};

struct ParserDictionary {
    std::map<const char*, StructWrap*> files;  // by pooled path (equal paths, equal pointers)
    int size;
    ParseInfo* table;
    ParserDictionaryLoadCallback load_callback;
    ParserDictionaryReloadCallback reload_callback;
};

// Function-local so that static initialisers of other files may load through it.
std::map<ParseInfo*, ParserDictionary*>& dictionaries() {
    static std::map<ParseInfo*, ParserDictionary*>* map = new std::map<ParseInfo*, ParserDictionary*>;
    return *map;
}

bool reload_callback_registered;

// A zeroed record of the dictionary's size read from path, or null.
void* readRecord(ParserDictionary* dict, const char* path) {
    void* record = calloc(1, (size_t)dict->size);
    assert_util(record);
    if (!parserLoad(path, record, dict->table, 0)) {
        // A failed read may have filled part of the record.
        parserDestroy(record, dict->table, false);
        free(record);
        return nullptr;
    }
    return record;
}

void releaseRecord(ParserDictionary* dict, void* record) {
    parserDestroy(record, dict->table, false);
    free(record);
}

}  // namespace

void* _parserDictionaryLoad(const char* path, int size, ParseInfo* table, int unused,
                            ParserDictionaryLoadCallback load_callback,
                            ParserDictionaryReloadCallback reload_callback) {
    (void)unused;
    char buf[4096];
    if (strlen(path) >= sizeof(buf)) {
        Errorf("File name too long: %.100s...", path);
        parserGlobalDefinesClear();
        return nullptr;
    }
    strcpy_s(buf, sizeof(buf), path);
    forwardSlashes(buf);
    const char* pooled = poolString(buf);

    if (!reload_callback_registered) {
        reload_callback_registered = true;
        addReloadCallback("", parserDictionaryFileChanged);
    }

    ParserDictionary*& dict = dictionaries()[table];
    if (!dict) {
        dict = new ParserDictionary();
        dict->size = size;
        dict->table = table;
        dict->load_callback = load_callback;
        dict->reload_callback = reload_callback;
    }
    assert_util(size == dict->size);

    auto found = dict->files.find(pooled);
    if (found != dict->files.end()) {
        parserGlobalDefinesClear();
        return found->second->record;
    }

    StructWrap* wrap = new StructWrap();
    wrap->path = pooled;
    wrap->defines = parserGlobalDefinesGet();
    wrap->record = readRecord(dict, pooled);
    if (wrap->record && dict->load_callback) {
        dict->load_callback(pooled, wrap->record);
    }
    parserGlobalDefinesClear();
    dict->files[pooled] = wrap;
    return wrap->record;
}

void parserDictionaryFileChanged(const char* path) {
    const char* pooled = poolString(path);
    for (auto& entry : dictionaries()) {
        ParserDictionary* dict = entry.second;
        auto found = dict->files.find(pooled);
        if (found == dict->files.end()) {
            continue;
        }
        StructWrap* wrap = found->second;
        printf_wrapped("reloading %s\n", pooled);
        parserGlobalDefinesAddGroup(wrap->defines);
        void* fresh = readRecord(dict, pooled);
        parserGlobalDefinesClear();
        if (!fresh) {
            continue;
        }
        if (dict->load_callback) {
            dict->load_callback(pooled, fresh);
        }
        void* old = nullptr;
        if (wrap->record) {
            // The shared record keeps its address and takes the new values; the
            // fresh block takes the old ones.
            std::vector<u8> tmp((size_t)dict->size);
            memcpy(tmp.data(), wrap->record, (size_t)dict->size);
            memcpy(wrap->record, fresh, (size_t)dict->size);
            memcpy(fresh, tmp.data(), (size_t)dict->size);
            old = fresh;
        } else {
            wrap->record = fresh;
        }
        if (dict->reload_callback) {
            dict->reload_callback(pooled, wrap->record, old);
        }
        if (old) {
            releaseRecord(dict, old);
        }
    }
}
