// Random numbers: Mersenne twister records, the global twister and the
// caller-held xorshift seeds.
#include "utilRand.h"

#include "utilCycles.h"

#include <cstdlib>

static const u32 MT_N = 624;
static const u32 MT_M = 397;
static const u32 MT_DEFAULT_SEED = 0x8F8F8F8Fu;

// Fills the words from the stored seed with the 69069 recurrence.
static void mersenneInit(RandMersenneState* st) {
    st->state[0] = st->seed;
    for (u32 i = 1; i < MT_N; i++)
        st->state[i] = st->state[i - 1] * 69069u + 1u;
    st->seeded = true;
}

// Regenerates all 624 words (initialising them first when never seeded).
static void mersenneRegenerate(RandMersenneState* st) {
    if (!st->seeded)
        mersenneInit(st);
    u32* s = st->state;
    for (u32 i = 0; i < MT_N; i++) {
        u32 y = (s[i] & 0x80000000u) | (s[(i + 1) % MT_N] & 0x7FFFFFFFu);
        s[i] = s[(i + MT_M) % MT_N] ^ (y >> 1);
        if (y & 1u)
            s[i] ^= 0x9908B0DFu;
    }
}

RandMersenneState* randMersenneCreate(void) {
    RandMersenneState* st = (RandMersenneState*)calloc(1, sizeof(RandMersenneState));
    st->seed = MT_DEFAULT_SEED;
    return st;
}

void randMersenneSeed(RandMersenneState* state, int seed) {
    state->seed = (u32)seed;
    mersenneInit(state);
    mersenneRegenerate(state);
    state->index = 1;
}

void randMersenneDestroy(RandMersenneState* state) {
    free(state);
}

u32 randMersenneStep(RandMersenneState* state) {
    if (state->index == 0)
        mersenneRegenerate(state);
    u32 y = state->state[state->index];
    state->index = (state->index + 1) % MT_N;
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

int randMersenneInt(RandMersenneState* state, int n) {
    u64 next = randMersenneStep(state);
    if (n <= 0)
        return 0;
    return (int)((next * (u64)n) >> 32);
}

float randMersenneFloat(RandMersenneState* state) {
    return (float)(randMersenneStep(state) / 4294967296.0);
}

u32 randSeed(void) {
    static RandMersenneState* global_state;
    if (!global_state) {
        global_state = randMersenneCreate();
        randMersenneSeed(global_state, (int)(u32)utilReadCycleCounter());
    }
    return randMersenneStep(global_state);
}

u32 randSeededStep(u32* seed) {
    u32 old = *seed;
    u32 x = old;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *seed = x;
    return old;
}

int randSeededInt(u32* seed, int n) {
    if (n == 0)
        return 0;
    if (seed && *seed)
        return (int)(randSeededStep(seed) % (u32)n);
    return rand() % n;
}

float randSeededFloat(u32* seed) {
    if (seed && *seed)
        return (float)(randSeededStep(seed) / 4294967296.0);
    return (float)(rand() / 2147483648.0);
}
