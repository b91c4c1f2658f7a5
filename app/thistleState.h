// The thistle planner's search state: one garden after some sequence of actions,
// pooled records shared between parents and children by reference count.
#pragma once

#include "utilTypes.h"

#include <cstddef>

// Amount units: 384 is 1.0; no amount ever exceeds 38016 (99.0).
enum {
    THISTLE_UNIT = 384,
    THISTLE_AMOUNT_MAX = 38016,
    THISTLE_POOL_BLOCK = 10000,
};

// The four levels nit..o and the seven amounts asc..thi each lie next to one
// another (the comparison reads them as whole words).
struct TState {
    u8 nit;                                 // Nit level, multiples of 10, at most 49
    u8 pot;                                 // Pot level, multiples of 10, at most 59
    u8 h;                                   // H level, multiples of 10, at most 99
    u8 o;                                   // O level, multiples of 10, at most 99
    u8 sun;                                 // 0, 33 or 99
    u16 asc, bio, car, fol, nia, pyr, thi;  // vitamin amounts in 1/384 units
    u8 saltpeter_uses;
    u8 dung_uses;
    u8 h_adds;
    u8 tick;         // ticks applied so far
    u8 refs;         // holder (set or maker) plus one per live child
    TState* parent;  // the state this one was copied from; null for starting states
};

// Length of the hash key: five levels, a zero byte, seven 16-bit amounts.
enum { TSTATE_KEY_SIZE = 20 };

// Clears every field and sets nit, pot, h and o to 50.
void initState(TState& state);
// Takes a record from the pool, copies the state into it with parent = state and
// refs = 1, and adds a reference to the state. The state must not be null.
TState* dupstate(TState* state);
// Takes a pooled record without touching it (the caller fills every field).
// Used for the two starting states.
TState* allocState();
// Drops one reference (nothing for null). At zero the record goes back to the
// pool and its parent loses the reference it held, up the chain. With check set
// the state must have been the last reference: otherwise the check "0" fails.
void freeState(TState* state, bool check);

// Writes the 20-byte hash key of the state into key.
void tsHashKey(const TState* state, u8 key[TSTATE_KEY_SIZE]);
// Hash of the state's identity (levels and amounts): hashFunction over its key.
u32 tsHashFunc(TState* state);
// 0 when the identities are equal; otherwise lhs minus rhs at the first differing
// field, in the order nit, pot, h, o, sun, asc .. thi.
int tsCmpFunci(TState* lhs, TState* rhs);
// Less-than over the same fields: 1 when lhs is smaller at the first difference.
int tsCmpFunc(TState* lhs, TState* rhs);
// Bob Jenkins' lookup2 hash with 64-bit working values (the library's hash).
u64 dobbshash(const u8* bytes, u64 length, u64 initval);
// The process's memory use in bytes as the per-tick line shows it: Windows its
// page-file usage; 0 on Linux.
u64 getMemUsage();
// Above this memory use the planner warns after each tick that it may crash.
const u64 THISTLE_HIGH_MEMORY = 1700000000;

// States made by dupstate since the process started (for benchmarks).
extern u64 thistle_states_made;

// Number of records currently free in the pool, and blocks allocated so far.
int thistlePoolFreeCount();
int thistlePoolBlockCount();

static_assert(offsetof(TState, o) == offsetof(TState, nit) + 3, "levels must be adjacent");
static_assert(offsetof(TState, thi) == offsetof(TState, asc) + 12, "amounts must be adjacent");
