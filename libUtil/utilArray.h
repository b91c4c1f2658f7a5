// Growable arrays (pointer and 32-bit families), the modification-tolerant
// iterator, sort comparators and the Arena block allocator.
//
// An array is a plain element pointer to element 0 of a heap block whose
// ArrayHeader sits right in front of it. Code indexes it directly (arr[i]) and
// passes the address of the pointer to the functions below, which may move the
// block. A null element pointer is a valid empty array.
#pragma once

#include "utilTypes.h"

#include <cstring>
#include <type_traits>

// Stored immediately before element 0 of every array block.
struct ArrayHeader {
    int size;      // elements in use
    int capacity;  // elements the block holds
};

// State of one tolerant iteration over a pointer array; usually kept in a static
// pointer per iteration site (start it null, it is reused).
struct ArrayIterator {
    void** snapshot;   // copy of the live array taken at the start
    void*** live;      // address of the live array
    int snapshot_pos;  // index of the next snapshot element to return
    int live_pos;      // live index of the element returned last, plus 1
};

// ---------------------------------------------------------------------------
// Pointer arrays (untyped core). The typed templates further down let callers
// pass T*** for any T without casts.

// Creates a block of capacity 100 and stores it into *arr (an old block is not freed).
void _arrayCreate(void*** arr);
// Creates a block with size 0 and the given capacity and stores it into *arr
// (an old block is not freed).
void _arrayCreateSize(void*** arr, int capacity);
// Reallocates to exactly capacity (0 becomes 1), keeping size and elements;
// creates the array when null. Lowering the capacity fails a check.
void _arraySetCapacity(void*** arr, int capacity);
// Sets the size; slots between the old and the new size read as null. Raises the
// capacity to exactly size when needed; creates the array when null.
void _arraySetSize(void*** arr, int size);
// Appends elem (creating the array with capacity 100 when null, doubling the
// capacity when full) and returns its index.
int _arrayAdd(void*** arr, void* elem);
// Inserts elem at index, moving later elements up; an index past the end pads
// with nulls first. Creates the array when null. index must not be negative.
void _arrayInsert(void*** arr, int index, void* elem);
// Removes and returns the last element; null for a null or empty array.
void* _arrayPop(void*** arr);
// Index of the first element equal to elem (pointer equality), -1 when absent.
int _arrayFindIdx(void*** arr, void* elem);
// Unordered removal of the first occurrence of elem; returns it, null when absent.
void* _arrayRemove(void*** arr, void* elem);
// Unordered removal at index (the last element moves into the slot); returns the
// removed element, null when index is outside 0..size-1 or the array is null.
void* _arrayRemoveIdx(void*** arr, int index);
// Ordered removal of every occurrence of elem; returns elem, null when absent.
void* _arrayRemoveSlow(void*** arr, void* elem);
// Ordered removal at index; returns the element, null when index is outside 0..size-1.
void* _arrayRemoveIdxSlow(void*** arr, int index);
// Elements in use; 0 for a null array.
int _arrayGetSize(void*** arr);
// Elements the block holds; 0 for a null array.
int _arrayGetCapacity(void*** arr);
// Sets the size to 0 and keeps the block; a null array is left alone.
void _arrayClear(void*** arr);
// Frees the block (not the elements) and sets *arr to null.
void _arrayDestroy(void*** arr);
// Calls destroy on every element (free when destroy is null), then _arrayDestroy.
void _arrayDestroyEx(void*** arr, void (*destroy)(void*));
// Copies src into dst (cleared first, or created with capacity = source size) and
// returns the count; a null src returns 0 and leaves dst as it was.
int _arrayCopy(void*** dst, void*** src);
// Starts a tolerant iteration over *arr: returns 0, or -1 when the array is empty
// (no record is made then). *it is created on first use and reused afterwards.
int _arrayFirstIdx(ArrayIterator** it, void*** arr);
// Live index of the next element, -1 at the end. The loop body may remove
// elements: removed ones are skipped, added ones are not visited, and every
// surviving element of the starting snapshot is returned once.
int arrayNextIdx(ArrayIterator** it);
// Live index of the element returned last.
int arrayIteratorLastReturnedIdx(ArrayIterator** it);
// Frees the iterator record and its snapshot and sets *it to null.
void arrayIteratorDestroy(ArrayIterator** it);
// Same as _arrayGetSize.
int ags(void*** arr);

// ---------------------------------------------------------------------------
// 32-bit arrays (untyped core over raw 32-bit words; the front end below
// accepts int, const int, u32 and float arrays). The "none" result is 0.

// Each has the contract of the pointer function of the same name (with
// _array in place of _array32), a value in place of a pointer and 0 as "none".

