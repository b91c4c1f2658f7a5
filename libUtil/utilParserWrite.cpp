// Struct text form writer.
#include "utilParser.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilString.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct WriteContext {
    std::string* out;
    int flags;
    bool for_file;  // the text goes to a file that is read back in text mode
    bool refused;   // a value could not be written
};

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
               strchr(value, '\r') && ctx.for_file ? "a carriage return does not survive a text file"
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

void intLine(WriteContext& ctx, const ParseInfo* pi, int tabs, long long v) {
    if (v == 0 && !writeDefaults(ctx, pi)) {
        return;
    }
    char buf[32];
    formatInt(buf, sizeof(buf), v);
    const char* values[1] = {buf};
    fieldLine(ctx, pi, tabs, values, 1);
}

void floatLine(WriteContext& ctx, const ParseInfo* pi, int tabs, F32 v) {
    if (v == 0.0f && !writeDefaults(ctx, pi)) {
        return;
    }
    char buf[32];
    formatFloat(buf, sizeof(buf), v);
    const char* values[1] = {buf};
    fieldLine(ctx, pi, tabs, values, 1);
}

void bytesLine(WriteContext& ctx, const ParseInfo* pi, int tabs, const u8* bytes, int n) {
    char bufs[4][8];
    const char* values[4];
    for (int i = 0; i < n; i++) {
        snprintf(bufs[i], sizeof(bufs[i]), "%d", (int)bytes[i]);
        values[i] = bufs[i];
    }
    fieldLine(ctx, pi, tabs, values, n);
}

void floatsLine(WriteContext& ctx, const ParseInfo* pi, int tabs, const F32* f, int n) {
    char bufs[4][32];
    const char* values[4];
    for (int i = 0; i < n; i++) {
        formatFloat(bufs[i], sizeof(bufs[i]), f[i]);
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
        const void* field = base + pi->offset;
        switch (pi->type) {
            case PARSER_START: {
                bool first = (i == 0);
                assert_util(first);
                if (n == 0) {
                    keywordLine(ctx, pi, 0);
                    n = 1;
                } else {
                    keywordLine(ctx, pi, n - 1);
                }
                break;
            }
            case PARSER_END: {
                last = true;
                keywordLine(ctx, pi, n > 0 ? n - 1 : 0);
                break;
            }
            case PARSER_IGNORE:
                break;
            case PARSER_U8:
                intLine(ctx, pi, n, *(const u8*)field);
                break;
            case PARSER_U16:
                intLine(ctx, pi, n, *(const u16*)field);
                break;
            case PARSER_INT:
                intLine(ctx, pi, n, *(const s32*)field);
                break;
            case PARSER_INT64:
                intLine(ctx, pi, n, *(const s64*)field);
                break;
            case PARSER_FLOAT:
                floatLine(ctx, pi, n, *(const F32*)field);
                break;
            case PARSER_DOUBLE:
                floatLine(ctx, pi, n, (F32) * (const F64*)field);
                break;
            case PARSER_RGBA:
                bytesLine(ctx, pi, n, (const u8*)field, 4);
                break;
            case PARSER_RGB:
                bytesLine(ctx, pi, n, (const u8*)field, 3);
                break;
            case PARSER_U8PAIR:
                bytesLine(ctx, pi, n, (const u8*)field, 2);
                break;
            case PARSER_VEC2:
                floatsLine(ctx, pi, n, (const F32*)field, 2);
                break;
            case PARSER_VEC3:
                floatsLine(ctx, pi, n, (const F32*)field, 3);
                break;
            case PARSER_VEC4:
                floatsLine(ctx, pi, n, (const F32*)field, 4);
                break;
            case PARSER_STRING:
            case PARSER_POOLEDSTRING: {
                const char* s = parserStringField(pi, field);
                if (s[0] || writeDefaults(ctx, pi)) {
                    stringLine(ctx, pi, n, s);
                }
                break;
            }
            case PARSER_STRINGARRAY:
            case PARSER_POOLEDSTRINGARRAY: {
                const char* const* arr = *(const char* const* const*)field;
                int size = _arrayGetSize(&arr);
                for (int k = 0; k < size; k++) {
                    if (arr[k]) {
                        stringLine(ctx, pi, n, arr[k]);
                    }
                }
                break;
            }
            case PARSER_INTARRAY: {
                int* arr = *(int* const*)field;
                int size = _array32GetSize(&arr);
                for (int k = 0; k < size; k++) {
                    char buf[32];
                    formatInt(buf, sizeof(buf), arr[k]);
                    const char* values[1] = {buf};
                    fieldLine(ctx, pi, n, values, 1);
                }
                break;
            }
            case PARSER_FLOATARRAY: {
                F32* arr = *(F32* const*)field;
                int size = _array32GetSize(&arr);
                for (int k = 0; k < size; k++) {
                    char buf[32];
                    formatFloat(buf, sizeof(buf), arr[k]);
                    const char* values[1] = {buf};
                    fieldLine(ctx, pi, n, values, 1);
                }
                break;
            }
            case PARSER_STRUCTARRAY: {
                void* const* arr = *(void* const* const*)field;
                int size = _arrayGetSize(&arr);
                for (int k = 0; k < size; k++) {
                    writeSubRecord(ctx, pi, arr[k], n);
                }
                break;
            }
            case PARSER_STRUCT: {
                const void* sub = *(const void* const*)field;
                if (sub) {
                    writeSubRecord(ctx, pi, sub, n);
                }
                break;
            }
            case PARSER_EMBEDDEDSTRUCT:
                writeSubRecord(ctx, pi, field, n);
                break;
            default:
                devassert_util(!"Unhandled token type");
                break;
        }
    }
}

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
