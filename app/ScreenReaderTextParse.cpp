// Reading text from the stripped buffer: the line detector that finds
// baselines in a region, the column-by-column glyph recognition of one line
// against the character templates, and training, which writes the template
// line of a glyph on screen.
#include "ScreenReaderText.h"
#include "ScreenReaderTextInternal.h"

#include "utilAssert.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Rows of a glyph column; the baseline is row 9 of them.
static const int GLYPH_ROWS = 13;
static const int BASELINE_ROW = 9;
// Candidates kept for one column at most.
static const int MAX_CANDIDATES = 250;
// Rows skipped after a line that was read: the next baseline examined lies
// this far below.
static const int LINE_STEP = 14;
// A row holding a run of this many ink pixels is a rule, not text.
static const int RULE_RUN = 16;

void textColumnMasks(const TextPixels& px, s64 x, s64 top, int* solid, int* edge) {
    int s = 0, e = 0;
    if (x >= 0 && x < px.w) {
        for (int j = 0; j < GLYPH_ROWS; j++) {
            u32 p = px.at(x, top + j);
            u32 r = p >> 20 & 0xF, g = p >> 12 & 0xF, b = p >> 4 & 0xF;
            if (r == 0xF && g == 0xF && b == 0xF)
                continue;
            bool is_edge = (r && r != 0xF) || (g && g != 0xF) || (b && b != 0xF);
            (is_edge ? e : s) |= 1 << j;
        }
    }
    *solid = s;
    *edge = e;
}

namespace {

// The templates with an index by first column, so a new glyph starts from the
// templates whose first column matches instead of the whole table. Ties keep
// file order: the index is sorted by masks, then by position in the file.
u64 columnKey(int solid, int edge) {
    return (u64)(u32)solid << 32 | (u32)edge;
}

struct GlyphTable {
    const CharTemplate* t;
    int count;
    std::vector<int> by_first;

    GlyphTable() {
        t = textTemplates(&count);
        by_first.resize((size_t)count);
        for (int i = 0; i < count; i++)
            by_first[(size_t)i] = i;
        std::sort(by_first.begin(), by_first.end(),
                  [this](int a, int b) { return firstKey(a) != firstKey(b) ? firstKey(a) < firstKey(b) : a < b; });
    }
    u64 firstKey(int i) const { return columnKey(t[i].solid[0], t[i].edge[0]); }
};

// Keeps the candidate when the list has room; reports each one beyond.
void keepCandidate(std::vector<int>* out, int i) {
    if ((int)out->size() >= MAX_CANDIDATES) {
        Errorf("curPotential overrun");
        return;
    }
    out->push_back(i);
}

char* readLine(TextPixels& px, const GlyphTable& table, int* x, int top, int width) {
    std::vector<int> cands, next;
    bool all = true;  // the candidate list is every template
    int k = 0, blanks = 0, len = 0;
    bool emitted = false;
    char* text = nullptr;
    auto accept = [&](const CharTemplate& g, s64 first) {
        if (!emitted)
            *x = (int)first;
        emitted = true;
        text = addChars(text, g.text, &len);
    };
    s64 c = *x;
    // Columns left of the buffer are blank and nothing is in progress there.
    if (c < 0)
        c = 0;
    for (; c < (s64)*x + width; c++) {
        // Right of the buffer every column is blank: once no glyph is in
        // progress nothing more is read but spaces, which are cut at the end.
        if (c >= px.w && k == 0)
            break;
        int s, e;
        textColumnMasks(px, c, top, &s, &e);
        if (!s && !e) {
            blanks++;
            if (k > 0) {
                for (int i : cands) {
                    if (table.t[i].width == k) {
                        accept(table.t[i], c - k);
                        break;
                    }
                }
            }
            if (emitted && blanks >= 4) {
                text = addChar(text, ' ', &len);
                blanks = 0;
            }
            k = 0;
            all = true;
            continue;
        }
        if (blanks == 3 && emitted && __builtin_popcount((unsigned)(s | e)) <= 2)
            text = addChar(text, ' ', &len);
        blanks = 0;
        int n = k + 1;
        if (n > TEXT_MAX_GLYPH_COLUMNS)
            break;
        next.clear();
        if (all) {
            u64 key = columnKey(s, e);
            auto lo = std::lower_bound(table.by_first.begin(), table.by_first.end(), key,
                                       [&table](int i, u64 v) { return table.firstKey(i) < v; });
            for (auto it = lo; it != table.by_first.end() && table.firstKey(*it) == key; ++it)
                keepCandidate(&next, *it);
        } else {
            for (int i : cands) {
                const CharTemplate& g = table.t[i];
                if (g.width >= n && g.solid[n - 1] == s && g.edge[n - 1] == e)
                    keepCandidate(&next, i);
            }
        }
        if (next.empty()) {
            k = 0;
            all = true;
        } else if (next.size() == 1 && n >= table.t[next[0]].width - 1) {
            const CharTemplate& g = table.t[next[0]];
            accept(g, c - n + 1);
            s64 after = c + g.width - n + 1;
            if (g.text[0] == 'f' && px.px && after < px.w && top >= 0 && top < px.h)
                px.px[(size_t)(px.h - 1 - top) * (size_t)px.w + (size_t)after] = 0xFFFFFFFFu;
            c = after - 1;
            k = 0;
            all = true;
        } else {
            k = n;
            cands.swap(next);
            all = false;
        }
    }
    if (!text)
        return nullptr;
    stripTrailingSpaces(text);
    if (!*text) {
        free(text);
        return nullptr;
    }
    return text;
}

// Ink of one row over the detector's columns: how many pixels, and whether a
// rule-long run occurs (the inked columns are kept as bits beside it).
struct RowInk {
    int count;
    bool rule;
};

}  // namespace

