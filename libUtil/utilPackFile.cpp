// Packs: the image format, the flush state machine, memory and disk packs, and
// the registry the file layer looks names up in.
#include "utilPackFile.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilAsync.h"
#include "utilFile.h"
#include "utilHashTable.h"
#include "utilStrSafe.h"
#include "utilString.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

struct PackEntry {
    char* data;  // length + 1 bytes, the copy ending in a 0 byte
    int length;
};

u32 read32(const u8* p) {
    return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}

void write32(u8* p, u32 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
    p[3] = (u8)(v >> 24);
}

int entryCost(const char* name, int length) {
    return length + (int)strlen(name) + 10;
}

struct EntryRef {
    const char* name;
    PackEntry* entry;
};

void collectEntry(const char* key, void* value, void* user) {
    EntryRef*** list = (EntryRef***)user;
    EntryRef* ref = (EntryRef*)malloc(sizeof(EntryRef));
    assert_util(ref);
    ref->name = key;
    ref->entry = (PackEntry*)value;
    _arrayAdd(list, ref);
}

}  // namespace

struct TarnPackPrivateData {
    TarnPack* owner;
    HashTable* entries;
    u8* image;
    int image_size;
    int used;
    bool dirty;
    bool flush_again;
    bool flushing;
    bool in_bulk;

    PackEntry* findEntry(const char* name) {
        void* value = nullptr;
        if (!hashtableFind(entries, name, &value))
            return nullptr;
        return (PackEntry*)value;
    }

    // Entries in the table's order (the order they are written in).
    EntryRef** listEntries() {
        EntryRef** list = nullptr;
        hashtableForEach(entries, &list, collectEntry);
        return list;
    }

    void put(const char* name, const void* data, int length) {
        assert_util(length >= 0 && (data || !length));
        PackEntry* entry = findEntry(name);
        if (entry) {
            if (entry->length == length && (!length || memcmp(entry->data, data, (size_t)length) == 0))
                return;
            free(entry->data);
            used -= entryCost(name, entry->length);
        } else {
            entry = (PackEntry*)calloc(1, sizeof(PackEntry));
            assert_util(entry);
            hashtableAdd(entries, name, entry);
        }
        entry->data = (char*)malloc((size_t)length + 1);
        assert_util(entry->data);
        if (length)
            memcpy(entry->data, data, (size_t)length);
        entry->data[length] = 0;
        entry->length = length;
        used += entryCost(name, length);
        dirty = true;
    }

    void remove(const char* name) {
        PackEntry* entry = (PackEntry*)hashtableRemove(entries, name);
        if (!entry)
            return;
        used -= entryCost(name, entry->length);
        free(entry->data);
        free(entry);
        dirty = true;
    }

    void flush(TarnPack::Done done) {
        if (in_bulk) {
            assert_util(done == nullptr);
            return;
        }
        if (!dirty) {
            if (done)
                done();
            return;
        }
        if (flushing) {
            assert_util(done == nullptr);
            flush_again = true;
            return;
        }
        flush_again = false;
        flushing = true;
        dirty = false;
        serialize();
        owner->flushImp(image, image_size, [this, done]() { writeDone(done); });
    }

    void writeDone(const TarnPack::Done& done) {
        assert_util(flushing);
        flushing = false;
        if (flush_again) {
            assert_util(done == nullptr);
            flush(nullptr);
        } else if (done) {
            done();
        }
    }

    void serialize() {
        // An image this small cannot hold even an empty index (creation checks it).
        if (image_size < TARNPACK_MIN_IMAGE)
            return;
        EntryRef** list = listEntries();
        int count = _arrayGetSize(&list);
        s64 pos = 8;
        s64 data_pos = 0;
        int written = 0;
        write32(image, TARNPACK_MAGIC);
        for (int i = 0; i < count; i++) {
            const char* name = list[i]->name;
            int length = list[i]->entry->length;
            s64 record = 8 + (s64)strlen(name) + 1;
            s64 new_total_size = pos + record + 4 + data_pos + length + 1;
            if (new_total_size > image_size) {
                devassertf_util(false, "new_total_size < mem_size");
                break;
            }
            write32(image + pos, (u32)data_pos);
            write32(image + pos + 4, (u32)length);
            memcpy(image + pos + 8, name, strlen(name) + 1);
            pos += record;
            data_pos += length + 1;
            written++;
        }
        write32(image + pos, TARNPACK_TERMINATOR);
        pos += 4;
        write32(image + 4, (u32)pos);
        u8* data = image + pos;
        for (int i = 0; i < written; i++) {
            PackEntry* entry = list[i]->entry;
            memcpy(data, entry->data, (size_t)entry->length + 1);
            data += entry->length + 1;
        }
        memset(data, 0, (size_t)(image + image_size - data));
        used = (int)(data - image);
        _arrayDestroyEx(&list, free);
    }

