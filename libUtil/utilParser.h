// The struct parser: records described by static ParseInfo field tables, the
// per-table runtime data (the registry), and the operations that need nothing
// but the table (sub-record allocation, destroy, copy, compare, lookups); the
// struct text form reader (utilParserRead.cpp) and writer (utilParserWrite.cpp).
//
// A table is a static array of entries in field order. A null or empty token
// ends it. A record normally ends with a PARSER_END entry whose token is the
// closing keyword ("End", "EndPair" ...); a top-level table may end with a
// PARSER_END entry whose token is "" instead, so that no closing keyword is
// read or written.
//
// Everything here runs on the main thread only; nothing locks.
#pragma once

#include "utilTypes.h"

#include <cstddef>
#include <string>
#include <type_traits>

struct HashTable;
struct ParseInfoData;

// Field types. The comment gives the storage inside the record.
enum ParserTokenType {
    PARSER_START = 0,               // none; keyword only
    PARSER_END = 1,                 // none; ends the record
    PARSER_IGNORE = 2,              // none; keyword accepted and skipped
    PARSER_U8 = 3,                  // unsigned 8-bit
    PARSER_U16 = 4,                 // unsigned 16-bit
    PARSER_INT = 5,                 // signed 32-bit
    PARSER_INT64 = 6,               // signed 64-bit
    PARSER_RGBA = 7,                // four bytes in value order
    PARSER_RGB = 8,                 // three bytes
    PARSER_U8PAIR = 9,              // two bytes
    PARSER_FLOAT = 10,              // 32-bit float
    PARSER_DOUBLE = 11,             // 64-bit float (text form carries 32-bit precision)
    PARSER_VEC2 = 12,               // two floats
    PARSER_VEC3 = 13,               // three floats
    PARSER_VEC4 = 14,               // four floats
    PARSER_STRING = 15,             // char*, owned heap copy, null = none
    PARSER_STRINGARRAY = 16,        // growable char** of owned heap strings
    PARSER_POOLEDSTRING = 17,       // const char* from poolString, null = none
    PARSER_POOLEDSTRINGARRAY = 18,  // growable const char** of pooled strings
    PARSER_STRUCTARRAY = 19,        // growable void** of owned sub-records
    PARSER_STRUCT = 20,             // void*, one owned sub-record, null = absent
    PARSER_EMBEDDEDSTRUCT = 21,     // the sub-record inline, size bytes
    PARSER_INTARRAY = 22,           // growable int*
    PARSER_FLOATARRAY = 23,         // growable F32*
};

// Flags accepted by the reader, writer and bin loader entry points.
enum ParserFlags {
    // Writer: also write zero scalars and empty strings (except entries whose own
    // flags have PARSEINFO_NEVER_WRITE_ZERO).
    PARSER_WRITE_DEFAULTS = 2,
    // Bin loader: only make sure the cache file exists; leave the record empty.
    PARSER_BIN_ENSURE_ONLY = 8,
};

// Bit of ParseInfo::flags: never write this field while it holds zero or is
// empty, even with PARSER_WRITE_DEFAULTS.
#define PARSEINFO_NEVER_WRITE_ZERO 1ull

// One entry of a field table.
struct ParseInfo {
    const char* token;    // keyword in the text form, matched ignoring case
    u32 type;             // a ParserTokenType
    s64 offset;           // byte offset of the field inside the record
    s64 size;             // sub-record size for STRUCT, STRUCTARRAY, EMBEDDEDSTRUCT; else 0
    ParseInfo* subtable;  // table of the sub-record for STRUCTARRAY, STRUCT, EMBEDDEDSTRUCT
    u64 flags;            // PARSEINFO_NEVER_WRITE_ZERO or 0
    struct {
        ParseInfoData* parse_data;  // first entry only; set when the table is registered
    } cached;
};

