// String utilities on NUL-terminated 8-bit strings: prefix and suffix tests,
// natural comparison, path slashes, trimming, ASCII case changes, tokenizers
// that cut a string in place, searches, decimal conversion, formatted
// duplication, the string pool and strict number parsing. Bytes are treated as
// characters; case-insensitive operations fold ASCII letters only.
#pragma once

#include "utilTypes.h"

#include <cstddef>

// ---- Comparisons and searches ----------------------------------------------

// True when s begins with prefix, without regard to case. An empty prefix is
// always a prefix. Neither may be null.
bool strStartsWith(const char* s, const char* prefix);
// As strStartsWith, case-sensitive.
bool strStartsWithCS(const char* s, const char* prefix);
// True when s ends with suffix, without regard to case; false when suffix is
// longer than s. Neither may be null.
bool strEndsWith(const char* s, const char* suffix);
// As strEndsWith, case-sensitive.
bool strEndsWithCS(const char* s, const char* suffix);

// Natural order: runs of digits compare by their numeric value (leading zeros
// ignored, any length), digits sort before other characters at the same
// position, letters compare without regard to case, and a string sorts before
// its extensions. Negative, 0 or positive; a total order suitable for sorting.
// Neither may be null.
int strSmartCompare(const char* a, const char* b);
// strSmartCompare of *a and *b; a sort comparator for arrays of strings.
int strSmartCompare2(const char** a, const char** b);
// Both null: 0; only a null: -1; only b null: 1; else strcmp.
int strCompareNulls(const char* a, const char* b);

// First position in haystack where needle occurs without regard to case; null
// when absent and for an empty haystack; an empty needle gives the haystack.
// Neither may be null.
char* stristr(char* haystack, const char* needle);
const char* stristr(const char* haystack, const char* needle);
// First occurrence of the character c in s, null when absent; never finds the
// terminator (c = 0 gives null). s must not be null.
const char* su_strchr(const char* s, int c);
// Length of s (local copies of strlen); s must not be null.
size_t strlen_local(const char* s);
size_t slen(const char* s);
// Compares at most n characters: the first differing pair gives the difference
// of the unsigned byte values; when a ends first -1 if b still has characters,
// else 0; when b ends first 1; 0 when equal or n = 0.
int strncmp_local(const char* a, const char* b, size_t n);
// First occurrence of needle, case-sensitive; null when absent and for an empty
// haystack; an empty needle gives the haystack. Neither may be null.
char* strstr_local(char* haystack, const char* needle);
const char* strstr_local(const char* haystack, const char* needle);
// True when every character of s is a decimal digit; the empty string counts
// as a number. s must not be null.
bool isNumber(const char* s);

// ---- Changes in place ------------------------------------------------------

// Backslashes become '/', and runs of slashes collapse into one, except that a
// leading "//" stays and the "//" after a ':' (as in "http://") stays. Returns
// path, which must not be null.
char* forwardSlashes(char* path);
// The mirror of forwardSlashes: '/' becomes '\', runs of backslashes collapse
// with the same two exceptions. Returns path, which must not be null.
char* backSlashes(char* path);
// Null for null; else the first position of s whose character is not in set
// (the end of s when all are). s is not changed.
const char* stripLeadingWhitespace(const char* s, const char* set);
// Null for null; else cuts s behind its last character not in set (an all-set
// string becomes empty) and returns s.
char* stripTrailingWhitespace(char* s, const char* set);
// Null for null; else cuts the trailing set characters and returns the first
// position not in set.
char* stripLeadingTrailingWhitespace(char* s, const char* set);
// ASCII case changes in place; other bytes stay. Null for null.
char* lowercase(char* s);
char* uppercase(char* s);

// ---- Tokenizers ------------------------------------------------------------
// Tokenizers write NULs into s and return pointers into it (or, for kept
// characters, into keepStrings); s must stay alive while the tokens are used.
// Leading separators are skipped, runs of separators give no empty tokens, and
// an empty or all-separator s gives one empty token unless stated.

// Cuts s at the characters of delims into the caller's array out of out_size
// entries; returns the token count; out[count] is set to the end of s. The
// array must hold count + 1 entries: each entry is written through the check
// "i<out_size", so it is never overrun. s and delims must not be null.
int tokenizeString(char* s, const char* delims, char** out, int out_size);
// The same for a fixed-size array, whose size bounds the writes.
template <size_t N>
inline int tokenizeString(char* s, const char* delims, char* (&out)[N]) {
    return tokenizeString(s, delims, out, (int)N);
}
// The same tokens appended to the growable pointer array *tokens (a null
// array is created); returns the array's size after the call.
int tokenizeStringAlloc(char* s, const char* delims, char*** tokens);
// As tokenizeStringAlloc; every character of keep also separates tokens and is
// appended itself as a one-character token. *keepStrings is set to a new array
// of one-character heap strings, one per character of keep (its previous
// content is not freed); the kept tokens point into it. The caller frees both.
int tokenizeStringAlloc2(char* s, const char* delims, const char* keep, char*** tokens, char*** keepStrings);
// Tokens with double-quoted runs (a quoted run is one token, up to the next
// quote; the closing quote separates) into the caller's array of out_size
// entries; returns the count; out[count] is the end of s. Null s gives 0. A
// quote without its closing quote runs to the end. The array must hold
// count + 1 entries (check "i<out_size").
int tokenizeStringQuoted(char* s, const char* delims, char** out, int out_size);
// Tokens with double-quoted runs (a doubled quote inside stands for one quote)
// and raw runs between "<<" and ">>" (taken unchanged), appended to the
// growable array *tokens; returns its size after the call, 0 for a null or
// empty s; an all-separator s adds no token. A line that starts with a quote or
// "<<" gives an empty first token. An unclosed quoted or raw run takes the rest
// of s and ends the tokenizing. Text right behind ">>" starts a new token only
// when a separator came before the "<<".
int tokenizeStringQuotedAlloc(char* s, const char* delims, char*** tokens);

// ---- Numbers and text building ---------------------------------------------

// Writes value in the given base (2 to 36, lower-case letters above 9) without
// leading zeros, NUL-terminated, and returns buf. A buffer too small for the
// digits and the NUL fails the check "0".
char* strUIToA(char* buf, size_t buf_size, unsigned value, int base);
// A new heap string of exactly the formatted length plus the NUL holding the
// formatted text; the caller frees it.
char* strdupf(const char* format, ...) UTIL_PRINTF(1, 2);
// The pool's one copy of the text of s (case-sensitive): equal texts always
// give the same pointer. Pooled copies live as long as the process. The pool
// is locked, so any thread may use it. s must not be null.
const char* poolString(const char* s);
// Strict integer parsing of the whole of str: an optional '+' or '-', then
// "0x" (lower-case x) for hexadecimal or else decimal digits; any other
// character (blanks included) fails, as does a value outside the signed 64-bit
// range. No digits at all ("", "-", "0x") reads 0. On failure *out = 0 and the
// result is false. str must not be null (check "str").
bool strAtoi(const char* str, long long* out);
// The 64-bit parse, true only when the value fits in an int; else *out = 0.
bool strAtoi(const char* str, int* out);
// The 64-bit parse, true only when the value is not negative (values above
// 9,223,372,036,854,775,807 cannot be read); else *out = 0.
bool strAtoi(const char* str, unsigned long long* out);
// Reads a float with sscanf "%f": leading blanks are skipped and text after
// the number is ignored. *out = 0 first; true when a value was read. str must
// not be null (check "str").
bool strAtof(const char* str, float* out);
