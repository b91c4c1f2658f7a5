// Struct text form writer.
#include "utilParser.h"
#include "utilParserTypes.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilString.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct ParserTextWriter {
    std::string* out;
    int flags;
    bool for_file;  // the text goes to a file that is read back in text mode
    bool refused;   // a value could not be written
};

namespace {

typedef ParserTextWriter WriteContext;

// True when a raw block "<<" s ">>" gives s back: the reader ends the block at
// the first ">>", so s must not hold one nor end in ">".
bool rawBlockCanCarry(const char* s) {
    size_t len = strlen(s);
    return !strstr(s, ">>") && !(len && s[len - 1] == '>');
}

bool needsQuotes(const char* s) {
    return !s[0] || strpbrk(s, " \t\r") || strstr(s, "//") || strstr(s, "/*") || strstr(s, "<<");
}

void appendDoubleQuoted(std::string& out, const char* s) {
    out += '"';
    for (const char* c = s; *c; c++) {
        if (*c == '"') {
            out += '"';  // a doubled quote inside a quoted run reads as one
        }
        out += *c;
    }
    out += '"';
}

// Appends s as one token the reader gives back unchanged. Returns false (and
// appends nothing) when the text form cannot carry s.
bool appendQuoted(WriteContext& ctx, const char* s) {
    std::string& out = *ctx.out;
    if (ctx.for_file && strchr(s, '\r')) {
        return false;
    }
    bool has_quote = strchr(s, '"') != nullptr;
    bool has_lf = strchr(s, '\n') != nullptr;
    if (has_quote || has_lf) {
        if (rawBlockCanCarry(s)) {
            out += "<<";
            out += s;
            out += ">>";
            return true;
        }
        // A quoted run carries quotes (doubled) but, in a file, not a line feed:
        // comment removal treats every line of the file on its own.
        if (has_lf) {
            return false;
        }
        appendDoubleQuoted(out, s);
        return true;
    }
    if (needsQuotes(s)) {
        appendDoubleQuoted(out, s);
        return true;
    }
    out += s;
    return true;
}

void appendTabs(std::string& out, int n) {
    for (int i = 0; i < n; i++) {
        out += '\t';
    }
}

void keywordLine(WriteContext& ctx, const ParseInfo* pi, int tabs) {
    appendTabs(*ctx.out, tabs);
    if (!appendQuoted(ctx, pi->token)) {
        ctx.refused = true;
    }
    *ctx.out += '\n';
}

// Writes "keyword value1 value2 ...\n"; values are already formatted numbers.
void fieldLine(WriteContext& ctx, const ParseInfo* pi, int tabs, const char* const* values, int n) {
    std::string& out = *ctx.out;
    appendTabs(out, tabs);
    if (!appendQuoted(ctx, pi->token)) {
        ctx.refused = true;
    }
    for (int i = 0; i < n; i++) {
        out += ' ';
        out += values[i];
    }
    out += '\n';
}

// A string field line; a value the form cannot carry drops the whole line.
void stringLine(WriteContext& ctx, const ParseInfo* pi, int tabs, const char* value) {
    std::string line;
    WriteContext sub = ctx;
    sub.out = &line;
    appendTabs(line, tabs);
    bool ok = appendQuoted(sub, pi->token);
    line += ' ';
    ok = ok && appendQuoted(sub, value);
    line += '\n';
    if (!ok) {
        Errorf("Cannot write the value of \"%.64s\": %s", pi->token,
               strchr(value, '\r') && ctx.for_file
                   ? "a carriage return does not survive a text file"
                   : "a line feed together with \">>\" or a final \">\" cannot be quoted");
        ctx.refused = true;
        return;
    }
    *ctx.out += line;
}

void formatInt(char* buf, size_t size, long long v) {
    snprintf(buf, size, "%lld", v);
}

void formatFloat(char* buf, size_t size, F32 v) {
    snprintf(buf, size, "%1.6g", (double)v);
}

bool writeDefaults(const WriteContext& ctx, const ParseInfo* pi) {
    return (ctx.flags & PARSER_WRITE_DEFAULTS) && !(pi->flags & PARSEINFO_NEVER_WRITE_ZERO);
}

// One line per occurrence of a value list: "keyword v1 v2 ...". Numbers are
// written with "%lld" (u8 and u16 as unsigned), decimals with "%1.6g".
void numbersLine(WriteContext& ctx, const ParseInfo* pi, int tabs, const ParserNumberCodec* codec, const void* p,
                 int n) {
    char bufs[4][32];
    const char* values[4];
    for (int i = 0; i < n; i++) {
        if (codec->is_float) {
            formatFloat(bufs[i], sizeof(bufs[i]), (F32)codec->load_float(p, i));
        } else {
            formatInt(bufs[i], sizeof(bufs[i]), codec->load_int(p, i));
        }
        values[i] = bufs[i];
    }
    fieldLine(ctx, pi, tabs, values, n);
}

void writeRecord(WriteContext& ctx, const void* record, ParseInfo* table, int indent);

void writeSubRecord(WriteContext& ctx, const ParseInfo* pi, const void* sub, int indent) {
    keywordLine(ctx, pi, indent);
    writeRecord(ctx, sub, pi->subtable, indent + 1);
}

void writeRecord(WriteContext& ctx, const void* record, ParseInfo* table, int indent) {
    if (!record) {
        return;
    }
    int count = parserParseInfoSize(table);
    const u8* base = (const u8*)record;
    int n = indent;
    bool last = false;
    for (int i = 0; i < count; i++) {
        const ParseInfo* pi = &table[i];
        assert_util(!last);
        const ParserTypeInfo* info = parserTypeInfo(pi->type);
        if (!info) {
            devassert_util(!"Unhandled token type");
            continue;
        }
        // The keywords that open and close a record frame its fields.
        if (pi->type == PARSER_START) {
            bool first = (i == 0);
            assert_util(first);
            if (n == 0) {
                keywordLine(ctx, pi, 0);
                n = 1;
            } else {
                keywordLine(ctx, pi, n - 1);
            }
        } else if (pi->type == PARSER_END) {
            last = true;
            keywordLine(ctx, pi, n > 0 ? n - 1 : 0);
        } else if (info->text_write) {
            info->text_write(ctx, pi, base + pi->offset, n);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Text write, per field type (the rows of utilParserTypes.cpp)

// A single number is left out while it is zero (a decimal compared as the
// float that is written), unless defaults are written; byte groups and vectors
// always get their line.
void parserTextWriteNumbers(ParserTextWriter& w, const ParseInfo* pi, const void* field, int indent) {
    const ParserTypeInfo* info = parserTypeInfo(pi->type);
    const ParserNumberCodec* codec = info->number;
    if (info->components == 1 && !writeDefaults(w, pi)) {
        bool zero = codec->is_float ? (F32)codec->load_float(field, 0) == 0.0f : codec->load_int(field, 0) == 0;
        if (zero) {
            return;
        }
    }
    numbersLine(w, pi, indent, codec, field, info->components);
}

void parserTextWriteString(ParserTextWriter& w, const ParseInfo* pi, const void* field, int indent) {
    const char* s = parserStringField(pi, field);
    if (s[0] || writeDefaults(w, pi)) {
        stringLine(w, pi, indent, s);
    }
}

void parserTextWriteStringList(ParserTextWriter& w, const ParseInfo* pi, const void* field, int indent) {
    const char* const* arr = *(const char* const* const*)field;
    int size = _arrayGetSize(&arr);
    for (int k = 0; k < size; k++) {
        if (arr[k]) {
            stringLine(w, pi, indent, arr[k]);
        }
    }
}

void parserTextWriteNumberList(ParserTextWriter& w, const ParseInfo* pi, const void* field, int indent) {
    const ParserNumberCodec* codec = parserTypeInfo(pi->type)->number;
    u32* arr = *(u32* const*)field;
    int size = _array32GetSize(&arr);
    for (int k = 0; k < size; k++) {
        numbersLine(w, pi, indent, codec, &arr[k], 1);
    }
}

void parserTextWriteStructArray(ParserTextWriter& w, const ParseInfo* pi, const void* field, int indent) {
    void* const* arr = *(void* const* const*)field;
    int size = _arrayGetSize(&arr);
    for (int k = 0; k < size; k++) {
        writeSubRecord(w, pi, arr[k], indent);
    }
}

void parserTextWriteStruct(ParserTextWriter& w, const ParseInfo* pi, const void* field, int indent) {
    const void* sub = *(const void* const*)field;
    if (sub) {
        writeSubRecord(w, pi, sub, indent);
    }
}

void parserTextWriteEmbedded(ParserTextWriter& w, const ParseInfo* pi, const void* field, int indent) {
    writeSubRecord(w, pi, field, indent);
}

namespace {

bool writeText(std::string& out, const void* record, ParseInfo* table, int indent, int flags, bool for_file) {
    WriteContext ctx = {&out, flags, for_file, false};
    writeRecord(ctx, record, table, indent);
    return !ctx.refused;
}

char* heapCopy(const std::string& s) {
    char* ret = (char*)malloc(s.size() + 1);
    assert_util(ret);
    memcpy(ret, s.c_str(), s.size() + 1);
    return ret;
}

}  // namespace

bool parserWriteStruct(std::string& out, const void* record, ParseInfo* table, int indent, int flags) {
    return writeText(out, record, table, indent, flags, false);
}

bool parserWriteStructForFile(std::string& out, const void* record, ParseInfo* table, int indent, int flags) {
    return writeText(out, record, table, indent, flags, true);
}

char* parserWriteToMem(const void* record, ParseInfo* table, int flags) {
    std::string out;
    if (!writeText(out, record, table, 0, flags, false)) {
        return nullptr;
    }
    return heapCopy(out);
}

char* parserSerialize(const void* record, ParseInfo* table, int flags, int& length) {
    std::string out;
    if (!writeText(out, record, table, 0, flags, false)) {
        length = 0;
        return nullptr;
    }
    length = (int)out.size();
    return heapCopy(out);
}

bool parserWrite(const char* path, const void* record, ParseInfo* table, int flags) {
    std::string out;
    if (!writeText(out, record, table, 0, flags, true)) {
        Errorf("%s not written: a value cannot be stored in the text form", path);
        return false;
    }
    return fdump(path, "wt", out.data(), (s64)out.size());
}