    // Parses an image; stops at the first fault (keeping the entries read so
    // far) and returns false then. The image comes from outside (a file), so
    // faults are reported, never treated as the program's own mistake.
    bool create(void* mem, int size) {
        image = (u8*)mem;
        image_size = size;
        used = 0;
        if (size < TARNPACK_MIN_IMAGE) {
            printf_wrapped("TarnPack image too small (%d bytes)\n", size);
            return false;
        }
        u32 magic = read32(image);
        if (magic == 0)
            return true;
        if (magic != TARNPACK_MAGIC) {
            printf_wrapped("Found unexpected TarnPack version %x\n", magic);
            return false;
        }
        u32 data_offset = read32(image + 4);
        if (data_offset > (u32)size) {
            printf_wrapped("Found invalid data_offset %d in TarnPack header\n", (int)data_offset);
            return false;
        }
        bool ok = true;
        s64 accepted = TARNPACK_MIN_IMAGE;
        s64 pos = 8;
        for (;;) {
            // The terminator needs 4 bytes, a record 8 and at least a name's 0 byte.
            if (size - pos < 4) {
                printf_wrapped("Header went past end of data in TarnPack\n");
                ok = false;
                break;
            }
            u32 start = read32(image + pos);
            if (start == TARNPACK_TERMINATOR)
                break;
            if (size - pos < 9) {
                printf_wrapped("Header went past end of data in TarnPack\n");
                ok = false;
                break;
            }
            int length = (int)read32(image + pos + 4);
            u64 data_start = (u64)data_offset + start;
            if (data_start >= (u64)size) {
                printf_wrapped("Found invalid data_start %d in TarnPack header\n", (int)start);
                ok = false;
                break;
            }
            if (length < 0 || data_start + (u64)length >= (u64)size) {
                printf_wrapped("Found invalid data_start+data_size %d+%d in TarnPack header\n", (int)start, length);
                ok = false;
                break;
            }
            const char* name = (const char*)image + pos + 8;
            const void* name_end = memchr(name, 0, (size_t)(size - (pos + 8)));
            if (!name_end) {
                printf_wrapped("Found non-terminated filename in TarnPack header\n");
                ok = false;
                break;
            }
            if (findEntry(name)) {
                printf_wrapped("Duplicate file in TarnPack header: \"%s\"\n", name);
                ok = false;
            } else {
                PackEntry* entry = (PackEntry*)calloc(1, sizeof(PackEntry));
                assert_util(entry);
                entry->data = (char*)malloc((size_t)length + 1);
                assert_util(entry->data);
                memcpy(entry->data, image + data_start, (size_t)length);
                entry->data[length] = 0;
                entry->length = length;
                hashtableAdd(entries, name, entry);
                accepted += entryCost(name, length);
            }
            pos = (const u8*)name_end - image + 1;
        }
        used = (int)accepted;
        return ok;
    }
};

TarnPack::TarnPack() {
    priv = (TarnPackPrivateData*)calloc(1, sizeof(TarnPackPrivateData));
    assert_util(priv);
    priv->owner = this;
    priv->entries = hashtableCreate(32, 0);
}

namespace {
void freeEntry(const char* key, void* value, void* user) {
    (void)key;
    (void)user;
    PackEntry* entry = (PackEntry*)value;
    free(entry->data);
    free(entry);
}
}  // namespace

TarnPack::~TarnPack() {
    hashtableForEach(priv->entries, nullptr, freeEntry);
    hashtableDestroy(&priv->entries);
    free(priv);
}