char* parseTextLine(int* x, int top, int width) {
    TextPixels px = textPixels();
    GlyphTable table;
    return readLine(px, table, x, top, width);
}

void parseTextRegion(int x, int y, int w, int h, int* count, char*** texts, location** locations) {
    *count = 0;
    *texts = nullptr;
    *locations = nullptr;
    if (!textEnsureTemplates())
        return;
    TextPixels px = textPixels();
    GlyphTable table;
    // Baselines r run from y + 9 while r < y + h - 3; rows outside the buffer
    // hold no ink and are never baselines.
    s64 r0 = std::max<s64>((s64)y + BASELINE_ROW, 0);
    s64 r1 = std::min<s64>((s64)y + h - 3, px.h);
    // The detector looks at the first w - 1 columns from x.
    s64 c0 = std::max<s64>(x, 0);
    s64 c1 = std::min<s64>((s64)x + w - 1, px.w);
    if (r0 >= r1 || c0 >= c1)
        return;
    int cols = (int)(c1 - c0);
    size_t words = ((size_t)cols + 63) / 64;
    // Rows r0 .. r1 + 3 are examined; each is classified once.
    int rows = (int)(std::min<s64>(r1 + 4, px.h) - r0);
    std::vector<RowInk> ink((size_t)rows);
    std::vector<u64> bits((size_t)rows * words, 0);
    for (int i = 0; i < rows; i++) {
        s64 r = r0 + i;
        u64* b = &bits[(size_t)i * words];
        int n = 0, run = 0;
        bool rule = false;
        // Inside the buffer a missing strip reads 0, which is ink.
        const u32* row = px.px ? px.px + (size_t)(px.h - 1 - r) * (size_t)px.w + (size_t)c0 : nullptr;
        for (int c = 0; c < cols; c++) {
            if (!row || row[c] != 0xFFFFFFFFu) {
                n++;
                b[c >> 6] |= (u64)1 << (c & 63);
                rule = rule || ++run >= RULE_RUN;
            } else {
                run = 0;
            }
        }
        ink[(size_t)i] = RowInk{n, rule};
    }
    auto inkAt = [&](s64 r) { return r - r0 < rows ? ink[(size_t)(r - r0)].count : 0; };
    int cap = 0;
    for (s64 r = r0; r < r1; r++) {
        int i = (int)(r - r0);
        if (inkAt(r + 4) || ink[(size_t)i].rule)
            continue;
        int below = 0;
        for (size_t wd = 0; wd < words; wd++) {
            u64 m = 0;
            for (int d = 1; d <= 3; d++)
                if (i + d < rows)
                    m |= bits[(size_t)(i + d) * words + wd];
            below += __builtin_popcountll(m);
        }
        if (ink[(size_t)i].count <= 2 * below + 2)
            continue;
        int lx = x;
        char* line = readLine(px, table, &lx, (int)(r - BASELINE_ROW), w);
        if (!line)
            continue;
        if (*count == cap) {
            cap = cap ? cap * 2 : 8;
            *texts = (char**)realloc(*texts, (size_t)cap * sizeof(char*));
            *locations = (location*)realloc(*locations, (size_t)cap * sizeof(location));
            assert_util(*texts && *locations);
        }
        (*texts)[*count] = line;
        (*locations)[*count] = location{lx, (int)(r - BASELINE_ROW)};
        (*count)++;
        r += LINE_STEP - 1;
    }
}

void freeParsedText(int count, char** texts, location* locations) {
    for (int i = 0; texts && i < count; i++)
        free(texts[i]);
    free(texts);
    free(locations);
}

// ---- Training -----------------------------------------------------------------

const char* trainTextReader(int x, int y, int maxColumns, char character) {
    static char line[1024];
    int limit = std::min(maxColumns, TEXT_MAX_GLYPH_COLUMNS);
    TextPixels px = textPixels();
    int solid[TEXT_MAX_GLYPH_COLUMNS], edge[TEXT_MAX_GLYPH_COLUMNS];
    int n = 0;
    bool too_wide = false;
    if (limit > 0) {
        s64 c = std::max<s64>(x, 0);
        int s = 0, e = 0;
        for (; c < px.w; c++) {
            textColumnMasks(px, c, y, &s, &e);
            if (s || e)
                break;
        }
        if (c >= px.w)
            return nullptr;
        // Record up to limit columns; the glyph must end (a blank column or
        // the buffer's edge) right after them.
        for (; c < px.w && (s || e); textColumnMasks(px, ++c, y, &s, &e)) {
            if (n == limit) {
                too_wide = true;
                break;
            }
            solid[n] = s;
            edge[n] = e;
            n++;
        }
    }
    if (limit <= 0 || (too_wide && limit < TEXT_MAX_GLYPH_COLUMNS)) {
        snprintf(line, sizeof(line), "0,%c", character);
    } else if (too_wide) {
        printf_wrapped("Too much Stuff Found\n");
        return nullptr;
    } else {
        int at = snprintf(line, sizeof(line), "%d,", n);
        for (int i = 0; i < 2 * n; i++)
            at += snprintf(line + at, sizeof(line) - (size_t)at, "%d,", i < n ? solid[i] : edge[i - n]);
        snprintf(line + at, sizeof(line) - (size_t)at, "%c", character);
    }
    printf_wrapped("%s\n", line);
    return line;
}
