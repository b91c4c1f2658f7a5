// The struct parser's field types as one table: one row per ParserTokenType
// with its storage size, the number of values it takes in the text form, and
// the operations every part of the parser applies to a field of that type
// (destroy, text read and write, binary read and write, key/value settings
// save and load). The reader, writer, binary form, destroy and settings code
// walk a record's entries and call the row of each entry's type, so a new
// field type is one new row here and its operations. The Lua bridge of the
// engine keeps its own row per type (libTarn/TarnLua.cpp), since this library
// does not know Lua.
//
// The operations live beside the code they belong to (utilParser.cpp,
// utilParserRead.cpp, utilParserWrite.cpp, utilParserBin.cpp,
// utilSettings.cpp); this header is shared by those files and the tests only.
#pragma once

#include "utilParser.h"

struct BitStream;
struct SettingsData;
struct ParserTextReader;  // a text form read in progress (utilParserRead.cpp)
struct ParserTextWriter;  // a text form write in progress (utilParserWrite.cpp)
struct ParserBinWriter;   // a binary form write in progress (utilParserBin.cpp)
struct ParserBinReader;   // a binary form read in progress (utilParserBin.cpp)

// Number of field types (PARSER_START .. PARSER_FLOATARRAY).
#define PARSER_TYPE_COUNT 24

// How one number value of a field is stored and encoded. Every operation works
// on n consecutive values at p (n is 1 for a scalar or an array element, the
// component count for a byte group or a vector).
struct ParserNumberCodec {
    int bytes;      // storage width of one value
    bool is_float;  // values are decimals (load_float/store_float), else integers
    // Value i at p as an integer (unsigned for u8 and u16, signed otherwise);
    // integer codecs only.
    s64 (*load_int)(const void* p, int i);
    // Stores v as value i, truncated to the storage width; integer codecs only.
    void (*store_int)(void* p, int i, s64 v);
    // Value i at p widened to double; decimal codecs only.
    F64 (*load_float)(const void* p, int i);
    // Stores v as value i, rounded to the storage width; decimal codecs only.
    void (*store_float)(void* p, int i, F64 v);
    // Binary form: writes or reads n values (bytes as bytes, u16 and int as the
    // stream's int, int64, f32 and f64 as the stream's encodings of those).
    void (*bin_write)(BitStream* bs, const void* p, int n);
    void (*bin_read)(BitStream* bs, void* p, int n);
};

// Where a binary write of one record stands: the index of the entry being
// written, the index of the previous stored field, and whether any field was
// stored.
struct ParserBinRecord {
    int index;
    int last;
    bool stored;
};

// Operation signatures. field is the record's address plus the entry's offset.
// Releases what the field owns and zeroes it; free_record tells whether the
// record holding the field is about to be freed.
typedef void (*ParserDestroyFn)(const ParseInfo* pi, void* field, bool free_record);
// Reads the values after the keyword kw (already consumed); false fails the
// load. depth is the nesting depth of the record holding the field.
typedef bool (*ParserTextReadFn)(ParserTextReader& r, const ParseInfo* pi, void* field, const char* kw, int depth);
// Writes the field's lines at indent tabs.
typedef void (*ParserTextWriteFn)(ParserTextWriter& w, const ParseInfo* pi, const void* field, int indent);
// Writes the field when it is stored (its delta first, parserBinStore).
typedef void (*ParserBinWriteFn)(ParserBinWriter& w, ParserBinRecord& rec, const ParseInfo* pi, const void* field);
// Reads a stored value into the field; false fails the read.
typedef bool (*ParserBinReadFn)(ParserBinReader& r, const ParseInfo* pi, void* field, int depth);
// Adds the field's key/value pairs under prefix (null at the top level).
typedef void (*ParserSettingsSaveFn)(SettingsData* data, const ParseInfo* pi, const void* field, const char* prefix);
// Applies one value to the field; rest is what follows the field's name in the
// key (null when nothing does), full_key names the pair in messages.
// False when the pair was refused (reported and skipped).
typedef bool (*ParserSettingsLoadFn)(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                                     void* field);

// One field type.
struct ParserTypeInfo {
    u32 type;          // the ParserTokenType this row describes (its index)
    const char* name;  // "PARSER_INT" ...
    // Bytes the field takes in the record; 0 for a keyword (no field) and for
    // PARSER_EMBEDDEDSTRUCT, whose size is the entry's own size.
    int size;
    // Values that follow the keyword in the text form per occurrence; 0 for a
    // keyword and for a nested block.
    int components;
    const ParserNumberCodec* number;  // codec of the number values; null for other types
    bool pooled;                      // string types: pooled strings rather than owned heap copies
    bool keyword;                     // PARSER_START, PARSER_END, PARSER_IGNORE: a keyword without a field
    bool sub_record;                  // the field holds sub-records of the entry's sub-table
    // Operations; null does nothing for that type (keywords), except for the
    // settings pair, where null means the key/value form cannot hold the type.
    ParserDestroyFn destroy;
    ParserTextReadFn text_read;
    ParserTextWriteFn text_write;
    ParserBinWriteFn bin_write;
    ParserBinReadFn bin_read;
    ParserSettingsSaveFn settings_save;
    ParserSettingsLoadFn settings_load;
};

