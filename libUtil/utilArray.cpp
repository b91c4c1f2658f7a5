#include "utilArray.h"

#include "utilAssert.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

// Reports a failed check with the given expression text and stops.
static void arrayCheckFailed(const char* expression, const char* file, int line) {
    if (!utilAssert(expression, file, (unsigned)line)) {
        utilAssertSetCrashHint(expression, UTIL_WIDEN(__FILE__), line);
        utilAssertStop();
    }
}

namespace {

// Both families share one implementation over their element type: void* for
// pointer arrays, u32 for 32-bit arrays.
template <class E>
struct ArrayOps {
    static ArrayHeader* headerOf(E* elems) { return elems ? (ArrayHeader*)elems - 1 : nullptr; }

    static void createSize(E** arr, int capacity) {
        ArrayHeader* h = (ArrayHeader*)malloc(sizeof(ArrayHeader) + sizeof(E) * (size_t)(capacity > 0 ? capacity : 0));
        h->size = 0;
        h->capacity = capacity;
        *arr = (E*)(h + 1);
    }

    static void setCapacity(E** arr, int capacity, const char* smaller_text) {
        if (!*arr)
            createSize(arr, capacity);
        ArrayHeader* header = headerOf(*arr);
        assert_util(header);
        ArrayHeader* h = header;
        if (capacity < h->capacity)
            arrayCheckFailed(smaller_text, __FILE__, __LINE__);
        if (capacity == 0)
            capacity = 1;
        h = (ArrayHeader*)realloc(h, sizeof(ArrayHeader) + sizeof(E) * (size_t)capacity);
        h->capacity = capacity;
        *arr = (E*)(h + 1);
    }

    static void setSize(E** arr, int size, const char* smaller_text) {
        if (!*arr)
            createSize(arr, size);
        ArrayHeader* header = headerOf(*arr);
        assert_util(header);
        ArrayHeader* h = header;
        if (h->capacity < size) {
            setCapacity(arr, size, smaller_text);
            h = headerOf(*arr);
        }
        if (size > h->size)
            memset(*arr + h->size, 0, sizeof(E) * (size_t)(size - h->size));
        h->size = size;
    }

    static int add(E** arr, E elem, const char* smaller_text) {
        if (!*arr)
            createSize(arr, 100);
        ArrayHeader* h = headerOf(*arr);
        if (h->size == h->capacity) {
            setCapacity(arr, h->capacity * 2, smaller_text);
            h = headerOf(*arr);
        }
        (*arr)[h->size] = elem;
        return h->size++;
    }

    static void insert(E** arr, int index, E elem, const char* smaller_text) {
        if (!*arr)
            createSize(arr, 100);
        ArrayHeader* h = headerOf(*arr);
        if (h->size >= h->capacity || index >= h->capacity) {
            int want = h->capacity * 2;
            if (index + 1 > want)
                want = index + 1;
            setCapacity(arr, want, smaller_text);
            h = headerOf(*arr);
        }
        while (h->size < index)
            (*arr)[h->size++] = E();
        memmove(*arr + index + 1, *arr + index, sizeof(E) * (size_t)(h->size - index));
        (*arr)[index] = elem;
        h->size++;
    }

    static E pop(E** arr) {
        ArrayHeader* h = headerOf(*arr);
        if (!h || !h->size)
            return E();
        return (*arr)[--h->size];
    }

    static int findIdx(E** arr, E elem) {
        ArrayHeader* h = headerOf(*arr);
        if (!h)
            return -1;
        for (int i = 0; i < h->size; i++) {
            if ((*arr)[i] == elem)
                return i;
        }
        return -1;
    }

    static E removeIdx(E** arr, int index) {
        ArrayHeader* h = headerOf(*arr);
        if (!h || index < 0 || index >= h->size)
            return E();
        E removed = (*arr)[index];
        (*arr)[index] = (*arr)[h->size - 1];
        h->size--;
        return removed;
    }

    static E remove(E** arr, E elem) {
        int idx = findIdx(arr, elem);
        if (idx < 0)
            return E();
        return removeIdx(arr, idx);
    }

