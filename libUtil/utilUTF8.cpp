#include "utilUTF8.h"

#include "utilAssert.h"
#include "utilStrSafe.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

static const unsigned kReplacement = 0xFFFD;
static const unsigned kLargestPassed = 0x10FFFE;

static inline bool isContinuation(unsigned char b) {
    return b >= 0x80 && b <= 0xBF;
}

// Continuation bytes announced by a lead byte (0xF8-0xFF count as 0xF0-0xF7).
static inline int announcedContinuations(unsigned char b) {
    if (b >= 0xF0)
        return 3;
    if (b >= 0xE0)
        return 2;
    return 1;
}

unsigned utf8GetChar(const unsigned char*& s) {
    unsigned char b = *s++;
    if (b <= 0x7F)
        return b;
    if (isContinuation(b))
        return kReplacement;
    int n = announcedContinuations(b);
    unsigned value = n == 1 ? (b & 0x1Fu) : n == 2 ? (b & 0x0Fu) : (b & 0x07u);
    while (n && *s) {
        unsigned char c = *s++;
        n--;
        if (!isContinuation(c))
            return kReplacement;
        value = (value << 6) + (c & 0x3Fu);
    }
    if (n)
        return kReplacement;  // cut by the end of the string; s is on the NUL
    if (value > kLargestPassed)
        return kReplacement;
    return value;
}

unsigned utf8GetChar(const char*& s) {
    const unsigned char* u = (const unsigned char*)s;
    unsigned c = utf8GetChar(u);
    s = (const char*)u;
    return c;
}

bool utf8IsPartial(const char* buf, int idx) {
    assert_util(idx < (int)strlen(buf));
    return isContinuation((unsigned char)buf[idx]);
}

bool utf8IsTerminal(const char* buf, int idx) {
    const unsigned char* u = (const unsigned char*)buf;
    if (u[idx] < 0x80)
        return true;
    if (!isContinuation(u[idx]))
        return false;  // a lead byte
    int lead = idx;
    while (lead > 0 && isContinuation(u[lead]))
        lead--;
    if (isContinuation(u[lead]) || u[lead] < 0x80)
        return false;  // no lead before them
    return idx - lead == announcedContinuations(u[lead]);
}

long utf8Truncate(char* dst, size_t dst_size, const char* src, size_t count) {
    strncpy_s(dst, dst_size, src, count);
    long len = (long)strlen(dst);
    while (len > 0 && !utf8IsTerminal(dst, (int)len - 1))
        dst[--len] = '\0';
    return len;
}

bool utf8IsSpace(const char* buf, int idx) {
    assert_util(idx >= 0);
    const char* p = buf + idx;
    unsigned c = utf8GetChar(p);
    return c >= 1 && c <= 127 && isspace((int)c);
}

static inline int clampIndex(int idx, int len) {
    return idx < 0 ? 0 : (idx > len ? len : idx);
}

bool utf8CharPrev(const char* buf, int& idx) {
    int len = (int)strlen(buf);
    idx = clampIndex(idx, len);
    if (idx == 0)
        return false;
    idx--;
    while (idx > 0 && isContinuation((unsigned char)buf[idx]))
        idx--;
    return true;
}

bool utf8CharNext(const char* buf, int& idx) {
    int len = (int)strlen(buf);
    idx = clampIndex(idx, len);
    if (idx == len)
        return false;
    idx++;
    while (idx < len && isContinuation((unsigned char)buf[idx]))
        idx++;
    return true;
}

int utf8CharCount(const char* buf) {
    int count = 0;
    int idx = 0;
    while (utf8CharNext(buf, idx))
        count++;
    return count;
}

bool utf8AnyNonASCII(const char* buf) {
    for (const unsigned char* u = (const unsigned char*)buf; *u; u++) {
        if (*u >= 0x80)
            return true;
    }
    return false;
}

size_t utf8ToWide(wchar_t* out, size_t dest_chars, const char* src) {
    assert_util(dest_chars);
    size_t chars_written = 0;
    const char* s = src;
    while (*s) {
        unsigned c = utf8GetChar(s);
        if (c > 0xFFFF) {
            if (chars_written + 2 >= dest_chars)
                break;
            out[chars_written++] = (wchar_t)(((c - 0x10000) >> 10) + 0xD800);
            out[chars_written++] = (wchar_t)(((c - 0x10000) & 0x3FF) + 0xDC00);
        } else {
            if (chars_written + 1 >= dest_chars)
                break;
            out[chars_written++] = (wchar_t)c;
        }
    }
    assert_util(chars_written < dest_chars);
    out[chars_written] = 0;
    return chars_written;
}

