// String utilities: comparisons, in-place edits, tokenizers, number parsing and
// the string pool.
#include "utilString.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilHashTable.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

// ---- Comparisons and searches ----------------------------------------------

bool strStartsWith(const char* s, const char* prefix) {
    return strncasecmp(s, prefix, strlen(prefix)) == 0;
}

bool strStartsWithCS(const char* s, const char* prefix) {
    return strncmp(s, prefix, strlen(prefix)) == 0;
}

bool strEndsWith(const char* s, const char* suffix) {
    size_t ls = strlen(s);
    size_t lx = strlen(suffix);
    if (lx > ls)
        return false;
    return strcasecmp(s + ls - lx, suffix) == 0;
}

bool strEndsWithCS(const char* s, const char* suffix) {
    size_t ls = strlen(s);
    size_t lx = strlen(suffix);
    if (lx > ls)
        return false;
    return strcmp(s + ls - lx, suffix) == 0;
}

static bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int strSmartCompare(const char* a, const char* b) {
    for (;;) {
        if (!*a)
            return *b ? -1 : 0;
        if (!*b)
            return 1;
        if (isDigit(*a)) {
            if (!isDigit(*b))
                return -1;
            // Compare the two digit runs by value without converting them, so
            // runs of any length (time stamps, long serial numbers) keep their
            // order: skip leading zeros, then the longer run is the larger, and
            // runs of equal length compare digit by digit.
            while (*a == '0')
                a++;
            while (*b == '0')
                b++;
            const char* ea = a;
            const char* eb = b;
            while (isDigit(*ea))
                ea++;
            while (isDigit(*eb))
                eb++;
            if (ea - a != eb - b)
                return (ea - a) < (eb - b) ? -1 : 1;
            for (; a < ea; a++, b++) {
                if (*a != *b)
                    return *a < *b ? -1 : 1;
            }
            b = eb;
            continue;
        }
        if (isDigit(*b))
            return 1;
        int ca = tolower((unsigned char)*a);
        int cb = tolower((unsigned char)*b);
        if (ca != cb)
            return ca - cb;
        a++;
        b++;
    }
}

int strSmartCompare2(const char** a, const char** b) {
    return strSmartCompare(*a, *b);
}

int strCompareNulls(const char* a, const char* b) {
    if (!a)
        return b ? -1 : 0;
    if (!b)
        return 1;
    return strcmp(a, b);
}

// First place in haystack where needle matches under compare (a strncmp-like
// function); never matches within an empty haystack, and never at its end.
static const char* findSubstring(const char* haystack, const char* needle,
                                 int (*compare)(const char*, const char*, size_t)) {
    if (!*haystack)
        return nullptr;
    size_t n = strlen(needle);
    for (const char* p = haystack; *p; p++) {
        if (compare(p, needle, n) == 0)
            return p;
    }
    return nullptr;
}

const char* stristr(const char* haystack, const char* needle) {
    return findSubstring(haystack, needle, strncasecmp);
}

char* stristr(char* haystack, const char* needle) {
    return const_cast<char*>(stristr(static_cast<const char*>(haystack), needle));
}

const char* su_strchr(const char* s, int c) {
    if (c == 0)
        return nullptr;
    return strchr(s, c);
}

size_t strlen_local(const char* s) {
    const char* p = s;
    while (*p)
        p++;
    return (size_t)(p - s);
}

size_t slen(const char* s) {
    return strlen_local(s);
}

int strncmp_local(const char* a, const char* b, size_t n) {
    for (; n; n--, a++, b++) {
        if (!*a)
            return *b ? -1 : 0;
        if (!*b)
            return 1;
        if (*a != *b)
            return (int)(unsigned char)*a - (int)(unsigned char)*b;
    }
    return 0;
}

const char* strstr_local(const char* haystack, const char* needle) {
    return findSubstring(haystack, needle, strncmp);
}

char* strstr_local(char* haystack, const char* needle) {
    return const_cast<char*>(strstr_local(static_cast<const char*>(haystack), needle));
}

bool isNumber(const char* s) {
    for (; *s; s++) {
        if (!isDigit(*s))
            return false;
    }
    return true;
}

// ---- Changes in place ------------------------------------------------------

// Converts every `from` to `to` and collapses runs of `to`, keeping a leading
// pair and the pair behind a ':'.
static char* convertSlashes(char* path, char from, char to) {
    char* w = path;
    for (const char* r = path; *r; r++) {
        char c = *r == from ? to : *r;
        if (c == to && w - path >= 2 && w[-1] == to && w[-2] != ':')
            continue;
        *w++ = c;
    }
    *w = 0;
    return path;
}

