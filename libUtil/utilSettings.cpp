// Key/value settings files.
#include "utilSettings.h"
#include "utilParserTypes.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilStrSafe.h"
#include "utilString.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

ParseInfo parse_SettingsElem[] = {
    PARSE_ROW(SettingsElem, "K", PARSER_POOLEDSTRING, K),
    PARSE_ROW(SettingsElem, "V", PARSER_STRING, V),
    PARSE_ROW_END("EndPair"),
    PARSE_ROW_NULL,
};

ParseInfo parse_SettingsData[] = {
    PARSE_ROW(SettingsData, "version", PARSER_INT, version),
    PARSE_ROW_STRUCTARRAY(SettingsData, "Pair", Pair, parse_SettingsElem),
    PARSE_ROW_END(""),
    PARSE_ROW_NULL,
};

namespace {

void addPair(SettingsData* data, const char* key, const char* value) {
    SettingsElem* elem = (SettingsElem*)calloc(1, sizeof(SettingsElem));
    assert_util(elem);
    elem->K = poolString(key);
    elem->V = strdup(value);
    assert_util(elem->V);
    _arrayAdd(&data->Pair, elem);
}

// Keys are built in SETTINGS_MAX_KEY + 1 bytes; a longer key comes from the
// table itself and fails the bounded copy's check.
void makeKey(char* out, size_t size, const char* prefix, const char* token) {
    if (prefix) {
        strcpy_s(out, size, prefix);
        strcat_s(out, size, ".");
        strcat_s(out, size, token);
    } else {
        strcpy_s(out, size, token);
    }
}

void flatten(SettingsData* data, const void* record, ParseInfo* table, const char* prefix) {
    int count = parserParseInfoSize(table);
    const u8* base = (const u8*)record;
    for (int i = 0; i < count; i++) {
        const ParseInfo* pi = &table[i];
        const ParserTypeInfo* info = parserTypeInfo(pi->type);
        if (info && info->keyword) {
            continue;
        }
        if (!info || !info->settings_save) {
            assert_util(!"Unhandled token type in settings");
            continue;
        }
        info->settings_save(data, pi, base + pi->offset, prefix);
    }
}

bool neverWriteZero(const ParseInfo* pi) {
    return (pi->flags & PARSEINFO_NEVER_WRITE_ZERO) != 0;
}

// Why the last pair was refused, for the load's report, and whether its value
// (rather than its name) was at fault.
thread_local char last_refusal[256];
thread_local bool last_refusal_of_value;

// Reports a refused pair ("<why>, ignoring.") and keeps why; false, for the
// caller to return.
bool refuse(const char* format, ...) UTIL_PRINTF(1, 2);
bool refuse(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(last_refusal, sizeof(last_refusal), format, args);
    va_end(args);
    printf_wrapped("%s, ignoring.\n", last_refusal);
    last_refusal_of_value = false;
    return false;
}

void noteRefusal(SettingsRefusal* refusal, int line, const char* reason) {
    if (refusal && refusal->count++ == 0) {
        refusal->line = line;
        snprintf(refusal->reason, sizeof(refusal->reason), "%s", reason);
    }
}

// Where one "Pair" block of key/value text is: the lines (from 1) of its
// "Pair" word, of its name (the token after K) and of its value (the token
// after V); 0 for a line the block lacks.
struct PairLines {
    int pair = 0;
    int name = 0;
    int value = 0;
};

// The lines of every "Pair" block of key/value text, in order: the reader's
// own tokens of a copy of the text, walked as the reader walks the two tables
// (each of "version", "K" and "V" takes one value, "EndPair" ends a block,
// anything else is skipped).
std::vector<PairLines> pairLines(const char* text) {
    std::string copy = text;
    char** tokens = nullptr;
    int n = tokenizeStringQuotedAlloc(&copy[0], " \t\n\r", &tokens);
    auto lineOf = [&](const char* tok) {
        size_t offset = (size_t)(tok - copy.data());
        return 1 + (int)std::count(text, text + offset, '\n');
    };
    std::vector<PairLines> lines;
    bool inside = false;
    for (int i = 0; i < n; i++) {
        const char* tok = tokens[i];
        if (!inside && strcasecmp(tok, "Pair") == 0) {
            lines.emplace_back();
            lines.back().pair = lineOf(tok);
            inside = true;
        } else if (inside && strcasecmp(tok, "EndPair") == 0) {
            inside = false;
        } else if (!inside && strcasecmp(tok, "version") == 0) {
            i++;
        } else if (inside && (strcasecmp(tok, "K") == 0 || strcasecmp(tok, "V") == 0)) {
            if (i + 1 < n) {
                (tok[0] == 'K' || tok[0] == 'k' ? lines.back().name : lines.back().value) = lineOf(tokens[i + 1]);
            }
            i++;
        }
    }
    _arrayDestroy(&tokens);
    return lines;
}

// The pairs of one field of record as the save writes them, under prefix.
void fieldPairs(SettingsData* out, const ParseInfo* pi, const void* record, const char* prefix) {
    parserTypeInfo(pi->type)->settings_save(out, pi, (const u8*)record + pi->offset, prefix);
}

bool samePairs(const SettingsData& a, const SettingsData& b) {
    int n = _arrayGetSize(&a.Pair);
    if (n != _arrayGetSize(&b.Pair)) {
        return false;
    }
    for (int i = 0; i < n; i++) {
        if (strcmp(a.Pair[i]->K, b.Pair[i]->K) != 0 || strcmp(a.Pair[i]->V, b.Pair[i]->V) != 0) {
            return false;
        }
    }
    return true;
}

// The fields of one (embedded) record: a field whose pairs differ between
// mine and base is cleared in dst and filled with mine's pairs, applied to
// the whole record top of top_table. An embedded record is walked field by
// field; any other field (a list as well) is taken whole.
void takeChanges(void* dst, const void* mine, const void* base, ParseInfo* table, const char* prefix, void* top,
                 ParseInfo* top_table) {
    int count = parserParseInfoSize(table);
    for (int i = 0; i < count; i++) {
        const ParseInfo* pi = &table[i];
        const ParserTypeInfo* info = parserTypeInfo(pi->type);
        if (!info || info->keyword || !info->settings_save) {
            continue;
        }
        if (pi->type == PARSER_EMBEDDEDSTRUCT) {
            char key[SETTINGS_MAX_KEY + 1];
            makeKey(key, sizeof(key), prefix, pi->token);
            takeChanges((u8*)dst + pi->offset, (const u8*)mine + pi->offset, (const u8*)base + pi->offset, pi->subtable,
                        key, top, top_table);
            continue;
        }
        SettingsData ours = {};
        SettingsData before = {};
        fieldPairs(&ours, pi, mine, prefix);
        fieldPairs(&before, pi, base, prefix);
        if (!samePairs(ours, before)) {
            info->destroy(pi, (u8*)dst + pi->offset, false);
            for (int k = 0; k < _arrayGetSize(&ours.Pair); k++) {
                settingsDeserializeOne(ours.Pair[k]->K, ours.Pair[k]->K, ours.Pair[k]->V, top, top_table);
            }
        }
        parserDestroy(&ours, parse_SettingsData, false);
        parserDestroy(&before, parse_SettingsData, false);
    }
}

// Empties every list and sub-record of record, so that a text read into it
// gives its own lists rather than adding to these.
void emptyLists(void* record, ParseInfo* table) {
    int count = parserParseInfoSize(table);
    for (int i = 0; i < count; i++) {
        const ParseInfo* pi = &table[i];
        if (pi->type == PARSER_EMBEDDEDSTRUCT) {
            emptyLists((u8*)record + pi->offset, pi->subtable);
        } else if (pi->type == PARSER_STRUCTARRAY || pi->type == PARSER_STRUCT) {
            parserTypeInfo(pi->type)->destroy(pi, (u8*)record + pi->offset, false);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings save and load, per field type (the rows of utilParserTypes.cpp)

// An int as "%d", a float as "%1.6g"; a zero of a field that is never written
// while zero is left out.
void parserSettingsSaveNumber(SettingsData* data, const ParseInfo* pi, const void* field, const char* prefix) {
    const ParserNumberCodec* codec = parserTypeInfo(pi->type)->number;
    char value[64];
    if (codec->is_float) {
        F32 v = (F32)codec->load_float(field, 0);
        if (v == 0.0f && neverWriteZero(pi)) {
            return;
        }
        snprintf(value, sizeof(value), "%1.6g", (double)v);
    } else {
        long long v = codec->load_int(field, 0);
        if (v == 0 && neverWriteZero(pi)) {
            return;
        }
        snprintf(value, sizeof(value), "%lld", v);
    }
    char key[SETTINGS_MAX_KEY + 1];
    makeKey(key, sizeof(key), prefix, pi->token);
    addPair(data, key, value);
}

void parserSettingsSaveString(SettingsData* data, const ParseInfo* pi, const void* field, const char* prefix) {
    const char* s = parserStringField(pi, field);
    if (s[0] || !neverWriteZero(pi)) {
        char key[SETTINGS_MAX_KEY + 1];
        makeKey(key, sizeof(key), prefix, pi->token);
        addPair(data, key, s);
    }
}

// Each element opens with the pair (key, "STRUCT"), followed by its own pairs.
void parserSettingsSaveStructArray(SettingsData* data, const ParseInfo* pi, const void* field, const char* prefix) {
    void* const* arr = *(void* const* const*)field;
    int n = _arrayGetSize(&arr);
    char key[SETTINGS_MAX_KEY + 1];
    makeKey(key, sizeof(key), prefix, pi->token);
    for (int k = 0; k < n; k++) {
        addPair(data, key, "STRUCT");
        flatten(data, arr[k], pi->subtable, key);
    }
}

void parserSettingsSaveStruct(SettingsData* data, const ParseInfo* pi, const void* field, const char* prefix) {
    const void* sub = *(const void* const*)field;
    if (sub) {
        char key[SETTINGS_MAX_KEY + 1];
        makeKey(key, sizeof(key), prefix, pi->token);
        flatten(data, sub, pi->subtable, key);
    }
}

void parserSettingsSaveEmbedded(SettingsData* data, const ParseInfo* pi, const void* field, const char* prefix) {
    char key[SETTINGS_MAX_KEY + 1];
    makeKey(key, sizeof(key), prefix, pi->token);
    flatten(data, field, pi->subtable, key);
}

// An int is read as a 32-bit decimal integer, a float with "%f" (0 for text
// that is not a number; a float that is not finite is refused).
bool parserSettingsLoadNumber(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                              void* field) {
    (void)rest;
    const ParserNumberCodec* codec = parserTypeInfo(pi->type)->number;
    if (codec->is_float) {
        F32 v = 0;
        strAtof(value, &v);
        if (!std::isfinite(v)) {
            refuse("Invalid setting \"%s\" (value is not a finite number)", full_key);
            last_refusal_of_value = true;
            return false;
        }
        codec->store_float(field, 0, (F64)v);
    } else {
        int v = 0;
        strAtoi(value, &v);
        codec->store_int(field, 0, v);
    }
    return true;
}

bool parserSettingsLoadString(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                              void* field) {
    (void)full_key;
    (void)rest;
    const ParserTypeInfo* info = parserTypeInfo(pi->type);
    const char** s = (const char**)field;
    if (!info->pooled) {
        free((char*)*s);
    }
    *s = parserKeepString(info, value);
    return true;
}

// Without a rest the value "STRUCT" appends an element; with one, the rest
// goes to the last element.
bool parserSettingsLoadStructArray(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                                   void* field) {
    void*** arr = (void***)field;
    if (!rest) {
        if (strcmp(value, "STRUCT") != 0) {
            return refuse("Unknown setting \"%s\" (setting structure, not value)", full_key);
        }
        _arrayAdd(arr, parserAllocSubStruct(pi));
        return true;
    }
    int n = _arrayGetSize(arr);
    if (n == 0) {
        return refuse("Invalid setting \"%s\" (no \"STRUCT\" entry for its list before it)", full_key);
    }
    return settingsDeserializeOne(full_key, rest, value, (*arr)[n - 1], pi->subtable);
}

bool parserSettingsLoadStruct(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                              void* field) {
    void** sub = (void**)field;
    if (!*sub) {
        *sub = parserAllocSubStruct(pi);
    }
    return settingsDeserializeOne(full_key, rest, value, *sub, pi->subtable);
}

bool parserSettingsLoadEmbedded(const char* full_key, const char* rest, const char* value, const ParseInfo* pi,
                                void* field) {
    return settingsDeserializeOne(full_key, rest, value, field, pi->subtable);
}

char* settingsKVPairSaveToMem(const void* record, ParseInfo* table) {
    SettingsData data = {};
    data.version = 2;
    flatten(&data, record, table, nullptr);
    std::string text;
    bool ok = parserWriteStructForFile(text, &data, parse_SettingsData, 0, 0);
    parserDestroy(&data, parse_SettingsData, false);
    if (!ok) {
        return nullptr;
    }
    char* ret = strdup(text.c_str());
    assert_util(ret);
    return ret;
}

bool settingsDeserializeOne(const char* full_key, const char* key, const char* value, void* structptr,
                            ParseInfo* table) {
    assert_util(structptr);
    if (strlen(key) > SETTINGS_MAX_KEY) {
        return refuse("Invalid setting \"%.32s...\" (key longer than %d characters)", full_key, SETTINGS_MAX_KEY);
    }
    char head[SETTINGS_MAX_KEY + 1];
    strcpy_s(head, sizeof(head), key);
    char* rest = strchr(head, '.');
    if (rest) {
        *rest++ = '\0';
    }
    int idx = parseInfoFindIndex(table, head);
    if (idx < 0 && rest) {
        // Tokens may hold dots themselves.
        idx = parseInfoFindIndex(table, key);
        rest = nullptr;
    }
    if (idx < 0) {
        return refuse("Unknown setting \"%s\" (name not found)", full_key);
    }
    const ParseInfo* pi = &table[idx];
    const ParserTypeInfo* info = parserTypeInfo(pi->type);
    bool is_struct = info && info->sub_record;
    // A struct array takes both shapes: "STRUCT" alone, or a key with a rest.
    if (pi->type != PARSER_STRUCTARRAY) {
        if (!is_struct && rest) {
            return refuse("Unknown setting \"%s\" (setting value, not structure)", full_key);
        }
        if (is_struct && !rest) {
            return refuse("Unknown setting \"%s\" (setting structure, not value)", full_key);
        }
    }
    if (info && info->keyword) {
        return refuse("Unknown setting \"%s\" (not settable)", full_key);
    }
    if (!info || !info->settings_load) {
        assert_util(!"Unhandled token type in settings");
        return false;
    }
    return info->settings_load(full_key, rest, value, pi, (u8*)structptr + pi->offset);
}

// Whether text, once its blanks are skipped, begins with word as a whole token.
static bool beginsWith(const char* text, const char* word) {
    text += strspn(text, " \t\n\r");
    size_t n = strlen(word);
    return strncmp(text, word, n) == 0 && (!text[n] || strchr(" \t\n\r", text[n]));
}

void settingsKVPairLoadFromMem(char* text, void* record, ParseInfo* table, ParseInfo* legacy_table,
                               SettingsRefusal* refusal) {
    if (refusal) {
        memset(refusal, 0, sizeof(*refusal));
    }
    if (!text) {
        return;
    }
    ParserReadProblems problems;
    // Blanks before the first word and blank lines above it (a block copied
    // from an indented page) do not change the form; the reader itself skips
    // them, and its line numbers count from the text's own first line.
    if (beginsWith(text, "tarn_settings")) {
        parserLoadFromMemReport(text, record, table, 0, &problems);
        if (problems.count) {
            noteRefusal(refusal, problems.line, problems.first);
        }
        return;
    }
    int version = 0;
    if (beginsWith(text, "version") && sscanf(text, " version %d", &version) == 1 && version >= 2) {
        std::vector<PairLines> lines = pairLines(text);
        SettingsData data = {};
        bool ok = parserLoadFromMemReport(text, &data, parse_SettingsData, 0, &problems);
        if (problems.count) {
            noteRefusal(refusal, problems.line, problems.first);
        }
        int n = _arrayGetSize(&data.Pair);
        if (!ok && n > 0) {
            // The text ends inside its last pair; that pair is not complete.
            // (The reader has reported where.)
            printf_wrapped("Settings text is cut short, its last setting is ignored.\n");
            n--;
        }
        for (int i = 0; i < n; i++) {
            SettingsElem* elem = data.Pair[i];
            PairLines where = i < (int)lines.size() ? lines[i] : PairLines();
            if (!elem->K) {
                printf_wrapped("Invalid setting found (missing Key), ignoring.\n");
                noteRefusal(refusal, where.pair, "a setting without its K line");
                continue;
            }
            if (!settingsDeserializeOne(elem->K, elem->K, elem->V ? elem->V : "", record, table)) {
                // The line of what was at fault: the value, or else the name.
                int line = last_refusal_of_value && where.value ? where.value : where.name;
                noteRefusal(refusal, line ? line : where.pair, last_refusal);
            }
        }
        parserDestroy(&data, parse_SettingsData, false);
        return;
    }
    if (!legacy_table) {
        printf_wrapped("Settings text is in an older form that cannot be read here, ignoring.\n");
        noteRefusal(refusal, 1, "a form of settings that cannot be read here");
        return;
    }
    // The older form begins with "version" (below 2); a text that does not
    // (the pairs alone, without their first line) is read as that form too,
    // and its first refusal says what it lacks.
    bool versioned = beginsWith(text, "version");
    parserLoadFromMemReport(text, record, legacy_table, 0, &problems);
    if (problems.count) {
        noteRefusal(
            refusal, problems.line,
            versioned
                ? problems.first
                : (std::string(problems.first) + ": the file does not begin with the line \"version 2\"").c_str());
    }
}

char* settingsReadableText(const char* disk_text) {
    std::string lf;
    for (const char* c = disk_text; *c; c++) {
        if (*c == '\r') {
            lf += '\n';
            if (c[1] == '\n') {
                c++;
            }
        } else {
            lf += *c;
        }
    }
    char* data = strdup(lf.c_str());
    assert_util(data);
    return textUncomment(data, (s64)lf.size(), nullptr, false, true);
}

namespace {

// What a byte of the file is to the reader: text, or part of a comment.
enum ByteKind : char { TEXT, BLOCK_COMMENT, LINE_COMMENT };

// disk_text as the reader sees it, byte for byte.
struct Blanked {
    // disk_text with every byte the reader does not see (a leading UTF-8
    // signature, comments) turned into a blank, line ends kept: the same
    // length, so an offset in it is an offset in the file.
    std::string text;
    // Each byte's kind; the line ends inside a "/*" comment are part of it.
    std::vector<ByteKind> kind;
    // Where a "/*" that no "*/" closes begins; npos when there is none.
    size_t unclosed = std::string::npos;
};

// The comment rules are textUncomment's, with a CR ending a line as the
// text-mode load makes it do.
Blanked blankedText(const char* disk_text) {
    Blanked out;
    std::string& s = out.text;
    s = disk_text;
    out.kind.assign(s.size(), TEXT);
    size_t start = 0;
    if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        s.replace(0, 3, "   ");
        start = 3;
    }
    bool line = false, block = false, quoted = false, angle = false;
    size_t block_start = 0;
    for (size_t i = start; i < s.size(); i++) {
        char c = s[i];
        char n = i + 1 < s.size() ? s[i + 1] : 0;
        bool eol = c == '\n' || c == '\r';
        if (!line && !block && !quoted && !angle) {
            if (c == '/' && n == '*') {
                block = true;
                block_start = i;
            } else if (c == '/' && n == '/') {
                line = true;
            } else if (c == '"') {
                quoted = true;
            } else if (c == '<' && n == '<') {
                angle = true;
            }
        } else if (quoted && c == '"') {
            quoted = false;
        } else if (angle && c == '>' && n == '>') {
            angle = false;
        }
        bool blank = (line || block) && !eol;
        if (block) {
            out.kind[i] = BLOCK_COMMENT;
        } else if (line && !eol) {
            out.kind[i] = LINE_COMMENT;
        }
        if (eol) {
            line = false;
            quoted = false;
        }
        if (block && c == '*' && n == '/') {
            block = false;
            s[i + 1] = ' ';
            s[i] = ' ';
            out.kind[i + 1] = BLOCK_COMMENT;
            i++;
            continue;
        }
        if (blank) {
            s[i] = ' ';
        }
    }
    if (block) {
        out.unclosed = block_start;
    }
    return out;
}

// One "Pair" block of key/value text: byte offsets into the file.
struct Block {
    size_t start = 0;        // its "Pair" word
    size_t end = 0;          // just after its "EndPair" word
    std::string key;         // its name
    size_t key_start = 0;    // where its K line begins (the "K" word)
    size_t key_end = 0;      // just after its name
    bool has_value = false;  // it has a V
    size_t v_start = 0;      // the "V" word
    size_t value_start = 0;  // its value, quotes or "<<" ">>" included
    size_t value_end = 0;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The blocks of key/value text, walked as pairLines walks it. blanked is the
// text from blankedText. A token's raw extent includes the quotes or "<<"
// ">>" around it.
std::vector<Block> textBlocks(const std::string& blanked) {
    std::string copy = blanked;
    char** tokens = nullptr;
    int n = tokenizeStringQuotedAlloc(&copy[0], " \t\n\r", &tokens);
    auto offset = [&](int j) { return (size_t)(tokens[j] - copy.data()); };
    auto rawStart = [&](int j) {
        size_t at = offset(j);
        if (at >= 1 && blanked[at - 1] == '"') {
            return at - 1;
        }
        if (at >= 2 && blanked.compare(at - 2, 2, "<<") == 0) {
            return at - 2;
        }
        return at;
    };
    auto rawEnd = [&](int j) {
        if (rawStart(j) == offset(j)) {
            return offset(j) + strlen(tokens[j]);
        }
        // Quoted or raw: up to the last byte before the next token.
        size_t end = j + 1 < n ? rawStart(j + 1) : blanked.size();
        while (end > offset(j) && isBlank(blanked[end - 1])) {
            end--;
        }
        return end;
    };
    std::vector<Block> blocks;
    bool inside = false;
    for (int i = 0; i < n; i++) {
        const char* tok = tokens[i];
        if (!inside && strcasecmp(tok, "Pair") == 0) {
            blocks.emplace_back();
            blocks.back().start = offset(i);
            inside = true;
        } else if (!inside && strcasecmp(tok, "version") == 0) {
            i++;
        } else if (inside && strcasecmp(tok, "EndPair") == 0) {
            blocks.back().end = offset(i) + strlen(tok);
            inside = false;
        } else if (inside && strcasecmp(tok, "K") == 0 && i + 1 < n) {
            blocks.back().key = tokens[i + 1];
            blocks.back().key_start = offset(i);
            blocks.back().key_end = rawEnd(i + 1);
            i++;
        } else if (inside && strcasecmp(tok, "V") == 0 && i + 1 < n) {
            Block& b = blocks.back();
            b.has_value = true;
            b.v_start = offset(i);
            b.value_start = rawStart(i + 1);
            b.value_end = rawEnd(i + 1);
            i++;
        }
    }
    if (inside) {
        blocks.pop_back();
    }
    _arrayDestroy(&tokens);
    return blocks;
}

// A setting this process changed: the key of one field (whole: a list or a
// pointed-to record, whose pairs all begin with key and a dot) and its pairs
// as the save writes them now.
struct Change {
    std::string key;
    bool whole = false;
    std::vector<std::pair<std::string, std::string>> pairs;
};

void collectChanges(std::vector<Change>* out, const void* mine, const void* base, ParseInfo* table,
                    const char* prefix) {
    int count = parserParseInfoSize(table);
    for (int i = 0; i < count; i++) {
        const ParseInfo* pi = &table[i];
        const ParserTypeInfo* info = parserTypeInfo(pi->type);
        if (!info || info->keyword || !info->settings_save) {
            continue;
        }
        char key[SETTINGS_MAX_KEY + 1];
        makeKey(key, sizeof(key), prefix, pi->token);
        if (pi->type == PARSER_EMBEDDEDSTRUCT) {
            collectChanges(out, (const u8*)mine + pi->offset, (const u8*)base + pi->offset, pi->subtable, key);
            continue;
        }
        SettingsData ours = {};
        SettingsData before = {};
        fieldPairs(&ours, pi, mine, prefix);
        fieldPairs(&before, pi, base, prefix);
        if (!samePairs(ours, before)) {
            Change change;
            change.key = key;
            change.whole = info->sub_record;
            for (int k = 0; k < _arrayGetSize(&ours.Pair); k++) {
                change.pairs.emplace_back(ours.Pair[k]->K, ours.Pair[k]->V);
            }
            if (change.pairs.empty() && !change.whole) {
                // A field never written while zero, now zero: the file's
                // value becomes zero all the same.
                change.pairs.emplace_back(key, info->number ? "0" : "");
            }
            out->push_back(change);
        }
        parserDestroy(&ours, parse_SettingsData, false);
        parserDestroy(&before, parse_SettingsData, false);
    }
}

// The blocks of pairs as the save writes them ("Pair" to "EndPair", each line
// ended by eol). False (after an Errorf) when a value cannot be written.
bool blocksText(std::string* out, const std::vector<std::pair<std::string, std::string>>& pairs,
                const std::string& eol) {
    SettingsData data = {};
    data.version = 2;
    for (const auto& p : pairs) {
        addPair(&data, p.first.c_str(), p.second.c_str());
    }
    std::string text;
    bool ok = parserWriteStructForFile(text, &data, parse_SettingsData, 0, 0);
    parserDestroy(&data, parse_SettingsData, false);
    const std::string head = "version 2\n";
    if (!ok || text.compare(0, head.size(), head) != 0) {
        return false;
    }
    out->clear();
    for (size_t i = head.size(); i < text.size(); i++) {
        if (text[i] == '\n') {
            *out += eol;
        } else {
            *out += text[i];
        }
    }
    return true;
}

// One replacement of the bytes [start, end) of the file.
struct Edit {
    size_t start;
    size_t end;
    std::string with;
};

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// The edit that takes the bytes [start, end) out of the file (a block, or a V
// and its value) and keeps every comment byte among them. When only blanks
// share its lines with it (in the file itself, comments counting as text),
// its whole lines go, line end included (*whole set), and each comment kept
// gets a line of its own, indented as the first line was. Otherwise the
// comments kept stay on the line, a blank apart from what is around them (a
// line end after a "//" comment), and, unless something is to take its place
// (replaced), the blanks on one side go with it: those after it when the line
// goes on, those before it when it ends the line.
Edit removal(const std::string& raw, const Blanked& blanked, size_t start, size_t end, const std::string& eol,
             bool replaced, bool* whole_lines = nullptr) {
    size_t a = start;
    while (a > 0 && (raw[a - 1] == ' ' || raw[a - 1] == '\t')) {
        a--;
    }
    size_t b = end;
    while (b < raw.size() && (raw[b] == ' ' || raw[b] == '\t')) {
        b++;
    }
    bool line_start = a == 0 || isLineEnd(raw[a - 1]);
    bool line_end = b == raw.size() || isLineEnd(raw[b]);
    bool whole = line_start && line_end;
    if (whole_lines) {
        *whole_lines = whole;
    }
    std::string indent = raw.substr(a, start - a);
    std::string kept;
    bool ends_line = false;  // kept ends with a line end
    for (size_t i = start; i < end;) {
        if (blanked.kind[i] == TEXT) {
            i++;
            continue;
        }
        size_t j = i;
        while (j < end && blanked.kind[j] != TEXT) {
            j++;
        }
        if (whole) {
            kept += indent;
        } else if (!kept.empty() && !ends_line) {
            kept += " ";
        }
        kept += raw.substr(i, j - i);
        // The line end after a "//" comment is the end of that comment.
        ends_line = whole || blanked.kind[j - 1] == LINE_COMMENT;
        if (ends_line) {
            kept += eol;
        }
        i = j;
    }
    if (whole) {
        if (b < raw.size() && raw[b] == '\r') {
            b++;
        }
        if (b < raw.size() && raw[b] == '\n') {
            b++;
        }
        return {a, b, kept};
    }
    if (!kept.empty() && !ends_line) {
        kept += " ";
    }
    if (replaced) {
        return {start, end, kept};
    }
    if (line_end) {
        // The line's own end follows what is kept.
        if (ends_line) {
            kept.resize(kept.size() - eol.size());
        }
        return {a, end, kept.empty() ? "" : " " + kept.substr(0, kept.size() - (ends_line ? 0 : 1))};
    }
    return {start, b, kept};
}

bool keyOf(const Change& change, const std::string& key) {
    size_t n = change.key.size();
    if (strcasecmp(key.c_str(), change.key.c_str()) == 0) {
        return true;
    }
    return change.whole && key.size() > n && key[n] == '.' && strncasecmp(key.c_str(), change.key.c_str(), n) == 0;
}

// disk_text with the changes put in: the value of each block of a changed
// setting replaced (its V line added or dropped as the value needs), the
// blocks of a changed list replaced by its new ones where the first stood,
// and the blocks of a changed setting the text does not name appended. Every
// other byte stays, every comment among the bytes taken out too. False when a
// value cannot be written (after an Errorf). No two edits overlap: each lies
// in its block or the blanks around it (spaces and tabs, and the line end of
// a block on lines of its own), of the blanks two edits would share the first
// gives them up, and a block gets one edit, as it names one setting (no
// table has a setting whose key is a list's or a record's key and a dot; a
// text spoilt by such a table would fail the read-back of the merge).
bool editText(std::string* out, const char* disk_text, const std::vector<Change>& changes) {
    const std::string raw = disk_text;
    const Blanked blanked = blankedText(disk_text);
    const std::string eol = blanked.text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<Block> blocks = textBlocks(blanked.text);
    std::vector<Edit> edits;
    std::string appended;
    for (const Change& change : changes) {
        std::string text;
        if (!blocksText(&text, change.pairs, eol)) {
            return false;
        }
        bool named = false;
        for (const Block& b : blocks) {
            if (!keyOf(change, b.key)) {
                continue;
            }
            bool first = !named;
            named = true;
            if (change.whole) {
                // Its blocks go; the new ones take the place of the first.
                bool whole = false;
                Edit edit = removal(raw, blanked, b.start, b.end, eol, first && !text.empty(), &whole);
                if (first) {
                    bool lines = whole || b.end == raw.size();
                    edit.with += lines ? text : text.substr(0, text.size() - std::min(text.size(), eol.size()));
                }
                edits.push_back(edit);
                continue;
            }
            const std::string& value = change.pairs[0].second;
            std::string written;  // the value as the save writes it, quotes included
            size_t at = text.find(eol + "\tV ");
            if (at != std::string::npos) {
                size_t from = at + eol.size() + 3;
                size_t to = text.rfind(eol + "EndPair");
                written = text.substr(from, to - from);
            }
            if (value.empty() || written.empty()) {
                if (b.has_value) {
                    edits.push_back(removal(raw, blanked, b.v_start, b.value_end, eol, false));
                }
            } else if (b.has_value) {
                edits.push_back({b.value_start, b.value_end, written});
            } else {
                // A V after the name: on a line of its own, indented as the K
                // line, when the block goes on past the K line's end (what
                // follows the name on its line, a comment, stays there).
                size_t line_end = b.key_end;
                while (line_end < b.end && !(isLineEnd(raw[line_end]) && blanked.kind[line_end] == TEXT)) {
                    line_end++;
                }
                size_t line = blanked.text.find_last_of("\r\n", b.key_start);
                line = line == std::string::npos ? 0 : line + 1;
                std::string indent = blanked.text.substr(line, b.key_start - line);
                if (indent.find_first_not_of(" \t") != std::string::npos) {
                    indent = "\t";
                }
                if (line_end < b.end) {
                    edits.push_back({line_end, line_end, eol + indent + "V " + written});
                } else {
                    edits.push_back({b.key_end, b.key_end, " V " + written});
                }
            }
        }
        if (!named) {
            appended += text;
        }
    }
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
    // Two blocks that go from one line may both take the blanks between
    // them: the first gives them up.
    for (size_t i = 0; i + 1 < edits.size(); i++) {
        size_t next = edits[i + 1].start;
        if (edits[i].end > next && next >= edits[i].start &&
            raw.find_first_not_of(" \t", next) >= std::min(edits[i].end, raw.size())) {
            edits[i].end = next;
        }
    }
    *out = raw;
    for (size_t i = edits.size(); i-- > 0;) {
        out->replace(edits[i].start, edits[i].end - edits[i].start, edits[i].with);
    }
    if (!appended.empty()) {
        if (!out->empty() && out->back() != '\n' && out->back() != '\r') {
            *out += eol;
        }
        *out += appended;
    }
    return true;
}

// A new record of table (size bytes) holding base's values with its lists
// emptied, and the text applied over it. Null when the text does not read
// whole (refusal tells why).
void* recordFrom(const char* disk_text, const void* base, ParseInfo* table, size_t size, ParseInfo* legacy_table,
                 SettingsRefusal* refusal) {
    void* record = calloc(1, size);
    assert_util(record);
    // What the text does not name stays as base has it; its lists are its own.
    parserCopy(table, record, base);
    emptyLists(record, table);
    char* text = settingsReadableText(disk_text);
    settingsKVPairLoadFromMem(text, record, table, legacy_table, refusal);
    free(text);
    settingsCommentsClosed(disk_text, refusal);
    if (refusal->count) {
        parserDestroy(record, table, true);
        return nullptr;
    }
    return record;
}

// The first key whose pairs differ between the records a and b of table, as
// the save writes them; "" when none does.
std::string firstDifference(const void* a, const void* b, ParseInfo* table) {
    SettingsData da = {};
    SettingsData db = {};
    flatten(&da, a, table, nullptr);
    flatten(&db, b, table, nullptr);
    int na = _arrayGetSize(&da.Pair);
    int nb = _arrayGetSize(&db.Pair);
    std::string key;
    for (int i = 0; i < std::max(na, nb) && key.empty(); i++) {
        if (i >= na) {
            key = db.Pair[i]->K;
        } else if (i >= nb || strcmp(da.Pair[i]->K, db.Pair[i]->K) != 0 || strcmp(da.Pair[i]->V, db.Pair[i]->V) != 0) {
            key = da.Pair[i]->K;
        }
    }
    parserDestroy(&da, parse_SettingsData, false);
    parserDestroy(&db, parse_SettingsData, false);
    return key;
}

// Whether edited, the file's text with this process's changes put in, reads
// as it should: over base as merged does (the file's text over base, mine's
// changes taken), and over an empty record as the file's text over an empty
// record with mine's changes taken, so that a setting the edited text no
// longer names (hidden in a comment, or lost) fails even when base holds the
// same value. "" when it does, else how it does not ("would read ...").
std::string editedReadsWrong(const std::string& edited, const char* disk_text, const void* merged, const void* mine,
                             const void* base, ParseInfo* table, size_t size, ParseInfo* legacy_table) {
    void* empty = calloc(1, size);
    assert_util(empty);
    SettingsRefusal refusal;
    void* expected = recordFrom(disk_text, empty, table, size, legacy_table, &refusal);
    if (expected) {
        takeChanges(expected, mine, base, table, nullptr, expected, table);
    }
    void* from_empty = expected ? recordFrom(edited.c_str(), empty, table, size, legacy_table, &refusal) : nullptr;
    void* from_base = from_empty ? recordFrom(edited.c_str(), base, table, size, legacy_table, &refusal) : nullptr;
    std::string why;
    if (!expected || !from_base) {
        char line[384 + 64];
        snprintf(line, sizeof(line), "would not read whole (line %d would be refused: %s)", refusal.line,
                 refusal.reason);
        why = line;
    } else if (parserCompareCaseSensitive(table, from_empty, expected) != 0 ||
               parserCompareCaseSensitive(table, from_base, merged) != 0) {
        std::string key = firstDifference(from_empty, expected, table);
        if (key.empty()) {
            key = firstDifference(from_base, merged, table);
        }
        why = key.empty() ? "would read a setting otherwise" : "would read \"" + key + "\" otherwise";
    }
    for (void* record : {expected, from_empty, from_base}) {
        if (record) {
            parserDestroy(record, table, true);
        }
    }
    parserDestroy(empty, table, true);
    return why;
}

}  // namespace

bool settingsCommentsClosed(const char* disk_text, SettingsRefusal* refusal) {
    size_t at = blankedText(disk_text).unclosed;
    if (at == std::string::npos) {
        return true;
    }
    // Lines as the reader counts them: CR LF and a lone CR end one each.
    int line = 1;
    for (size_t i = 0; i < at; i++) {
        line += disk_text[i] == '\n' || (disk_text[i] == '\r' && disk_text[i + 1] != '\n');
    }
    printf_wrapped("Error: \"/*\" comment is never closed with \"*/\" (line %d)\n", line);
    noteRefusal(refusal, line, "\"/*\" comment is never closed with \"*/\"");
    return false;
}

char* settingsKVPairMergeToMem(const char* disk_text, const void* mine, const void* base, ParseInfo* table, size_t size,
                               ParseInfo* legacy_table, SettingsRefusal* refusal, std::string* not_edited) {
    SettingsRefusal own;
    if (!refusal) {
        refusal = &own;
    }
    if (not_edited) {
        not_edited->clear();
    }
    // What the file and this process's changes make together.
    void* merged = recordFrom(disk_text, base, table, size, legacy_table, refusal);
    if (!merged) {
        return nullptr;
    }
    takeChanges(merged, mine, base, table, nullptr, merged, table);
    char* text = nullptr;
    char* readable = settingsReadableText(disk_text);
    int version = 0;
    bool current = beginsWith(readable, "version") && sscanf(readable, " version %d", &version) == 1 && version >= 2;
    free(readable);
    if (current) {
        // The file's own bytes with the changed settings put in, kept only
        // when they read back as they should. Otherwise nothing is written:
        // the file stays as its user keeps it, and not_edited says why.
        std::vector<Change> changes;
        collectChanges(&changes, mine, base, table, nullptr);
        std::string edited;
        std::string why;
        if (editText(&edited, disk_text, changes)) {
            if (settingsMergeTestSpoil) {
                settingsMergeTestSpoil(&edited);
            }
            why = editedReadsWrong(edited, disk_text, merged, mine, base, table, size, legacy_table);
            if (why.empty()) {
                text = strdup(edited.c_str());
                assert_util(text);
            }
        }
        if (!why.empty()) {
            // The console has what went wrong; the caller is told which
            // settings, the same for each save of the same changes.
            printf_wrapped("The settings text with the changes put in %s; it is not written.\n", why.c_str());
            if (not_edited) {
                *not_edited = changes.size() == 1 ? "the changed setting " : "the changed settings ";
                for (size_t i = 0; i < changes.size(); i++) {
                    *not_edited += (i ? ", \"" : "\"") + changes[i].key + "\"";
                }
                *not_edited += " cannot be written into its text in place";
            }
        }
    } else {
        // An older form is written anew in the current one, whole.
        text = settingsKVPairSaveToMem(merged, table);
    }
    parserDestroy(merged, table, true);
    return text;
}

bool settingsKVPairSave(const char* path, const void* record, ParseInfo* table) {
    char* text = settingsKVPairSaveToMem(record, table);
    if (!text) {
        return false;
    }
    bool ok = fdump(path, "wt", text, (s64)strlen(text));
    free(text);
    return ok;
}

void settingsKVPairLoad(const char* path, void* record, ParseInfo* table) {
    char* text = fload_commented(path, "rt", nullptr, false, true);
    if (!text) {
        return;
    }
    settingsKVPairLoadFromMem(text, record, table, nullptr);
    free(text);
}