    static E removeIdxSlow(E** arr, int index) {
        ArrayHeader* h = headerOf(*arr);
        if (!h || index < 0 || index >= h->size)
            return E();
        E removed = (*arr)[index];
        memmove(*arr + index, *arr + index + 1, sizeof(E) * (size_t)(h->size - index - 1));
        h->size--;
        return removed;
    }

    // Removes every occurrence, keeping the order of the rest.
    static E removeSlow(E** arr, E elem) {
        ArrayHeader* h = headerOf(*arr);
        if (!h)
            return E();
        int out = 0;
        bool found = false;
        for (int i = 0; i < h->size; i++) {
            if ((*arr)[i] == elem) {
                found = true;
            } else {
                (*arr)[out++] = (*arr)[i];
            }
        }
        h->size = out;
        return found ? elem : E();
    }

    static int getSize(E** arr) {
        ArrayHeader* h = headerOf(*arr);
        return h ? h->size : 0;
    }

    static int getCapacity(E** arr) {
        ArrayHeader* h = headerOf(*arr);
        return h ? h->capacity : 0;
    }

    static void clear(E** arr) {
        ArrayHeader* h = headerOf(*arr);
        if (h)
            h->size = 0;
    }

    static void destroy(E** arr) {
        free(headerOf(*arr));
        *arr = nullptr;
    }

    static int copy(E** dst, E** src, const char* smaller_text) {
        if (!*src)
            return 0;
        int count = getSize(src);
        if (*dst) {
            clear(dst);
        } else {
            createSize(dst, count);
        }
        for (int i = 0; i < count; i++)
            add(dst, (*src)[i], smaller_text);
        return count;
    }
};

typedef ArrayOps<void*> PtrOps;
typedef ArrayOps<u32> Ops32;

const char kSmallerPtr[] = "\"_arraySetCapacity called with a smaller capacity than the current capacity\" == 0";
const char kSmaller32[] = "\"_array32SetCapacity called with a smaller capacity than the current capacity\" == 0";

}  // namespace

// ---------------------------------------------------------------------------
// Pointer arrays

void _arrayCreate(void*** arr) {
    PtrOps::createSize(arr, 100);
}
void _arrayCreateSize(void*** arr, int capacity) {
    PtrOps::createSize(arr, capacity);
}
void _arraySetCapacity(void*** arr, int capacity) {
    PtrOps::setCapacity(arr, capacity, kSmallerPtr);
}
void _arraySetSize(void*** arr, int size) {
    PtrOps::setSize(arr, size, kSmallerPtr);
}
int _arrayAdd(void*** arr, void* elem) {
    return PtrOps::add(arr, elem, kSmallerPtr);
}
void _arrayInsert(void*** arr, int index, void* elem) {
    PtrOps::insert(arr, index, elem, kSmallerPtr);
}
void* _arrayPop(void*** arr) {
    return PtrOps::pop(arr);
}
int _arrayFindIdx(void*** arr, void* elem) {
    return PtrOps::findIdx(arr, elem);
}
void* _arrayRemove(void*** arr, void* elem) {
    return PtrOps::remove(arr, elem);
}
void* _arrayRemoveIdx(void*** arr, int index) {
    return PtrOps::removeIdx(arr, index);
}
void* _arrayRemoveSlow(void*** arr, void* elem) {
    return PtrOps::removeSlow(arr, elem);
}
void* _arrayRemoveIdxSlow(void*** arr, int index) {
    return PtrOps::removeIdxSlow(arr, index);
}
int _arrayGetSize(void*** arr) {
    return PtrOps::getSize(arr);
}
int _arrayGetCapacity(void*** arr) {
    return PtrOps::getCapacity(arr);
}
void _arrayClear(void*** arr) {
    PtrOps::clear(arr);
}
void _arrayDestroy(void*** arr) {
    PtrOps::destroy(arr);
}
int _arrayCopy(void*** dst, void*** src) {
    return PtrOps::copy(dst, src, kSmallerPtr);
}
int ags(void*** arr) {
    return PtrOps::getSize(arr);
}

