#include "thistle.h"

#include "TarnTimer.h"
#include "thistleResults.h"
#include "thistleRules.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilConsole.h"
#include "utilParser.h"
#include "utilStrSafe.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

ThistleConfig thistle_config;

ParseInfo parse_ThistleConfig[] = {
    PARSE_ROW(ThistleConfig, "print_unique", PARSER_INT, print_unique),
    PARSE_ROW(ThistleConfig, "print_history", PARSER_INT, print_history),
    PARSE_ROW(ThistleConfig, "num_ticks", PARSER_INT, num_ticks),
    PARSE_ROW(ThistleConfig, "max_dung", PARSER_INT, max_dung),
    PARSE_ROW(ThistleConfig, "max_saltpeter", PARSER_INT, max_saltpeter),
    PARSE_ROW(ThistleConfig, "do_sun", PARSER_INT, do_sun),
    PARSE_ROW(ThistleConfig, "random_per_tick", PARSER_INT, random_per_tick),
    PARSE_ROW(ThistleConfig, "rule_Nit_Asc", PARSER_INT, rule_Nit_Asc),
    PARSE_ROW(ThistleConfig, "rule_Car_Asc", PARSER_INT, rule_Car_Asc),
    PARSE_ROW(ThistleConfig, "rule_Fol_Asc", PARSER_INT, rule_Fol_Asc),
    PARSE_ROW(ThistleConfig, "rule_Asc_Bio", PARSER_INT, rule_Asc_Bio),
    PARSE_ROW(ThistleConfig, "rule_Pyr_Bio", PARSER_INT, rule_Pyr_Bio),
    PARSE_ROW(ThistleConfig, "rule_Pot_Bio", PARSER_INT, rule_Pot_Bio),
    PARSE_ROW(ThistleConfig, "rule_Thi_Car", PARSER_INT, rule_Thi_Car),
    PARSE_ROW(ThistleConfig, "rule_Pot_Car", PARSER_INT, rule_Pot_Car),
    PARSE_ROW(ThistleConfig, "rule_Asc_Car", PARSER_INT, rule_Asc_Car),
    PARSE_ROW(ThistleConfig, "rule_Nia_Fol", PARSER_INT, rule_Nia_Fol),
    PARSE_ROW(ThistleConfig, "rule_Thi_Fol", PARSER_INT, rule_Thi_Fol),
    PARSE_ROW(ThistleConfig, "rule_Pot_Fol", PARSER_INT, rule_Pot_Fol),
    PARSE_ROW(ThistleConfig, "rule_Asc_Nia", PARSER_INT, rule_Asc_Nia),
    PARSE_ROW(ThistleConfig, "rule_Pyr_Nia", PARSER_INT, rule_Pyr_Nia),
    PARSE_ROW(ThistleConfig, "rule_Thi_Nia", PARSER_INT, rule_Thi_Nia),
    PARSE_ROW(ThistleConfig, "rule_Nit_Pyr", PARSER_INT, rule_Nit_Pyr),
    PARSE_ROW(ThistleConfig, "rule_Car_Pyr", PARSER_INT, rule_Car_Pyr),
    PARSE_ROW(ThistleConfig, "rule_Fol_Pyr", PARSER_INT, rule_Fol_Pyr),
    PARSE_ROW(ThistleConfig, "rule_Asc_Thi", PARSER_INT, rule_Asc_Thi),
    PARSE_ROW(ThistleConfig, "rule_Car_Thi", PARSER_INT, rule_Car_Thi),
    PARSE_ROW(ThistleConfig, "rule_Nia_Thi", PARSER_INT, rule_Nia_Thi),
    PARSE_ROW(ThistleConfig, "desired", PARSER_STRINGARRAY, desired),
    PARSE_ROW(ThistleConfig, "stock", PARSER_STRINGARRAY, stock),
    // A configuration file has no closing keyword: it is read to its end.
    PARSE_ROW_END(""),
    PARSE_ROW_NULL,
};

