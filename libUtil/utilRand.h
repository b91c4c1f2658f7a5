// Random numbers: a Mersenne twister with its own state record, one global
// twister, and a caller-held 32-bit xorshift seed that falls back to the C
// library's rand() when it is 0. Not for secrets.
//
// No locks: a generator record or seed must be used by one thread at a time;
// the rand() fallback shares the C library's global generator.
#pragma once

#include "utilTypes.h"

// State of one Mersenne twister (MT19937 with the 69069 seeding).
typedef struct RandMersenneState {
    u32 state[624];  // the twister's words
    u32 index;       // next word to temper; 0: regenerate the words first
    bool seeded;     // the words have been initialised from seed
    u32 seed;        // 0x8F8F8F8F unless randMersenneSeed set another
} RandMersenneState;

extern "C" {

// A new generator, not seeded, with the default seed 0x8F8F8F8F: every such
// generator gives the same sequence. Free it with randMersenneDestroy.
RandMersenneState* randMersenneCreate(void);
// Stores seed, initialises and regenerates the words at once, and sets index
// to 1, so that the first output is the tempered second word. state must not be
// null.
void randMersenneSeed(RandMersenneState* state, int seed);
// Frees the generator; null is ignored.
void randMersenneDestroy(RandMersenneState* state);
// The next tempered 32-bit output. state must not be null.
u32 randMersenneStep(RandMersenneState* state);
// (next output * n) >> 32 in 64 bits: a value in [0, n) for n > 0. n <= 0 gives
// 0 (an output is still consumed). state must not be null.
int randMersenneInt(RandMersenneState* state, int n);
// The next output / 2^32 as a float in [0, 1]. state must not be null.
float randMersenneFloat(RandMersenneState* state);
// The next output of one global twister, created on first use and seeded with
// the low 32 bits of the processor's cycle counter; it lives until the process
// ends.
u32 randSeed(void);
// Advances the xorshift seed (shifts 13, 17, 5) and returns its previous value.
// A seed of 0 stays 0. seed must not be null.
u32 randSeededStep(u32* seed);
// With a non-null, non-zero seed: randSeededStep modulo n (unsigned); otherwise
// rand() modulo n. n = 0 gives 0 (and leaves the seed alone).
int randSeededInt(u32* seed, int n);
// With a non-null, non-zero seed: randSeededStep / 2^32; otherwise
// rand() / 2^31. A float in [0, 1].
float randSeededFloat(u32* seed);

}  // extern "C"