// The row of type, or null for a value outside the enumeration.
const ParserTypeInfo* parserTypeInfo(u32 type);

// Owned or pooled copy of text, as the string type of info keeps it.
const char* parserKeepString(const ParserTypeInfo* info, const char* text);

// ---------------------------------------------------------------------------
// The operations, by the file that holds them.

// utilParser.cpp
void parserDestroyClear(const ParseInfo* pi, void* field, bool free_record);
void parserDestroyString(const ParseInfo* pi, void* field, bool free_record);
void parserDestroyStringList(const ParseInfo* pi, void* field, bool free_record);
void parserDestroyNumberList(const ParseInfo* pi, void* field, bool free_record);
void parserDestroyStructArray(const ParseInfo* pi, void* field, bool free_record);
void parserDestroyStruct(const ParseInfo* pi, void* field, bool free_record);
void parserDestroyEmbedded(const ParseInfo* pi, void* field, bool free_record);

// utilParserRead.cpp
bool parserTextReadNumbers(ParserTextReader& r, const ParseInfo* pi, void* field, const char* kw, int depth);
bool parserTextReadString(ParserTextReader& r, const ParseInfo* pi, void* field, const char* kw, int depth);
bool parserTextReadStringList(ParserTextReader& r, const ParseInfo* pi, void* field, const char* kw, int depth);
bool parserTextReadNumberList(ParserTextReader& r, const ParseInfo* pi, void* field, const char* kw, int depth);
bool parserTextReadStructArray(ParserTextReader& r, const ParseInfo* pi, void* field, const char* kw, int depth);
bool parserTextReadStruct(ParserTextReader& r, const ParseInfo* pi, void* field, const char* kw, int depth);
bool parserTextReadEmbedded(ParserTextReader& r, const ParseInfo* pi, void* field, const char* kw, int depth);

// utilParserWrite.cpp
void parserTextWriteNumbers(ParserTextWriter& w, const ParseInfo* pi, const void* field, int indent);
void parserTextWriteString(ParserTextWriter& w, const ParseInfo* pi, const void* field, int indent);
void parserTextWriteStringList(ParserTextWriter& w, const ParseInfo* pi, const void* field, int indent);
void parserTextWriteNumberList(ParserTextWriter& w, const ParseInfo* pi, const void* field, int indent);
void parserTextWriteStructArray(ParserTextWriter& w, const ParseInfo* pi, const void* field, int indent);
void parserTextWriteStruct(ParserTextWriter& w, const ParseInfo* pi, const void* field, int indent);
void parserTextWriteEmbedded(ParserTextWriter& w, const ParseInfo* pi, const void* field, int indent);

// utilParserBin.cpp
void parserBinWriteNumbers(ParserBinWriter& w, ParserBinRecord& rec, const ParseInfo* pi, const void* field);
void parserBinWriteString(ParserBinWriter& w, ParserBinRecord& rec, const ParseInfo* pi, const void* field);
void parserBinWriteStringList(ParserBinWriter& w, ParserBinRecord& rec, const ParseInfo* pi, const void* field);
void parserBinWriteNumberList(ParserBinWriter& w, ParserBinRecord& rec, const ParseInfo* pi, const void* field);
void parserBinWriteStructArray(ParserBinWriter& w, ParserBinRecord& rec, const ParseInfo* pi, const void* field);
void parserBinWriteStruct(ParserBinWriter& w, ParserBinRecord& rec, const ParseInfo* pi, const void* field);
void parserBinWriteEmbedded(ParserBinWriter& w, ParserBinRecord& rec, const ParseInfo* pi, const void* field);
bool parserBinReadNumbers(ParserBinReader& r, const ParseInfo* pi, void* field, int depth);
bool parserBinReadString(ParserBinReader& r, const ParseInfo* pi, void* field, int depth);
bool parserBinReadStringList(ParserBinReader& r, const ParseInfo* pi, void* field, int depth);
bool parserBinReadNumberList(ParserBinReader& r, const ParseInfo* pi, void* field, int depth);
bool parserBinReadStructArray(ParserBinReader& r, const ParseInfo* pi, void* field, int depth);
bool parserBinReadStruct(ParserBinReader& r, const ParseInfo* pi, void* field, int depth);
bool parserBinReadEmbedded(ParserBinReader& r, const ParseInfo* pi, void* field, int depth);

// utilSettings.cpp
void parserSettingsSaveNumber(SettingsData* data, const ParseInfo* pi, const void* field, const char* prefix);
void parserSettingsSaveString(SettingsData* data, const ParseInfo* pi, const void* field, const char* prefix);
void parserSettingsSaveStructArray(SettingsData* data, const ParseInfo* pi, const void* field, const char* prefix);
void parserSettingsSaveStruct(SettingsData* data, const ParseInfo* pi, const void* field, const char* prefix);
void parserSettingsSaveEmbedded(SettingsData* data, const ParseInfo* pi, const void* field, const char* prefix);
bool parserSettingsLoadNumber(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                              void* field);
bool parserSettingsLoadString(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                              void* field);
bool parserSettingsLoadStructArray(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                                   void* field);
bool parserSettingsLoadStruct(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                              void* field);
bool parserSettingsLoadEmbedded(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                                void* field);