// Creates a block of capacity 100 (an old block is not freed).
void _array32Create(u32** arr);
// Creates a block with size 0 and the given capacity (an old block is not freed).
void _array32CreateSize(u32** arr, int capacity);
// Reallocates to exactly capacity (0 becomes 1); lowering it fails a check.
void _array32SetCapacity(u32** arr, int capacity);
// Sets the size; new slots read as 0.
void _array32SetSize(u32** arr, int size);
// Appends value and returns its index.
int _array32Add(u32** arr, u32 value);
// Inserts value at index (padding with 0 past the end); index must not be negative.
void _array32Insert(u32** arr, int index, u32 value);
// Removes and returns the last value; 0 when empty.
u32 _array32Pop(u32** arr);
// Index of the first element equal to value, -1 when absent.
int _array32FindIdx(u32** arr, u32 value);
// Unordered removal of the first occurrence; returns it, 0 when absent.
u32 _array32Remove(u32** arr, u32 value);
// Unordered removal at index; 0 when index is outside 0..size-1.
u32 _array32RemoveIdx(u32** arr, int index);
// Ordered removal of every occurrence; returns value, 0 when absent.
u32 _array32RemoveSlow(u32** arr, u32 value);
// Ordered removal at index; 0 when index is outside 0..size-1.
u32 _array32RemoveIdxSlow(u32** arr, int index);
// Elements in use; 0 for a null array.
int _array32GetSize(u32** arr);
// Elements the block holds; 0 for a null array.
int _array32GetCapacity(u32** arr);
// Sets the size to 0 and keeps the block.
void _array32Clear(u32** arr);
// Frees the block and sets *arr to null.
void _array32Destroy(u32** arr);
// Copies src into dst and returns the count; a null src returns 0 and leaves dst.
int _array32Copy(u32** dst, u32** src);

// Empty: exist only so that the typed front end makes the compiler check the
// value's type against the array's.
void array32CheckInt(int** arr, int value);
void array32CheckIntConst(const int** arr, int value);
void array32CheckF32(F32** arr, F32 value);

// Self-test: fills local arrays of both families and returns the sum of their
// sizes (6 when everything works).
int arrayTestFuncC();

// ---------------------------------------------------------------------------
// Typed front end for pointer arrays: T*** for any element type T. Each
// forwards to the untyped function of the same name and has its contract.

template <class T>
struct UtilNoDeduce {
    typedef T type;
};

#define UTIL_ARR(a) ((void***)(a))

template <class T>
inline void _arrayCreate(T*** arr) {
    _arrayCreate(UTIL_ARR(arr));
}
template <class T>
inline void _arrayCreateSize(T*** arr, int capacity) {
    _arrayCreateSize(UTIL_ARR(arr), capacity);
}
template <class T>
inline void _arraySetCapacity(T*** arr, int capacity) {
    _arraySetCapacity(UTIL_ARR(arr), capacity);
}
template <class T>
inline void _arraySetSize(T*** arr, int size) {
    _arraySetSize(UTIL_ARR(arr), size);
}
template <class T>
inline int _arrayAdd(T*** arr, typename UtilNoDeduce<T>::type* elem) {
    return _arrayAdd(UTIL_ARR(arr), (void*)elem);
}
template <class T>
inline void _arrayInsert(T*** arr, int index, typename UtilNoDeduce<T>::type* elem) {
    _arrayInsert(UTIL_ARR(arr), index, (void*)elem);
}
template <class T>
inline T* _arrayPop(T*** arr) {
    return (T*)_arrayPop(UTIL_ARR(arr));
}
template <class T>
inline int _arrayFindIdx(T*** arr, const typename UtilNoDeduce<T>::type* elem) {
    return _arrayFindIdx(UTIL_ARR(arr), (void*)elem);
}
template <class T>
inline T* _arrayRemove(T*** arr, const typename UtilNoDeduce<T>::type* elem) {
    return (T*)_arrayRemove(UTIL_ARR(arr), (void*)elem);
}
template <class T>
inline T* _arrayRemoveIdx(T*** arr, int index) {
    return (T*)_arrayRemoveIdx(UTIL_ARR(arr), index);
}
template <class T>
inline T* _arrayRemoveSlow(T*** arr, const typename UtilNoDeduce<T>::type* elem) {
    return (T*)_arrayRemoveSlow(UTIL_ARR(arr), (void*)elem);
}
template <class T>
inline T* _arrayRemoveIdxSlow(T*** arr, int index) {
    return (T*)_arrayRemoveIdxSlow(UTIL_ARR(arr), index);
}
template <class T>
inline int _arrayGetSize(T* const* const* arr) {
    return _arrayGetSize((void***)arr);
}
template <class T>
inline int _arrayGetCapacity(T* const* const* arr) {
    return _arrayGetCapacity((void***)arr);
}
template <class T>
inline void _arrayClear(T*** arr) {
    _arrayClear(UTIL_ARR(arr));
}
template <class T>
inline void _arrayDestroy(T*** arr) {
    _arrayDestroy(UTIL_ARR(arr));
}
template <class T>
inline void _arrayDestroyEx(T*** arr, void (*destroy)(T*)) {
    _arrayDestroyEx(UTIL_ARR(arr), (void (*)(void*))destroy);
}
// A null destroy frees every element with free.
template <class T>
inline void _arrayDestroyEx(T*** arr, decltype(nullptr)) {
    _arrayDestroyEx(UTIL_ARR(arr), (void (*)(void*)) nullptr);
}
// Untyped destroy functions (free, or any taking void*) are accepted too.
template <class T>
inline void _arrayDestroyEx(T*** arr, void (*destroy)(void*)) {
    _arrayDestroyEx(UTIL_ARR(arr), destroy);
}
template <class T>
inline int _arrayCopy(T*** dst, T*** src) {
    return _arrayCopy(UTIL_ARR(dst), UTIL_ARR(src));
}
template <class T>
inline int _arrayFirstIdx(ArrayIterator** it, T*** arr) {
    return _arrayFirstIdx(it, UTIL_ARR(arr));
}

