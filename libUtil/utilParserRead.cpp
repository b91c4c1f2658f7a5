// Struct text form reader and the global defines.
#include "utilParser.h"
#include "utilParserTypes.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilHashTable.h"
#include "utilString.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// name -> value (as a pointer-sized integer). Zero-initialised plain data.
static HashTable* parser_global_defines;

static const char* const PARSER_DELIMS_MEM = " \t\n\r";
static const char* const PARSER_DELIMS_FILE = " \t\n";

namespace {

// One text the tokens point into, kept so that messages can name file and line.
struct TextSegment {
    const char* start;
    const char* end;
    const char* name;              // file name, or null for text from memory
    std::vector<size_t> newlines;  // offsets of the line feeds, taken before cutting
};

enum ReadResult { READ_END, READ_EOF, READ_FAIL };

}  // namespace

struct ParserTextReader {
    char** tokens = nullptr;
    int count = 0;
    int pos = 0;
    int flags = 0;  // the caller's ParserFlags, passed down to sub-records
    std::vector<TextSegment> segments;
    HashTable* local_defines = nullptr;  // "#define" lines of this text
    int messages = 0;
    int messages_dropped = 0;
    ParserReadProblems* problems = nullptr;  // the caller's record of the problems, or null
};

namespace {

typedef ParserTextReader ReadState;


const TextSegment* findSegment(const ReadState& st, const char* p) {
    for (const TextSegment& seg : st.segments) {
        if (p >= seg.start && p <= seg.end) {
            return &seg;
        }
    }
    return nullptr;
}

// The line of a position inside one of the texts (from 1), 0 when unknown.
size_t lineOf(const ReadState& st, const char* p) {
    const TextSegment* seg = p ? findSegment(st, p) : nullptr;
    if (!seg) {
        return 0;
    }
    size_t off = (size_t)(p - seg->start);
    return (size_t)(std::upper_bound(seg->newlines.begin(), seg->newlines.end(), off) - seg->newlines.begin()) + 1;
}

// " (name, line n)" for a position inside one of the texts, "" when unknown.
std::string location(const ReadState& st, const char* p) {
    size_t line = lineOf(st, p);
    if (!line) {
        return std::string();
    }
    const TextSegment* seg = findSegment(st, p);
    char buf[64];
    if (seg->name) {
        std::string s = " (";
        s += seg->name;
        snprintf(buf, sizeof(buf), ", line %zu)", line);
        return s + buf;
    }
    snprintf(buf, sizeof(buf), " (line %zu)", line);
    return buf;
}

void vreport(ReadState& st, bool always, const char* where, const char* format, va_list args) {
    if (st.problems && st.problems->count++ == 0) {
        va_list copy;
        va_copy(copy, args);
        vsnprintf(st.problems->first, sizeof(st.problems->first), format, copy);
        va_end(copy);
        st.problems->line = (int)lineOf(st, where);
    }
    if (!always && st.messages >= PARSER_MAX_MESSAGES) {
        st.messages_dropped++;
        return;
    }
    st.messages++;
    char msg[1024];
    vsnprintf(msg, sizeof(msg), format, args);
    if (st.problems) {
        // The caller tells the user once; the console has each problem.
        printf_wrapped("Error: %s%s\n", msg, location(st, where).c_str());
    } else {
        Errorf("%s%s", msg, location(st, where).c_str());
    }
}

// A problem that is reported and skipped; at most PARSER_MAX_MESSAGES per load.
void report(ReadState& st, const char* where, const char* format, ...) UTIL_PRINTF(3, 4);
void report(ReadState& st, const char* where, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vreport(st, false, where, format, args);
    va_end(args);
}

// A problem that fails the load; always reported.
ReadResult fail(ReadState& st, const char* where, const char* format, ...) UTIL_PRINTF(3, 4);
ReadResult fail(ReadState& st, const char* where, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vreport(st, true, where, format, args);
    va_end(args);
    return READ_FAIL;
}

bool findDefine(HashTable* table, const char* name, s64* out) {
    void* value = nullptr;
    if (!table || !hashtableFind(table, name, &value)) {
        return false;
    }
    *out = (s64)(intptr_t)value;
    return true;
}

void addDefine(HashTable** table, const char* name, int value) {
    if (!*table) {
        *table = hashtableCreate(64, HASHTABLE_CASE_INSENSITIVE);
    }
    // The latest definition of a name wins.
    while (hashtableRemove(*table, name)) {
    }
    hashtableAdd(*table, name, (void*)(intptr_t)value);
}

bool lookupDefine(const ReadState* st, const char* name, s64* out) {
    return (st && findDefine(st->local_defines, name, out)) || findDefine(parser_global_defines, name, out);
}

s64 readInt(ReadState* st, const char* tok) {
    long long v = 0;
    if (strAtoi(tok, &v)) {
        return v;
    }
    s64 d;
    if (lookupDefine(st, tok, &d)) {
        return d;
    }
    if (st) {
        report(*st, tok, "Unrecognized token: \"%.200s\", expected integer", tok);
    } else {
        Errorf("Unrecognized token: \"%.200s\", expected integer", tok);
    }
    return 0;
}

F32 readFloat(ReadState& st, const char* tok) {
    F32 f = 0;
    if (strAtof(tok, &f)) {
        return f;
    }
    s64 d;
    if (lookupDefine(&st, tok, &d)) {
        return (F32)d;
    }
    report(st, tok, "Unrecognized token: \"%.200s\", expected decimal value", tok);
    return 0.0f;
}

// The next value token of keyword kw, or null (after failing the load) when the
// text ends first.
char* nextValue(ReadState& st, const char* kw) {
    if (st.pos >= st.count) {
        fail(st, kw, "Unexpected end of text: missing value for \"%.200s\"", kw);
        return nullptr;
    }
    return st.tokens[st.pos++];
}

// Value i of a group (byte group or vector): lone "," tokens between values are
// skipped and a comma ending the value is removed.
char* nextGroupValue(ReadState& st, const char* kw, int i) {
    if (i > 0) {
        while (st.pos < st.count && strcmp(st.tokens[st.pos], ",") == 0) {
            st.pos++;
        }
    }
    char* v = nextValue(st, kw);
    if (v) {
        size_t len = strlen(v);
        if (len && v[len - 1] == ',') {
            v[len - 1] = '\0';
        }
    }
    return v;
}

const ParseInfo* findEndEntry(ParseInfo* table) {
    int count = parserParseInfoSize(table);
    for (int i = 0; i < count; i++) {
        if (table[i].type == PARSER_END) {
            return &table[i];
        }
    }
    return nullptr;
}

ReadResult readRecord(ReadState& st, void* record, ParseInfo* table, int depth, bool top);

// Reads one nested block for entry pi into sub (already attached to the record).
ReadResult readSub(ReadState& st, const char* kw, const ParseInfo* pi, void* sub, int depth) {
    if (depth >= PARSER_MAX_DEPTH) {
        return fail(st, kw, "Structures nested deeper than %d levels at \"%.200s\"", PARSER_MAX_DEPTH, kw);
    }
    ReadResult r = readRecord(st, sub, pi->subtable, depth + 1, false);
    if (r == READ_EOF) {
        const ParseInfo* end = findEndEntry(pi->subtable);
        if (end) {
            return fail(st, kw, "Unexpected end of text: \"%.200s\" block not closed with \"%s\"", kw, end->token);
        }
    }
    return r;
}

ReadResult readRecord(ReadState& st, void* record, ParseInfo* table, int depth, bool top) {
    ParseInfoData* data = parserGetParseInfoData(table);
    u8* base = (u8*)record;
    while (st.pos < st.count) {
        char* tok = st.tokens[st.pos];
        if (tok[0] == '#') {
            if (strcmp(tok, "#define") == 0) {
                if (st.pos + 2 >= st.count) {
                    return fail(st, tok, "Unexpected end of text: \"#define\" without a name and a value");
                }
                const char* name = st.tokens[st.pos + 1];
                s64 value = readInt(&st, st.tokens[st.pos + 2]);
                addDefine(&st.local_defines, name, (int)value);
                st.pos += 3;
            } else {
                report(st, tok, "Unrecognized preprocessor directive: %.200s", tok);
                st.pos++;
            }
            continue;
        }
        void* found = nullptr;
        if (!hashtableFind(data->token_table, tok, &found)) {
            report(st, tok, "Invalid token: %.200s", tok);
            st.pos++;
            continue;
        }
        const ParseInfo* pi = (const ParseInfo*)found;
        if (pi->type == PARSER_END) {
            if (!top) {
                st.pos++;
            }
            return READ_END;
        }
        st.pos++;  // the keyword
        const ParserTypeInfo* info = parserTypeInfo(pi->type);
        if (!info) {
            devassert_util(!"Unhandled token type");
            continue;
        }
        if (info->text_read && !info->text_read(st, pi, base + pi->offset, tok, depth)) {
            return READ_FAIL;
        }
    }
    return READ_EOF;
}

}  // namespace

