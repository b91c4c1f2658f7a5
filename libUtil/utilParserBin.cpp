// Binary struct form writer and reader.
#include "utilParserBin.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilBitStream.h"
#include "utilString.h"

#include <cstdlib>
#include <cstring>

namespace {

const char* const END_DEBUG = "EndDebug";

// Number of bytes of a byte-group field.
int byteGroupSize(u32 type) {
    switch (type) {
        case PARSER_U8:
            return 1;
        case PARSER_U8PAIR:
            return 2;
        case PARSER_RGB:
            return 3;
        default:
            return 4;  // PARSER_RGBA
    }
}

// Number of floats of a vector field.
int vectorSize(u32 type) {
    return type == PARSER_VEC2 ? 2 : type == PARSER_VEC3 ? 3 : 4;
}

bool anyByteSet(const u8* p, int n) {
    for (int i = 0; i < n; i++) {
        if (p[i]) return true;
    }
    return false;
}

bool anyFloatSet(const F32* p, int n) {
    for (int i = 0; i < n; i++) {
        // NaN compares unequal to zero, so it is stored.
        if (p[i] != 0.0f) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Writer

struct BinWriter {
    BitStream bs;
    bool debug;
};

void writeDelta(BinWriter& w, int i, int& last, bool& stored, const ParseInfo* pi) {
    bsWriteInt(&w.bs, i - last);
    last = i;
    if (w.debug) bsWriteString(&w.bs, pi->token);
    stored = true;
}

// Writes one record of table; returns whether any field was stored.
bool writeRecord(BinWriter& w, const void* record, ParseInfo* table) {
    const u8* base = (const u8*)record;
    int count = parserParseInfoSize(table);
    int last = -1;
    bool stored = false;
    bool reached_end = false;
    for (int i = 0; i < count; i++) {
        ParseInfo* pi = &table[i];
        const u8* cur = base + pi->offset;
        // Nothing may follow the end entry: it would never be read back.
        assert_util(!reached_end && "!last");
        switch (pi->type) {
            case PARSER_START:
                if (w.debug) {
                    assert_util(i == 0 && "first");
                    assert_util(!stored && "!ret");
                    writeDelta(w, i, last, stored, pi);
                }
                break;
            case PARSER_END:
                bsWriteInt(&w.bs, 0);
                if (w.debug) bsWriteString(&w.bs, END_DEBUG);
                reached_end = true;
                break;
            case PARSER_IGNORE:
                break;
            case PARSER_U8:
            case PARSER_U8PAIR:
            case PARSER_RGB:
            case PARSER_RGBA: {
                int n = byteGroupSize(pi->type);
                if (anyByteSet(cur, n)) {
                    writeDelta(w, i, last, stored, pi);
                    bsWriteByteData(&w.bs, cur, n);
                }
                break;
            }
            case PARSER_U16: {
                u16 v;
                memcpy(&v, cur, sizeof(v));
                if (v) {
                    writeDelta(w, i, last, stored, pi);
                    bsWriteInt(&w.bs, (int)v);
                }
                break;
            }
            case PARSER_INT: {
                int v;
                memcpy(&v, cur, sizeof(v));
                if (v) {
                    writeDelta(w, i, last, stored, pi);
                    bsWriteInt(&w.bs, v);
                }
                break;
            }
            case PARSER_INT64: {
                s64 v;
                memcpy(&v, cur, sizeof(v));
                if (v) {
                    writeDelta(w, i, last, stored, pi);
                    bsWriteInt64(&w.bs, (long long)v);
                }
                break;
            }
            case PARSER_FLOAT: {
                F32 v;
                memcpy(&v, cur, sizeof(v));
                if (v != 0.0f) {
                    writeDelta(w, i, last, stored, pi);
                    bsWriteF32(&w.bs, v);
                }
                break;
            }
            case PARSER_DOUBLE: {
                F64 v;
                memcpy(&v, cur, sizeof(v));
                if (v != 0.0) {
                    writeDelta(w, i, last, stored, pi);
                    bsWriteF64(&w.bs, v);
                }
                break;
            }
            case PARSER_VEC2:
            case PARSER_VEC3:
            case PARSER_VEC4: {
                int n = vectorSize(pi->type);
                F32 v[4];
                memcpy(v, cur, sizeof(F32) * (size_t)n);
                if (anyFloatSet(v, n)) {
                    writeDelta(w, i, last, stored, pi);
                    for (int k = 0; k < n; k++) bsWriteF32(&w.bs, v[k]);
                }
                break;
            }
            case PARSER_STRING:
            case PARSER_POOLEDSTRING: {
                const char* s = *(const char* const*)cur;
                if (s) {
                    writeDelta(w, i, last, stored, pi);
                    bsWriteString(&w.bs, s);
                }
                break;
            }
            case PARSER_STRINGARRAY:
            case PARSER_POOLEDSTRINGARRAY: {
                const char* const* arr = *(const char* const* const*)cur;
                int n = _arrayGetSize(&arr);
                if (n) {
                    writeDelta(w, i, last, stored, pi);
                    bsWriteInt(&w.bs, n);
                    for (int k = 0; k < n; k++) bsWriteString(&w.bs, arr[k]);
                }
                break;
            }
            case PARSER_INTARRAY:
            case PARSER_FLOATARRAY: {
                // Both are 32-bit arrays; floats go through their own encoding.
                u32* arr = *(u32* const*)cur;
                int n = _array32GetSize(&arr);
                if (n) {
                    writeDelta(w, i, last, stored, pi);
                    bsWriteInt(&w.bs, n);
                    for (int k = 0; k < n; k++) {
                        if (pi->type == PARSER_INTARRAY) {
                            bsWriteInt(&w.bs, (int)arr[k]);
                        } else {
                            bsWriteF32(&w.bs, utilArray32Value<F32>(arr[k]));
                        }
                    }
                }
                break;
            }
            case PARSER_STRUCTARRAY: {
                void* const* arr = *(void* const* const*)cur;
                int n = _arrayGetSize(&arr);
                if (n) {
                    writeDelta(w, i, last, stored, pi);
                    bsWriteInt(&w.bs, n);
                    for (int k = 0; k < n; k++) writeRecord(w, arr[k], pi->subtable);
                }
                break;
            }
            case PARSER_STRUCT: {
                const void* sub = *(const void* const*)cur;
                if (sub) {
                    writeDelta(w, i, last, stored, pi);
                    writeRecord(w, sub, pi->subtable);
                }
                break;
            }
            case PARSER_EMBEDDEDSTRUCT: {
                // Written tentatively: when the sub-record stores nothing, the
                // stream and this record's state go back as they were.
                u32 pos;
                bsGetPos(&w.bs, &pos);
                bool saved_stored = stored;
                int saved_last = last;
                writeDelta(w, i, last, stored, pi);
                if (!writeRecord(w, cur, pi->subtable)) {
                    bsSetPos(&w.bs, &pos);
                    stored = saved_stored;
                    last = saved_last;
                }
                break;
            }
            default:
                assertf_util(false, "Unknown field type %u of %s", pi->type, pi->token);
                break;
        }
    }
    // The end marker comes from the PARSER_END entry, which must exist and
    // have a token (an empty token would end the table before it).
    assert_util(reached_end && "last");
    return stored;
}

// ---------------------------------------------------------------------------
// Reader

struct BinReader {
    BitStream bs;
    bool debug;
};

// Reports a malformed buffer (outside production mode) and gives false.
bool readFail(const char* what) {
    if (!g_is_production_mode) printf_wrapped("Damaged binary struct data: %s\n", what);
    return false;
}

int bytesLeft(const BinReader& r) {
    return r.bs.data_size - r.bs.offset;
}

// Reads an element count that must be at least min and at most the bytes left
// (every element takes at least one byte). -1 when it is out of range.
int readCount(BinReader& r, int min) {
    int n = bsReadInt(&r.bs);
    if (r.bs.error || n < min || n > bytesLeft(r)) return -1;
    return n;
}

bool readRecord(BinReader& r, void* record, ParseInfo* table, int depth);

bool readField(BinReader& r, u8* cur, ParseInfo* pi, int depth) {
    switch (pi->type) {
        case PARSER_START:
            // Only debug mode stores it, and it carries no value.
            if (!r.debug) return readFail("debug");
            return true;
        case PARSER_END:
        case PARSER_IGNORE:
            return readFail("false");
        case PARSER_U8:
        case PARSER_U8PAIR:
        case PARSER_RGB:
        case PARSER_RGBA:
            bsReadByteData(&r.bs, cur, byteGroupSize(pi->type));
            return true;
        case PARSER_U16: {
            u16 v = (u16)(u32)bsReadInt(&r.bs);
            memcpy(cur, &v, sizeof(v));
            return true;
        }
        case PARSER_INT: {
            int v = bsReadInt(&r.bs);
            memcpy(cur, &v, sizeof(v));
            return true;
        }
        case PARSER_INT64: {
            s64 v = (s64)bsReadInt64(&r.bs);
            memcpy(cur, &v, sizeof(v));
            return true;
        }
        case PARSER_FLOAT: {
            F32 v = bsReadF32(&r.bs);
            memcpy(cur, &v, sizeof(v));
            return true;
        }
        case PARSER_DOUBLE: {
            F64 v = bsReadF64(&r.bs);
            memcpy(cur, &v, sizeof(v));
            return true;
        }
        case PARSER_VEC2:
        case PARSER_VEC3:
        case PARSER_VEC4: {
            int n = vectorSize(pi->type);
            for (int k = 0; k < n; k++) {
                F32 v = bsReadF32(&r.bs);
                memcpy(cur + k * sizeof(F32), &v, sizeof(v));
            }
            return true;
        }
        case PARSER_STRING: {
            char** field = (char**)cur;
            if (*field) return readFail("!*((char**)cur)");
            *field = bsReadString(&r.bs);
            return *field != nullptr;
        }
        case PARSER_POOLEDSTRING: {
            const char** field = (const char**)cur;
            if (*field) return readFail("!*((PooledString *)cur)");
            char* s = bsReadString(&r.bs);
            if (!s) return false;
            *field = poolString(s);
            free(s);
            return true;
        }
        case PARSER_STRINGARRAY:
        case PARSER_POOLEDSTRINGARRAY: {
            int n = readCount(r, 0);
            if (n < 0) return readFail("string array count");
            for (int k = 0; k < n; k++) {
                char* s = bsReadString(&r.bs);
                if (!s) return false;
                if (pi->type == PARSER_STRINGARRAY) {
                    _arrayAdd((char***)cur, s);
                } else {
                    _arrayAdd((const char***)cur, poolString(s));
                    free(s);
                }
            }
            return true;
        }
        case PARSER_INTARRAY:
        case PARSER_FLOATARRAY: {
            int n = readCount(r, 0);
            if (n < 0) return readFail("array count");
            for (int k = 0; k < n && !r.bs.error; k++) {
                if (pi->type == PARSER_INTARRAY) {
                    _array32Add((u32**)cur, (u32)bsReadInt(&r.bs));
                } else {
                    _array32Add((u32**)cur, utilArray32Bits(bsReadF32(&r.bs)));
                }
            }
            return true;
        }
        case PARSER_STRUCTARRAY: {
            int n = readCount(r, 1);
            if (n < 0) return readFail("len > 0");
            for (int k = 0; k < n; k++) {
                void* sub = parserAllocSubStruct(pi);
                _arrayAdd((void***)cur, sub);
                if (!readRecord(r, sub, pi->subtable, depth + 1)) return false;
            }
            return true;
        }
        case PARSER_STRUCT: {
            void** field = (void**)cur;
            if (*field) {
                Errorf("Structure sent twice: %s", pi->token);
                parserDestroy(*field, pi->subtable, true);
                *field = nullptr;
            }
            *field = parserAllocSubStruct(pi);
            return readRecord(r, *field, pi->subtable, depth + 1);
        }
        case PARSER_EMBEDDEDSTRUCT:
            return readRecord(r, cur, pi->subtable, depth + 1);
        default:
            return readFail("unknown field type");
    }
}

// Reads one record; false at the first fault.
bool readRecord(BinReader& r, void* record, ParseInfo* table, int depth) {
    if (depth > PARSER_MAX_DEPTH) return readFail("nesting too deep");
    int count = parserParseInfoSize(table);
    int last = -1;
    for (;;) {
        int d = bsReadInt(&r.bs);
        // A delta read past the end is a cut stream, not an end marker.
        if (r.bs.error) return readFail("unexpected end of data");
        if (d == 0) {
            if (r.debug) {
                char* s = bsReadString(&r.bs);
                bool ok = s && strcmp(s, END_DEBUG) == 0;
                free(s);
                if (!ok) return readFail("EndDebug");
            }
            return true;
        }
        // In 64 bits, so that neither a negative delta nor a huge one wraps
        // into the table.
        long long index = (long long)last + d;
        if (d < 0 || index >= count) return readFail("index < pi_size");
        last = (int)index;
        ParseInfo* pi = &table[last];
        if (r.debug) {
            char* token = bsReadString(&r.bs);
            bool ok = token && strcmp(token, pi->token) == 0;
            free(token);
            if (!ok) return readFail("strcmp(token, p->token) == 0");
        }
        if (!readField(r, (u8*)record + pi->offset, pi, depth)) return false;
        if (r.bs.error) return readFail("unexpected end of data");
    }
}

}  // namespace

u8* parserSerialize2Mode(const void* record, ParseInfo* table, int flags, int mode, int& length) {
    assert_util(record);
    assert_util(mode >= 0 && mode <= (PARSER_BIN_DEBUG | PARSER_BIN_TEXT_COPY));
    BinWriter w;
    bsInit(&w.bs, nullptr, 1024);
    w.debug = (mode & PARSER_BIN_DEBUG) != 0;
    bsWriteByte(&w.bs, (u8)mode);
    writeRecord(w, record, table);
    if (mode & PARSER_BIN_TEXT_COPY) {
        char* text = parserWriteToMem(record, table, flags);
        bsWriteString(&w.bs, text ? text : "");
        free(text);
    }
    return bsStealData(&w.bs, &length);
}

u8* parserSerialize2(const void* record, ParseInfo* table, int flags, int& length) {
    return parserSerialize2Mode(record, table, flags, 0, length);
}

bool parserDeserialize2(void* record, ParseInfo* table, int flags, const u8* data, int size) {
    if (!data || size < 0) return false;
    BinReader r;
    // The stream only reads, so it may look at the caller's constant bytes.
    bsInit(&r.bs, (u8*)data, size);
    r.bs.quiet = true;
    int mode = bsReadByte(&r.bs);
    if (r.bs.error) return readFail("empty buffer");
    if (mode > (PARSER_BIN_DEBUG | PARSER_BIN_TEXT_COPY)) return readFail("mode");
    r.debug = (mode & PARSER_BIN_DEBUG) != 0;
    if (!readRecord(r, record, table, 0)) return false;
    if (mode & PARSER_BIN_TEXT_COPY) {
        char* copy = bsReadString(&r.bs);
        if (!copy) return readFail("text copy");
        bool same = true;
        if (!g_is_production_mode) {
            char* again = parserWriteToMem(record, table, flags);
            same = again && strcmp(again, copy) == 0;
            free(again);
        }
        free(copy);
        if (!same) return readFail("strcmp(reserialized_version, str_version) == 0");
    }
    if (r.bs.error) return readFail("unexpected end of data");
    if (!g_is_production_mode && r.bs.offset != r.bs.data_size) return readFail("bs.offset == bs.data_size");
    return true;
}
