// The thistle planner's trims: which states of a tick go on to the next tick.
#pragma once

#include "thistleRules.h"

// Category text: A B C F N P T H O S each followed by one symbol (20 characters).
enum { THISTLE_CAT_LEN = 20 };

// Moves the states chosen by category (five passes from a narrow to a wide notion
// of low, middle and high) and a random share of random_per_tick into kept,
// drops the rest (each must hold only the reference of states) and empties states.
void trimStatesCat(TStateSet& states, TStateSet& kept);
// The same as trimStatesCat.
void trimStates(TStateSet& states, TStateSet& kept);
// Same contract, with per-vitamin lists of the states near each maximum and a
// random share of at most 1000.
void trimStatesCat2(TStateSet& states, TStateSet& kept);
// Same contract, random choice only (at most about 2000 kept).
void trimStatesRandom(TStateSet& states, TStateSet& kept);
// Fills the shared category buffer for the state and returns it (overwritten by
// the next call); ok is false when a middle vitamin lies away from the midpoint.
const char* catStateRanged(TState* state, const u16 minimum[7], const u16 maximum[7], const u16 range[7],
                           const u16 tolerance[7], bool& ok);
// Returns the one process-wide heap copy of the text, made on first sight.
const char* allocAddString(const char* text);
// Restarts the trim's random generator from its fixed default seed (tests).
void thistleTrimResetRandom();