void thistleConfigClear() {
    parserDestroy(&thistle_config, parse_ThistleConfig, false);
    memset(&thistle_config, 0, sizeof(thistle_config));
}

int thistleDesiredCount() {
    int n = _arrayGetSize(&thistle_config.desired);
    return n > THISTLE_MAX_DESIRED ? THISTLE_MAX_DESIRED : n;
}

// Brings values the planner cannot use back into its limits, each with a message.
static void thistleCheckConfig() {
    if (thistle_config.num_ticks > THISTLE_MAX_TICKS) {
        Errorf("num_ticks %d is above the most of %d; searching %d ticks.", thistle_config.num_ticks, THISTLE_MAX_TICKS,
               THISTLE_MAX_TICKS);
        thistle_config.num_ticks = THISTLE_MAX_TICKS;
    }
    int num_desired = _arrayGetSize(&thistle_config.desired);
    if (num_desired > THISTLE_MAX_DESIRED) {
        Errorf("Too many desired requirements.");
        printf_wrapped("Only the first %d of %d desired requirements are used.\n", THISTLE_MAX_DESIRED, num_desired);
    }
    int num_stock = _arrayGetSize(&thistle_config.stock);
    for (int i = 0; i < num_stock; i++) {
        const char* line = thistle_config.stock[i];
        int count;
        char word[64];
        if (!thistleReadStockLine(line, &count, word) && strncasecmp(line, "label:", 6) != 0)
            printf_wrapped(
                "Skipping stock line \"%s\": expected a count, a blank and a "
                "14-character kind such as \"3 A+B-C~F-N-P+T-\".\n",
                line);
    }
}

bool thistleLoadConfig(const char* game) {
    char path[4096];
    thistleConfigClear();
    sprintf_s(path, sizeof(path), "games/%s/config_thistle_local.txt", game);
    printf_wrapped("Loading voids and desired requirements from %s...\n", path);
    bool loaded = parserLoad(path, &thistle_config, parse_ThistleConfig, 0);
    if (!loaded) {
        sprintf_s(path, sizeof(path), "games/%s/config_thistle.txt", game);
        printf_wrapped("Could not find config_thistle_local.txt, trying %s...\n", path);
        loaded = parserLoad(path, &thistle_config, parse_ThistleConfig, 0);
        if (!loaded)
            Errorf("Failed to load %s", path);
    }
    thistleCheckConfig();
    return loaded;
}

bool thistleRun(const char* game) {
    TarnTimer run_timer;
    run_timer.Reset();
    newConsoleWindow();
    thistleLoadConfig(game);
    printf_wrapped("Searching...\n");

    TStateSet* last_states = thistleCreateSet();
    TStateSet* next_states = thistleCreateSet();
    TStateSet* ticked_states = thistleCreateSet();
    thistleAddStartStates(last_states);
    if (thistle_config.num_ticks >= 1)
        thistleSearch(last_states, next_states, ticked_states, thistle_config.num_ticks);
    bool written = printOneOfEach(*last_states, run_timer.GetValue() / 1000.f, game);

    // Hand the records back to the pool so that a later run in this process
    // starts from the same state.
    for (auto it = last_states->begin(); it != last_states->end(); ++it)
        freeState(it.key(), false);
    delete last_states;
    delete next_states;
    delete ticked_states;
    return written;
}

void thistleWaitForKey() {
    // Keys typed during the search still sit in the terminal's queue; they must
    // not end the wait.
    thistleDropTypedKeys();
    while (consoleHit())
        consoleGet();
    printf_wrapped("Press any key to exit...\n");
    fflush(stdout);
    // Returns CONSOLE_END_OF_INPUT once standard input has ended, so a closed
    // or redirected input does not hold the process.
    consoleGet();
}

void thistleMain(const char* game) {
    bool written = thistleRun(game);
    thistleWaitForKey();
    fflush(stdout);
    exit(written ? 0 : 1);
}
