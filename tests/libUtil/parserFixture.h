// Shared fixture of the struct parser tests: a record that uses every field type,
// with nested sub-records (array, pointer and embedded) and arrays, its tables,
// and helpers that fill it with fixed or random values.
#pragma once

#include "utilParser.h"

#include <random>
#include <string>
#include <vector>

// Element of a struct array and the pointed-to sub-record.
struct FixtureLeaf {
    int id;
    char* label;
    F32* weights;  // growable 32-bit array
};

// Embedded sub-record, holding a struct array of its own (two levels of nesting).
struct FixtureInner {
    u8 level;
    F32 pos[2];
    FixtureLeaf** leaves;
    const char* tag;  // pooled
};

// Every ParserTokenType once (PARSER_START, PARSER_END and PARSER_IGNORE as
// keywords), plus one int that is never written while zero.
struct FixtureRecord {
    u8 u8v;
    u16 u16v;
    int intv;
    s64 int64v;
    u8 rgba[4];
    u8 rgb[3];
    u8 pair[2];
    F32 f;
    F64 d;
    F32 v2[2];
    F32 v3[3];
    F32 v4[4];
    char* str;
    char** strs;
    const char* pooled;
    const char** pooleds;
    FixtureLeaf** leaves;
    FixtureLeaf* single;
    FixtureInner inner;
    int* ints;
    F32* floats;
    int never_zero;
};

// Top-level record without a closing keyword (its table ends with an empty END).
struct FixtureFlat {
    int version;
    char* name;
    FixtureLeaf** items;
};

extern ParseInfo parse_FixtureLeaf[];
extern ParseInfo parse_FixtureInner[];
extern ParseInfo parse_FixtureRecord[];
extern ParseInfo parse_FixtureFlat[];

// A zeroed heap record; free with parserDestroy(rec, parse_FixtureRecord, true).
FixtureRecord* fixtureNew();
// A heap leaf with the given id and label (copied) and weights.
FixtureLeaf* fixtureLeaf(int id, const char* label, std::vector<F32> weights);
// Sets every field of rec (which must be zeroed) to a fixed non-zero value.
void fixtureFillAll(FixtureRecord* rec);
// Sets the fields of rec (zeroed) to random values; strings are drawn from an
// alphabet heavy in blanks, tabs, carriage returns, quotes, "<<", ">>", "//"
// and "/*", limited to what the text form can carry when can_carry is true.
void fixtureFillRandom(FixtureRecord* rec, std::mt19937& rng);
// A random string of the fixture alphabet (length 0..max_len) that the text
// form can carry (no line feed together with ">>" or a final ">").
std::string fixtureRandomString(std::mt19937& rng, int max_len);
// The text form of rec (indent 0, the given flags), as a std::string.
std::string fixtureText(const void* rec, ParseInfo* table, int flags = 0);
// Reads text (copied) into a new zeroed FixtureRecord; *ok receives the result.
FixtureRecord* fixtureRead(const std::string& text, bool* ok);

// Collects the error lines (Errorf output) printed while it lives.
struct ErrorCapture {
    int start;
    ErrorCapture();
    // The messages printed since construction, without the "Error: " prefix and
    // the final line feed.
    std::vector<std::string> messages() const;
};