// ---------------------------------------------------------------------------
// Text read, per field type (the rows of utilParserTypes.cpp)

// One value, or a group of values (a byte group or a vector, whose values may
// be separated by commas).
bool parserTextReadNumbers(ParserTextReader& r, const ParseInfo* pi, void* field, const char* kw, int depth) {
    (void)depth;
    const ParserTypeInfo* info = parserTypeInfo(pi->type);
    const ParserNumberCodec* codec = info->number;
    int n = info->components;
    for (int i = 0; i < n; i++) {
        char* v = n == 1 ? nextValue(r, kw) : nextGroupValue(r, kw, i);
        if (!v) {
            return false;
        }
        if (codec->is_float) {
            codec->store_float(field, i, (F64)readFloat(r, v));
        } else {
            codec->store_int(field, i, readInt(&r, v));
        }
    }
    return true;
}

bool parserTextReadString(ParserTextReader& r, const ParseInfo* pi, void* field, const char* kw, int depth) {
    (void)depth;
    char* v = nextValue(r, kw);
    if (!v) {
        return false;
    }
    const ParserTypeInfo* info = parserTypeInfo(pi->type);
    const char** s = (const char**)field;
    if (!info->pooled) {
        free((char*)*s);
    }
    *s = parserKeepString(info, v);
    return true;
}

