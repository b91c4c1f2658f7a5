#include "unicodeLookalike.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Decompositions nest only a few levels deep; this bounds a faulty database.
const int MAX_DEPTH = 8;

std::vector<std::string> splitFields(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep))
        out.push_back(field);
    return out;
}

bool parseHex(const std::string& text, unsigned* out) {
    if (text.empty() || text.size() > 6)
        return false;
    unsigned v = 0;
    for (char ch : text) {
        int d = ch >= '0' && ch <= '9'   ? ch - '0'
                : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                         : -1;
        if (d < 0)
            return false;
        v = v * 16 + (unsigned)d;
    }
    *out = v;
    return true;
}

bool isMark(unsigned code, const UnicodeDatabase& db) {
    auto it = db.find(code);
    return it != db.end() && !it->second.category.empty() && it->second.category[0] == 'M';
}

bool isAsciiAlnum(unsigned c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The full decomposition of code (canonical and compatibility mappings applied
// again to every part); the code itself when it has none.
void decompose(unsigned code, const UnicodeDatabase& db, int depth, std::vector<unsigned>* out) {
    auto it = db.find(code);
    if (depth >= MAX_DEPTH || it == db.end() || it->second.decomposition.empty()) {
        out->push_back(code);
        return;
    }
    std::istringstream in(it->second.decomposition);
    std::string part;
    while (in >> part) {
        unsigned c;
        if (part[0] == '<')
            continue;  // the compatibility tag
        if (parseHex(part, &c))
            decompose(c, db, depth + 1, out);
    }
}

// "LATIN CAPITAL LETTER X ..." and "LATIN SMALL LETTER X ..." name the Latin letter X.
char letterFromName(const std::string& name) {
    for (const char* prefix : {"LATIN CAPITAL LETTER ", "LATIN SMALL LETTER "}) {
        std::string p = prefix;
        if (name.compare(0, p.size(), p) != 0 || name.size() <= p.size())
            continue;
        char x = name[p.size()];
        if (x < 'A' || x > 'Z')
            return 0;
        std::string rest = name.substr(p.size() + 1);
        if (!rest.empty() && rest.compare(0, 6, " WITH ") != 0)
            return 0;
        return p[6] == 'S' ? (char)(x - 'A' + 'a') : x;
    }
    return 0;
}

char lookalike(unsigned code, const UnicodeDatabase& db, const LookalikeOverrides& overrides, int depth) {
    auto over = overrides.find(code);
    if (over != overrides.end())
        return over->second;
    auto row = db.find(code);
    if (row == db.end() || depth >= MAX_DEPTH)
        return 0;
    std::vector<unsigned> parts;
    decompose(code, db, 0, &parts);
    if (parts.size() > 1 || parts[0] != code) {
        size_t n = parts.size();
        while (n > 1 && isMark(parts[n - 1], db) && !isMark(parts[0], db))
            n--;
        unsigned base = parts[0];
        bool marks_dropped = n < parts.size();
        if (n == 1 && base >= 0x20 && base <= 0x7E)
            return !marks_dropped || isAsciiAlnum(base) ? (char)base : 0;
        if (n == 1 && base >= 0x80)
            return lookalike(base, db, overrides, depth + 1);
        return 0;
    }
    return letterFromName(row->second.name);
}

}  // namespace

bool unicodeReadDatabase(const char* path, UnicodeDatabase* db) {
    std::ifstream in(path);
    if (!in) {
        fprintf(stderr, "%s: cannot read the Unicode character database\n", path);
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = splitFields(line, ';');
        unsigned code;
        if (f.size() < 6 || !parseHex(f[0], &code))
            continue;
        if (f[1].find("First>") != std::string::npos || f[1].find("Last>") != std::string::npos)
            continue;
        (*db)[code] = UnicodeCharRow{f[1], f[2], f[5]};
    }
    return !db->empty();
}

bool unicodeReadOverrides(const char* path, LookalikeOverrides* overrides) {
    std::ifstream in(path);
    if (!in) {
        fprintf(stderr, "%s: cannot read the override list\n", path);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        std::istringstream words(line);
        std::string range, value;
        if (!(words >> range) || range[0] == '#')
            continue;
        words >> value;
        unsigned first = 0, last = 0;
        size_t dots = range.find("..");
        bool ok = dots == std::string::npos
                      ? parseHex(range, &first) && parseHex(range, &last)
                      : parseHex(range.substr(0, dots), &first) && parseHex(range.substr(dots + 2), &last);
        char c = 0;
        if (value == "space")
            c = ' ';
        else if (value == "none")
            c = 0;
        else if (value.size() == 1 && value[0] > 0x20 && value[0] < 0x7F)
            c = value[0];
        else
            ok = false;
        if (!ok || first > last) {
            fprintf(stderr, "%s(%d): expected \"XXXX[..YYYY] value\"\n", path, number);
            return false;
        }
        for (unsigned code = first; code <= last; code++)
            (*overrides)[code] = c;
    }
    return true;
}

char unicodeLookalike(unsigned code, const UnicodeDatabase& db, const LookalikeOverrides& overrides) {
    return lookalike(code, db, overrides, 0);
}

std::string unicodeTableSource(const UnicodeDatabase& db, const LookalikeOverrides& overrides, unsigned first,
                               unsigned last) {
    std::string rows;
    int count = 0;
    char line[64];
    // Listed overrides may name code points the database lacks; visit both.
    std::map<unsigned, bool> codes;
    for (auto it = db.lower_bound(first); it != db.end() && it->first <= last; ++it)
        codes[it->first] = true;
    for (auto it = overrides.lower_bound(first); it != overrides.end() && it->first <= last; ++it)
        codes[it->first] = true;
    for (const auto& entry : codes) {
        char c = unicodeLookalike(entry.first, db, overrides);
        if (!c)
            continue;
        snprintf(line, sizeof(line), "    {0x%04X, 0x%02X},\n", entry.first, (unsigned)c);
        rows += line;
        count++;
    }
    std::string out;
    out += "// generated by tools/unicodegen from the Unicode character database and\n";
    out += "// tools/unicodeOverrides.txt; do not edit\n";
    out += "#include \"TarnUnicode.h\"\n\n";
    out += "const UnicodeReplacement unicode_replacement_chars[] = {\n" + rows + "};\n";
    out += "const int unicode_replacement_count = " + std::to_string(count) + ";\n";
    return out;
}
