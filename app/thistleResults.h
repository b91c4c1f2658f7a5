// The thistle planner's results: kinds reached, cheapest recipes per desired
// requirement, stock matches, and the history file games/<game>/thistle_history.txt.
#pragma once

#include "thistleRules.h"

#include <string>

// One tick of a recipe: how often nit, pot, h and o were raised during the tick
// and the sun in force for its growth (0 when not set).
struct Instruction {
    u8 nit;
    u8 pot;
    u8 h;
    u8 o;
    u8 sun;
};

// Entries of a recipe table: ticks 0 to 40.
enum { THISTLE_RECIPE_TICKS = 41, THISTLE_KIND_LEN = 14 };

// Turns the final states into the results: writes the history file atomically
// and prints the summary. Returns false (after reporting it) when the history
// file could not be written; the summary is printed either way.
bool printOneOfEach(TStateSet& final_states, float seconds, const char* game);
// Adds the actions of the state's path into table; with print set and
// print_history on, appends the path's state lines (first state first) to out.
// Nothing for a null state.
void printHistory(std::string* out, TState* state, Instruction table[THISTLE_RECIPE_TICKS], bool print);
// Writes the state line to the console (amounts with one decimal).
void printState(TState& state);
// Appends the state line to out (amounts with two decimals).
void printState(std::string* out, TState& state);
// The kind of the state: A B C F N P T each followed by -, ~ or +, in a shared
// buffer overwritten by the next call.
const char* catState(TState* state);
// True when every letter/symbol pair of the requirement, in the kind's letter
// order, matches the kind; an empty requirement is always met.
bool meetsCondition(const char* kind, const char* requirement);
// Reads a stock line as a count, a blank and a word; true when the word is a
// 14-character kind (word receives it).
bool thistleReadStockLine(const char* line, int* count, char word[64]);
