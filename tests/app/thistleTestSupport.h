// Shared helpers for the thistle planner tests.
#pragma once

#include "thistle.h"
#include "thistleRules.h"

#include <gtest/gtest.h>

#include <cstring>

// Base of the tests that set or load thistle_config: it is cleared (no rules,
// no actions beyond H and O, no ticks) before each test and again after it, so
// a failed assertion cannot leave settings behind for the next test.
class ThistleConfigTest : public ::testing::Test {
protected:
    void SetUp() override { thistleConfigClear(); }
    void TearDown() override { thistleConfigClear(); }
};

// A pooled state with the given levels, held once (like a set's reference).
inline TState* thistleMakeState(u8 nit, u8 pot, u8 h, u8 o, u8 sun) {
    TState* s = allocState();
    initState(*s);
    s->nit = nit;
    s->pot = pot;
    s->h = h;
    s->o = o;
    s->sun = sun;
    s->refs = 1;
    return s;
}

// Drops the set's reference on every state and empties the set.
inline void thistleReleaseSet(TStateSet& set) {
    for (auto it = set.begin(); it != set.end(); ++it)
        freeState(it.key(), false);
    set.clear();
}
