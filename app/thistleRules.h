// The thistle planner's growth rules, actions and tick-by-tick search.
#pragma once

#include "thistleState.h"
#include "utilHashTable2.h"

typedef HashTable2<TState*, TState*> TStateSet;

// Applies one game tick to the state in place: nutrient decay, the enabled
// growth rules of thistle_config in order, H/O decay, tick + 1.
void tickState(TState* state);
// Adds the state to the set (key and value) and returns 1, or drops it (it must
// be freshly made) and returns 0 when the set holds an equal state.
int addSucc(TState* state, TStateSet& set);
// As addSucc into next; a state that went in is also copied, ticked and offered
// to ticked. Returns 1 when the state was new to next.
int addSucc2(TState* state, TStateSet& next, TStateSet& ticked);
// Makes every successor of the state: the ticked copy without action, then the
// H, O, saltpeter and dung actions and (first pass only, with do_sun) the sun
// switch. Returns how many new same-tick states went into next.
int addAllSucc(TState* state, TStateSet& next, TStateSet& ticked, bool first);
// Creates a state set of 64 slots with tsHashFunc and tsCmpFunci.
TStateSet* thistleCreateSet();
// Adds the two starting states (sun 0, then sun 99) to an empty set.
void thistleAddStartStates(TStateSet* set);
// Runs num_ticks ticks: last holds the states to expand and, afterwards, the
// final states; next and ticked must be empty and are empty again afterwards.
// Prints one line per tick. The three pointers are swapped as the sets trade roles.
void thistleSearch(TStateSet*& last, TStateSet*& next, TStateSet*& ticked, int num_ticks);
