#include "thistleRules.h"

#include "TarnTimer.h"
#include "thistle.h"
#include "thistleTrim.h"
#include "utilAssert.h"

#include <utility>

// How a vitamin rule scales the moved amount t into its target.
enum VitaminGain { GAIN_HALF, GAIN_ONE, GAIN_TWO, GAIN_THREE };

// Most amount a vitamin rule moves in one tick (10.0).
static const int THISTLE_MOVE_MAX = 3840;

static inline void addCut(u16& target, int gain) {
    int v = (int)target + gain;
    target = (u16)(v > THISTLE_AMOUNT_MAX ? THISTLE_AMOUNT_MAX : v);
}

static inline void moveVitamin(u16& source, u16& target, VitaminGain gain) {
    int t = source > THISTLE_MOVE_MAX ? THISTLE_MOVE_MAX : source;
    if (!t)
        return;
    source = (u16)(source - t);
    int g = gain == GAIN_HALF ? t / 2 : t * (int)gain;
    addCut(target, g);
}

static inline void useNutrient(u8& level, u16& target, int gain) {
    level = (u8)(level - 10);
    addCut(target, gain);
}

static inline u8 decay(u8 level) {
    return level > 10 ? (u8)(level - 10) : 0;
}

void tickState(TState* s) {
    const ThistleConfig& c = thistle_config;
    // H, O and the sun are tested as they were when the tick began.
    const int h = s->h, o = s->o, sun = s->sun;
    s->nit = decay(s->nit);
    s->pot = decay(s->pot);

    if (c.rule_Nit_Asc && h > 79 && s->nit > 0)
        useNutrient(s->nit, s->asc, 1279);
    if (c.rule_Car_Asc && o <= 48)
        moveVitamin(s->car, s->asc, GAIN_HALF);
    if (c.rule_Fol_Asc && sun > 69)
        moveVitamin(s->fol, s->asc, GAIN_TWO);
    if (c.rule_Asc_Bio && h <= 28)
        moveVitamin(s->asc, s->bio, GAIN_TWO);
    if (c.rule_Pyr_Bio && o > 89)
        moveVitamin(s->pyr, s->bio, GAIN_ONE);
    if (c.rule_Pot_Bio && sun <= 19 && s->pot > 0)
        useNutrient(s->pot, s->bio, 960);
    if (c.rule_Thi_Car && h <= 38)
        moveVitamin(s->thi, s->car, GAIN_TWO);
    if (c.rule_Pot_Car && o > 69 && s->pot > 0)
        useNutrient(s->pot, s->car, 1279);
    if (c.rule_Asc_Car && sun > 79)
        moveVitamin(s->asc, s->car, GAIN_ONE);
    if (c.rule_Nia_Fol && h <= 58)
        moveVitamin(s->nia, s->fol, GAIN_THREE);
    if (c.rule_Thi_Fol && o <= 48)
        moveVitamin(s->thi, s->fol, GAIN_TWO);
    if (c.rule_Pot_Fol && sun > 69 && s->pot > 0)
        useNutrient(s->pot, s->fol, 960);
    if (c.rule_Asc_Nia && sun <= 19)
        moveVitamin(s->asc, s->nia, GAIN_TWO);
    if (c.rule_Pyr_Nia && h > 69)
        moveVitamin(s->pyr, s->nia, GAIN_HALF);
    if (c.rule_Thi_Nia && o <= 38)
        moveVitamin(s->thi, s->nia, GAIN_ONE);
    if (c.rule_Nit_Pyr && h <= 38 && s->nit > 0)
        useNutrient(s->nit, s->pyr, 1279);
    if (c.rule_Car_Pyr && sun > 59)
        moveVitamin(s->car, s->pyr, GAIN_ONE);
    if (c.rule_Fol_Pyr && o > 79)
        moveVitamin(s->fol, s->pyr, GAIN_TWO);
    if (c.rule_Asc_Thi && sun <= 39)
        moveVitamin(s->asc, s->thi, GAIN_ONE);
    if (c.rule_Car_Thi && o <= 48)
        moveVitamin(s->car, s->thi, GAIN_TWO);
    if (c.rule_Nia_Thi && h <= 48)
        moveVitamin(s->nia, s->thi, GAIN_HALF);

    s->h = decay(s->h);
    s->o = decay(s->o);
    s->tick++;
}