char* forwardSlashes(char* path) {
    return convertSlashes(path, '\\', '/');
}

char* backSlashes(char* path) {
    return convertSlashes(path, '/', '\\');
}

const char* stripLeadingWhitespace(const char* s, const char* set) {
    if (!s)
        return nullptr;
    return s + strspn(s, set);
}

char* stripTrailingWhitespace(char* s, const char* set) {
    if (!s)
        return nullptr;
    size_t len = strlen(s);
    while (len > 0 && strchr(set, s[len - 1]))
        len--;
    s[len] = 0;
    return s;
}

char* stripLeadingTrailingWhitespace(char* s, const char* set) {
    if (!s)
        return nullptr;
    stripTrailingWhitespace(s, set);
    return s + strspn(s, set);
}

char* lowercase(char* s) {
    if (!s)
        return nullptr;
    for (char* p = s; *p; p++) {
        if (*p >= 'A' && *p <= 'Z')
            *p = (char)(*p - 'A' + 'a');
    }
    return s;
}

char* uppercase(char* s) {
    if (!s)
        return nullptr;
    for (char* p = s; *p; p++) {
        if (*p >= 'a' && *p <= 'z')
            *p = (char)(*p - 'a' + 'A');
    }
    return s;
}

// ---- Tokenizers ------------------------------------------------------------

static bool isSeparator(char c, const char* delims) {
    return c && strchr(delims, c) != nullptr;
}

int tokenizeString(char* s, const char* delims, char** out, int out_size) {
    int i = 0;
    s += strspn(s, delims);
    // the check reports its condition as written
    // clang-format off
    assert_util(i<out_size);
    // clang-format on
    out[i++] = s;
    bool after_separator = false;
    for (; *s; s++) {
        if (isSeparator(*s, delims)) {
            *s = 0;
            after_separator = true;
        } else if (after_separator) {
            // the check reports its condition as written
            // clang-format off
            assert_util(i<out_size);
            // clang-format on
            out[i++] = s;
            after_separator = false;
        }
    }
    // the check reports its condition as written
    // clang-format off
    assert_util(i<out_size);
    // clang-format on
    out[i] = s;
    return i;
}

int tokenizeStringAlloc2(char* s, const char* delims, const char* keep, char*** tokens, char*** keepStrings) {
    *keepStrings = nullptr;
    for (const char* k = keep; *k; k++) {
        char* one = (char*)calloc(2, 1);
        one[0] = *k;
        _arrayAdd(keepStrings, one);
    }
    s += strspn(s, delims);
    _arrayAdd(tokens, s);
    bool after_separator = false;
    for (; *s; s++) {
        const char* kept = strchr(keep, *s);
        if (kept) {
            *s = 0;
            _arrayAdd(tokens, (*keepStrings)[kept - keep]);
            after_separator = true;
        } else if (isSeparator(*s, delims)) {
            *s = 0;
            after_separator = true;
        } else if (after_separator) {
            _arrayAdd(tokens, s);
            after_separator = false;
        }
    }
    return _arrayGetSize(tokens);
}

int tokenizeStringAlloc(char* s, const char* delims, char*** tokens) {
    // With nothing to keep, no keep string is made and none is appended.
    char** no_keep_strings = nullptr;
    return tokenizeStringAlloc2(s, delims, "", tokens, &no_keep_strings);
}

int tokenizeStringQuoted(char* s, const char* delims, char** out, int out_size) {
    if (!s)
        return 0;
    int i = 0;
    s += strspn(s, delims);
    // the check reports its condition as written
    // clang-format off
    assert_util(i<out_size);
    // clang-format on
    out[i++] = s;
    bool after_separator = false;
    while (*s) {
        if (*s == '"') {
            *s = 0;
            // the check reports its condition as written
            // clang-format off
            assert_util(i<out_size);
            // clang-format on
            out[i++] = s + 1;
            char* close = strchr(s + 1, '"');
            if (!close) {
                s += strlen(s + 1) + 1;  // the quoted token runs to the end
                break;
            }
            *close = 0;
            s = close + 1;
            after_separator = true;  // the closing quote separates
            continue;
        }
        if (isSeparator(*s, delims)) {
            *s = 0;
            after_separator = true;
        } else if (after_separator) {
            // the check reports its condition as written
            // clang-format off
            assert_util(i<out_size);
            // clang-format on
            out[i++] = s;
            after_separator = false;
        }
        s++;
    }
    // the check reports its condition as written
    // clang-format off
    assert_util(i<out_size);
    // clang-format on
    out[i] = s;
    return i;
}