bool TarnPack::exists(const char* name) {
    return priv->findEntry(name) != nullptr;
}

const char* TarnPack::get(const char* name, int* len) {
    PackEntry* entry = priv->findEntry(name);
    if (!entry) {
        if (len)
            *len = 0;
        return nullptr;
    }
    if (len)
        *len = entry->length;
    return entry->data;
}

void TarnPack::put(const char* name, const void* data, int length) {
    priv->put(name, data, length);
    priv->flush(nullptr);
}

void TarnPack::remove(const char* name) {
    priv->remove(name);
    priv->flush(nullptr);
}

void TarnPack::bulkStart() {
    bool in_bulk = priv->in_bulk;
    assert_util(!in_bulk);
    priv->in_bulk = true;
}

void TarnPack::bulkEnd(Done done) {
    bool in_bulk = priv->in_bulk;
    assert_util(in_bulk);
    priv->in_bulk = false;
    priv->flush(done);
}

void TarnPack::getStats(int* used, int* size) {
    if (used)
        *used = priv->used;
    if (size)
        *size = priv->image_size;
}

void TarnPack::find(const char* dirname, const std::function<void(const char* name)>& cb) {
    assert_util(strEndsWith(dirname, "/"));
    EntryRef** list = priv->listEntries();
    for (int i = 0; i < _arrayGetSize(&list); i++) {
        if (strStartsWith(list[i]->name, dirname))
            cb(list[i]->name);
    }
    _arrayDestroyEx(&list, free);
}

bool TarnPack::createWithMem(void* image, int size) {
    return priv->create(image, size);
}

void TarnPack::flushFailed() {
    priv->dirty = true;
}

// ---------------------------------------------------------------------------
// Memory and disk packs
// ---------------------------------------------------------------------------

void TarnPackMem::create(void* memory, int size, std::function<void(TarnPack*)> cb) {
    assert_util(size >= TARNPACK_MIN_IMAGE);
    TarnPackMem* pack = new TarnPackMem();
    pack->createWithMem(memory, size);
    asyncNextTick([cb, pack]() { cb(pack); });
}

void TarnPackMem::flushImp(const void* image, int image_size, Done done) {
    (void)image;
    (void)image_size;
    done();
}

void TarnPackDisk::create(const char* path, int size, std::function<void(TarnPack*)> cb) {
    assert_util(size >= TARNPACK_MIN_IMAGE);
    char* path_copy = strdup(path);
    asyncInNewThread([path_copy, size, cb]() {
        TarnPackDisk* pack = new TarnPackDisk();
        // Resolve the disk path once: later writes go to exactly this file,
        // whatever the search folders are then.
        char located[FILE_PATH_MAX];
        fileLocate_s(located, path_copy);
        pack->path = strdup(located);
        s64 length = 0;
        char* data = fload(path_copy, "rb", &length);
        int image_size = size;
        if (length > INT_MAX - 1) {
            printf_wrapped("Pack file %s is too large (%lld bytes)\n", path_copy, (long long)length);
            free(data);
            data = nullptr;
        }
        if (!data) {
            data = (char*)calloc((size_t)size, 1);
            assert_util(data);
        } else if (length < size) {
            char* grown = (char*)realloc(data, (size_t)size);
            assert_util(grown);
            data = grown;
            memset(data + length, 0, (size_t)(size - length));
        } else {
            image_size = (int)length;
        }
        pack->createWithMem(data, image_size);
        free(path_copy);
        asyncNextTick([cb, pack]() { cb(pack); });
    });
}

TarnPackDisk::~TarnPackDisk() {
    assert_util(!priv->flushing);
    free(priv->image);
    free(path);
}

void TarnPackDisk::flushImp(const void* image, int image_size, Done done) {
    asyncInNewThread([this, image, image_size, done]() {
        makeDirsForFile(path);
        bool ok = fileWriteAtomic(path, image, (size_t)image_size);
        asyncNextTick([this, ok, done]() {
            if (!ok) {
                write_failures++;
                printf_wrapped("Could not write pack file %s; it will be written again on the next change\n", path);
                flushFailed();
            }
            done();
        });
    });
}

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------

