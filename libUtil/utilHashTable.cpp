#include "utilHashTable.h"

#include "utilAssert.h"
#include "utilStrSafe.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

HashTableEntry hash_deleted_tag;

// The probe walks move on by 1, 4, 9, 16, ... slots. Such running sums reach
// only about 70% of a power-of-two table within `size` moves, while the load
// limit lets 73% of the slots fill, so both walks may take up to twice `size`
// moves: every slot is reached by then.
static const unsigned kProbeFactor = 2;

static int roundUpPowerOf2(int n) {
    int size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

static void lowerAscii(char* s) {
    for (; *s; s++) {
        if (*s >= 'A' && *s <= 'Z')
            *s = (char)(*s - 'A' + 'a');
    }
}

HashTable* hashtableCreate(int n, int flags) {
    assert_util(n >= 1);
    HashTable* t = (HashTable*)calloc(1, sizeof(HashTable));
    t->size = roundUpPowerOf2(n);
    t->count = 0;
    t->flags = flags;
    t->mem = (HashTableEntry**)calloc((size_t)t->size, sizeof(HashTableEntry*));
    return t;
}

int hashtableAdd(HashTable* hashtable, const char* key, void* value) {
    HashTable* t = hashtable;
    size_t len = strlen(key);
    char* copy = (char*)malloc(len + 1);
    strcpy_s(copy, len + 1, key);
    if ((double)t->count >= (double)t->size * 0.73)
        hashtableResize(t);
    if (t->flags & HASHTABLE_CASE_INSENSITIVE)
        lowerAscii(copy);

    unsigned mask = (unsigned)t->size - 1;
    unsigned i = one_at_a_time(copy, (unsigned)len) & mask;
    unsigned step = 1;
    unsigned n = 0;
    while (t->mem[i] && t->mem[i] != HASH_DELETED) {
        i = (i + step * step) & mask;
        step++;
        n++;
        assert_util(n <= kProbeFactor * (unsigned int)hashtable->size);
    }
    HashTableEntry* entry = (HashTableEntry*)malloc(sizeof(HashTableEntry));
    entry->key = copy;
    entry->value = value;
    t->mem[i] = entry;
    t->count++;
    return (int)i;
}

int hashtableFindIdx(HashTable* t, const char* key) {
    size_t len = strlen(key);
    char small[128];
    char* heap = nullptr;
    const char* look = key;
    if (t->flags & HASHTABLE_CASE_INSENSITIVE) {
        char* folded = small;
        if (len >= sizeof(small))
            folded = heap = (char*)malloc(len + 1);
        memcpy(folded, key, len + 1);
        lowerAscii(folded);
        look = folded;
    }

    unsigned mask = (unsigned)t->size - 1;
    unsigned i = one_at_a_time(look, (unsigned)len) & mask;
    unsigned step = 1;
    unsigned probes = 0;
    int found = -1;
    while (t->mem[i]) {
        if (t->mem[i] != HASH_DELETED && strcmp(t->mem[i]->key, look) == 0) {
            found = (int)i;
            break;
        }
        if (probes > kProbeFactor * (unsigned)t->size)
            break;
        i = (i + step * step) & mask;
        step++;
        probes++;
    }
    free(heap);
    return found;
}

bool hashtableFind(HashTable* t, const char* key, void** value_out) {
    int idx = hashtableFindIdx(t, key);
    if (idx < 0)
        return false;
    if (value_out)
        *value_out = t->mem[idx]->value;
    return true;
}

void* hashtableRemove(HashTable* t, const char* key) {
    int idx = hashtableFindIdx(t, key);
    if (idx < 0)
        return nullptr;
    HashTableEntry* entry = t->mem[idx];
    void* value = entry->value;
    free(entry->key);
    free(entry);
    t->mem[idx] = HASH_DELETED;
    return value;
}

void hashtableForEach(HashTable* t, void* user, void (*fn)(const char* key, void* value, void* user)) {
    for (int i = 0; i < t->size; i++) {
        HashTableEntry* e = t->mem[i];
        if (e && e != HASH_DELETED)
            fn(e->key, e->value, user);
    }
}

void hashtableForEachValue(HashTable* t, void (*fn)(void* value)) {
    for (int i = 0; i < t->size; i++) {
        HashTableEntry* e = t->mem[i];
        if (e && e != HASH_DELETED)
            fn(e->value);
    }
}

// Frees the entries and the slot array, leaving the record itself.
static void freeContents(HashTable* t) {
    for (int i = 0; i < t->size; i++) {
        HashTableEntry* e = t->mem[i];
        if (e && e != HASH_DELETED) {
            free(e->key);
            free(e);
        }
    }
    free(t->mem);
    t->mem = nullptr;
}

void hashtableDestroy(HashTable** t) {
    if (!t || !*t)
        return;
    freeContents(*t);
    free(*t);
    *t = nullptr;
}

void hashtableResize(HashTable* t) {
    HashTable* bigger = hashtableCreate(t->size * 2, t->flags);
    for (int i = 0; i < t->size; i++) {
        HashTableEntry* e = t->mem[i];
        if (e && e != HASH_DELETED)
            hashtableAdd(bigger, e->key, e->value);
    }
    HashTable old = *t;
    *t = *bigger;
    *bigger = old;
    hashtableDestroy(&bigger);
}

// ---------------------------------------------------------------------------
// Hash functions

unsigned one_at_a_time(const char* data, unsigned len) {
    u32 h = 0;
    for (unsigned i = 0; i < len; i++) {
        h += (u32)(s32)(s8)data[i];
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

#define LOOKUP2_MIX(a, b, c) \
    do {                     \
        a -= b;              \
        a -= c;              \
        a ^= (c >> 13);      \
        b -= c;              \
        b -= a;              \
        b ^= (a << 8);       \
        c -= a;              \
        c -= b;              \
        c ^= (b >> 13);      \
        a -= b;              \
        a -= c;              \
        a ^= (c >> 12);      \
        b -= c;              \
        b -= a;              \
        b ^= (a << 16);      \
        c -= a;              \
        c -= b;              \
        c ^= (b >> 5);       \
        a -= b;              \
        a -= c;              \
        a ^= (c >> 3);       \
        b -= c;              \
        b -= a;              \
        b ^= (a << 10);      \
        c -= a;              \
        c -= b;              \
        c ^= (b >> 15);      \
    } while (0)

u64 hash(const unsigned char* k, u64 length, u64 initval) {
    // Stated in 64-bit words explicitly: unsigned long is 32 bits wide on
    // Windows, and the values must be the same on every platform.
    u64 a = 0x9E3779B9u, b = 0x9E3779B9u, c = initval;
    u64 len = length;
    while (len >= 12) {
        a += (u64)k[0] + ((u64)k[1] << 8) + ((u64)k[2] << 16) + ((u64)k[3] << 24);
        b += (u64)k[4] + ((u64)k[5] << 8) + ((u64)k[6] << 16) + ((u64)k[7] << 24);
        c += (u64)k[8] + ((u64)k[9] << 8) + ((u64)k[10] << 16) + ((u64)k[11] << 24);
        LOOKUP2_MIX(a, b, c);
        k += 12;
        len -= 12;
    }
    c += length;
    switch (len) {
    case 11: c += (u64)k[10] << 24; [[fallthrough]];
    case 10: c += (u64)k[9] << 16; [[fallthrough]];
    case 9: c += (u64)k[8] << 8; [[fallthrough]];
    case 8: b += (u64)k[7] << 24; [[fallthrough]];
    case 7: b += (u64)k[6] << 16; [[fallthrough]];
    case 6: b += (u64)k[5] << 8; [[fallthrough]];
    case 5: b += (u64)k[4]; [[fallthrough]];
    case 4: a += (u64)k[3] << 24; [[fallthrough]];
    case 3: a += (u64)k[2] << 16; [[fallthrough]];
    case 2: a += (u64)k[1] << 8; [[fallthrough]];
    case 1: a += (u64)k[0]; break;
    default: break;
    }
    LOOKUP2_MIX(a, b, c);
    return c;
}

u64 hashFunction(const void* data, int len) {
    return hash((const unsigned char*)data, (u64)len, 0xFF22B9D8u);
}

u32 hashString(const char* key) {
    return (u32)hashFunction(key, (int)strlen(key));
}

int cmpString(const char* lhs, const char* rhs) {
    return strcmp(lhs, rhs);
}

u32 hashStringInsensitive(const char* key) {
    size_t len = strlen(key);
    char* folded = _malloca(len + 1);
    memcpy(folded, key, len + 1);
    lowerAscii(folded);
    u32 h = (u32)hashFunction(folded, (int)len);
    _freea(folded);
    return h;
}

int cmpStringInsensitive(const char* lhs, const char* rhs) {
    return strcasecmp(lhs, rhs);
}

u32 hashInt(int key) {
    return (u32)hashFunction(&key, (int)sizeof(key));
}

int cmpInt(int lhs, int rhs) {
    return (rhs > lhs) - (rhs < lhs);
}

u32 hashPtr(const void* key) {
    return (u32)hashFunction(&key, (int)sizeof(key));
}

int cmpPtr(const void* lhs, const void* rhs) {
    uintptr_t l = (uintptr_t)lhs;
    uintptr_t r = (uintptr_t)rhs;
    return l > r ? 1 : (l < r ? -1 : 0);
}

u32 hashStruct(TestStruct key) {
    return (u32)hashFunction(&key.value, (int)sizeof(key.value));
}

int cmpStruct(TestStruct lhs, TestStruct rhs) {
    return (lhs.value > rhs.value) - (lhs.value < rhs.value);
}

u32 hashStruct2(const TestStruct* key) {
    return (u32)hashFunction(&key->value, (int)sizeof(key->value));
}

int cmpStruct2(const TestStruct* lhs, const TestStruct* rhs) {
    return (lhs->value > rhs->value) - (lhs->value < rhs->value);
}

// ---------------------------------------------------------------------------
// CRC-32

namespace {
// The table is computed at compile time, so no thread can ever see it half built.
struct Crc32Table {
    u32 entries[256];
    constexpr Crc32Table() : entries() {
        for (u32 n = 0; n < 256; n++) {
            u32 c = n;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
    }
};
constexpr Crc32Table crc32_table;
}  // namespace

unsigned hashCRC32(const char* data, size_t len) {
    u32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < len; i++)
        crc = crc32_table.entries[(crc ^ (u8)data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}
