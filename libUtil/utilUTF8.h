// UTF-8 decoding, walking by byte index, cutting at character boundaries, and
// conversion to and from wide strings of UTF-16 code units and arrays of code
// points. Decoding is lenient: malformed input becomes U+FFFD.
//
// Wide strings hold UTF-16 code units on every platform (a character above
// U+FFFF is a surrogate pair), whatever the width of wchar_t.
#pragma once

#include <cstddef>

// Decodes the character at s and moves s past it. A stray continuation byte, a
// lead byte followed by a non-continuation byte (both consumed), a sequence cut
// by the end of the string (s stays on the NUL) and values above U+10FFFE give
// U+FFFD. Overlong forms and encoded surrogates decode to their value.
unsigned utf8GetChar(const char*& s);
unsigned utf8GetChar(const unsigned char*& s);
// True when the byte at idx is a continuation byte. idx must lie inside buf
// (a check fails otherwise).
bool utf8IsPartial(const char* buf, int idx);
// True when the byte at idx ends a character: ASCII, or the last continuation
// byte of a sequence whose lead announces exactly that many.
bool utf8IsTerminal(const char* buf, int idx);
// Copies src into dst with strncpy_s(dst, dst_size, src, count) (so count must
// be below dst_size or _TRUNCATE), then drops bytes from the end until the text
// ends on a whole character. Returns the remaining length.
long utf8Truncate(char* dst, size_t dst_size, const char* src, size_t count);
// True when the character at idx is an ASCII white-space character (blank, tab,
// newline, vertical tab, form feed, carriage return). idx must not be negative.
bool utf8IsSpace(const char* buf, int idx);
// Moves idx (clamped into 0..strlen(buf)) back to the start of the previous
// character; false when it was already at 0.
bool utf8CharPrev(const char* buf, int& idx);
// Moves idx (clamped into 0..strlen(buf)) to the start of the next character;
// false when it was already at the end.
bool utf8CharNext(const char* buf, int& idx);
// Number of characters (utf8CharNext steps from index 0).
int utf8CharCount(const char* buf);
// True when some byte of buf is 0x80 or above.
bool utf8AnyNonASCII(const char* buf);
// Converts src into out, a wide buffer of dest_chars elements (not 0), cutting
// at a character boundary (never inside a surrogate pair). Always
// NUL-terminates; returns the elements written without the NUL.
size_t utf8ToWide(wchar_t* out, size_t dest_chars, const char* src);
// Converts src into a new wide string; the caller frees it with free.
wchar_t* utf8ToWideAlloc(const char* src);
// Converts the UTF-16 units of src into out (dest_bytes not 0), cutting at a
// character boundary. A high surrogate always takes the next unit with it: a
// low one combines, anything else gives U+FFFD and is dropped (a high
// surrogate at the end gives U+FFFD). A lone low surrogate is encoded as it
// is. Always NUL-terminates; returns the bytes written without the NUL.
size_t utf8WideToUTF8(char* out, size_t dest_bytes, const wchar_t* src);
// Byte length utf8WideToUTF8 would produce with unlimited room, without the NUL.
size_t utf8WideToUTF8Len(const wchar_t* src);
// Converts src into a new UTF-8 string; the caller frees it with free.
char* utf8WideToUTF8Alloc(const wchar_t* src);
// Encodes the zero-terminated code points of src into out (dest_bytes not 0);
// values above U+10FFFE and surrogate values become U+FFFD. Cuts at a
// character boundary; always NUL-terminates; returns the bytes written.
size_t utf8UTF32ToUTF8(char* out, size_t dest_bytes, const unsigned* src);
// Fixed-array form: the array's size is the buffer size.
template <size_t N>
inline size_t utf8UTF32ToUTF8(char (&out)[N], const unsigned* src) {
    return utf8UTF32ToUTF8(out, N, src);
}