// ---------------------------------------------------------------------------
// Table rows. Each row names its keyword, its type and its field once; the
// offset, and for a sub-record the size, follow from the record's type. A
// table then reads, for a record Rec:
//     PARSE_ROW(Rec, "count", PARSER_INT, count),
//     PARSE_ROW_STRUCTARRAY(Rec, "Item", items, parse_Item),
//     PARSE_ROW_END("End"),
//     PARSE_ROW_NULL,

// The size of a sub-record of type T, for the rows below. A field whose
// pointer type does not name the sub-record (void*) cannot give a size.
template <class T>
constexpr s64 parserRowSize() {
    static_assert(!std::is_void<T>::value, "a sub-record field must point to its record type");
    return (s64)sizeof(T);
}

// A field without a sub-record (scalars, strings, string and number arrays).
#define PARSE_ROW(Record, key, type, field) PARSE_ROW_FLAGS(Record, key, type, field, 0)
// As PARSE_ROW with ParseInfo flags (PARSEINFO_NEVER_WRITE_ZERO).
#define PARSE_ROW_FLAGS(Record, key, type, field, row_flags)              \
    {                                                                     \
        key, type, (s64)offsetof(Record, field), 0, nullptr, row_flags, { \
            nullptr                                                       \
        }                                                                 \
    }
// A sub-record held inline: the field is the sub-record itself.
#define PARSE_ROW_EMBEDDED(Record, key, field, subtable)                                                              \
    {                                                                                                                 \
        key, PARSER_EMBEDDEDSTRUCT, (s64)offsetof(Record, field), parserRowSize<decltype(Record::field)>(), subtable, \
            0, {                                                                                                      \
            nullptr                                                                                                   \
        }                                                                                                             \
    }
// One owned sub-record: the field is a pointer to it (null when absent).
#define PARSE_ROW_STRUCT(Record, key, field, subtable)                                      \
    {                                                                                       \
        key, PARSER_STRUCT, (s64)offsetof(Record, field),                                   \
            parserRowSize<std::remove_pointer_t<decltype(Record::field)>>(), subtable, 0, { \
            nullptr                                                                         \
        }                                                                                   \
    }
// A growable array of owned sub-records: the field is a pointer to pointers.
#define PARSE_ROW_STRUCTARRAY(Record, key, field, subtable)                                                        \
    {                                                                                                              \
        key, PARSER_STRUCTARRAY, (s64)offsetof(Record, field),                                                     \
            parserRowSize<std::remove_pointer_t<std::remove_pointer_t<decltype(Record::field)>>>(), subtable, 0, { \
            nullptr                                                                                                \
        }                                                                                                          \
    }
// A keyword without a field: PARSER_START or PARSER_IGNORE.
#define PARSE_ROW_KEYWORD(key, type)   \
    {                                  \
        key, type, 0, 0, nullptr, 0, { \
            nullptr                    \
        }                              \
    }
// The row that ends a record: key is its closing keyword, or "" for a
// top-level record read to the end of its text.
#define PARSE_ROW_END(key)                   \
    {                                        \
        key, PARSER_END, 0, 0, nullptr, 0, { \
            nullptr                          \
        }                                    \
    }
// The row after the last one (a null token ends the table).
#define PARSE_ROW_NULL                  \
    {                                   \
        nullptr, 0, 0, 0, nullptr, 0, { \
            nullptr                     \
        }                               \
    }

// Runtime data of one registered table.
struct ParseInfoData {
    HashTable* token_table;       // case-insensitive token -> ParseInfo*
    int count;                    // number of entries in the table
    void* (*allocCallback)();     // makes one record of this table, or null
    void (*freeCallback)(void*);  // releases one record of this table, or null
    ParseInfo* table;             // the table this data belongs to
};

// ---------------------------------------------------------------------------
// Registry and lookups (utilParser.cpp)