void _arrayDestroyEx(void*** arr, void (*destroy)(void*)) {
    int size = PtrOps::getSize(arr);
    for (int i = 0; i < size; i++) {
        if (destroy) {
            destroy((*arr)[i]);
        } else {
            free((*arr)[i]);
        }
    }
    PtrOps::destroy(arr);
}

// ---------------------------------------------------------------------------
// Tolerant iteration

int _arrayFirstIdx(ArrayIterator** it, void*** arr) {
    if (!PtrOps::getSize(arr))
        return -1;
    if (!*it)
        *it = (ArrayIterator*)calloc(1, sizeof(ArrayIterator));
    ArrayIterator* iter = *it;
    iter->live = arr;
    PtrOps::copy(&iter->snapshot, arr, kSmallerPtr);
    iter->live_pos = 1;
    iter->snapshot_pos = 1;
    return 0;
}

int arrayNextIdx(ArrayIterator** it) {
    ArrayIterator* iter = *it;
    void*** live = iter->live;
    int live_size = PtrOps::getSize(live);
    if (!live_size)
        return -1;
    int snap_size = PtrOps::getSize(&iter->snapshot);
    if (iter->snapshot_pos >= snap_size)
        return -1;
    if (iter->live_pos >= live_size)
        iter->live_pos = 0;

    void* e = iter->snapshot[iter->snapshot_pos];
    if ((*live)[iter->live_pos] == e) {
        // Nothing changed here.
        iter->snapshot_pos++;
        return iter->live_pos++;
    }
    if (iter->live_pos > 0 && (*live)[iter->live_pos - 1] == e) {
        // The element returned last was removed and the rest moved down.
        iter->snapshot_pos++;
        return iter->live_pos - 1;
    }
    for (int s = iter->snapshot_pos; s < snap_size; s++) {
        int i = PtrOps::findIdx(live, iter->snapshot[s]);
        if (i >= 0) {
            iter->snapshot_pos = s + 1;
            iter->live_pos = i + 1;
            return i;
        }
    }
    return -1;
}

int arrayIteratorLastReturnedIdx(ArrayIterator** it) {
    return (*it)->live_pos - 1;
}

void arrayIteratorDestroy(ArrayIterator** it) {
    if (!*it)
        return;
    PtrOps::destroy(&(*it)->snapshot);
    free(*it);
    *it = nullptr;
}

// ---------------------------------------------------------------------------
// 32-bit arrays

void _array32Create(u32** arr) {
    Ops32::createSize(arr, 100);
}
void _array32CreateSize(u32** arr, int capacity) {
    Ops32::createSize(arr, capacity);
}
void _array32SetCapacity(u32** arr, int capacity) {
    Ops32::setCapacity(arr, capacity, kSmaller32);
}
void _array32SetSize(u32** arr, int size) {
    Ops32::setSize(arr, size, kSmaller32);
}
int _array32Add(u32** arr, u32 value) {
    return Ops32::add(arr, value, kSmaller32);
}
void _array32Insert(u32** arr, int index, u32 value) {
    Ops32::insert(arr, index, value, kSmaller32);
}
u32 _array32Pop(u32** arr) {
    return Ops32::pop(arr);
}
int _array32FindIdx(u32** arr, u32 value) {
    return Ops32::findIdx(arr, value);
}
u32 _array32Remove(u32** arr, u32 value) {
    return Ops32::remove(arr, value);
}
u32 _array32RemoveIdx(u32** arr, int index) {
    return Ops32::removeIdx(arr, index);
}
u32 _array32RemoveSlow(u32** arr, u32 value) {
    return Ops32::removeSlow(arr, value);
}
u32 _array32RemoveIdxSlow(u32** arr, int index) {
    return Ops32::removeIdxSlow(arr, index);
}
int _array32GetSize(u32** arr) {
    return Ops32::getSize(arr);
}
int _array32GetCapacity(u32** arr) {
    return Ops32::getCapacity(arr);
}
void _array32Clear(u32** arr) {
    Ops32::clear(arr);
}
void _array32Destroy(u32** arr) {
    Ops32::destroy(arr);
}
int _array32Copy(u32** dst, u32** src) {
    return Ops32::copy(dst, src, kSmaller32);
}