// Typed removal helpers, one instance per element type.
template <class T>
inline T* _arrayPopTemplate(T*** arr) {
    return (T*)_arrayPop(UTIL_ARR(arr));
}
template <class T>
inline T* _arrayRemoveIdxTemplate(T*** arr, int index) {
    return (T*)_arrayRemoveIdx(UTIL_ARR(arr), index);
}
template <class T>
inline T* _arrayRemoveIdxSlowTemplate(T*** arr, int index) {
    return (T*)_arrayRemoveIdxSlow(UTIL_ARR(arr), index);
}

#undef UTIL_ARR

// ---------------------------------------------------------------------------
// Typed front end for 32-bit arrays: int*, const int*, u32* and F32* (a float
// is stored as its bit pattern, so arr[i] reads back the same float). Each
// forwards to the untyped function of the same name and has its contract.

// The 32-bit word a value is stored as: an int's or u32's bits, or a float's bit pattern.
inline u32 utilArray32Bits(int v) {
    return (u32)v;
}
inline u32 utilArray32Bits(u32 v) {
    return v;
}
inline u32 utilArray32Bits(F32 v) {
    u32 bits;
    memcpy(&bits, &v, sizeof(bits));
    return bits;
}
// The value of type V whose bit pattern is the stored word (the inverse of utilArray32Bits).
template <class V>
inline V utilArray32Value(u32 bits) {
    typename std::remove_const<V>::type v;
    memcpy(&v, &bits, sizeof(v));
    return v;
}

template <class V>
struct UtilIs32 {
    static const bool value = false;
};
template <>
struct UtilIs32<int> {
    static const bool value = true;
};
template <>
struct UtilIs32<u32> {
    static const bool value = true;
};
template <>
struct UtilIs32<F32> {
    static const bool value = true;
};
template <>
struct UtilIs32<const int> {
    static const bool value = true;
};

#define UTIL_ARR32(a) ((u32**)(a))
#define UTIL_ARR32_ONLY(V) static_assert(UtilIs32<V>::value, "32-bit arrays hold int, u32 or F32")