namespace {

struct PackRegistration {
    const char* name;  // pooled; null for a global pack
    bool global;
    TarnPack* pack;
};

PackRegistration** g_filesystem_packs = nullptr;

// Calls fn(pack, entry name) for each registration the name selects, in
// registration order, until fn returns true. A "pack::" prefix that cannot
// name a registered pack (too long for its 128-byte buffer) selects none.
template <class F>
void forSelectedPacks(const char* name, F fn) {
    const char* sep = strstr(name, "::");
    if (!sep) {
        for (int i = 0; i < _arrayGetSize(&g_filesystem_packs); i++) {
            if (g_filesystem_packs[i]->global && fn(g_filesystem_packs[i]->pack, name))
                return;
        }
        return;
    }
    char prefix[128];
    size_t len = (size_t)(sep - name);
    if (len >= sizeof(prefix))
        return;
    memcpy(prefix, name, len);
    prefix[len] = 0;
    for (int i = 0; i < _arrayGetSize(&g_filesystem_packs); i++) {
        PackRegistration* reg = g_filesystem_packs[i];
        if (reg->name && !strcmp(reg->name, prefix) && fn(reg->pack, sep + 2))
            return;
    }
}

void addRegistration(const char* name, bool global, TarnPack* pack) {
    PackRegistration* reg = (PackRegistration*)calloc(1, sizeof(PackRegistration));
    assert_util(reg);
    reg->name = name ? poolString(name) : nullptr;
    reg->global = global;
    reg->pack = pack;
    _arrayAdd(&g_filesystem_packs, reg);
}

}  // namespace

void packfileAdd(const char* name, TarnPack* pack) {
    addRegistration(name, false, pack);
}

void packfileAddGlobal(TarnPack* pack) {
    addRegistration(nullptr, true, pack);
}

bool packfileIsPackFile(const char* name) {
    return strstr(name, "::") != nullptr;
}

bool packfileExists(const char* name) {
    bool found = false;
    forSelectedPacks(name, [&](TarnPack* pack, const char* entry) { return found = pack->exists(entry); });
    return found;
}

const char* packfileGet(const char* name, int* len) {
    const char* data = nullptr;
    if (len)
        *len = 0;
    forSelectedPacks(name, [&](TarnPack* pack, const char* entry) {
        data = pack->get(entry, len);
        return data != nullptr;
    });
    return data;
}

void packfileRelease(const char* name, const char* data) {
    (void)name;
    (void)data;
}

void packfilePut(const char* name, const void* data, int length) {
    forSelectedPacks(name, [&](TarnPack* pack, const char* entry) {
        pack->put(entry, data, length);
        return true;
    });
}

void packfileEnumFilenames(const char* pack_name, char*** result, const char* folder, const char* ext) {
    char dir[FILE_PATH_MAX];
    size_t len = strlen(folder);
    int n = snprintf(dir, sizeof(dir), "%s%s", folder, (len && folder[len - 1] == '/') ? "" : "/");
    if (n < 0 || (size_t)n >= sizeof(dir))
        return;
    HashTable* names = nullptr;
    bool first = true;
    for (int i = 0; i < _arrayGetSize(&g_filesystem_packs); i++) {
        PackRegistration* reg = g_filesystem_packs[i];
        bool selected = pack_name ? (reg->name && !strcmp(reg->name, pack_name)) : reg->global;
        if (!selected)
            continue;
        if (first) {
            first = false;
            if (_arrayGetSize(result)) {
                names = hashtableCreate(32, 0);
                for (int k = 0; k < _arrayGetSize(result); k++)
                    hashtableAdd(names, (*result)[k], nullptr);
            }
        }
        reg->pack->find(dir, [&](const char* filename) {
            assert_util(strStartsWith(filename, dir));
            const char* rest = filename + strlen(dir);
            if (ext && !strEndsWith(rest, ext))
                return;
            if (names && hashtableFind(names, rest, nullptr))
                return;
            if (names)
                hashtableAdd(names, rest, nullptr);
            _arrayAdd(result, strdup(rest));
        });
    }
    hashtableDestroy(&names);
}

void destroyEntry(void* p) {
    free(p);
}
