// Helpers shared by the test suites.
#pragma once

#include "utilAssert.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

// Turns production mode off for one scope (development checks run, failed
// checks print the long form), and back on at its end.
struct ProductionModeOff {
    int saved;
    ProductionModeOff() : saved(g_is_production_mode) { g_is_production_mode = 0; }
    ~ProductionModeOff() { g_is_production_mode = saved; }
};

// Checks print to standard output; death tests read standard error. Sends the
// child's standard output to standard error before running the statement.
#define EXPECT_CHECK_FAILS(statement, regex)          \
    EXPECT_DEATH(                                     \
        {                                             \
            fflush(stdout);                           \
            dup2(2, 1);                               \
            statement;                                \
        },                                            \
        regex)