template <class V>
inline void _array32Create(V** arr) {
    UTIL_ARR32_ONLY(V);
    _array32Create(UTIL_ARR32(arr));
}
template <class V>
inline void _array32CreateSize(V** arr, int capacity) {
    UTIL_ARR32_ONLY(V);
    _array32CreateSize(UTIL_ARR32(arr), capacity);
}
template <class V>
inline void _array32SetCapacity(V** arr, int capacity) {
    UTIL_ARR32_ONLY(V);
    _array32SetCapacity(UTIL_ARR32(arr), capacity);
}
template <class V>
inline void _array32SetSize(V** arr, int size) {
    UTIL_ARR32_ONLY(V);
    _array32SetSize(UTIL_ARR32(arr), size);
}
template <class V>
inline int _array32Add(V** arr, typename UtilNoDeduce<V>::type value) {
    UTIL_ARR32_ONLY(V);
    return _array32Add(UTIL_ARR32(arr), utilArray32Bits(value));
}
template <class V>
inline void _array32Insert(V** arr, int index, typename UtilNoDeduce<V>::type value) {
    UTIL_ARR32_ONLY(V);
    _array32Insert(UTIL_ARR32(arr), index, utilArray32Bits(value));
}
template <class V>
inline V _array32Pop(V** arr) {
    UTIL_ARR32_ONLY(V);
    return utilArray32Value<V>(_array32Pop(UTIL_ARR32(arr)));
}
template <class V>
inline int _array32FindIdx(V** arr, typename UtilNoDeduce<V>::type value) {
    UTIL_ARR32_ONLY(V);
    return _array32FindIdx(UTIL_ARR32(arr), utilArray32Bits(value));
}
template <class V>
inline V _array32Remove(V** arr, typename UtilNoDeduce<V>::type value) {
    UTIL_ARR32_ONLY(V);
    return utilArray32Value<V>(_array32Remove(UTIL_ARR32(arr), utilArray32Bits(value)));
}
template <class V>
inline V _array32RemoveIdx(V** arr, int index) {
    UTIL_ARR32_ONLY(V);
    return utilArray32Value<V>(_array32RemoveIdx(UTIL_ARR32(arr), index));
}
template <class V>
inline V _array32RemoveSlow(V** arr, typename UtilNoDeduce<V>::type value) {
    UTIL_ARR32_ONLY(V);
    return utilArray32Value<V>(_array32RemoveSlow(UTIL_ARR32(arr), utilArray32Bits(value)));
}
template <class V>
inline V _array32RemoveIdxSlow(V** arr, int index) {
    UTIL_ARR32_ONLY(V);
    return utilArray32Value<V>(_array32RemoveIdxSlow(UTIL_ARR32(arr), index));
}
template <class V>
inline int _array32GetSize(V* const* arr) {
    UTIL_ARR32_ONLY(V);
    return _array32GetSize((u32**)arr);
}
template <class V>
inline int _array32GetCapacity(V* const* arr) {
    UTIL_ARR32_ONLY(V);
    return _array32GetCapacity((u32**)arr);
}
template <class V>
inline void _array32Clear(V** arr) {
    UTIL_ARR32_ONLY(V);
    _array32Clear(UTIL_ARR32(arr));
}
template <class V>
inline void _array32Destroy(V** arr) {
    UTIL_ARR32_ONLY(V);
    _array32Destroy(UTIL_ARR32(arr));
}
template <class V>
inline int _array32Copy(V** dst, V** src) {
    UTIL_ARR32_ONLY(V);
    return _array32Copy(UTIL_ARR32(dst), UTIL_ARR32(src));
}

#undef UTIL_ARR32
#undef UTIL_ARR32_ONLY

// ---------------------------------------------------------------------------
// Sort comparators for qsort.

// a and b point at string pointers; compares the strings without regard to case.
int cmpStringForSort(const void* a, const void* b);
// a and b point at ints: negative, 0 or positive for ascending order. Never
// overflows, so the order is right over the whole int range.
int cmpIntAscending(const void* a, const void* b);
// As cmpIntAscending, for descending order.
int cmpIntDescending(const void* a, const void* b);

// ---------------------------------------------------------------------------
// Arena: many small zeroed allocations freed together.

struct Arena {
    int block_size;     // size of every block in bytes
    int current_block;  // index of the block in use, -1 when none
    u8* current;        // the block in use
    int used;           // bytes used in the current block; block_size when none
    void** blocks;      // every block made so far (kept for reuse after a clear)
    const char* file;   // creating source file and line, for diagnostics
    int line;
    void** oversize;  // allocations larger than block_size, one heap block each
};

// Every arena allocation starts at a multiple of this many bytes, as malloc's do.
enum { ARENA_ALIGNMENT = 16 };

// Makes an empty arena whose blocks hold block_size bytes (block_size > 0).
// file and line name the creating source place. Never returns null.
Arena* arenaCreateEx(int block_size, const char* file, int line);
// Returns count_bytes of zeroed memory aligned to ARENA_ALIGNMENT, valid until the
// next arenaClear or arenaDestroy. Requests that do not fit a block get their
// own heap block.
void* arenaCalloc(Arena* arena, int count_bytes);
// A pointer array of fixed capacity inside the arena (size 0). It must never
// grow: the caller adds at most capacity elements.
void** arenaCallocArray(Arena* arena, int capacity);
template <class T>
inline T** arenaCallocArray(Arena* arena, int capacity) {
    return (T**)arenaCallocArray(arena, capacity);
}
// Forgets every allocation: blocks are zeroed and kept for reuse, oversize
// allocations are freed. A null arena is left alone.
void arenaClear(Arena* arena);
// Frees everything the arena holds and the record, and sets *arena to null.
// A null pointer or null *arena is left alone.
void arenaDestroy(Arena** arena);

// Creates an arena recording the caller's source place.
#define arenaCreate(block_size) arenaCreateEx((block_size), __FILE__, __LINE__)
