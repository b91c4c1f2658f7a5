// The table of parser field types: each row against the record layout it
// describes (the fixture record holds one field of every type).
#include "parserFixture.h"
#include "utilParserTypes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

namespace {

// Values per occurrence of a field: the extent of an array member, 1 otherwise.
template <class T>
constexpr int valuesOf() {
    return std::is_array<T>::value ? (int)std::extent<T>::value : 1;
}

#define FIELD(type, member, values) \
    { type, #type, sizeof(FixtureRecord::member), values }
#define VALUE_FIELD(type, member) FIELD(type, member, valuesOf<decltype(FixtureRecord::member)>())

struct LayoutCase {
    u32 type;
    const char* name;
    size_t field_size;  // bytes the member takes in the record; 0 for a keyword
    int values;         // values after the keyword per occurrence; 0 for none or a nested block
};

const LayoutCase layout_cases[] = {
    {PARSER_START, "PARSER_START", 0, 0},
    {PARSER_END, "PARSER_END", 0, 0},
    {PARSER_IGNORE, "PARSER_IGNORE", 0, 0},
    VALUE_FIELD(PARSER_U8, u8v),
    VALUE_FIELD(PARSER_U16, u16v),
    VALUE_FIELD(PARSER_INT, intv),
    VALUE_FIELD(PARSER_INT64, int64v),
    VALUE_FIELD(PARSER_RGBA, rgba),
    VALUE_FIELD(PARSER_RGB, rgb),
    VALUE_FIELD(PARSER_U8PAIR, pair),
    VALUE_FIELD(PARSER_FLOAT, f),
    VALUE_FIELD(PARSER_DOUBLE, d),
    VALUE_FIELD(PARSER_VEC2, v2),
    VALUE_FIELD(PARSER_VEC3, v3),
    VALUE_FIELD(PARSER_VEC4, v4),
    FIELD(PARSER_STRING, str, 1),
    FIELD(PARSER_STRINGARRAY, strs, 1),
    FIELD(PARSER_POOLEDSTRING, pooled, 1),
    FIELD(PARSER_POOLEDSTRINGARRAY, pooleds, 1),
    FIELD(PARSER_STRUCTARRAY, leaves, 0),
    FIELD(PARSER_STRUCT, single, 0),
    FIELD(PARSER_EMBEDDEDSTRUCT, inner, 0),
    FIELD(PARSER_INTARRAY, ints, 1),
    FIELD(PARSER_FLOATARRAY, floats, 1),
};

TEST(ParserTypes, EveryTypeHasOneRowAtItsOwnIndex) {
    ASSERT_EQ(sizeof(layout_cases) / sizeof(layout_cases[0]), (size_t)PARSER_TYPE_COUNT);
    for (u32 t = 0; t < PARSER_TYPE_COUNT; t++) {
        const ParserTypeInfo* info = parserTypeInfo(t);
        ASSERT_NE(info, nullptr) << t;
        EXPECT_EQ(info->type, t);
        EXPECT_EQ(layout_cases[t].type, t) << "the cases must be in type order";
    }
    EXPECT_EQ(parserTypeInfo(PARSER_TYPE_COUNT), nullptr);
    EXPECT_EQ(parserTypeInfo(0xFFFFFFFFu), nullptr);
}

TEST(ParserTypes, SizeAndValueCountMatchTheRecordLayout) {
    for (const LayoutCase& c : layout_cases) {
        SCOPED_TRACE(c.name);
        const ParserTypeInfo* info = parserTypeInfo(c.type);
        EXPECT_EQ(info->components, c.values);
        if (c.type == PARSER_EMBEDDEDSTRUCT) {
            // The inline sub-record's size is the entry's own, given by its row.
            EXPECT_EQ(info->size, 0);
            int idx = parseInfoFindIndex(parse_FixtureRecord, "Inner");
            ASSERT_GE(idx, 0);
            EXPECT_EQ((size_t)parse_FixtureRecord[idx].size, c.field_size);
        } else {
            EXPECT_EQ((size_t)info->size, c.field_size);
        }
        const ParserNumberCodec* codec = info->number;
        if (!codec) {
            continue;
        }
        if (info->text_read == parserTextReadNumberList) {
            // Number lists keep each value in one 32-bit array slot.
            EXPECT_EQ(codec->bytes, 4);
        } else {
            EXPECT_EQ((size_t)(codec->bytes * info->components), c.field_size);
        }
        // An integer codec reads and writes integers, a decimal one decimals.
        EXPECT_EQ(codec->load_int == nullptr, codec->is_float);
        EXPECT_EQ(codec->store_int == nullptr, codec->is_float);
        EXPECT_EQ(codec->load_float == nullptr, !codec->is_float);
        EXPECT_EQ(codec->store_float == nullptr, !codec->is_float);
    }
}

// Every type that has a field in the record takes part in every form; a row
// without one of these operations would silently drop its fields.
TEST(ParserTypes, EveryFieldTypeHasEveryOperation) {
    for (const LayoutCase& c : layout_cases) {
        SCOPED_TRACE(c.name);
        const ParserTypeInfo* info = parserTypeInfo(c.type);
        bool keyword = c.field_size == 0 && c.type != PARSER_EMBEDDEDSTRUCT;
        EXPECT_EQ(info->keyword, keyword);
        EXPECT_EQ(info->sub_record,
                  c.type == PARSER_STRUCTARRAY || c.type == PARSER_STRUCT || c.type == PARSER_EMBEDDEDSTRUCT);
        if (keyword) {
            continue;
        }
        EXPECT_NE(info->destroy, nullptr);
        EXPECT_NE(info->text_read, nullptr);
        EXPECT_NE(info->text_write, nullptr);
        EXPECT_NE(info->bin_read, nullptr);
        EXPECT_NE(info->bin_write, nullptr);
        // The key/value settings form holds ints, floats, strings and sub-records only.
        bool settable = c.type == PARSER_INT || c.type == PARSER_FLOAT || c.type == PARSER_STRING ||
                        c.type == PARSER_POOLEDSTRING || info->sub_record;
        EXPECT_EQ(info->settings_save != nullptr, settable);
        EXPECT_EQ(info->settings_load != nullptr, settable);
    }
}

// The number codecs round-trip every value of their width, truncating wider
// ones the way the text reader stores them.
TEST(ParserTypes, NumberCodecsStoreAndLoadEachValue) {
    struct Case {
        u32 type;
        s64 stored;
        s64 loaded;
    };
    const Case cases[] = {
        {PARSER_U8, 255, 255},
        {PARSER_U8, 256 + 7, 7},
        {PARSER_U8, -1, 255},
        {PARSER_U16, 65535, 65535},
        {PARSER_U16, 65536 + 9, 9},
        {PARSER_INT, -5, -5},
        {PARSER_INT, 0x1FFFFFFFFll, -1},
        {PARSER_INT64, -(1ll << 40), -(1ll << 40)},
    };
    for (const Case& c : cases) {
        const ParserNumberCodec* codec = parserTypeInfo(c.type)->number;
        u8 buf[16] = {};
        codec->store_int(buf, 1, c.stored);
        EXPECT_EQ(codec->load_int(buf, 1), c.loaded) << c.type << " " << c.stored;
        EXPECT_EQ(codec->load_int(buf, 0), 0) << "value 0 untouched";
    }
    const ParserNumberCodec* f32 = parserTypeInfo(PARSER_VEC3)->number;
    F32 v[3] = {};
    f32->store_float(v, 2, 0.1);
    EXPECT_EQ(v[2], 0.1f);
    EXPECT_EQ(f32->load_float(v, 2), (F64)0.1f);
    const ParserNumberCodec* f64 = parserTypeInfo(PARSER_DOUBLE)->number;
    F64 d = 0;
    f64->store_float(&d, 0, 0.1);
    EXPECT_EQ(d, 0.1);
}

}  // namespace