bool parserTextReadStringList(ParserTextReader& r, const ParseInfo* pi, void* field, const char* kw, int depth) {
    (void)depth;
    char* v = nextValue(r, kw);
    if (!v) {
        return false;
    }
    _arrayAdd((const char***)field, parserKeepString(parserTypeInfo(pi->type), v));
    return true;
}

bool parserTextReadNumberList(ParserTextReader& r, const ParseInfo* pi, void* field, const char* kw, int depth) {
    (void)depth;
    char* v = nextValue(r, kw);
    if (!v) {
        return false;
    }
    // The element is built in place of one 32-bit array value.
    const ParserNumberCodec* codec = parserTypeInfo(pi->type)->number;
    u32 bits = 0;
    if (codec->is_float) {
        codec->store_float(&bits, 0, (F64)readFloat(r, v));
    } else {
        codec->store_int(&bits, 0, readInt(&r, v));
    }
    _array32Add((u32**)field, bits);
    return true;
}

bool parserTextReadStructArray(ParserTextReader& r, const ParseInfo* pi, void* field, const char* kw, int depth) {
    void* sub = parserAllocSubStruct(pi);
    // Attached before reading, so that the record owns it whatever happens.
    _arrayAdd((void***)field, sub);
    return readSub(r, kw, pi, sub, depth) != READ_FAIL;
}

bool parserTextReadStruct(ParserTextReader& r, const ParseInfo* pi, void* field, const char* kw, int depth) {
    void** slot = (void**)field;
    if (*slot) {
        report(r, kw, "Structure defined twice: %s", pi->token);
        parserDestroy(*slot, pi->subtable, true);
        *slot = nullptr;
    }
    *slot = parserAllocSubStruct(pi);
    return readSub(r, kw, pi, *slot, depth) != READ_FAIL;
}

