// The console thistle planner: configuration and entry point.
#pragma once

#include "utilTypes.h"

struct ParseInfo;

// Most `desired` entries the result tables hold; entries beyond are ignored.
enum {
    THISTLE_MAX_DESIRED = 1023,
    THISTLE_MAX_TICKS = 40,
};

// The planner's configuration, read from games/<game>/config_thistle*.txt.
struct ThistleConfig {
    int print_unique;
    int print_history;
    int num_ticks;
    int max_dung;
    int max_saltpeter;
    int do_sun;
    int random_per_tick;
    int rule_Nit_Asc;
    int rule_Car_Asc;
    int rule_Fol_Asc;
    int rule_Asc_Bio;
    int rule_Pyr_Bio;
    int rule_Pot_Bio;
    int rule_Thi_Car;
    int rule_Pot_Car;
    int rule_Asc_Car;
    int rule_Nia_Fol;
    int rule_Thi_Fol;
    int rule_Pot_Fol;
    int rule_Asc_Nia;
    int rule_Pyr_Nia;
    int rule_Thi_Nia;
    int rule_Nit_Pyr;
    int rule_Car_Pyr;
    int rule_Fol_Pyr;
    int rule_Asc_Thi;
    int rule_Car_Thi;
    int rule_Nia_Thi;
    char** desired;  // growable array of heap strings: requirements or "label:" headings
    char** stock;    // growable array of heap strings: "count kind" or "label:" headings
};

extern ThistleConfig thistle_config;
extern ParseInfo parse_ThistleConfig[];

// Frees the configuration's strings and sets every field to zero.
void thistleConfigClear();
// Loads games/<game>/config_thistle_local.txt, else config_thistle.txt, into
// thistle_config (printing the "Loading"/"trying" lines), then checks it: a
// num_ticks above 40 is limited to 40, desired entries beyond 1023 are ignored
// and stock lines that cannot be read are named; each with a message. Returns
// false when neither file could be loaded (the configuration stays all zero).
bool thistleLoadConfig(const char* game);
// Number of desired entries the planner uses (at most 1023).
int thistleDesiredCount();

// Runs the whole planner for games/<game> up to the results: loads the
// configuration, searches, writes games/<game>/thistle_history.txt and prints the
// summary. Returns false when the history file could not be written.
bool thistleRun(const char* game);
// Drops the keys typed so far on the terminal or console of standard input;
// does nothing when standard input is not one.
void thistleDropTypedKeys();
// Drops keys typed so far, prints "Press any key to exit..." and waits for one
// key; returns at the end of input (closed or redirected standard input).
void thistleWaitForKey();
// The planner's entry point: thistleRun, then the final key wait, then ends the
// process (exit code 0, or 1 when the history file could not be written).
[[noreturn]] void thistleMain(const char* game);