void array32CheckInt(int** arr, int value) {
    (void)arr;
    (void)value;
}
void array32CheckIntConst(const int** arr, int value) {
    (void)arr;
    (void)value;
}
void array32CheckF32(F32** arr, F32 value) {
    (void)arr;
    (void)value;
}

int arrayTestFuncC() {
    void** ptrs = nullptr;
    int* ints = nullptr;
    F32* floats = nullptr;
    static int a, b;
    _arrayAdd(&ptrs, (void*)&a);
    _arrayAdd(&ptrs, (void*)&b);
    array32CheckInt(&ints, 7);
    _array32Add(&ints, 7);
    _array32Add(&ints, -7);
    array32CheckF32(&floats, 1.5f);
    _array32Add(&floats, 1.5f);
    _array32Add(&floats, -0.25f);
    int total = _arrayGetSize(&ptrs) + _array32GetSize(&ints) + _array32GetSize(&floats);
    _arrayDestroy(&ptrs);
    _array32Destroy(&ints);
    _array32Destroy(&floats);
    return total;
}

// ---------------------------------------------------------------------------
// Comparators

int cmpStringForSort(const void* a, const void* b) {
    return strcasecmp(*(const char* const*)a, *(const char* const*)b);
}

int cmpIntAscending(const void* a, const void* b) {
    int x = *(const int*)a;
    int y = *(const int*)b;
    return (x > y) - (x < y);
}

int cmpIntDescending(const void* a, const void* b) {
    int x = *(const int*)a;
    int y = *(const int*)b;
    return (y > x) - (y < x);
}

// ---------------------------------------------------------------------------
// Arena

Arena* arenaCreateEx(int block_size, const char* file, int line) {
    Arena* arena = (Arena*)calloc(1, sizeof(Arena));
    arena->block_size = block_size;
    arena->current_block = -1;
    arena->used = block_size;
    arena->file = file;
    arena->line = line;
    return arena;
}

void* arenaCalloc(Arena* arena, int count_bytes) {
    // Rounded up so that the next allocation starts aligned too.
    int rounded = (count_bytes + (ARENA_ALIGNMENT - 1)) & ~(ARENA_ALIGNMENT - 1);
    // An empty request still gets a real address inside a block.
    if (rounded == 0)
        rounded = ARENA_ALIGNMENT;
    if (rounded > arena->block_size) {
        void* mem = calloc(1, (size_t)(count_bytes > 0 ? count_bytes : 1));
        _arrayAdd(&arena->oversize, mem);
        return mem;
    }
    if (arena->used + rounded > arena->block_size) {
        assert_util(count_bytes <= arena->block_size);
        arena->current_block++;
        if (arena->current_block >= _arrayGetSize(&arena->blocks)) {
            _arrayAdd(&arena->blocks, calloc(1, (size_t)arena->block_size));
        }
        arena->current = (u8*)arena->blocks[arena->current_block];
        arena->used = 0;
    }
    void* mem = arena->current + arena->used;
    arena->used += rounded;
    return mem;
}

void** arenaCallocArray(Arena* arena, int capacity) {
    ArrayHeader* h = (ArrayHeader*)arenaCalloc(arena, (int)(sizeof(ArrayHeader) + sizeof(void*) * (size_t)capacity));
    h->size = 0;
    h->capacity = capacity;
    return (void**)(h + 1);
}

void arenaClear(Arena* arena) {
    if (!arena)
        return;
    for (int i = 0; i <= arena->current_block; i++)
        memset(arena->blocks[i], 0, (size_t)arena->block_size);
    arena->current_block = -1;
    arena->current = nullptr;
    arena->used = arena->block_size;
    _arrayDestroyEx(&arena->oversize, nullptr);
}

void arenaDestroy(Arena** arena) {
    if (!arena || !*arena)
        return;
    _arrayDestroyEx(&(*arena)->blocks, nullptr);
    _arrayDestroyEx(&(*arena)->oversize, nullptr);
    free(*arena);
    *arena = nullptr;
}