// Registers table once with optional alloc and free callbacks (null keeps the
// default: zeroed heap block, free). Registering a table twice fails the check
// "!pi[0].cached.parse_data". Every other parser call registers an unregistered
// table by itself without callbacks, so a table that needs callbacks must be
// registered before its first use.
void parserRegisterParseInfo(ParseInfo* table, void* (*alloc)(), void (*free_fn)(void*));
// The table's runtime data, registering the table first when needed. Never null.
ParseInfoData* parserGetParseInfoData(ParseInfo* table);
// Number of entries of the table (entries before the first null or empty token).
int parserParseInfoSize(ParseInfo* table);
// Index of the first entry whose token equals name ignoring case; -1 when none
// (also for a null name).
int parseInfoFindIndex(ParseInfo* table, const char* name);
// The entry whose token equals name ignoring case (one hash lookup), or null.
ParseInfo* parserFindToken(ParseInfo* table, const char* name);
// A new sub-record for a PARSER_STRUCT or PARSER_STRUCTARRAY entry: the sub-table's
// alloc callback, else a zeroed block of the entry's size. A wrong type or a size
// of 0 is a table mistake and fails a check.
void* parserAllocSubStruct(const ParseInfo* entry);
// The text held by a PARSER_STRING or PARSER_POOLEDSTRING field at field (the
// record's address plus the entry's offset); "" when the field is null. A
// pooled field must hold a pooled string (a development check).
const char* parserStringField(const ParseInfo* entry, const void* field);
// Releases everything the record owns and zeroes every field the table names;
// frees the record itself (through the table's free callback when it has one)
// when free_record is true. A null record does nothing.
void parserDestroy(void* record, ParseInfo* table, bool free_record);
// Deep copy through the text form: dst is destroyed, then src is written as text
// (indent 0, no flags) and read into dst. Zero or empty fields stay zero, floats
// keep six significant digits, doubles pass through float precision.
void parserCopy(ParseInfo* table, void* dst, const void* src);
// Compares the text forms of a and b ignoring ASCII case (strcasecmp result).
int parserCompare(ParseInfo* table, const void* a, const void* b);
// Compares the text forms of a and b exactly (strcmp result): unlike
// parserCompare, a change that only alters letter case counts as a difference.
int parserCompareCaseSensitive(ParseInfo* table, const void* a, const void* b);
// Visits every registered table's token table; has no effect.
void parserVerifyParseInfos();
// Frees every table's runtime data and the registry, and forgets the
// registration of every table (so it would register again on next use).
void parserShutdown();

// ---------------------------------------------------------------------------
// Text form reader (utilParserRead.cpp)
//
// Every reader fills the caller's record, which should be zeroed or freshly
// destroyed: scalars are overwritten, strings replaced, arrays appended to.
// Keywords the table lacks, unknown directives and unreadable numbers are
// reported with Errorf and skipped (the load still succeeds). Text that is cut
// short or malformed (a keyword or "#define" missing its values at the end, a
// sub-record whose closing keyword never comes, an unclosed quote or "<<"
// block, nesting deeper than PARSER_MAX_DEPTH) makes the load fail with an
// Errorf naming the file and line; the record then holds what was read before
// the fault and stays valid for parserDestroy.
//
// "#define NAME value" lines count only for the rest of the text (or file
// group) they appear in; defines added with parserGlobalDefinesAdd count for
// every read until parserGlobalDefinesClear.

// Sub-records nested deeper than this fail the load.
#define PARSER_MAX_DEPTH 64
// At most this many messages are reported per load; the rest are counted.
#define PARSER_MAX_MESSAGES 64

