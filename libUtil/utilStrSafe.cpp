#include "utilStrSafe.h"

#include "utilAssert.h"
#include "utilFileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int memcpy_s(void* dest, size_t dest_size, const void* src, size_t count) {
    if (!count)
        return 0;
    assert_util(dest);
    assert_util(dest_size >= count);
    assert_util(src);
    memcpy(dest, src, count);
    return 0;
}

int strcpy_s(char* dest, size_t dest_size, const char* src) {
    devassert_util(dest);
    devassert_util(src);
    assert_util(dest_size > 0);
    char* out = dest;
    const char* in = src;
    size_t out_size = dest_size - 1;
    while (*in && out_size) {
        *out++ = *in++;
        out_size--;
    }
    assert_util(out_size || !*in);
    *out = '\0';
    return 0;
}

int strncpy_s(char* dest, size_t dest_size, const char* src, size_t count) {
    if (!count && !dest && !dest_size)
        return 0;
    devassert_util(dest);
    assert_util(dest_size > 0);
    devassert_util(src || !count);
    if (count == _TRUNCATE) {
        size_t left = dest_size - 1;
        char* out = dest;
        const char* in = src;
        while (*in && left) {
            *out++ = *in++;
            left--;
        }
        *out = '\0';
        return *in ? STRUNCATE : 0;
    }
    assert_util(count < dest_size);
    size_t i = 0;
    for (; i < count && src[i]; i++)
        dest[i] = src[i];
    dest[i] = '\0';
    return 0;
}

int strcat_s(char* dest, size_t dest_size, const char* src) {
    devassert_util(dest);
    devassert_util(src);
    size_t len = strlen(dest);
    // Computed in 64 bits so that a huge dest_size cannot wrap into a negative.
    long long left = (long long)dest_size - (long long)len - 1;
    assert_util(left >= 0);
    char* out = dest + len;
    const char* in = src;
    while (*in && left) {
        *out++ = *in++;
        left--;
    }
    assert_util(left > 0 || !*in);
    *out++ = '\0';
    assert_util(out <= dest + dest_size);
    return 0;
}

int vsprintf_s(char* buf, size_t size, const char* format, va_list args) {
    int r = vsnprintf(buf, size, format, args);
    if (r < 0 || (size_t)r > size - 1)
        r = (int)(size - 1);
    return r;
}

int sprintf_s(char* buf, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = vsprintf_s(buf, size, format, args);
    va_end(args);
    return r;
}

int _vscprintf(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int r = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    return r;
}

int _scprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = _vscprintf(format, args);
    va_end(args);
    return r;
}

int _vscprintf_p(const char* format, va_list args) {
    return _vscprintf(format, args);
}

int strcatf_s(char* buf, size_t dest_size, const char* format, ...) {
    size_t len = strlen(buf);
    assert_util(len < dest_size);
    va_list args;
    va_start(args, format);
    int r = vsprintf_s(buf + len, dest_size - len, format, args);
    va_end(args);
    return r;
}

char* strtok_s(char* str, const char* delimiters, char** context) {
    assert_util(context);
    char* cur = str ? str : *context;
    if (!cur)
        return nullptr;
    if (!*cur)
        return nullptr;
    char* delim = strpbrk(cur, delimiters);
    if (!delim) {
        *context = nullptr;
        return cur;
    }
    while (*delim && strchr(delimiters, *delim))
        *delim++ = '\0';
    *context = delim;
    return cur;
}

int fopen_s(FILE** f, const char* path, const char* mode) {
    assert_util(f);
    *f = fsOpen(path, mode);
    return *f ? 0 : errno;
}

// Both use the C library's reentrant conversions: they keep no shared record,
// and a time whose year does not fit yields no text or record, which is
// reported as EINVAL instead of being read through a null pointer. The text
// is laid out here in ctime's form rather than by the library's ctime, whose
// Windows runtimes differ at the edges (some refuse the epoch itself).
int ctime_s(char* buf, size_t size, const time_t* t) {
    static const char days[] = "SunMonTueWedThuFriSat";
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    struct tm record;
    char text[64];
    int length = -1;
    if (localtime_r(t, &record) && record.tm_wday >= 0 && record.tm_wday < 7 && record.tm_mon >= 0 &&
        record.tm_mon < 12)
        length = snprintf(text, sizeof(text), "%.3s %.3s%3d %.2d:%.2d:%.2d %lld\n", days + 3 * record.tm_wday,
                          months + 3 * record.tm_mon, record.tm_mday, record.tm_hour, record.tm_min, record.tm_sec,
                          1900LL + record.tm_year);
    if (length < 0 || length >= 26) {  // a year of more than four digits has no 26-byte text
        if (buf && size)
            buf[0] = '\0';
        return EINVAL;
    }
    strcpy_s(buf, size, text);
    return 0;
}

int gmtime_s(struct tm* out, const time_t* t) {
    struct tm record;
    if (!gmtime_r(t, &record))
        return EINVAL;
    *out = record;
    return 0;
}

char* _MarkAllocaS(void* block, unsigned marker) {
    if (!block)
        return nullptr;
    *(u32*)block = marker;
    return (char*)block + UTIL_ALLOCA_HEADER;
}

void _freea(void* p) {
    if (!p)
        return;
    char* block = (char*)p - UTIL_ALLOCA_HEADER;
    u32 marker = *(u32*)block;
    if (marker == UTIL_ALLOCA_HEAP_MARKER) {
        free(block);
    } else if (marker != UTIL_ALLOCA_STACK_MARKER) {
        assertf_util(false, "Corrupted pointer passed to _freea");
    }
}