int tokenizeStringQuotedAlloc(char* s, const char* delims, char*** tokens) {
    if (!s || !*s)
        return 0;
    s += strspn(s, delims);
    if (!*s)
        return _arrayGetSize(tokens);
    _arrayAdd(tokens, s);
    bool after_separator = false;
    char* p = s;
    while (*p) {
        if (p[0] == '<' && p[1] == '<') {
            // Raw run: everything up to ">>" is one token, unchanged.
            bool separator_before = after_separator;
            *p = 0;
            _arrayAdd(tokens, p + 2);
            char* close = strstr(p + 2, ">>");
            if (!close)
                break;
            *close = 0;
            p = close + 2;
            after_separator = separator_before;
            continue;
        }
        if (*p == '"') {
            // Quoted run: copied down in place, each "" becoming one quote.
            *p = 0;
            char* r = p + 1;
            char* w = r;
            _arrayAdd(tokens, w);
            bool closed = false;
            while (*r) {
                if (*r == '"') {
                    if (r[1] == '"') {
                        *w++ = '"';
                        r += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                *w++ = *r++;
            }
            *w = 0;
            if (!closed)
                break;
            *r = 0;
            p = r + 1;
            after_separator = true;  // the closing quote separates
            continue;
        }
        if (isSeparator(*p, delims)) {
            *p = 0;
            after_separator = true;
        } else if (after_separator) {
            _arrayAdd(tokens, p);
            after_separator = false;
        }
        p++;
    }
    return _arrayGetSize(tokens);
}

// ---- Numbers and text building ---------------------------------------------

char* strUIToA(char* buf, size_t buf_size, unsigned value, int base) {
    assert_util(base >= 2 && base <= 36);
    char digits[33];
    size_t n = 0;
    do {
        unsigned d = value % (unsigned)base;
        digits[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
        value /= (unsigned)base;
    } while (value);
    if (n + 1 > buf_size) {
        assert_util(0);
        return nullptr;
    }
    for (size_t i = 0; i < n; i++)
        buf[i] = digits[n - 1 - i];
    buf[n] = 0;
    return buf;
}

char* strdupf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int len = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    assert_util(len >= 0);
    char* out = (char*)calloc((size_t)len + 1, 1);
    assert_util(out);
    vsnprintf(out, (size_t)len + 1, format, args);
    va_end(args);
    return out;
}

static std::mutex g_pool_lock;
static HashTable* g_string_pool;

const char* poolString(const char* s) {
    std::lock_guard<std::mutex> lock(g_pool_lock);
    if (!g_string_pool)
        g_string_pool = hashtableCreate(16, 0);
    void* found = nullptr;
    if (hashtableFind(g_string_pool, s, &found))
        return (const char*)found;
    char* copy = strdup(s);
    assert_util(copy);
    hashtableAdd(g_string_pool, s, copy);
    return copy;
}

static int digitValue(char c, int base) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16) {
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
    }
    return -1;
}

bool strAtoi(const char* str, long long* out) {
    assert_util(str);
    const char* p = str;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        p++;
    }
    int base = 10;
    if (p[0] == '0' && p[1] == 'x') {
        base = 16;
        p += 2;
    }
    // Accumulated as a negative number so that the most negative value fits.
    long long value = 0;
    for (; *p; p++) {
        int d = digitValue(*p, base);
        if (d < 0 || __builtin_mul_overflow(value, (long long)base, &value) ||
            __builtin_sub_overflow(value, (long long)d, &value)) {
            *out = 0;
            return false;
        }
    }
    if (!negative) {
        if (value == LLONG_MIN) {
            *out = 0;
            return false;
        }
        value = -value;
    }
    *out = value;
    return true;
}

bool strAtoi(const char* str, int* out) {
    long long value;
    if (!strAtoi(str, &value) || value < INT_MIN || value > INT_MAX) {
        *out = 0;
        return false;
    }
    *out = (int)value;
    return true;
}

bool strAtoi(const char* str, unsigned long long* out) {
    long long value;
    if (!strAtoi(str, &value) || value < 0) {
        *out = 0;
        return false;
    }
    *out = (unsigned long long)value;
    return true;
}

bool strAtof(const char* str, float* out) {
    assert_util(str);
    *out = 0;
    return sscanf(str, "%f", out) == 1;
}
