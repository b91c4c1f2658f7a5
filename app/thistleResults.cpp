#include "thistleResults.h"

#include "thistle.h"
#include "thistleTrim.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilHashTable.h"
#include "utilStrSafe.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

typedef HashTable2<const char*, int> KindCounts;

static const char kind_letters[7] = {'A', 'B', 'C', 'F', 'N', 'P', 'T'};
static const char kind_symbols[3] = {'-', '~', '+'};
// No recipe yet for a requirement in a family.
static const int NO_RECIPE = 1000;
// Every requirement on four different vitamins: 35 vitamin sets x 81 symbol choices.
static const int POSSIBLE_REQUIREMENTS = 2835;

static void vappendf(std::string* out, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int len = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (len <= 0)
        return;
    size_t at = out->size();
    out->resize(at + (size_t)len + 1);
    vsnprintf(&(*out)[at], (size_t)len + 1, format, args);
    out->resize(at + (size_t)len);
}

static void appendf(std::string* out, const char* format, ...) UTIL_PRINTF(2, 3);
static void appendf(std::string* out, const char* format, ...) {
    if (!out)
        return;
    va_list args;
    va_start(args, format);
    vappendf(out, format, args);
    va_end(args);
}

// Prints the text on the console and appends it to the history text.
static void bothf(std::string* out, const char* format, ...) UTIL_PRINTF(2, 3);
static void bothf(std::string* out, const char* format, ...) {
    std::string line;
    va_list args;
    va_start(args, format);
    vappendf(&line, format, args);
    va_end(args);
    printf_wrapped("%s", line.c_str());
    out->append(line);
}

static bool isLabel(const char* text) {
    return strncasecmp(text, "label:", 6) == 0;
}

static inline float amount(u16 v) {
    return v / (float)THISTLE_UNIT;
}

void printState(TState& s) {
    printf_wrapped("%2d, %d, %d, %d, %d, %d, %1.1f, %1.1f, %1.1f, %1.1f, %1.1f, %1.1f, %1.1f, \n", s.tick, s.nit, s.pot,
                   s.h, s.o, s.sun, amount(s.asc), amount(s.bio), amount(s.car), amount(s.fol), amount(s.nia),
                   amount(s.pyr), amount(s.thi));
}

void printState(std::string* out, TState& s) {
    appendf(out, "%2d, %d, %d, %d, %d, %d, %1.2f, %1.2f, %1.2f, %1.2f, %1.2f, %1.2f, %1.2f, \n", s.tick, s.nit, s.pot,
            s.h, s.o, s.sun, amount(s.asc), amount(s.bio), amount(s.car), amount(s.fol), amount(s.nia), amount(s.pyr),
            amount(s.thi));
}

void printHistory(std::string* out, TState* state, Instruction table[THISTLE_RECIPE_TICKS], bool print) {
    if (!state)
        return;
    assert_util(state->tick < THISTLE_RECIPE_TICKS);
    Instruction& entry = table[state->tick];
    TState* parent = state->parent;
    if (parent && parent->tick == state->tick) {
        entry.nit = (u8)(entry.nit + (state->nit - parent->nit) / 20);
        entry.pot = (u8)(entry.pot + (state->pot - parent->pot) / 20);
        entry.h = (u8)(entry.h + (state->h - parent->h) / 20);
        entry.o = (u8)(entry.o + (state->o - parent->o) / 20);
    }
    if (!entry.sun)
        entry.sun = state->sun;
    printHistory(out, parent, table, print);
    if (print && thistle_config.print_history)
        printState(out, *state);
}

const char* catState(TState* s) {
    static char kind[THISTLE_KIND_LEN + 1];
    const u16 amounts[7] = {s->asc, s->bio, s->car, s->fol, s->nia, s->pyr, s->thi};
    for (int i = 0; i < 7; i++) {
        double x = amounts[i] / 384.0;
        kind[i * 2] = kind_letters[i];
        kind[i * 2 + 1] = x <= 20.0 ? '-' : x < 80.0 ? '~' : '+';
    }
    kind[THISTLE_KIND_LEN] = 0;
    return kind;
}

