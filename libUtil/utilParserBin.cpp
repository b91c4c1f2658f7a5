// Binary struct form writer and reader.
#include "utilParserBin.h"
#include "utilParserTypes.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilBitStream.h"
#include "utilString.h"

#include <cstdlib>
#include <cstring>

struct ParserBinWriter {
    BitStream bs;
    bool debug;
};

struct ParserBinReader {
    BitStream bs;
    bool debug;
};

namespace {

const char* const END_DEBUG = "EndDebug";

// ---------------------------------------------------------------------------
// Writer

// Stores the field of entry pi: its delta from the previous stored field and,
// in debug mode, its keyword. The value follows.
void writeDelta(ParserBinWriter& w, ParserBinRecord& rec, const ParseInfo* pi) {
    bsWriteInt(&w.bs, rec.index - rec.last);
    rec.last = rec.index;
    if (w.debug)
        bsWriteString(&w.bs, pi->token);
    rec.stored = true;
}

// Writes one record of table; returns whether any field was stored.
bool writeRecord(ParserBinWriter& w, const void* record, ParseInfo* table) {
    const u8* base = (const u8*)record;
    int count = parserParseInfoSize(table);
    ParserBinRecord rec = {0, -1, false};
    bool reached_end = false;
    for (int i = 0; i < count; i++) {
        ParseInfo* pi = &table[i];
        rec.index = i;
        // Nothing may follow the end entry: it would never be read back.
        assert_util(!reached_end && "!last");
        const ParserTypeInfo* info = parserTypeInfo(pi->type);
        if (!info) {
            assertf_util(false, "Unknown field type %u of %s", pi->type, pi->token);
            continue;
        }
        // The keywords that open and close a record frame its fields.
        if (pi->type == PARSER_START) {
            if (w.debug) {
                assert_util(i == 0 && "first");
                assert_util(!rec.stored && "!ret");
                writeDelta(w, rec, pi);
            }
        } else if (pi->type == PARSER_END) {
            bsWriteInt(&w.bs, 0);
            if (w.debug)
                bsWriteString(&w.bs, END_DEBUG);
            reached_end = true;
        } else if (info->bin_write) {
            info->bin_write(w, rec, pi, base + pi->offset);
        }
    }
    // The end marker comes from the PARSER_END entry, which must exist and
    // have a token (an empty token would end the table before it).
    assert_util(reached_end && "last");
    return rec.stored;
}

// ---------------------------------------------------------------------------
// Reader

// Reports a malformed buffer (outside production mode) and gives false.
bool readFail(const char* what) {
    if (!g_is_production_mode)
        printf_wrapped("Damaged binary struct data: %s\n", what);
    return false;
}

int bytesLeft(const ParserBinReader& r) {
    return r.bs.data_size - r.bs.offset;
}

// Reads an element count that must be at least min and at most the bytes left
// (every element takes at least one byte). -1 when it is out of range.
int readCount(ParserBinReader& r, int min) {
    int n = bsReadInt(&r.bs);
    if (r.bs.error || n < min || n > bytesLeft(r))
        return -1;
    return n;
}

bool readField(ParserBinReader& r, u8* cur, ParseInfo* pi, int depth) {
    const ParserTypeInfo* info = parserTypeInfo(pi->type);
    if (!info)
        return readFail("unknown field type");
    if (pi->type == PARSER_START) {
        // Only debug mode stores it, and it carries no value.
        return r.debug ? true : readFail("debug");
    }
    // PARSER_END and PARSER_IGNORE are never stored.
    if (!info->bin_read)
        return readFail("false");
    return info->bin_read(r, pi, cur, depth);
}

// Reads one record; false at the first fault.
bool readRecord(ParserBinReader& r, void* record, ParseInfo* table, int depth) {
    if (depth > PARSER_MAX_DEPTH)
        return readFail("nesting too deep");
    int count = parserParseInfoSize(table);
    int last = -1;
    for (;;) {
        int d = bsReadInt(&r.bs);
        // A delta read past the end is a cut stream, not an end marker.
        if (r.bs.error)
            return readFail("unexpected end of data");
        if (d == 0) {
            if (r.debug) {
                char* s = bsReadString(&r.bs);
                bool ok = s && strcmp(s, END_DEBUG) == 0;
                free(s);
                if (!ok)
                    return readFail("EndDebug");
            }
            return true;
        }
        // In 64 bits, so that neither a negative delta nor a huge one wraps
        // into the table.
        long long index = (long long)last + d;
        if (d < 0 || index >= count)
            return readFail("index < pi_size");
        last = (int)index;
        ParseInfo* pi = &table[last];
        if (r.debug) {
            char* token = bsReadString(&r.bs);
            bool ok = token && strcmp(token, pi->token) == 0;
            free(token);
            if (!ok)
                return readFail("strcmp(token, p->token) == 0");
        }
        if (!readField(r, (u8*)record + pi->offset, pi, depth))
            return false;
        if (r.bs.error)
            return readFail("unexpected end of data");
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Binary write and read, per field type (the rows of utilParserTypes.cpp)

// Stored when any of its values is not zero (a NaN compares unequal to zero,
// so it is stored).
void parserBinWriteNumbers(ParserBinWriter& w, ParserBinRecord& rec, const ParseInfo* pi, const void* field) {
    const ParserTypeInfo* info = parserTypeInfo(pi->type);
    const ParserNumberCodec* codec = info->number;
    int n = info->components;
    bool any = false;
    for (int i = 0; i < n && !any; i++) {
        any = codec->is_float ? codec->load_float(field, i) != 0.0 : codec->load_int(field, i) != 0;
    }
    if (any) {
        writeDelta(w, rec, pi);
        codec->bin_write(&w.bs, field, n);
    }
}

void parserBinWriteString(ParserBinWriter& w, ParserBinRecord& rec, const ParseInfo* pi, const void* field) {
    const char* s = *(const char* const*)field;
    if (s) {
        writeDelta(w, rec, pi);
        bsWriteString(&w.bs, s);
    }
}

void parserBinWriteStringList(ParserBinWriter& w, ParserBinRecord& rec, const ParseInfo* pi, const void* field) {
    const char* const* arr = *(const char* const* const*)field;
    int n = _arrayGetSize(&arr);
    if (n) {
        writeDelta(w, rec, pi);
        bsWriteInt(&w.bs, n);
        for (int k = 0; k < n; k++)
            bsWriteString(&w.bs, arr[k]);
    }
}

void parserBinWriteNumberList(ParserBinWriter& w, ParserBinRecord& rec, const ParseInfo* pi, const void* field) {
    const ParserNumberCodec* codec = parserTypeInfo(pi->type)->number;
    u32* arr = *(u32* const*)field;
    int n = _array32GetSize(&arr);
    if (n) {
        writeDelta(w, rec, pi);
        bsWriteInt(&w.bs, n);
        codec->bin_write(&w.bs, arr, n);
    }
}

void parserBinWriteStructArray(ParserBinWriter& w, ParserBinRecord& rec, const ParseInfo* pi, const void* field) {
    void* const* arr = *(void* const* const*)field;
    int n = _arrayGetSize(&arr);
    if (n) {
        writeDelta(w, rec, pi);
        bsWriteInt(&w.bs, n);
        for (int k = 0; k < n; k++)
            writeRecord(w, arr[k], pi->subtable);
    }
}

void parserBinWriteStruct(ParserBinWriter& w, ParserBinRecord& rec, const ParseInfo* pi, const void* field) {
    const void* sub = *(const void* const*)field;
    if (sub) {
        writeDelta(w, rec, pi);
        writeRecord(w, sub, pi->subtable);
    }
}

// Written tentatively: when the sub-record stores nothing, the stream and the
// record's state go back as they were, so the field leaves no trace.
void parserBinWriteEmbedded(ParserBinWriter& w, ParserBinRecord& rec, const ParseInfo* pi, const void* field) {
    u32 pos;
    bsGetPos(&w.bs, &pos);
    ParserBinRecord saved = rec;
    writeDelta(w, rec, pi);
    if (!writeRecord(w, field, pi->subtable)) {
        bsSetPos(&w.bs, &pos);
        rec = saved;
    }
}

bool parserBinReadNumbers(ParserBinReader& r, const ParseInfo* pi, void* field, int depth) {
    (void)depth;
    const ParserTypeInfo* info = parserTypeInfo(pi->type);
    info->number->bin_read(&r.bs, field, info->components);
    return true;
}

// The field must still be empty: a string stored twice is a damaged buffer.
bool parserBinReadString(ParserBinReader& r, const ParseInfo* pi, void* field, int depth) {
    (void)depth;
    const ParserTypeInfo* info = parserTypeInfo(pi->type);
    const char** s = (const char**)field;
    if (*s)
        return readFail(info->pooled ? "!*((PooledString *)cur)" : "!*((char**)cur)");
    char* text = bsReadString(&r.bs);
    if (!text)
        return false;
    if (info->pooled) {
        *s = poolString(text);
        free(text);
    } else {
        *s = text;
    }
    return true;
}

bool parserBinReadStringList(ParserBinReader& r, const ParseInfo* pi, void* field, int depth) {
    (void)depth;
    const ParserTypeInfo* info = parserTypeInfo(pi->type);
    int n = readCount(r, 0);
    if (n < 0)
        return readFail("string array count");
    for (int k = 0; k < n; k++) {
        char* s = bsReadString(&r.bs);
        if (!s)
            return false;
        if (info->pooled) {
            _arrayAdd((const char***)field, poolString(s));
            free(s);
        } else {
            _arrayAdd((char***)field, s);
        }
    }
    return true;
}

bool parserBinReadNumberList(ParserBinReader& r, const ParseInfo* pi, void* field, int depth) {
    (void)depth;
    const ParserNumberCodec* codec = parserTypeInfo(pi->type)->number;
    int n = readCount(r, 0);
    if (n < 0)
        return readFail("array count");
    for (int k = 0; k < n && !r.bs.error; k++) {
        // The element is read in place of one 32-bit array value.
        u32 bits = 0;
        codec->bin_read(&r.bs, &bits, 1);
        _array32Add((u32**)field, bits);
    }
    return true;
}

bool parserBinReadStructArray(ParserBinReader& r, const ParseInfo* pi, void* field, int depth) {
    int n = readCount(r, 1);
    if (n < 0)
        return readFail("len > 0");
    for (int k = 0; k < n; k++) {
        void* sub = parserAllocSubStruct(pi);
        _arrayAdd((void***)field, sub);
        if (!readRecord(r, sub, pi->subtable, depth + 1))
            return false;
    }
    return true;
}

bool parserBinReadStruct(ParserBinReader& r, const ParseInfo* pi, void* field, int depth) {
    void** slot = (void**)field;
    if (*slot) {
        Errorf("Structure sent twice: %s", pi->token);
        parserDestroy(*slot, pi->subtable, true);
        *slot = nullptr;
    }
    *slot = parserAllocSubStruct(pi);
    return readRecord(r, *slot, pi->subtable, depth + 1);
}

bool parserBinReadEmbedded(ParserBinReader& r, const ParseInfo* pi, void* field, int depth) {
    return readRecord(r, field, pi->subtable, depth + 1);
}

u8* parserSerialize2Mode(const void* record, ParseInfo* table, int flags, int mode, int& length) {
    assert_util(record);
    assert_util(mode >= 0 && mode <= (PARSER_BIN_DEBUG | PARSER_BIN_TEXT_COPY));
    ParserBinWriter w;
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
    if (!data || size < 0)
        return false;
    ParserBinReader r;
    // The stream only reads, so it may look at the caller's constant bytes.
    bsInit(&r.bs, (u8*)data, size);
    r.bs.quiet = true;
    int mode = bsReadByte(&r.bs);
    if (r.bs.error)
        return readFail("empty buffer");
    if (mode > (PARSER_BIN_DEBUG | PARSER_BIN_TEXT_COPY))
        return readFail("mode");
    r.debug = (mode & PARSER_BIN_DEBUG) != 0;
    if (!readRecord(r, record, table, 0))
        return false;
    if (mode & PARSER_BIN_TEXT_COPY) {
        char* copy = bsReadString(&r.bs);
        if (!copy)
            return readFail("text copy");
        bool same = true;
        if (!g_is_production_mode) {
            char* again = parserWriteToMem(record, table, flags);
            same = again && strcmp(again, copy) == 0;
            free(again);
        }
        free(copy);
        if (!same)
            return readFail("strcmp(reserialized_version, str_version) == 0");
    }
    if (r.bs.error)
        return readFail("unexpected end of data");
    if (!g_is_production_mode && r.bs.offset != r.bs.data_size)
        return readFail("bs.offset == bs.data_size");
    return true;
}
