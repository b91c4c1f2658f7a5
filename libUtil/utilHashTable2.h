// HashTable2: a map from K to V kept by value in one flat array of slots with
// open addressing and triangular probing. Keys and values are stored as passed
// (a string key is stored as its pointer); the caller gives the hash and
// compare functions (hashString/cmpString, hashInt/cmpInt, ... of
// utilHashTable.h). The table owns only its slot array.
#pragma once

#include "utilAssert.h"
#include "utilMath.h"
#include "utilTypes.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

template <typename K, typename V>
class HashTable2 {
public:
    typedef u32 (*HashFunc)(K key);
    // Returns 0 when both keys are equal.
    typedef int (*CompareFunc)(K lhs, K rhs);

    // A zeroed slot is empty. used: holds an entry. deleted (with used clear):
    // a removed entry; searches pass over it and inserts may reuse it.
    struct Slot {
        bool used;
        bool deleted;
        K key;
        V value;
    };

    // Slots are zeroed in bulk and moved with memcpy-like copies.
    static_assert(std::is_trivially_copyable<K>::value, "HashTable2 keys must be trivially copyable");
    static_assert(std::is_trivially_copyable<V>::value, "HashTable2 values must be trivially copyable");

    HashFunc hash;
    CompareFunc compare;
    int max_size;       // number of slots, a power of two
    int count;          // slots in use
    Slot* slots;        // max_size slots
    int deleted_count;  // slots marked deleted (they count towards the load)

    // Position in the slot-order walk over used slots; index == max_size at
    // the end. Invalid after an add that grows or rebuilds the table.
    class iterator {
    public:
        int index;
        HashTable2* table;

        // Moves to the first used slot at or after start (or to the end).
        iterator(HashTable2* t, int start) : index(start), table(t) { skipUnused(); }
        // Next used slot, or the end.
        iterator& operator++() {
            index++;
            skipUnused();
            return *this;
        }
        // Compare positions only; both iterators must belong to the same table.
        bool operator!=(const iterator& other) const { return index != other.index; }
        bool operator==(const iterator& other) const { return index == other.index; }
        // Key and value of the current slot; the iterator must not be at the end.
        K key() const { return table->slots[index].key; }
        V& value() const { return table->slots[index].value; }
        // The current slot itself (for range-for); not valid at the end.
        Slot& operator*() const { return table->slots[index]; }

    private:
        void skipUnused() {
            while (index < table->max_size && !table->slots[index].used)
                index++;
        }
    };

    // A table of at least n slots (rounded up to a power of two); n must be at
    // least 1 and hash and compare must not be null.
    HashTable2(int n, HashFunc hash_func, CompareFunc compare_func)
        : hash(hash_func),
          compare(compare_func),
          max_size(roundUpToPowerOf2(n)),
          count(0),
          slots(allocSlots(max_size)),
          deleted_count(0) {
        assert_util(hash_func && compare_func);
    }
    // Frees the slot array; whatever keys and values point to is the caller's.
    ~HashTable2() { free(slots); }
    // Not copyable: the table owns its slot array.
    HashTable2(const HashTable2&) = delete;
    HashTable2& operator=(const HashTable2&) = delete;

    // Inserts key -> value. When the key is present: with replace, overwrites
    // its value and returns true; without, keeps the old value and returns
    // false. Doubles the table first when count >= 0.73 x max_size (also when
    // the key turns out to exist), so indexes and iterators become invalid.
    bool add(K key, V value, bool replace) {
        makeRoomForOne();
        return insert(key, value, replace);
    }
    // Inserts key -> value, overwriting the value of an existing key.
    void add(K key, V value) { add(key, value, true); }

    // True when the key is present; its value is stored through out unless
    // out is null. Nothing is written when the key is absent.
    bool find(K key, V* out) const {
        int idx = find_idx(key);
        if (idx < 0)
            return false;
        if (out)
            *out = slots[idx].value;
        return true;
    }
    // Slot index of the key, or -1 when absent.
    int find_idx(K key) const {
        u32 mask = (u32)max_size - 1;
        u32 idx = hash(key) & mask;
        for (unsigned int n = 1; n <= (unsigned int)max_size + 1; n++) {
            const Slot& slot = slots[idx];
            if (!slot.used && !slot.deleted)
                return -1;
            if (slot.used && compare(slot.key, key) == 0)
                return (int)idx;
            idx = (idx + n) & mask;
        }
        return -1;
    }