wchar_t* utf8ToWideAlloc(const char* src) {
    size_t needed = 0;
    for (const char* s = src; *s;)
        needed += utf8GetChar(s) > 0xFFFF ? 2 : 1;
    wchar_t* out = (wchar_t*)calloc(needed + 1, sizeof(wchar_t));
    utf8ToWide(out, needed + 1, src);
    return out;
}

// Bytes needed to encode code point c.
static inline size_t encodedLength(unsigned c) {
    if (c <= 0x7F)
        return 1;
    if (c <= 0x7FF)
        return 2;
    if (c <= 0xFFFF)
        return 3;
    return 4;
}

static inline void encode(char* out, unsigned c, size_t len) {
    unsigned char* u = (unsigned char*)out;
    switch (len) {
    case 1: u[0] = (unsigned char)c; break;
    case 2:
        u[0] = (unsigned char)(0xC0 | (c >> 6));
        u[1] = (unsigned char)(0x80 | (c & 0x3F));
        break;
    case 3:
        u[0] = (unsigned char)(0xE0 | (c >> 12));
        u[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        u[2] = (unsigned char)(0x80 | (c & 0x3F));
        break;
    default:
        u[0] = (unsigned char)(0xF0 | (c >> 18));
        u[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
        u[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        u[3] = (unsigned char)(0x80 | (c & 0x3F));
        break;
    }
}

// Takes the next character from a string of UTF-16 units, advancing src. A
// high surrogate always takes the unit after it, except the terminator: then
// *ends is set and the result is U+FFFD.
static unsigned nextWideChar(const wchar_t*& src, bool* ends) {
    unsigned c = (unsigned)*src++;
    if (c >= 0xD800 && c <= 0xDBFF) {
        unsigned low = (unsigned)*src;
        if (!low) {
            *ends = true;
            return kReplacement;
        }
        src++;
        if (low >= 0xDC00 && low <= 0xDFFF)
            return ((c - 0xD800) << 10) + low + 0x2400;
        return kReplacement;
    }
    // A unit outside UTF-16's range cannot be encoded in four bytes.
    if (c > 0x10FFFF)
        return kReplacement;
    return c;
}

// Encodes the code points next(&c) yields (it returns false at the end of the
// source) into out, which holds dest_bytes bytes with the NUL; stops before the
// first character that does not fit whole. Returns the bytes written, without
// the NUL.
template <class Next>
static size_t encodeInto(char* out, size_t dest_bytes, Next next) {
    assert_util(dest_bytes);
    size_t bytes_written = 0;
    unsigned c;
    while (bytes_written < dest_bytes - 1 && next(&c)) {
        size_t len = encodedLength(c);
        if (bytes_written + len >= dest_bytes)
            break;
        encode(out + bytes_written, c, len);
        bytes_written += len;
    }
    assert_util(bytes_written < dest_bytes);
    out[bytes_written] = '\0';
    return bytes_written;
}

size_t utf8WideToUTF8(char* out, size_t dest_bytes, const wchar_t* src) {
    bool ends = false;
    return encodeInto(out, dest_bytes, [&](unsigned* c) {
        if (!*src || ends)
            return false;
        *c = nextWideChar(src, &ends);
        return true;
    });
}

size_t utf8WideToUTF8Len(const wchar_t* src) {
    size_t total = 0;
    bool ends = false;
    while (*src && !ends)
        total += encodedLength(nextWideChar(src, &ends));
    return total;
}

char* utf8WideToUTF8Alloc(const wchar_t* src) {
    size_t len = utf8WideToUTF8Len(src);
    char* out = (char*)calloc(len + 1, 1);
    utf8WideToUTF8(out, len + 1, src);
    return out;
}

size_t utf8UTF32ToUTF8(char* out, size_t dest_bytes, const unsigned* src) {
    return encodeInto(out, dest_bytes, [&](unsigned* c) {
        if (!*src)
            return false;
        *c = *src++;
        if (*c > kLargestPassed || (*c >= 0xD800 && *c <= 0xDFFF))
            *c = kReplacement;
        return true;
    });
}
