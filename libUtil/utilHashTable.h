// String-keyed open-addressing hash table, the hash and compare functions used
// with HashTable2, and CRC-32.
#pragma once

#include "utilTypes.h"

#include <cstddef>

// One entry of a HashTable: the table's own copy of the key (lower-cased in a
// case-insensitive table) and the caller's value (never freed by the table).
struct HashTableEntry {
    char* key;
    void* value;
};

// Flag bit 0 of hashtableCreate: keys are compared without regard to ASCII case.
enum { HASHTABLE_CASE_INSENSITIVE = 1 };

struct HashTable {
    int size;              // number of slots, a power of two
    int count;             // occupied slots, counting removed ones until the next rebuild
    int flags;             // HASHTABLE_CASE_INSENSITIVE
    HashTableEntry** mem;  // size slots: null, HASH_DELETED, or an entry
};

// Tags a slot whose entry was removed.
extern HashTableEntry hash_deleted_tag;
#define HASH_DELETED (&hash_deleted_tag)

// Makes an empty table of n slots rounded up to a power of two (n must be at
// least 1; a smaller n fails a check). flags: HASHTABLE_CASE_INSENSITIVE or 0.
HashTable* hashtableCreate(int n, int flags);
// Adds a new entry holding a copy of key (key must not be null) and value, and
// returns its slot index. An entry with the same key is not looked for: adding
// a key twice stores two entries. Grows the table first when it is 73% full.
int hashtableAdd(HashTable* t, const char* key, void* value);
// True when key is present; *value_out (when value_out is not null) then gets
// its value.
bool hashtableFind(HashTable* t, const char* key, void** value_out);
// Removes the entry of key and returns its value; null when absent.
void* hashtableRemove(HashTable* t, const char* key);
// Calls fn for every live entry in slot order. fn may remove the entry it is
// given (hashtableRemove); it must not add entries.
void hashtableForEach(HashTable* t, void* user, void (*fn)(const char* key, void* value, void* user));
// Calls fn with every live entry's value in slot order.
void hashtableForEachValue(HashTable* t, void (*fn)(void* value));
// Frees the keys, entries and the table (not the values) and sets *t to null.
// A null table is left alone.
void hashtableDestroy(HashTable** t);
// Slot index of key, -1 when absent.
int hashtableFindIdx(HashTable* t, const char* key);
// Rebuilds t at twice its size in place (the pointer stays valid), dropping
// removed slots.
void hashtableResize(HashTable* t);

// Jenkins' one-at-a-time hash over len bytes (taken as signed); the slot hash
// of HashTable.
unsigned one_at_a_time(const char* data, unsigned len);
// Jenkins' lookup2 over len bytes, computed on 64-bit words; all 64 bits of
// the last word c are returned, on every platform.
u64 hash(const unsigned char* data, u64 len, u64 initval);
// lookup2 over len bytes with the initial value 0xFF22B9D8.
u64 hashFunction(const void* data, int len);
// Standard CRC-32 (reflected 0xEDB88320, initial 0xFFFFFFFF, result inverted)
// of len bytes; 0 for none. Safe to call from any thread.
unsigned hashCRC32(const char* data, size_t len);

// Hash and compare pairs for HashTable2. Hashes return the low 32 bits of
// hashFunction; compares return 0 exactly when the keys are equal.

// Hash of the text's bytes (without the NUL); key must not be null.
u32 hashString(const char* key);
// strcmp of the two texts.
int cmpString(const char* lhs, const char* rhs);
// Hash of the ASCII-lower-cased text, so keys differing only in case match.
u32 hashStringInsensitive(const char* key);
// strcasecmp of the two texts.
int cmpStringInsensitive(const char* lhs, const char* rhs);
// Hash of the int's 4 bytes.
u32 hashInt(int key);
// Sign of rhs - lhs (never overflows).
int cmpInt(int lhs, int rhs);
// Hash of the pointer's bytes.
u32 hashPtr(const void* key);
// 1 when lhs is the higher address, -1 when lower, 0 when equal.
int cmpPtr(const void* lhs, const void* rhs);

// A one-int record for the HashTable2 self-test, keyed by value and by pointer.
struct TestStruct {
    int value;
};
u32 hashStruct(TestStruct key);
int cmpStruct(TestStruct lhs, TestStruct rhs);
u32 hashStruct2(const TestStruct* key);
int cmpStruct2(const TestStruct* lhs, const TestStruct* rhs);
