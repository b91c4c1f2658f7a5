#include "thistleState.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilHashTable.h"

#include <cstdlib>
#include <cstring>

// Free records; popped from the end, released records appended.
static TState** free_states;
static int pool_blocks;
u64 thistle_states_made;

void initState(TState& state) {
    memset(&state, 0, sizeof(state));
    state.nit = state.pot = state.h = state.o = 50;
}

static void poolAddBlock() {
    TState* block = (TState*)malloc(sizeof(TState) * THISTLE_POOL_BLOCK);
    if (!block) {
        // Nothing sensible is left to do without memory for the search.
        Errorf("Out of memory: could not allocate %d more thistle states.", THISTLE_POOL_BLOCK);
        exit(1);
    }
    pool_blocks++;
    for (int i = 0; i < THISTLE_POOL_BLOCK; i++)
        _arrayAdd(&free_states, &block[i]);
}

TState* allocState() {
    if (!_arrayGetSize(&free_states))
        poolAddBlock();
    return (TState*)_arrayPop(&free_states);
}

TState* dupstate(TState* state) {
    TState* copy = allocState();
    thistle_states_made++;
    *copy = *state;
    copy->parent = state;
    copy->refs = 1;
    state->refs++;
    return copy;
}

// Releases the record once nothing holds it: the parent first (its reference
// from this record goes), then the record itself back to the pool.
static void releaseRef(TState* state) {
    state->refs--;
    if (state->refs)
        return;
    if (state->parent)
        releaseRef(state->parent);
    _arrayAdd(&free_states, state);
}

void freeState(TState* state, bool check) {
    if (!state)
        return;
    state->refs--;
    if (!state->refs) {
        if (state->parent)
            releaseRef(state->parent);
        _arrayAdd(&free_states, state);
    } else if (check) {
        assert_util(0);
    }
}

void tsHashKey(const TState* state, u8 key[TSTATE_KEY_SIZE]) {
    key[0] = state->nit;
    key[1] = state->pot;
    key[2] = state->h;
    key[3] = state->o;
    key[4] = state->sun;
    key[5] = 0;
    const u16 amounts[7] = {state->asc, state->bio, state->car, state->fol, state->nia, state->pyr, state->thi};
    for (int i = 0; i < 7; i++) {
        key[6 + i * 2] = (u8)(amounts[i] & 0xff);
        key[7 + i * 2] = (u8)(amounts[i] >> 8);
    }
}

u32 tsHashFunc(TState* state) {
    u8 key[TSTATE_KEY_SIZE];
    tsHashKey(state, key);
    return (u32)hashFunction(key, TSTATE_KEY_SIZE);
}

#define TS_CMP_FIELD(f)   \
    if (lhs->f != rhs->f) \
        return (int)lhs->f - (int)rhs->f;

// The sets ask only whether two states are equal, and most probes meet a state
// that differs: compare the four levels, then the amounts, as whole words
// first, and look for the differing field only where a word differs.
int tsCmpFunci(TState* lhs, TState* rhs) {
    u32 levels_l, levels_r;
    memcpy(&levels_l, &lhs->nit, sizeof(levels_l));
    memcpy(&levels_r, &rhs->nit, sizeof(levels_r));
    if (levels_l != levels_r) {
        TS_CMP_FIELD(nit)
        TS_CMP_FIELD(pot)
        TS_CMP_FIELD(h)
        TS_CMP_FIELD(o)
    }
    TS_CMP_FIELD(sun)
    u64 a_l, a_r, b_l, b_r;
    memcpy(&a_l, &lhs->asc, sizeof(a_l));  // asc, bio, car, fol
    memcpy(&a_r, &rhs->asc, sizeof(a_r));
    memcpy(&b_l, &lhs->fol, sizeof(b_l));  // fol, nia, pyr, thi
    memcpy(&b_r, &rhs->fol, sizeof(b_r));
    if (a_l == a_r && b_l == b_r)
        return 0;
    TS_CMP_FIELD(asc)
    TS_CMP_FIELD(bio)
    TS_CMP_FIELD(car)
    TS_CMP_FIELD(fol)
    TS_CMP_FIELD(nia)
    TS_CMP_FIELD(pyr)
    TS_CMP_FIELD(thi)
    return 0;
}
#undef TS_CMP_FIELD

#define TS_LESS_FIELD(f)  \
    if (lhs->f != rhs->f) \
        return lhs->f < rhs->f ? 1 : 0;

int tsCmpFunc(TState* lhs, TState* rhs) {
    TS_LESS_FIELD(nit)
    TS_LESS_FIELD(pot)
    TS_LESS_FIELD(h)
    TS_LESS_FIELD(o)
    TS_LESS_FIELD(sun)
    TS_LESS_FIELD(asc)
    TS_LESS_FIELD(bio)
    TS_LESS_FIELD(car)
    TS_LESS_FIELD(fol)
    TS_LESS_FIELD(nia)
    TS_LESS_FIELD(pyr)
    TS_LESS_FIELD(thi)
    return 0;
}
#undef TS_LESS_FIELD

u64 dobbshash(const u8* bytes, u64 length, u64 initval) {
    return hash(bytes, length, initval);
}

int thistlePoolFreeCount() {
    return _arrayGetSize(&free_states);
}

int thistlePoolBlockCount() {
    return pool_blocks;
}