bool parserTextReadEmbedded(ParserTextReader& r, const ParseInfo* pi, void* field, const char* kw, int depth) {
    return readSub(r, kw, pi, field, depth) != READ_FAIL;
}

namespace {

// Where an opening quote or "<<" of text is never closed (the tokenizer would
// run it to the end of the text); null when every run is closed.
const char* findUnclosedRun(const char* s) {
    const char* p = s;
    while (*p) {
        if (p[0] == '<' && p[1] == '<') {
            const char* close = strstr(p + 2, ">>");
            if (!close) {
                return p;
            }
            p = close + 2;
        } else if (p[0] == '"') {
            const char* q = p + 1;
            for (;;) {
                q = strchr(q, '"');
                if (!q) {
                    return p;
                }
                if (q[1] == '"') {
                    q += 2;  // a doubled quote inside the run
                    continue;
                }
                break;
            }
            p = q + 1;
        } else {
            p++;
        }
    }
    return nullptr;
}

// Records text as a segment, checks its quoting and cuts it into tokens appended
// to st.tokens. Returns false (after the message) when a quote or "<<" is never
// closed.
bool addSegment(ReadState& st, char* text, const char* name, const char* delims) {
    TextSegment seg;
    seg.start = text;
    size_t len = strlen(text);
    seg.end = text + len;
    seg.name = name;
    for (size_t i = 0; i < len; i++) {
        if (text[i] == '\n') {
            seg.newlines.push_back(i);
        }
    }
    st.segments.push_back(seg);
    const char* unclosed = findUnclosedRun(text);
    if (unclosed) {
        fail(st, unclosed,
             unclosed[0] == '"' ? "Quoted text is never closed" : "\"<<\" block is never closed with \">>\"");
        return false;
    }
    // A text whose first token is quoted or raw makes the tokenizer put an empty
    // token in front of it; that piece is not part of the text and is dropped.
    const char* first = text + strspn(text, delims);
    bool opens_run = first[0] == '"' || (first[0] == '<' && first[1] == '<');
    int before = _arrayGetSize(&st.tokens);
    tokenizeStringQuotedAlloc(text, delims, &st.tokens);
    int after = _arrayGetSize(&st.tokens);
    if (opens_run && after - before >= 2 && st.tokens[before] == first && !st.tokens[before][0]) {
        _arrayRemoveIdxSlow(&st.tokens, before);
    }
    st.count = _arrayGetSize(&st.tokens);
    return true;
}

void finishState(ReadState& st) {
    if (st.messages_dropped && st.problems) {
        printf_wrapped("Error: %d more problems in the same text were not reported\n", st.messages_dropped);
    } else if (st.messages_dropped) {
        Errorf("%d more problems in the same text were not reported", st.messages_dropped);
    }
    hashtableDestroy(&st.local_defines);
    _arrayDestroy(&st.tokens);
}

// Reads the tokens of st into record from the top; st must have segments.
bool readTop(ReadState& st, void* record, ParseInfo* table, int flags) {
    if (st.count == 0) {
        return false;
    }
    st.flags = flags;
    ReadResult r = readRecord(st, record, table, 0, true);
    if (r == READ_FAIL) {
        return false;
    }
    return st.pos != 0;
}

bool loadText(char* text, const char* name, const char* delims, void* record, ParseInfo* table, int flags,
              ParserReadProblems* problems = nullptr) {
    if (!text || !text[0]) {
        return false;
    }
    ReadState st;
    st.problems = problems;
    bool ok = addSegment(st, text, name, delims) && readTop(st, record, table, flags);
    finishState(st);
    return ok;
}

}  // namespace

bool parserLoad(const char* path, void* record, ParseInfo* table, int flags) {
    char* text = fload_commented(path, "rt", nullptr, false, true);
    if (!text) {
        return false;
    }
    bool ok = loadText(text, path, PARSER_DELIMS_MEM, record, table, flags);
    free(text);
    return ok;
}

bool parserLoadFromMem(char* text, void* record, ParseInfo* table, int flags) {
    return loadText(text, nullptr, PARSER_DELIMS_MEM, record, table, flags);
}

