// The struct parser's table of field types and the number codecs it uses.
#include "utilParserTypes.h"

#include "utilAssert.h"
#include "utilBitStream.h"
#include "utilString.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

// Value i of n consecutive values of type T at p, read and written through
// memcpy since fields need not be aligned.
template <class T>
T loadAt(const void* p, int i) {
    T v;
    memcpy(&v, (const u8*)p + sizeof(T) * (size_t)i, sizeof(T));
    return v;
}

template <class T>
void storeAt(void* p, int i, T v) {
    memcpy((u8*)p + sizeof(T) * (size_t)i, &v, sizeof(T));
}

template <class T>
s64 loadInt(const void* p, int i) {
    return (s64)loadAt<T>(p, i);
}

template <class T>
void storeInt(void* p, int i, s64 v) {
    // Through the unsigned type of the same width, so that the low bits are
    // kept whatever the value.
    storeAt<T>(p, i, (T)(std::make_unsigned_t<T>)(u64)v);
}

template <class T>
F64 loadFloat(const void* p, int i) {
    return (F64)loadAt<T>(p, i);
}

template <class T>
void storeFloat(void* p, int i, F64 v) {
    storeAt<T>(p, i, (T)v);
}

void binWriteBytes(BitStream* bs, const void* p, int n) {
    bsWriteByteData(bs, (const u8*)p, n);
}

void binReadBytes(BitStream* bs, void* p, int n) {
    bsReadByteData(bs, (u8*)p, n);
}

// u16 and int values both travel as the stream's int.
template <class T>
void binWriteInts(BitStream* bs, const void* p, int n) {
    for (int i = 0; i < n; i++)
        bsWriteInt(bs, (int)loadAt<T>(p, i));
}

template <class T>
void binReadInts(BitStream* bs, void* p, int n) {
    for (int i = 0; i < n; i++)
        storeInt<T>(p, i, (s64)(u32)bsReadInt(bs));
}

void binWriteInt64s(BitStream* bs, const void* p, int n) {
    for (int i = 0; i < n; i++)
        bsWriteInt64(bs, (long long)loadAt<s64>(p, i));
}

void binReadInt64s(BitStream* bs, void* p, int n) {
    for (int i = 0; i < n; i++)
        storeAt<s64>(p, i, (s64)bsReadInt64(bs));
}

void binWriteF32s(BitStream* bs, const void* p, int n) {
    for (int i = 0; i < n; i++)
        bsWriteF32(bs, loadAt<F32>(p, i));
}

void binReadF32s(BitStream* bs, void* p, int n) {
    for (int i = 0; i < n; i++)
        storeAt<F32>(p, i, bsReadF32(bs));
}

void binWriteF64s(BitStream* bs, const void* p, int n) {
    for (int i = 0; i < n; i++)
        bsWriteF64(bs, loadAt<F64>(p, i));
}

void binReadF64s(BitStream* bs, void* p, int n) {
    for (int i = 0; i < n; i++)
        storeAt<F64>(p, i, bsReadF64(bs));
}

const ParserNumberCodec codec_u8 = {1, false, loadInt<u8>, storeInt<u8>, nullptr, nullptr, binWriteBytes, binReadBytes};
const ParserNumberCodec codec_u16 = {2,       false,   loadInt<u16>,      storeInt<u16>,
                                     nullptr, nullptr, binWriteInts<u16>, binReadInts<u16>};
const ParserNumberCodec codec_s32 = {4,       false,   loadInt<s32>,      storeInt<s32>,
                                     nullptr, nullptr, binWriteInts<s32>, binReadInts<s32>};
const ParserNumberCodec codec_s64 = {8,       false,   loadInt<s64>,   storeInt<s64>,
                                     nullptr, nullptr, binWriteInt64s, binReadInt64s};
const ParserNumberCodec codec_f32 = {4,          true, nullptr, nullptr, loadFloat<F32>, storeFloat<F32>, binWriteF32s,
                                     binReadF32s};
const ParserNumberCodec codec_f64 = {8,          true, nullptr, nullptr, loadFloat<F64>, storeFloat<F64>, binWriteF64s,
                                     binReadF64s};

const int PTR = (int)sizeof(void*);

// Rows of the same family share their operations; the columns after the flags
// are destroy, text read, text write, binary write, binary read, settings save
// and settings load.
#define NUMBER_OPS(settings_save, settings_load)                                                                    \
    parserDestroyClear, parserTextReadNumbers, parserTextWriteNumbers, parserBinWriteNumbers, parserBinReadNumbers, \
        settings_save, settings_load
// (the string types differ in their destroy, given in the row)
#define STRING_OPS_TAIL                                                                                               \
    parserTextReadString, parserTextWriteString, parserBinWriteString, parserBinReadString, parserSettingsSaveString, \
        parserSettingsLoadString
#define STRING_LIST_OPS                                                                                     \
    parserDestroyStringList, parserTextReadStringList, parserTextWriteStringList, parserBinWriteStringList, \
        parserBinReadStringList, nullptr, nullptr
#define NUMBER_LIST_OPS                                                                                     \
    parserDestroyNumberList, parserTextReadNumberList, parserTextWriteNumberList, parserBinWriteNumberList, \
        parserBinReadNumberList, nullptr, nullptr
#define KEYWORD_OPS nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr

