// The look-alike table: for each code point from U+0080 to U+1F768, one
// printable ASCII character that stands in for it in a font that lacks it, or
// none. Built from the Unicode character database (decompositions and names)
// and a hand-written override list that has the last word.
#pragma once

#include <map>
#include <string>

// The database's rows that matter here, by code point.
struct UnicodeCharRow {
    std::string name;
    std::string category;       // general category, e.g. "Lu", "Mn"
    std::string decomposition;  // field 5 as written, e.g. "<font> 0041" or "0041 0301"
};

typedef std::map<unsigned, UnicodeCharRow> UnicodeDatabase;
// Code point -> replacement character; 0 means "no replacement".
typedef std::map<unsigned, char> LookalikeOverrides;

// Reads UnicodeData.txt (";"-separated fields, one code point a line; the
// "First>"/"Last>" range rows are skipped). False with a message on standard
// error when the file cannot be read.
bool unicodeReadDatabase(const char* path, UnicodeDatabase* db);

// Reads the override list: lines "XXXX value" or "XXXX..YYYY value" (hex code
// points), value one printable character other than the blank, "space" or
// "none"; "#" starts a comment line, and text after the value is ignored.
// False with a message naming the line on any malformed line.
bool unicodeReadOverrides(const char* path, LookalikeOverrides* overrides);

// The replacement of code: the override when one is listed; else the base of a
// decomposition that ends in an ASCII letter or digit (combining marks after it
// dropped) or in exactly one printable ASCII character, or the replacement of
// the single non-ASCII character it decomposes to; else the X of a name "LATIN
// CAPITAL/SMALL LETTER X" with or without " WITH ..."; else 0.
char unicodeLookalike(unsigned code, const UnicodeDatabase& db, const LookalikeOverrides& overrides);

// The C++ source of the table: every non-zero entry from first to last as
// sorted {code, char} rows of unicode_replacement_chars.
std::string unicodeTableSource(const UnicodeDatabase& db, const LookalikeOverrides& overrides, unsigned first,
                               unsigned last);
