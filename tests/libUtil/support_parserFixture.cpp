// Shared fixture of the struct parser tests (see parserFixture.h).
#include "parserFixture.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilString.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

ParseInfo parse_FixtureLeaf[] = {
    PARSE_ROW(FixtureLeaf, "Id", PARSER_INT, id),
    PARSE_ROW(FixtureLeaf, "Label", PARSER_STRING, label),
    PARSE_ROW(FixtureLeaf, "Weight", PARSER_FLOATARRAY, weights),
    PARSE_ROW_END("EndLeaf"),
    PARSE_ROW_NULL,
};

ParseInfo parse_FixtureInner[] = {
    PARSE_ROW(FixtureInner, "Level", PARSER_U8, level),
    PARSE_ROW(FixtureInner, "Pos", PARSER_VEC2, pos),
    PARSE_ROW_STRUCTARRAY(FixtureInner, "Leaf", leaves, parse_FixtureLeaf),
    PARSE_ROW(FixtureInner, "Tag", PARSER_POOLEDSTRING, tag),
    PARSE_ROW_END("EndInner"),
    PARSE_ROW_NULL,
};

ParseInfo parse_FixtureRecord[] = {
    PARSE_ROW_KEYWORD("Fixture", PARSER_START),
    PARSE_ROW_KEYWORD("Skip", PARSER_IGNORE),
    PARSE_ROW(FixtureRecord, "U8", PARSER_U8, u8v),
    PARSE_ROW(FixtureRecord, "U16", PARSER_U16, u16v),
    PARSE_ROW(FixtureRecord, "Int", PARSER_INT, intv),
    PARSE_ROW(FixtureRecord, "Int64", PARSER_INT64, int64v),
    PARSE_ROW(FixtureRecord, "Color", PARSER_RGBA, rgba),
    PARSE_ROW(FixtureRecord, "Rgb", PARSER_RGB, rgb),
    PARSE_ROW(FixtureRecord, "Pair", PARSER_U8PAIR, pair),
    PARSE_ROW(FixtureRecord, "Float", PARSER_FLOAT, f),
    PARSE_ROW(FixtureRecord, "Double", PARSER_DOUBLE, d),
    PARSE_ROW(FixtureRecord, "Vec2", PARSER_VEC2, v2),
    PARSE_ROW(FixtureRecord, "Vec3", PARSER_VEC3, v3),
    PARSE_ROW(FixtureRecord, "Vec4", PARSER_VEC4, v4),
    PARSE_ROW(FixtureRecord, "Str", PARSER_STRING, str),
    PARSE_ROW(FixtureRecord, "Strs", PARSER_STRINGARRAY, strs),
    PARSE_ROW(FixtureRecord, "Pooled", PARSER_POOLEDSTRING, pooled),
    PARSE_ROW(FixtureRecord, "Pooleds", PARSER_POOLEDSTRINGARRAY, pooleds),
    PARSE_ROW_STRUCTARRAY(FixtureRecord, "Leaf", leaves, parse_FixtureLeaf),
    PARSE_ROW_STRUCT(FixtureRecord, "Single", single, parse_FixtureLeaf),
    PARSE_ROW_EMBEDDED(FixtureRecord, "Inner", inner, parse_FixtureInner),
    PARSE_ROW(FixtureRecord, "Ints", PARSER_INTARRAY, ints),
    PARSE_ROW(FixtureRecord, "Floats", PARSER_FLOATARRAY, floats),
    PARSE_ROW_FLAGS(FixtureRecord, "NeverZero", PARSER_INT, never_zero, PARSEINFO_NEVER_WRITE_ZERO),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

ParseInfo parse_FixtureFlat[] = {
    PARSE_ROW(FixtureFlat, "Version", PARSER_INT, version),
    PARSE_ROW(FixtureFlat, "Name", PARSER_STRING, name),
    PARSE_ROW_STRUCTARRAY(FixtureFlat, "Item", items, parse_FixtureLeaf),
    PARSE_ROW_END(""),
    PARSE_ROW_NULL,
};

FixtureRecord* fixtureNew() {
    return (FixtureRecord*)calloc(1, sizeof(FixtureRecord));
}

FixtureLeaf* fixtureLeaf(int id, const char* label, std::vector<F32> weights) {
    FixtureLeaf* leaf = (FixtureLeaf*)calloc(1, sizeof(FixtureLeaf));
    leaf->id = id;
    leaf->label = label ? strdup(label) : nullptr;
    for (F32 w : weights) {
        _array32Add(&leaf->weights, w);
    }
    return leaf;
}

void fixtureFillAll(FixtureRecord* rec) {
    rec->u8v = 200;
    rec->u16v = 65535;
    rec->intv = -123456;
    rec->int64v = -9000000000LL;
    const u8 rgba[4] = {255, 128, 0, 7};
    memcpy(rec->rgba, rgba, 4);
    const u8 rgb[3] = {1, 2, 3};
    memcpy(rec->rgb, rgb, 3);
    rec->pair[0] = 9;
    rec->pair[1] = 250;
    rec->f = 0.5f;
    rec->d = 0.25;
    rec->v2[0] = 1.5f;
    rec->v2[1] = -2.0f;
    for (int i = 0; i < 3; i++) {
        rec->v3[i] = (F32)(i + 1);
    }
    for (int i = 0; i < 4; i++) {
        rec->v4[i] = 0.125f * (F32)(i + 1);
    }
    rec->str = strdup("two words");
    _arrayAdd(&rec->strs, strdup("a/b.png"));
    _arrayAdd(&rec->strs, strdup("say \"hi\""));
    rec->pooled = poolString("pooled");
    _arrayAdd(&rec->pooleds, poolString("p1"));
    _arrayAdd(&rec->pooleds, poolString("p 2"));
    _arrayAdd(&rec->leaves, fixtureLeaf(1, "first", {0.5f, 2.0f}));
    _arrayAdd(&rec->leaves, fixtureLeaf(2, "second", {}));
    rec->single = fixtureLeaf(3, "single", {7.0f});
    rec->inner.level = 4;
    rec->inner.pos[0] = 10.0f;
    rec->inner.pos[1] = 20.0f;
    _arrayAdd(&rec->inner.leaves, fixtureLeaf(5, "deep", {1.0f}));
    rec->inner.tag = poolString("inner tag");
    _array32Add(&rec->ints, -1);
    _array32Add(&rec->ints, 0);
    _array32Add(&rec->ints, 42);
    _array32Add(&rec->floats, 0.0f);
    _array32Add(&rec->floats, 3.25f);
    rec->never_zero = 11;
}

namespace {

const char* const FIXTURE_PIECES[] = {"a",  "B",  "z9", " ", "\t", "\r",  "\"", "<<",  ">>",   ">",       "<",
                                      "//", "/*", "*/", "#", ",",  "End", "\n", "x y", "\"\"", "\xc3\xa9"};

F32 randomFloat(std::mt19937& rng) {
    switch (rng() % 6) {
    case 0: return 0.0f;
    case 1: return (F32)(int)(rng() % 2001) - 1000.0f;
    case 2: return std::uniform_real_distribution<F32>(-1e6f, 1e6f)(rng);
    case 3: return std::uniform_real_distribution<F32>(-1e-6f, 1e-6f)(rng);
    case 4: return 1e30f;
    default: return std::uniform_real_distribution<F32>(-1.0f, 1.0f)(rng);
    }
}

char* randomHeapString(std::mt19937& rng) {
    return strdup(fixtureRandomString(rng, 6).c_str());
}

FixtureLeaf* randomLeaf(std::mt19937& rng) {
    FixtureLeaf* leaf = (FixtureLeaf*)calloc(1, sizeof(FixtureLeaf));
    leaf->id = (int)rng();
    if (rng() % 2) {
        leaf->label = randomHeapString(rng);
    }
    int n = (int)(rng() % 3);
    for (int i = 0; i < n; i++) {
        _array32Add(&leaf->weights, randomFloat(rng));
    }
    return leaf;
}

}  // namespace

std::string fixtureRandomString(std::mt19937& rng, int max_len) {
    for (;;) {
        std::string s;
        int pieces = (int)(rng() % (unsigned)(max_len + 1));
        for (int i = 0; i < pieces; i++) {
            s += FIXTURE_PIECES[rng() % ARRAY_SIZE(FIXTURE_PIECES)];
        }
        bool refused =
            s.find('\n') != std::string::npos && (s.find(">>") != std::string::npos || (!s.empty() && s.back() == '>'));
        if (!refused) {
            return s;
        }
    }
}

void fixtureFillRandom(FixtureRecord* rec, std::mt19937& rng) {
    rec->u8v = (u8)rng();
    rec->u16v = (u16)rng();
    rec->intv = (rng() % 4) ? (int)rng() : 0;
    rec->int64v = (rng() % 4) ? (s64)(((u64)rng() << 32) | rng()) : 0;
    for (int i = 0; i < 4; i++) {
        rec->rgba[i] = (u8)rng();
        rec->v4[i] = randomFloat(rng);
    }
    for (int i = 0; i < 3; i++) {
        rec->rgb[i] = (u8)rng();
        rec->v3[i] = randomFloat(rng);
    }
    for (int i = 0; i < 2; i++) {
        rec->pair[i] = (u8)rng();
        rec->v2[i] = randomFloat(rng);
    }
    rec->f = randomFloat(rng);
    rec->d = (F64)randomFloat(rng) * 1.000001;
    if (rng() % 3) {
        rec->str = randomHeapString(rng);
    }
    int n = (int)(rng() % 4);
    for (int i = 0; i < n; i++) {
        _arrayAdd(&rec->strs, randomHeapString(rng));
        _arrayAdd(&rec->pooleds, poolString(fixtureRandomString(rng, 4).c_str()));
        _arrayAdd(&rec->leaves, randomLeaf(rng));
        _array32Add(&rec->ints, (int)rng());
        _array32Add(&rec->floats, randomFloat(rng));
    }
    if (rng() % 2) {
        rec->pooled = poolString(fixtureRandomString(rng, 4).c_str());
    }
    if (rng() % 2) {
        rec->single = randomLeaf(rng);
    }
    rec->inner.level = (u8)rng();
    rec->inner.pos[0] = randomFloat(rng);
    rec->inner.pos[1] = randomFloat(rng);
    if (rng() % 2) {
        _arrayAdd(&rec->inner.leaves, randomLeaf(rng));
    }
    if (rng() % 2) {
        rec->inner.tag = poolString(fixtureRandomString(rng, 4).c_str());
    }
    rec->never_zero = (rng() % 2) ? (int)rng() : 0;
}

std::string fixtureText(const void* rec, ParseInfo* table, int flags) {
    std::string out;
    parserWriteStruct(out, rec, table, 0, flags);
    return out;
}

FixtureRecord* fixtureRead(const std::string& text, bool* ok) {
    FixtureRecord* rec = fixtureNew();
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    bool result = parserLoadFromMem(buf.data(), rec, parse_FixtureRecord, 0);
    if (ok) {
        *ok = result;
    }
    return rec;
}

ErrorCapture::ErrorCapture() : start(printf_history_idx) {}

std::vector<std::string> ErrorCapture::messages() const {
    std::vector<std::string> out;
    for (int i = start; i != printf_history_idx; i = (i + 1) % 128) {
        std::string line = printf_history[i];
        if (line.rfind("Error: ", 0) != 0) {
            continue;
        }
        line = line.substr(7);
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        out.push_back(line);
    }
    return out;
}