bool meetsCondition(const char* kind, const char* requirement) {
    const char* req = requirement;
    for (const char* k = kind; k[0] && k[1]; k += 2) {
        if (req[0] && k[0] == req[0]) {
            if (k[1] != req[1])
                return false;
            req += req[1] ? 2 : 1;
        }
    }
    return !req[0];
}

bool thistleReadStockLine(const char* line, int* count, char word[64]) {
    // A count, optional blanks and a word, as "%d %s" reads them, but with a
    // count outside int refused instead of left to the conversion.
    word[0] = 0;
    char* end;
    errno = 0;
    long value = strtol(line, &end, 10);
    if (end == line || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    const char* p = end;
    while (isspace((unsigned char)*p))
        p++;
    size_t len = 0;
    while (p[len] && !isspace((unsigned char)p[len]))
        len++;
    if (!len)
        return false;
    size_t copied = len < 63 ? len : 63;
    memcpy(word, p, copied);
    word[copied] = 0;
    *count = (int)value;
    return len == THISTLE_KIND_LEN;
}

static int recipeActions(const Instruction table[THISTLE_RECIPE_TICKS]) {
    int n = 0;
    for (int i = 0; i < THISTLE_RECIPE_TICKS; i++)
        n += table[i].nit + table[i].pot + table[i].h;
    return n;
}

// Counts one final state's kind in its family's counter; a kind new to both
// counters joins the unique list.
static void countKind(const char* kind, KindCounts& mine, KindCounts& other, std::vector<const char*>& unique) {
    int count;
    if (mine.find(kind, &count)) {
        mine.add(allocAddString(kind), count + 1);
        return;
    }
    const char* key = allocAddString(kind);
    mine.add(key, 1);
    if (!other.find(kind, nullptr))
        unique.push_back(key);
}

static int countOf(KindCounts& counts, const char* kind) {
    int n = 0;
    counts.find(kind, &n);
    return n;
}

// Counts the four-vitamin requirements that some reached kind meets; lists them
// in out when print_unique is on.
static int countMetRequirements(KindCounts& counts0, KindCounts& counts_sun, std::string* out) {
    int met = 0;
    char kind[THISTLE_KIND_LEN + 1];
    kind[THISTLE_KIND_LEN] = 0;
    for (int i = 0; i < 7; i++)
        kind[i * 2] = kind_letters[i];
    for (int a = 0; a < 7; a++)
        for (int b = a + 1; b < 7; b++)
            for (int c = b + 1; c < 7; c++)
                for (int d = c + 1; d < 7; d++) {
                    int chosen[4] = {a, b, c, d};
                    int others[3];
                    int j = 0;
                    for (int v = 0; v < 7; v++)
                        if (v != a && v != b && v != c && v != d)
                            others[j++] = v;
                    assert_util(j == 3);
                    for (int combo = 0; combo < 81; combo++) {
                        int rest = combo;
                        for (int q = 0; q < 4; q++) {
                            kind[chosen[q] * 2 + 1] = kind_symbols[rest % 3];
                            rest /= 3;
                        }
                        bool hit = false;
                        for (int fill = 0; fill < 27 && !hit; fill++) {
                            int f = fill;
                            for (int q = 0; q < 3; q++) {
                                kind[others[q] * 2 + 1] = kind_symbols[f % 3];
                                f /= 3;
                            }
                            hit = counts0.find(kind, nullptr) || counts_sun.find(kind, nullptr);
                        }
                        if (!hit)
                            continue;
                        met++;
                        if (thistle_config.print_unique) {
                            for (int q = 0; q < 4; q++)
                                appendf(out, "%c%c", kind[chosen[q] * 2], kind[chosen[q] * 2 + 1]);
                            appendf(out, "\n");
                        }
                    }
                }
    return met;
}

bool printOneOfEach(TStateSet& final_states, float seconds, const char* game) {
    char path[4096];
    sprintf_s(path, sizeof(path), "games/%s/thistle_history.txt", game);
    std::string out;

    int num_desired = thistleDesiredCount();
    std::vector<bool> heading(num_desired);
    std::vector<int> best0(num_desired, NO_RECIPE), best_sun(num_desired, NO_RECIPE);
    std::vector<int> mask(num_desired, 0);
    for (int k = 0; k < num_desired; k++)
        heading[k] = isLabel(thistle_config.desired[k]);

    KindCounts counts0(64, hashString, cmpString);
    KindCounts counts_sun(64, hashString, cmpString);
    std::vector<const char*> unique;

    for (auto it = final_states.begin(); it != final_states.end(); ++it) {
        TState* state = it.key();
        const char* kind = allocAddString(catState(state));
        if (state->sun == 0)
            countKind(kind, counts0, counts_sun, unique);
        else
            countKind(kind, counts_sun, counts0, unique);

        bool wrote = false;
        for (int k = 0; k < num_desired; k++) {
            const char* entry = thistle_config.desired[k];
            if (heading[k] || !meetsCondition(kind, entry))
                continue;
            Instruction table[THISTLE_RECIPE_TICKS];
            memset(table, 0, sizeof(table));
            printHistory(nullptr, state, table, false);
            bool sun_family = table[0].sun != 0;
            mask[k] |= sun_family ? 1 : 2;
            int actions = recipeActions(table);
            int& best = sun_family ? best_sun[k] : best0[k];
            if (actions >= best)
                continue;
            best = actions;
            if (!wrote) {
                wrote = true;
                appendf(&out, "%s\n", kind);
                if (thistle_config.print_history) {
                    Instruction scratch[THISTLE_RECIPE_TICKS];
                    memset(scratch, 0, sizeof(scratch));
                    printHistory(&out, state, scratch, true);
                }
                for (int t = 0; t < THISTLE_RECIPE_TICKS; t++)
                    appendf(&out, "%d,%d,%d,%d,%d,\n", table[t].nit, table[t].pot, table[t].h, table[t].o,
                            table[t].sun);
            }
            appendf(&out, "%s:%d actions\n", entry, actions);
        }
        if (wrote)
            appendf(&out, "------------------------------\n\n");
    }

    int num_stock = _arrayGetSize(&thistle_config.stock);
    for (int k = 0; k < num_desired; k++) {
        const char* entry = thistle_config.desired[k];
        if (heading[k]) {
            bothf(&out, "%s:\n", entry + 6);
            continue;
        }
        bothf(&out, "  Best for %s:%d/%d (%c)\n", entry, best0[k], best_sun[k], "-DN*"[mask[k]]);
        const char* label = "unlabeled";
        for (int s = 0; s < num_stock; s++) {
            const char* line = thistle_config.stock[s];
            int count;
            char word[64];
            if (thistleReadStockLine(line, &count, word)) {
                if (meetsCondition(word, entry))
                    bothf(&out, "\t%d in stock (%s: %s)\n", count, label, word);
            } else if (isLabel(line)) {
                label = line + 6;
            }
        }
    }

    std::sort(unique.begin(), unique.end(), [](const char* a, const char* b) { return strcmp(a, b) < 0; });
    if (thistle_config.print_unique) {
        printf_wrapped("\n");
        printf_wrapped("All unique thistles:\n");
        for (const char* kind : unique)
            printf_wrapped("%s (%d/%d)\n", kind, countOf(counts0, kind), countOf(counts_sun, kind));
    }
    bothf(&out, "  %d  unique states in %1.1fs\n", (int)unique.size(), seconds);

    int met = countMetRequirements(counts0, counts_sun, &out);
    bothf(&out, "  Met %d/%d possible requirements (%1.1f%%)\n", met, POSSIBLE_REQUIREMENTS,
          met * 100 / (float)POSSIBLE_REQUIREMENTS);

    // Resolved where writes go (never into the program's own folders), then
    // replaced whole so that a failed write leaves the previous history intact.
    char disk_path[4096];
    fileLocateForWrite_s(disk_path, sizeof(disk_path), path);
    if (!fileWriteAtomic(disk_path, out.data(), out.size())) {
        Errorf("Could not write %s; the recipes above were not saved.", path);
        return false;
    }
    printf_wrapped("Done!  Recipes for desired requirements saved to %s.\n", path);
    return true;
}