// Reads the file (search folders and packs, comments removed) into record.
// False when the file is absent or holds no token (record untouched), when the
// first token is the record's closing keyword, or when the text is malformed.
bool parserLoad(const char* path, void* record, ParseInfo* table, int flags);
// As parserLoad over the caller's writable, NUL-terminated text, which is cut in
// place into token pieces. No comment removal. Null text gives false.
bool parserLoadFromMem(char* text, void* record, ParseInfo* table, int flags);
// What a text read reported (problems skipped and the one that failed it).
struct ParserReadProblems {
    int count;        // problems reported, 0 when the text read cleanly
    int line;         // line of the first one in the text, 0 when unknown
    char first[256];  // the first one's message, without its line
};
// As parserLoadFromMem, but telling the caller of the problems in *problems
// (not null), which is filled in; each problem is printed on the console
// (printf_wrapped, "Error: " before it) rather than shown through Errorf, so
// that the caller tells the user once.
bool parserLoadFromMemReport(char* text, void* record, ParseInfo* table, int flags, ParserReadProblems* problems);
// As parserLoadFromMem; refused (false) when text is null, length is negative or
// the text (up to its NUL) is longer than length. text must be readable for
// length + 1 bytes or up to its NUL, whichever comes first.
bool parserDeserialize(void* record, ParseInfo* table, int flags, char* text, int length);
// Reads every file that enumFileNames lists under folder with extension ext as
// one token stream into record. False when no file gives a token.
bool parserLoadFiles(const char* folder, const char* ext, void* record, ParseInfo* table, int flags);
// Appends the tokens of one comment-stripped file to *tokens and returns the text
// buffer they point into (the caller frees it after use); null when the file is
// absent or holds no token.
char* parserAddFileTokens(const char* path, char*** tokens);

// A saved global define.
struct ParserGlobalDefine {
    char* name;  // own heap copy
    int value;
};

// Adds (or replaces) a global define; the table keeps its own copy of name.
void parserGlobalDefinesAdd(const char* name, int value);
// A new array of new records, one per current global define; null when none.
ParserGlobalDefine** parserGlobalDefinesGet();
// Adds every record of such an array (null adds nothing).
void parserGlobalDefinesAddGroup(ParserGlobalDefine** defines);
// Frees every record, its name and the array; *defines becomes null.
void parserGlobalDefinesDestroy(ParserGlobalDefine*** defines);
// Forgets every global define.
void parserGlobalDefinesClear();
// The integer value of token: a number (decimal or 0x hex, 64-bit), else the
// value of the global define of that name, else 0 after an error message.
s64 parserAtoi(const char* token);

// ---------------------------------------------------------------------------
// Text form writer (utilParserWrite.cpp)
//
// One field per line, sub-records as tab-indented blocks, each keyword and value
// quoted so that the reader gives back the same token: bare when it can be;
// between double quotes (a quote inside doubled) when it holds a blank, tab,
// carriage return, "//", "/*", "<<" or is empty; between "<<" and ">>" when it
// holds a double quote or a line feed and the raw block can carry it. A value
// with a line feed that a raw block cannot carry (it holds ">>" or ends in ">")
// is refused: it is left out and reported with Errorf, and the write fails.

// Appends the text form of record to out at indent tabs. Returns false when a
// value was refused (the rest is still written). Null record writes nothing.
bool parserWriteStruct(std::string& out, const void* record, ParseInfo* table, int indent, int flags);
// As parserWriteStruct, for text that is stored in a file and read back in text
// mode (where a carriage return becomes a line feed): a value holding a carriage
// return is refused as well.
bool parserWriteStructForFile(std::string& out, const void* record, ParseInfo* table, int indent, int flags);
// A new heap string with the text form (indent 0); the caller frees it. Null
// when a value was refused.
char* parserWriteToMem(const void* record, ParseInfo* table, int flags);
// As parserWriteToMem, and the length without the NUL through length (0 on null).
char* parserSerialize(const void* record, ParseInfo* table, int flags, int& length);
// Writes the text form to path (search folders; the file is replaced only once
// the whole text is on disk). False when a value was refused (the file is then
// not touched) or the file could not be written. A carriage return in a value
// is refused here, since reading a file in text mode turns it into a line feed.
bool parserWrite(const char* path, const void* record, ParseInfo* table, int flags);