// type, name, size, components, number codec, pooled, keyword, sub_record, operations
constexpr ParserTypeInfo parser_types[PARSER_TYPE_COUNT] = {
    {PARSER_START, "PARSER_START", 0, 0, nullptr, false, true, false, KEYWORD_OPS},
    {PARSER_END, "PARSER_END", 0, 0, nullptr, false, true, false, KEYWORD_OPS},
    {PARSER_IGNORE, "PARSER_IGNORE", 0, 0, nullptr, false, true, false, KEYWORD_OPS},
    {PARSER_U8, "PARSER_U8", 1, 1, &codec_u8, false, false, false, NUMBER_OPS(nullptr, nullptr)},
    {PARSER_U16, "PARSER_U16", 2, 1, &codec_u16, false, false, false, NUMBER_OPS(nullptr, nullptr)},
    {PARSER_INT, "PARSER_INT", 4, 1, &codec_s32, false, false, false,
     NUMBER_OPS(parserSettingsSaveNumber, parserSettingsLoadNumber)},
    {PARSER_INT64, "PARSER_INT64", 8, 1, &codec_s64, false, false, false, NUMBER_OPS(nullptr, nullptr)},
    {PARSER_RGBA, "PARSER_RGBA", 4, 4, &codec_u8, false, false, false, NUMBER_OPS(nullptr, nullptr)},
    {PARSER_RGB, "PARSER_RGB", 3, 3, &codec_u8, false, false, false, NUMBER_OPS(nullptr, nullptr)},
    {PARSER_U8PAIR, "PARSER_U8PAIR", 2, 2, &codec_u8, false, false, false, NUMBER_OPS(nullptr, nullptr)},
    {PARSER_FLOAT, "PARSER_FLOAT", 4, 1, &codec_f32, false, false, false,
     NUMBER_OPS(parserSettingsSaveNumber, parserSettingsLoadNumber)},
    {PARSER_DOUBLE, "PARSER_DOUBLE", 8, 1, &codec_f64, false, false, false, NUMBER_OPS(nullptr, nullptr)},
    {PARSER_VEC2, "PARSER_VEC2", 8, 2, &codec_f32, false, false, false, NUMBER_OPS(nullptr, nullptr)},
    {PARSER_VEC3, "PARSER_VEC3", 12, 3, &codec_f32, false, false, false, NUMBER_OPS(nullptr, nullptr)},
    {PARSER_VEC4, "PARSER_VEC4", 16, 4, &codec_f32, false, false, false, NUMBER_OPS(nullptr, nullptr)},
    {PARSER_STRING, "PARSER_STRING", PTR, 1, nullptr, false, false, false, parserDestroyString, STRING_OPS_TAIL},
    {PARSER_STRINGARRAY, "PARSER_STRINGARRAY", PTR, 1, nullptr, false, false, false, STRING_LIST_OPS},
    {PARSER_POOLEDSTRING, "PARSER_POOLEDSTRING", PTR, 1, nullptr, true, false, false, parserDestroyClear,
     STRING_OPS_TAIL},
    {PARSER_POOLEDSTRINGARRAY, "PARSER_POOLEDSTRINGARRAY", PTR, 1, nullptr, true, false, false, STRING_LIST_OPS},
    {PARSER_STRUCTARRAY, "PARSER_STRUCTARRAY", PTR, 0, nullptr, false, false, true, parserDestroyStructArray,
     parserTextReadStructArray, parserTextWriteStructArray, parserBinWriteStructArray, parserBinReadStructArray,
     parserSettingsSaveStructArray, parserSettingsLoadStructArray},
    {PARSER_STRUCT, "PARSER_STRUCT", PTR, 0, nullptr, false, false, true, parserDestroyStruct, parserTextReadStruct,
     parserTextWriteStruct, parserBinWriteStruct, parserBinReadStruct, parserSettingsSaveStruct,
     parserSettingsLoadStruct},
    {PARSER_EMBEDDEDSTRUCT, "PARSER_EMBEDDEDSTRUCT", 0, 0, nullptr, false, false, true, parserDestroyEmbedded,
     parserTextReadEmbedded, parserTextWriteEmbedded, parserBinWriteEmbedded, parserBinReadEmbedded,
     parserSettingsSaveEmbedded, parserSettingsLoadEmbedded},
    {PARSER_INTARRAY, "PARSER_INTARRAY", PTR, 1, &codec_s32, false, false, false, NUMBER_LIST_OPS},
    {PARSER_FLOATARRAY, "PARSER_FLOATARRAY", PTR, 1, &codec_f32, false, false, false, NUMBER_LIST_OPS},
};

// Every row sits at the index of its own type.
constexpr bool rowsInOrder(int i) {
    return i == PARSER_TYPE_COUNT || (parser_types[i].type == (u32)i && rowsInOrder(i + 1));
}
static_assert(rowsInOrder(0), "parser_types rows must be in ParserTokenType order");

}  // namespace

const ParserTypeInfo* parserTypeInfo(u32 type) {
    return type < PARSER_TYPE_COUNT ? &parser_types[type] : nullptr;
}

const char* parserKeepString(const ParserTypeInfo* info, const char* text) {
    if (info->pooled) {
        return poolString(text);
    }
    char* copy = strdup(text);
    assert_util(copy);
    return copy;
}
