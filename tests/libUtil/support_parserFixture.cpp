// Shared fixture of the struct parser tests (see parserFixture.h).
#include "parserFixture.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilString.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#define FX_OFF(type, field) ((s64)offsetof(type, field))

ParseInfo parse_FixtureLeaf[] = {
    {"Id", PARSER_INT, FX_OFF(FixtureLeaf, id), 0, nullptr, 0, {}},
    {"Label", PARSER_STRING, FX_OFF(FixtureLeaf, label), 0, nullptr, 0, {}},
    {"Weight", PARSER_FLOATARRAY, FX_OFF(FixtureLeaf, weights), 0, nullptr, 0, {}},
    {"EndLeaf", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

ParseInfo parse_FixtureInner[] = {
    {"Level", PARSER_U8, FX_OFF(FixtureInner, level), 0, nullptr, 0, {}},
    {"Pos", PARSER_VEC2, FX_OFF(FixtureInner, pos), 0, nullptr, 0, {}},
    {"Leaf", PARSER_STRUCTARRAY, FX_OFF(FixtureInner, leaves), sizeof(FixtureLeaf), parse_FixtureLeaf, 0, {}},
    {"Tag", PARSER_POOLEDSTRING, FX_OFF(FixtureInner, tag), 0, nullptr, 0, {}},
    {"EndInner", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

ParseInfo parse_FixtureRecord[] = {
    {"Fixture", PARSER_START, 0, 0, nullptr, 0, {}},
    {"Skip", PARSER_IGNORE, 0, 0, nullptr, 0, {}},
    {"U8", PARSER_U8, FX_OFF(FixtureRecord, u8v), 0, nullptr, 0, {}},
    {"U16", PARSER_U16, FX_OFF(FixtureRecord, u16v), 0, nullptr, 0, {}},
    {"Int", PARSER_INT, FX_OFF(FixtureRecord, intv), 0, nullptr, 0, {}},
    {"Int64", PARSER_INT64, FX_OFF(FixtureRecord, int64v), 0, nullptr, 0, {}},
    {"Color", PARSER_RGBA, FX_OFF(FixtureRecord, rgba), 0, nullptr, 0, {}},
    {"Rgb", PARSER_RGB, FX_OFF(FixtureRecord, rgb), 0, nullptr, 0, {}},
    {"Pair", PARSER_U8PAIR, FX_OFF(FixtureRecord, pair), 0, nullptr, 0, {}},
    {"Float", PARSER_FLOAT, FX_OFF(FixtureRecord, f), 0, nullptr, 0, {}},
    {"Double", PARSER_DOUBLE, FX_OFF(FixtureRecord, d), 0, nullptr, 0, {}},
    {"Vec2", PARSER_VEC2, FX_OFF(FixtureRecord, v2), 0, nullptr, 0, {}},
    {"Vec3", PARSER_VEC3, FX_OFF(FixtureRecord, v3), 0, nullptr, 0, {}},
    {"Vec4", PARSER_VEC4, FX_OFF(FixtureRecord, v4), 0, nullptr, 0, {}},
    {"Str", PARSER_STRING, FX_OFF(FixtureRecord, str), 0, nullptr, 0, {}},
    {"Strs", PARSER_STRINGARRAY, FX_OFF(FixtureRecord, strs), 0, nullptr, 0, {}},
    {"Pooled", PARSER_POOLEDSTRING, FX_OFF(FixtureRecord, pooled), 0, nullptr, 0, {}},
    {"Pooleds", PARSER_POOLEDSTRINGARRAY, FX_OFF(FixtureRecord, pooleds), 0, nullptr, 0, {}},
    {"Leaf", PARSER_STRUCTARRAY, FX_OFF(FixtureRecord, leaves), sizeof(FixtureLeaf), parse_FixtureLeaf, 0, {}},
    {"Single", PARSER_STRUCT, FX_OFF(FixtureRecord, single), sizeof(FixtureLeaf), parse_FixtureLeaf, 0, {}},
    {"Inner", PARSER_EMBEDDEDSTRUCT, FX_OFF(FixtureRecord, inner), sizeof(FixtureInner), parse_FixtureInner, 0, {}},
    {"Ints", PARSER_INTARRAY, FX_OFF(FixtureRecord, ints), 0, nullptr, 0, {}},
    {"Floats", PARSER_FLOATARRAY, FX_OFF(FixtureRecord, floats), 0, nullptr, 0, {}},
    {"NeverZero", PARSER_INT, FX_OFF(FixtureRecord, never_zero), 0, nullptr, PARSEINFO_NEVER_WRITE_ZERO, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

ParseInfo parse_FixtureFlat[] = {
    {"Version", PARSER_INT, FX_OFF(FixtureFlat, version), 0, nullptr, 0, {}},
    {"Name", PARSER_STRING, FX_OFF(FixtureFlat, name), 0, nullptr, 0, {}},
    {"Item", PARSER_STRUCTARRAY, FX_OFF(FixtureFlat, items), sizeof(FixtureLeaf), parse_FixtureLeaf, 0, {}},
    {"", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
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

const char* const FIXTURE_PIECES[] = {"a", "B", "z9", " ", "\t", "\r", "\"", "<<", ">>", ">", "<", "//", "/*", "*/",
                                      "#", ",", "End", "\n", "x y", "\"\"", "\xc3\xa9"};

F32 randomFloat(std::mt19937& rng) {
    switch (rng() % 6) {
        case 0:
            return 0.0f;
        case 1:
            return (F32)(int)(rng() % 2001) - 1000.0f;
        case 2:
            return std::uniform_real_distribution<F32>(-1e6f, 1e6f)(rng);
        case 3:
            return std::uniform_real_distribution<F32>(-1e-6f, 1e-6f)(rng);
        case 4:
            return 1e30f;
        default:
            return std::uniform_real_distribution<F32>(-1.0f, 1.0f)(rng);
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
        bool refused = s.find('\n') != std::string::npos && (s.find(">>") != std::string::npos || (!s.empty() && s.back() == '>'));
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
