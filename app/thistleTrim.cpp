#include "thistleTrim.h"

#include "thistle.h"
#include "utilAssert.h"
#include "utilHashTable.h"
#include "utilRand.h"

#include <cstring>
#include <vector>

typedef HashTable2<const char*, int> CategoryCounts;

// The trim's generator: never seeded, so a configuration always keeps the same states.
static RandMersenneState* rm = randMersenneCreate();
static CategoryCounts* cat_table;
static CategoryCounts* cat_table2;
static HashTable2<const char*, const char*>* interned;
static char cat_buffer[THISTLE_CAT_LEN + 1];

void thistleTrimResetRandom() {
    randMersenneDestroy(rm);
    rm = randMersenneCreate();
}

const char* allocAddString(const char* text) {
    if (!interned)
        interned = new HashTable2<const char*, const char*>(64, hashString, cmpString);
    const char* found;
    if (interned->find(text, &found))
        return found;
    char* copy = strdup(text);
    bool b = interned->add(copy, copy, false);
    assert_util(b);
    return copy;
}

// Amount i of the state in the order asc, bio, car, fol, nia, pyr, thi (the
// amounts lie next to one another in the record).
static inline int vitamin(const TState* s, int i) {
    return (&s->asc)[i];
}

// The bounds catStateRanged compares each vitamin against, worked out once per
// pass: at most low reads "-", else at least high reads "+", else "~" and ok
// only within mid_lo..mid_hi.
struct CategoryBounds {
    int low[7], high[7], mid_lo[7], mid_hi[7];
};

static void boundsFor(const u16 minimum[7], const u16 maximum[7], const u16 range[7], const u16 tolerance[7],
                      CategoryBounds& b) {
    for (int i = 0; i < 7; i++) {
        int lo = minimum[i], hi = maximum[i], r = range[i], t = tolerance[i];
        int m = lo + (hi - lo) / 2;
        b.low[i] = lo + r;
        b.high[i] = hi - r;
        b.mid_lo[i] = m - t;
        b.mid_hi[i] = m + t;
    }
}

// Digit characters behind H and O for every level value.
struct LevelDigits {
    char h[256], o[256];
    LevelDigits() {
        for (int v = 0; v < 256; v++) {
            if (v <= 20)
                h[v] = '2';
            else if (v >= 50 && v <= 60)
                h[v] = '5';
            else if (v >= 80)
                h[v] = '8';
            else
                h[v] = (char)('0' + v / 10);
            if (v > 60)
                o[v] = (char)('0' + v / 10 % 10);
            else if (v <= 29)
                o[v] = '3';
            else if (v >= 50)
                o[v] = '5';
            else
                o[v] = (char)('0' + v / 10);
        }
    }
};

static const char* categoryOf(TState* s, const CategoryBounds& b, bool& ok) {
    static const LevelDigits digits;
    static const char letters[7] = {'A', 'B', 'C', 'F', 'N', 'P', 'T'};
    ok = true;
    char* out = cat_buffer;
    for (int i = 0; i < 7; i++) {
        int v = vitamin(s, i);
        char sym;
        if (v <= b.low[i]) {
            sym = '-';
        } else if (v >= b.high[i]) {
            sym = '+';
        } else {
            sym = '~';
            if (v < b.mid_lo[i] || v > b.mid_hi[i])
                ok = false;
        }
        out[i * 2] = letters[i];
        out[i * 2 + 1] = sym;
    }
    out[14] = 'H';
    out[15] = digits.h[s->h];
    out[16] = 'O';
    out[17] = digits.o[s->o];
    out[18] = 'S';
    out[19] = s->sun == 99 ? '+' : s->sun == 33 ? '~' : '-';
    out[20] = 0;
    return cat_buffer;
}

const char* catStateRanged(TState* s, const u16 minimum[7], const u16 maximum[7], const u16 range[7],
                           const u16 tolerance[7], bool& ok) {
    CategoryBounds b;
    boundsFor(minimum, maximum, range, tolerance, b);
    return categoryOf(s, b, ok);
}