    // Removes the key: its slot becomes a deleted slot and count drops by one.
    // Returns true (and the old value through out unless out is null) when the
    // key was present, false otherwise.
    bool remove(K key, V* out = nullptr) {
        int idx = find_idx(key);
        if (idx < 0)
            return false;
        Slot& slot = slots[idx];
        if (out)
            *out = slot.value;
        memset((void*)&slot, 0, sizeof(slot));
        slot.deleted = true;
        count--;
        deleted_count++;
        return true;
    }

    // Doubles max_size and re-inserts every used slot in slot order; deleted
    // slots disappear.
    void grow() { rebuild(max_size * 2); }

    // Empties every slot and sets count to 0; the size stays.
    void clear() {
        memset((void*)slots, 0, sizeof(Slot) * (size_t)max_size);
        count = 0;
        deleted_count = 0;
    }

    // Number of entries (the same as count).
    int size() const { return count; }

    // First used slot in slot order (equal to end() when the table is empty),
    // and the end position (index max_size).
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, max_size); }

private:
    // The probe walk of add, without the load check.
    bool insert(K key, V value, bool replace) {
        u32 mask = (u32)max_size - 1;
        u32 idx = hash(key) & mask;
        unsigned int n = 1;
        int remembered = -1;
        while (slots[idx].used || slots[idx].deleted) {
            if (slots[idx].used) {
                if (compare(slots[idx].key, key) == 0) {
                    if (!replace)
                        return false;
                    break;
                }
            } else {
                remembered = (int)idx;
            }
            idx = (idx + n) & mask;  // offsets 1, 3, 6, 10, ... from the home slot
            n++;
            // the check reports its condition as written
            // clang-format off
            assert_util(n<(unsigned int)max_size*2);
            // clang-format on
        }
        // the check reports its condition as written
        // clang-format off
        assert_util(n<=(unsigned int)max_size);
        // clang-format on
        if (!slots[idx].used && remembered >= 0)
            idx = (u32)remembered;
        Slot& slot = slots[idx];
        if (!slot.used) {
            count++;
            if (slot.deleted)
                deleted_count--;
        }
        slot.used = true;
        slot.deleted = false;
        slot.key = key;
        slot.value = value;
        return true;
    }
    // The slot count for a requested size n (at least 1).
    static int roundUpToPowerOf2(int n) {
        assert_util(n >= 1);
        return nextHighestPowerOf2(n);
    }
    // n zeroed (empty) slots; never null.
    static Slot* allocSlots(int n) {
        Slot* s = (Slot*)calloc((size_t)n, sizeof(Slot));
        assert_util(s);
        return s;
    }

    // Before an insert: doubles at the usual 73 percent of used slots. When
    // removals have left deleted slots, used plus deleted slots are also held
    // under 73 percent, so that every probe walk still meets an empty slot: a
    // table at most half full (of that limit) is rebuilt at its size, a fuller
    // one doubles.
    void makeRoomForOne() {
        if (count >= 0.73 * max_size) {
            grow();
        } else if (deleted_count > 0 && count + deleted_count >= 0.73 * max_size) {
            rebuild(count * 2 < 0.73 * max_size ? max_size : max_size * 2);
        }
    }

    // Re-inserts every used slot, in slot order, into new_size fresh slots;
    // deleted slots disappear. new_size must be a power of two above count.
    void rebuild(int new_size) {
        Slot* old_slots = slots;
        int old_size = max_size;
        max_size = new_size;
        slots = allocSlots(max_size);
        count = 0;
        deleted_count = 0;
        for (int i = 0; i < old_size; i++) {
            if (old_slots[i].used) {
                bool r = insert(old_slots[i].key, old_slots[i].value, false);
                assert_util(r);
            }
        }
        free(old_slots);
    }
};
