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

void thistleTrimResetRandom()
{
    randMersenneDestroy(rm);
    rm = randMersenneCreate();
}

const char* allocAddString(const char* text)
{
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
static inline int vitamin(const TState* s, int i)
{
    return (&s->asc)[i];
}

const char* catStateRanged(TState* s, const u16 minimum[7], const u16 maximum[7],
                           const u16 range[7], const u16 tolerance[7], bool& ok)
{
    static const char letters[7] = {'A', 'B', 'C', 'F', 'N', 'P', 'T'};
    ok = true;
    char* out = cat_buffer;
    for (int i = 0; i < 7; i++) {
        int v = vitamin(s, i);
        int lo = minimum[i], hi = maximum[i], r = range[i], t = tolerance[i];
        char sym;
        if (v <= lo + r) {
            sym = '-';
        } else if (v >= hi - r) {
            sym = '+';
        } else {
            sym = '~';
            int m = lo + (hi - lo) / 2;
            if (v < m - t || v > m + t)
                ok = false;
        }
        *out++ = letters[i];
        *out++ = sym;
    }
    char hd;
    if (s->h <= 20)
        hd = '2';
    else if (s->h >= 50 && s->h <= 60)
        hd = '5';
    else if (s->h >= 80)
        hd = '8';
    else
        hd = (char)('0' + s->h / 10);
    char od;
    if (s->o > 60)
        od = (char)('0' + s->o / 10);
    else if (s->o <= 29)
        od = '3';
    else if (s->o >= 50)
        od = '5';
    else
        od = (char)('0' + s->o / 10);
    *out++ = 'H';
    *out++ = hd;
    *out++ = 'O';
    *out++ = od;
    *out++ = 'S';
    *out++ = s->sun == 99 ? '+' : s->sun == 33 ? '~' : '-';
    *out = 0;
    return cat_buffer;
}

static void minMaxOf(TStateSet& states, u16 minimum[7], u16 maximum[7])
{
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

static void rangesFor(int p, const u16 minimum[7], const u16 maximum[7], u16 range[7],
                      u16 tolerance[7])
{
    for (int i = 0; i < 7; i++)
        range[i] = tolerance[i] = (u16)((maximum[i] - minimum[i]) >> (p + 3));
}

// Chooses the state when its category has fewer than limit picks in this pass
// (and it is ok, except in the last pass); a chosen state moves to kept.
static bool pickByCategory(TState* s, int p, int limit, CategoryCounts* table,
                           const u16 minimum[7], const u16 maximum[7], const u16 range[7],
                           const u16 tolerance[7], TStateSet& states, TStateSet& kept)
{
    bool ok;
    const char* cat = catStateRanged(s, minimum, maximum, range, tolerance, ok);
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
static void keepRandomShare(TStateSet& states, TStateSet& kept, int limit)
{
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

void trimStatesCat(TStateSet& states, TStateSet& kept)
{
    u16 minimum[7], maximum[7], range[7], tolerance[7];
    minMaxOf(states, minimum, maximum);
    if (!cat_table)
        cat_table = new CategoryCounts(64, hashString, cmpString);
    for (int p = 3; p >= -1; p--) {
        cat_table->clear();
        rangesFor(p, minimum, maximum, range, tolerance);
        for (auto it = states.begin(); it != states.end(); ++it)
            pickByCategory(it.key(), p, 4, cat_table, minimum, maximum, range, tolerance, states,
                           kept);
    }
    keepRandomShare(states, kept, thistle_config.random_per_tick);
    states.clear();
}

void trimStates(TStateSet& states, TStateSet& kept)
{
    trimStatesCat(states, kept);
}

void trimStatesCat2(TStateSet& states, TStateSet& kept)
{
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
            for (TState* s : lists[i]) {
                if (!states.find(s, nullptr))
                    continue;
                pickByCategory(s, p, 3, cat_table2, minimum, maximum, range, tolerance, states,
                               kept);
            }
        }
    }
    keepRandomShare(states, kept, 1000);
    states.clear();
}

void trimStatesRandom(TStateSet& states, TStateSet& kept)
{
    keepRandomShare(states, kept, 2000);
    states.clear();
}