static void minMaxOf(TStateSet& states, u16 minimum[7], u16 maximum[7]) {
    bool seen = false;
    for (int i = 0; i < 7; i++)
        minimum[i] = maximum[i] = 0;
    for (auto it = states.begin(); it != states.end(); ++it) {
        TState* s = it.key();
        for (int i = 0; i < 7; i++) {
            u16 v = (u16)vitamin(s, i);
            if (!seen || v < minimum[i])
                minimum[i] = v;
            if (!seen || v > maximum[i])
                maximum[i] = v;
        }
        seen = true;
    }
}

static void rangesFor(int p, const u16 minimum[7], const u16 maximum[7], u16 range[7], u16 tolerance[7]) {
    for (int i = 0; i < 7; i++)
        range[i] = tolerance[i] = (u16)((maximum[i] - minimum[i]) >> (p + 3));
}

// Chooses the state when its category has fewer than limit picks in this pass
// (and it is ok, except in the last pass); a chosen state moves to kept.
static bool pickByCategory(TState* s, int p, int limit, CategoryCounts* table, const CategoryBounds& bounds,
                           TStateSet& states, TStateSet& kept) {
    bool ok;
    const char* cat = categoryOf(s, bounds, ok);
    if (p != -1 && !ok)
        return false;
    int count = 0;
    bool present = table->find(cat, &count);
    if (present && count >= limit)
        return false;
    table->add(allocAddString(cat), present ? count + 1 : 1);
    kept.add(s, s);
    states.remove(s);
    return true;
}

// Keeps each remaining state with the chance quota / n; drops the others.
static void keepRandomShare(TStateSet& states, TStateSet& kept, int limit) {
    int n = states.size();
    int quota = limit < n ? limit : n;
    for (auto it = states.begin(); it != states.end(); ++it) {
        TState* s = it.key();
        if (randMersenneInt(rm, n) < quota)
            kept.add(s, s);
        else
            freeState(s, true);
    }
}

void trimStatesCat(TStateSet& states, TStateSet& kept) {
    u16 minimum[7], maximum[7], range[7], tolerance[7];
    minMaxOf(states, minimum, maximum);
    if (!cat_table)
        cat_table = new CategoryCounts(64, hashString, cmpString);
    for (int p = 3; p >= -1; p--) {
        cat_table->clear();
        rangesFor(p, minimum, maximum, range, tolerance);
        CategoryBounds bounds;
        boundsFor(minimum, maximum, range, tolerance, bounds);
        for (auto it = states.begin(); it != states.end(); ++it)
            pickByCategory(it.key(), p, 4, cat_table, bounds, states, kept);
    }
    keepRandomShare(states, kept, thistle_config.random_per_tick);
    states.clear();
}

void trimStates(TStateSet& states, TStateSet& kept) {
    trimStatesCat(states, kept);
}

void trimStatesCat2(TStateSet& states, TStateSet& kept) {
    u16 minimum[7], maximum[7], range[7], tolerance[7];
    minMaxOf(states, minimum, maximum);
    if (!cat_table2)
        cat_table2 = new CategoryCounts(64, hashString, cmpString);
    for (int p = 3; p >= -1; p--) {
        rangesFor(p, minimum, maximum, range, tolerance);
        std::vector<TState*> lists[7];
        for (auto it = states.begin(); it != states.end(); ++it) {
            TState* s = it.key();
            for (int i = 0; i < 7; i++)
                if (vitamin(s, i) >= (int)maximum[i] - (int)range[i])
                    lists[i].push_back(s);
        }
        for (int i = 0; i < 7; i++) {
            cat_table2->clear();
            if (lists[i].empty())
                continue;
            for (int j = 0; j < 7; j++) {
                minimum[j] = maximum[j] = (u16)vitamin(lists[i][0], j);
                for (TState* s : lists[i]) {
                    u16 v = (u16)vitamin(s, j);
                    if (v < minimum[j])
                        minimum[j] = v;
                    if (v > maximum[j])
                        maximum[j] = v;
                }
            }
            rangesFor(p, minimum, maximum, range, tolerance);
            CategoryBounds bounds;
            boundsFor(minimum, maximum, range, tolerance, bounds);
            for (TState* s : lists[i]) {
                if (!states.find(s, nullptr))
                    continue;
                pickByCategory(s, p, 3, cat_table2, bounds, states, kept);
            }
        }
    }
    keepRandomShare(states, kept, 1000);
    states.clear();
}

void trimStatesRandom(TStateSet& states, TStateSet& kept) {
    keepRandomShare(states, kept, 2000);
    states.clear();
}