bool parserLoadFromMemReport(char* text, void* record, ParseInfo* table, int flags, ParserReadProblems* problems) {
    memset(problems, 0, sizeof(*problems));
    return loadText(text, nullptr, PARSER_DELIMS_MEM, record, table, flags, problems);
}

bool parserDeserialize(void* record, ParseInfo* table, int flags, char* text, int length) {
    if (!text || length < 0 || strnlen(text, (size_t)length + 1) > (size_t)length) {
        return false;
    }
    return parserLoadFromMem(text, record, table, flags);
}

bool parserLoadFiles(const char* folder, const char* ext, void* record, ParseInfo* table, int flags) {
    char** names = enumFileNames(folder, ext);
    std::string dir = folder ? folder : "";
    if (!dir.empty() && dir.back() == '/') {
        dir.pop_back();
    }
    ReadState st;
    std::vector<std::string> paths;
    std::vector<char*> buffers;
    int n = _arrayGetSize(&names);
    paths.reserve(n);
    bool ok = true;
    for (int i = 0; i < n && ok; i++) {
        std::string path = dir + "/" + names[i];
        std::replace(path.begin(), path.end(), '\\', '/');
        paths.push_back(path);
        char* text = fload_commented(paths.back().c_str(), "rt", nullptr, false, true);
        if (!text) {
            continue;
        }
        buffers.push_back(text);
        ok = addSegment(st, text, paths.back().c_str(), PARSER_DELIMS_FILE);
    }
    ok = ok && readTop(st, record, table, flags);
    finishState(st);
    for (char* b : buffers) {
        free(b);
    }
    for (int i = 0; i < n; i++) {
        free(names[i]);
    }
    _arrayDestroy(&names);
    return ok;
}

char* parserAddFileTokens(const char* path, char*** tokens) {
    char* text = fload_commented(path, "rt", nullptr, false, true);
    if (!text) {
        return nullptr;
    }
    int before = _arrayGetSize(tokens);
    const char* first = text + strspn(text, PARSER_DELIMS_FILE);
    bool opens_run = first[0] == '"' || (first[0] == '<' && first[1] == '<');
    tokenizeStringQuotedAlloc(text, PARSER_DELIMS_FILE, tokens);
    int after = _arrayGetSize(tokens);
    if (opens_run && after - before >= 2 && (*tokens)[before] == first && !(*tokens)[before][0]) {
        _arrayRemoveIdxSlow(tokens, before);
        after--;
    }
    if (after == before) {
        free(text);
        return nullptr;
    }
    return text;
}

// ---------------------------------------------------------------------------
// Global defines

void parserGlobalDefinesAdd(const char* name, int value) {
    addDefine(&parser_global_defines, name, value);
}

static void parserCollectDefine(const char* key, void* value, void* user) {
    ParserGlobalDefine*** arr = (ParserGlobalDefine***)user;
    ParserGlobalDefine* d = (ParserGlobalDefine*)calloc(1, sizeof(ParserGlobalDefine));
    assert_util(d);
    d->name = strdup(key);
    assert_util(d->name);
    d->value = (int)(intptr_t)value;
    _arrayAdd(arr, d);
}

ParserGlobalDefine** parserGlobalDefinesGet() {
    if (!parser_global_defines) {
        return nullptr;
    }
    ParserGlobalDefine** arr = nullptr;
    hashtableForEach(parser_global_defines, &arr, parserCollectDefine);
    return arr;
}

void parserGlobalDefinesAddGroup(ParserGlobalDefine** defines) {
    int n = _arrayGetSize(&defines);
    for (int i = 0; i < n; i++) {
        parserGlobalDefinesAdd(defines[i]->name, defines[i]->value);
    }
}

void parserGlobalDefinesDestroy(ParserGlobalDefine*** defines) {
    int n = _arrayGetSize(defines);
    for (int i = 0; i < n; i++) {
        free((*defines)[i]->name);
        free((*defines)[i]);
    }
    _arrayDestroy(defines);
}

void parserGlobalDefinesClear() {
    hashtableDestroy(&parser_global_defines);
}

s64 parserAtoi(const char* token) {
    return readInt(nullptr, token);
}
