// Bounded copies, appends and formatting into fixed-size character buffers.
// Text that does not fit is cut silently by the formatting functions (and by
// strncpy_s in its cutting mode); the copy and append functions treat it as the
// caller's mistake and fail a check. Sizes count the terminating NUL.
#pragma once

#include "utilTypes.h"
#ifdef _WIN32
#include "utilStrSafeNames.h"  // keeps these names apart from the C runtime's own
#endif

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#ifndef _TRUNCATE
// Count that selects the cutting mode of strncpy_s.
#define _TRUNCATE ((size_t)-1)
#endif
#ifndef STRUNCATE
// strncpy_s's result when its cutting mode cut the text.
#define STRUNCATE 80
#endif

// Copies count bytes. count 0 returns 0 with no checks; otherwise dest, src and
// dest_size >= count are checked (in production mode too). Returns 0.
int memcpy_s(void* dest, size_t dest_size, const void* src, size_t count);
// Copies src whole into dest; a src that does not fit fails a check. Returns 0.
int strcpy_s(char* dest, size_t dest_size, const char* src);
// Copies at most count characters (count must be below dest_size). With count
// _TRUNCATE copies what fits and returns STRUNCATE when src was cut, else 0.
int strncpy_s(char* dest, size_t dest_size, const char* src, size_t count);
// Appends src whole to dest; text that does not fit fails a check. Returns 0.
int strcat_s(char* dest, size_t dest_size, const char* src);
// Formats into buf (at most size - 1 characters and a NUL, cut silently).
// Returns the smaller of the formatted length and size - 1.
int sprintf_s(char* buf, size_t size, const char* format, ...) UTIL_PRINTF(3, 4);
// As sprintf_s with an argument list.
int vsprintf_s(char* buf, size_t size, const char* format, va_list args) UTIL_PRINTF(3, 0);
// Length the formatted text would have, without the NUL (negative when the C
// library cannot format it).
int _scprintf(const char* format, ...) UTIL_PRINTF(1, 2);
// As _scprintf with an argument list; args is left for the caller to use again.
int _vscprintf(const char* format, va_list args) UTIL_PRINTF(1, 0);
// Positional-argument variant; identical to _vscprintf on Linux.
int _vscprintf_p(const char* format, va_list args) UTIL_PRINTF(1, 0);
// Appends formatted text behind buf's current end (checks strlen(buf) < dest_size),
// cutting silently. Returns the characters appended.
int strcatf_s(char* buf, size_t dest_size, const char* format, ...) UTIL_PRINTF(3, 4);
// One token per call, cutting str in place; leading delimiters give an empty
// token, runs of delimiters count as one, trailing ones give none. Null at the end.
char* strtok_s(char* str, const char* delimiters, char** context);
// Opens path (UTF-8, through the file system layer) with mode into *f (f must
// not be null). Returns 0 or errno.
int fopen_s(FILE** f, const char* path, const char* mode);
// Copies ctime's 26-byte text for *t (with its newline) into buf; a size below 26
// fails a check. Returns 0, or EINVAL (buf left "") when *t's year cannot be shown.
int ctime_s(char* buf, size_t size, const time_t* t);
// Copies gmtime's record for *t into *out. Returns 0, or EINVAL (*out untouched)
// when *t's year does not fit the record.
int gmtime_s(struct tm* out, const time_t* t);

// Scratch buffers: a 16-byte header in front of the memory holds 0xCCCC (stack
// block) or 0xDDDD (heap block).

// Stores marker in the first 32-bit word of block and returns block + 16; a null
// block (a failed heap reservation) returns null.
char* _MarkAllocaS(void* block, unsigned marker);
// Releases a scratch buffer from _malloca: frees a heap block, leaves a stack
// block alone; any other marker fails the check "Corrupted pointer passed to
// _freea". Null is left alone.
void _freea(void* p);

#define UTIL_ALLOCA_STACK_MARKER 0xCCCCu
#define UTIL_ALLOCA_HEAP_MARKER 0xDDDDu
#define UTIL_ALLOCA_HEADER 16
#define UTIL_ALLOCA_STACK_MAX 1024

// Reserves n bytes of scratch memory in the calling function: on its stack when
// n + 16 is at most 1,024 bytes, else on the heap. Release with _freea.
#define _malloca(n)                                                                                                   \
    (((size_t)(n) + UTIL_ALLOCA_HEADER <= UTIL_ALLOCA_STACK_MAX)                                                      \
         ? _MarkAllocaS(__builtin_alloca_with_align((size_t)(n) + UTIL_ALLOCA_HEADER, 128), UTIL_ALLOCA_STACK_MARKER) \
         : _MarkAllocaS(malloc((size_t)(n) + UTIL_ALLOCA_HEADER), UTIL_ALLOCA_HEAP_MARKER))

// Fixed-array forms: the array's size is the buffer size.

// As sprintf_s with size N: returns the smaller of the formatted length and N - 1.
template <size_t N>
inline int sprintf_s(char (&buf)[N], const char* format, ...) UTIL_PRINTF(2, 3);
template <size_t N>
inline int sprintf_s(char (&buf)[N], const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = vsnprintf(buf, N, format, args);
    va_end(args);
    if ((unsigned)r > (unsigned)(N - 1))
        r = (int)(N - 1);
    return r;
}
// As strcpy_s with size N.
template <size_t N>
inline int strcpy_s(char (&buf)[N], const char* src) {
    return strcpy_s(buf, N, src);
}
// As strcat_s with size N.
template <size_t N>
inline int strcat_s(char (&buf)[N], const char* src) {
    return strcat_s(buf, N, src);
}
// As strncpy_s with size N.
template <size_t N>
inline int strncpy_s(char (&buf)[N], const char* src, size_t count) {
    return strncpy_s(buf, N, src, count);
}
// Appends formatted text behind buf's current end, cutting silently; no result
// and no check (an array with no NUL is left as it is).
template <size_t N>
inline void strcatf_s(char (&buf)[N], const char* format, ...) UTIL_PRINTF(2, 3);
template <size_t N>
inline void strcatf_s(char (&buf)[N], const char* format, ...) {
    size_t len = 0;
    while (len < N && buf[len])
        len++;
    if (len >= N)
        return;
    va_list args;
    va_start(args, format);
    vsnprintf(buf + len, N - len, format, args);
    va_end(args);
}
