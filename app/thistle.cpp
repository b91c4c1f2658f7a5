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
#include <termios.h>
#include <unistd.h>

ThistleConfig thistle_config;

#define THISTLE_FIELD(name, type) {#name, type, offsetof(ThistleConfig, name), 0, nullptr, 0, {nullptr}}
#define THISTLE_INT(name) THISTLE_FIELD(name, PARSER_INT)

ParseInfo parse_ThistleConfig[] = {
    THISTLE_INT(print_unique),
    THISTLE_INT(print_history),
    THISTLE_INT(num_ticks),
    THISTLE_INT(max_dung),
    THISTLE_INT(max_saltpeter),
    THISTLE_INT(do_sun),
    THISTLE_INT(random_per_tick),
    THISTLE_INT(rule_Nit_Asc),
    THISTLE_INT(rule_Car_Asc),
    THISTLE_INT(rule_Fol_Asc),
    THISTLE_INT(rule_Asc_Bio),
    THISTLE_INT(rule_Pyr_Bio),
    THISTLE_INT(rule_Pot_Bio),
    THISTLE_INT(rule_Thi_Car),
    THISTLE_INT(rule_Pot_Car),
    THISTLE_INT(rule_Asc_Car),
    THISTLE_INT(rule_Nia_Fol),
    THISTLE_INT(rule_Thi_Fol),
    THISTLE_INT(rule_Pot_Fol),
    THISTLE_INT(rule_Asc_Nia),
    THISTLE_INT(rule_Pyr_Nia),
    THISTLE_INT(rule_Thi_Nia),
    THISTLE_INT(rule_Nit_Pyr),
    THISTLE_INT(rule_Car_Pyr),
    THISTLE_INT(rule_Fol_Pyr),
    THISTLE_INT(rule_Asc_Thi),
    THISTLE_INT(rule_Car_Thi),
    THISTLE_INT(rule_Nia_Thi),
    THISTLE_FIELD(desired, PARSER_STRINGARRAY),
    THISTLE_FIELD(stock, PARSER_STRINGARRAY),
    // A configuration file has no closing keyword: it is read to its end.
    {"", PARSER_END, 0, 0, nullptr, 0, {nullptr}},
    {nullptr, PARSER_END, 0, 0, nullptr, 0, {nullptr}},
};
#undef THISTLE_INT
#undef THISTLE_FIELD

void thistleConfigClear()
{
    parserDestroy(&thistle_config, parse_ThistleConfig, false);
    memset(&thistle_config, 0, sizeof(thistle_config));
}

int thistleDesiredCount()
{
    int n = _arrayGetSize(&thistle_config.desired);
    return n > THISTLE_MAX_DESIRED ? THISTLE_MAX_DESIRED : n;
}

// Brings values the planner cannot use back into its limits, each with a message.
static void thistleCheckConfig()
{
    if (thistle_config.num_ticks > THISTLE_MAX_TICKS) {
        Errorf("num_ticks %d is above the most of %d; searching %d ticks.",
               thistle_config.num_ticks, THISTLE_MAX_TICKS, THISTLE_MAX_TICKS);
        thistle_config.num_ticks = THISTLE_MAX_TICKS;
    }
    int num_desired = _arrayGetSize(&thistle_config.desired);
    if (num_desired > THISTLE_MAX_DESIRED) {
        Errorf("Too many desired requirements.");
        printf_wrapped("Only the first %d of %d desired requirements are used.\n",
                       THISTLE_MAX_DESIRED, num_desired);
    }
    int num_stock = _arrayGetSize(&thistle_config.stock);
    for (int i = 0; i < num_stock; i++) {
        const char* line = thistle_config.stock[i];
        int count;
        char word[64];
        if (!thistleReadStockLine(line, &count, word) && strncasecmp(line, "label:", 6) != 0)
            printf_wrapped("Skipping stock line \"%s\": expected a count, a blank and a "
                           "14-character kind such as \"3 A+B-C~F-N-P+T-\".\n",
                           line);
    }
}

bool thistleLoadConfig(const char* game)
{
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

bool thistleRun(const char* game)
{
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

void thistleWaitForKey()
{
    // Keys typed during the search still sit in the terminal's queue; they must
    // not end the wait.
    if (isatty(STDIN_FILENO))
        tcflush(STDIN_FILENO, TCIFLUSH);
    while (consoleHit())
        consoleGet();
    printf_wrapped("Press any key to exit...\n");
    fflush(stdout);
    // Returns CONSOLE_END_OF_INPUT once standard input has ended, so a closed
    // or redirected input does not hold the process.
    consoleGet();
}

void thistleMain(const char* game)
{
    bool written = thistleRun(game);
    thistleWaitForKey();
    fflush(stdout);
    exit(written ? 0 : 1);
}
