// Look-alike characters: for a code point a font lacks, one printable ASCII
// character drawn in its place (the base letter of an accented letter, the
// Latin letter a Greek or Cyrillic one resembles, the plain quote or dash a
// typographic sign resembles). The table is generated at build time from the
// Unicode character database and a hand-written override list.
#pragma once

// First and last code point the glyph lookup asks about.
#define UNICODE_REPLACEMENT_FIRST 0x80u
#define UNICODE_REPLACEMENT_LAST 0x1F768u

// One table row: code point and its replacement character.
struct UnicodeReplacement {
    unsigned code;
    char c;
};

// The rows with a replacement, ascending code, inside FIRST..LAST.
extern const UnicodeReplacement unicode_replacement_chars[];
extern const int unicode_replacement_count;

// The replacement of code: a character from 0x20 to 0x7E, or 0 when there is
// none or code lies outside UNICODE_REPLACEMENT_FIRST..UNICODE_REPLACEMENT_LAST.
char unicodeReplacementChar(unsigned code);