// Inserts the state unless the set holds an equal one; false when it does.
// Below the load limit a single probe walk does both the test and the insert;
// at the limit the test comes first, so that the table grows only for a state
// that really goes in (growth reorders the slots the search walks).
static inline bool insertNew(TState* state, TStateSet& set) {
    if (set.deleted_count == 0 && set.count + 1 < 0.73 * set.max_size)
        return set.add(state, state, false);
    if (set.find(state, nullptr))
        return false;
    set.add(state, state);
    return true;
}

int addSucc(TState* state, TStateSet& set) {
    if (!insertNew(state, set)) {
        freeState(state, true);
        return 0;
    }
    return 1;
}

int addSucc2(TState* state, TStateSet& next, TStateSet& ticked) {
    if (!insertNew(state, next)) {
        freeState(state, true);
        return 0;
    }
    TState* copy = dupstate(state);
    tickState(copy);
    addSucc(copy, ticked);
    return 1;
}

int addAllSucc(TState* state, TStateSet& next, TStateSet& ticked, bool first) {
    const ThistleConfig& c = thistle_config;
    int added = 0;
    TState* copy;

    // No action: the tick passes.
    copy = dupstate(state);
    tickState(copy);
    addSucc(copy, ticked);

    if (state->h <= 79) {
        copy = dupstate(state);
        copy->h += 20;
        copy->h_adds++;
        added += addSucc2(copy, next, ticked);
    }
    if (state->o <= 79) {
        copy = dupstate(state);
        copy->o += 20;
        added += addSucc2(copy, next, ticked);
    }
    // Saltpeter only where one of the Pot rules could use it.
    if (state->saltpeter_uses < c.max_saltpeter && (state->sun <= 19 || state->o >= 70 || state->sun >= 70) &&
        state->pot <= 39) {
        copy = dupstate(state);
        copy->pot += 20;
        copy->saltpeter_uses++;
        added += addSucc2(copy, next, ticked);
    }
    // Dung only where one of the Nit rules could use it.
    if (state->dung_uses < c.max_dung && (state->h <= 38 || state->h >= 80) && state->nit <= 29) {
        copy = dupstate(state);
        copy->nit += 20;
        copy->dung_uses++;
        added += addSucc2(copy, next, ticked);
    }
    if (c.do_sun && first) {
        if (state->sun == 99) {
            copy = dupstate(state);
            copy->sun = 33;
            added += addSucc2(copy, next, ticked);
        }
        if (state->sun == 33) {
            copy = dupstate(state);
            copy->sun = 99;
            added += addSucc2(copy, next, ticked);
        }
    }
    return added;
}

TStateSet* thistleCreateSet() {
    return new TStateSet(64, tsHashFunc, tsCmpFunci);
}

void thistleAddStartStates(TStateSet* last_states) {
    for (int i = 0; i < 2; i++) {
        TState* s = allocState();
        initState(*s);
        s->sun = i ? 99 : 0;
        s->refs = 1;
        last_states->add(s, s);
    }
    assert_util(last_states->size() == 2);
}

void thistleSearch(TStateSet*& last_states, TStateSet*& next_states, TStateSet*& ticked_states, int num_ticks) {
    TarnTimer tick_timer;
    for (int i = 0; i < num_ticks; i++) {
        tick_timer.Reset();
        int s = last_states->size();
        int new_states = 0;
        bool first = true;
        assert_util(next_states->size() == 0);
        for (;;) {
            bool found = false;
            for (auto it = last_states->begin(); it != last_states->end(); ++it) {
                TState* state = it.key();
                int n = addAllSucc(state, *next_states, *ticked_states, first);
                new_states += n;
                if (n > 0)
                    found = true;
                freeState(state, false);
            }
            last_states->clear();
            std::swap(last_states, next_states);
            if (!found)
                break;
            first = false;
        }
        assert_util(last_states->size() == 0);
        int a = ticked_states->size();
        if (i == THISTLE_MAX_TICKS - 1)
            std::swap(ticked_states, last_states);  // the fortieth tick keeps everything
        else
            trimStatesCat(*ticked_states, *last_states);
        printf_wrapped("%10.1fs %5.1fmb: Tick %d: %d unique states, %d after tick, %d after trim\n",
                       tick_timer.GetValue() / 1000.f, getMemUsage() / (1024.f * 1024.f), i, s + new_states, a,
                       last_states->size());
        if (getMemUsage() > THISTLE_HIGH_MEMORY)
            printf_wrapped(
                "WARNING: Memory usage is high, this may crash (reduce options by disabling dung/saltpeter/sun)\n");
    }
}
