// The engine state record, its defaults and the state stack.
#include "TarnState.h"

#include "utilAssert.h"

#include <cstdlib>

// Input calls may store handlers and bindings from static initialisers of
// other files (through tarnStateInit), so these records are constructed
// before any ordinary static object.
__attribute__((init_priority(200))) TarnState tarn_state;
__attribute__((init_priority(200))) TarnState tarn_state_stack[2];
int tarn_state_stack_depth;
static bool tarn_state_inited;

void tarnStateSetDefaults(TarnState* state) {
    assert_util(state);
    // Assignment, not zeroing: the bindings hold callables that must be
    // released properly, whatever the binding count says.
    *state = TarnState();
}

void tarnStateInit() {
    if (tarn_state_inited)
        return;
    tarn_state_inited = true;
    tarnStateSetDefaults(&tarn_state);
}

void tarnStatePush(TarnStatePushFlags flags) {
    assertf_util(tarn_state_stack_depth < (int)ARRAY_SIZE(tarn_state_stack),
                 "tarn_state_stack_depth < ARRAY_SIZE(tarn_state_stack)");
    TarnState& saved = tarn_state_stack[tarn_state_stack_depth];
    saved = tarn_state;
    tarn_state_stack_depth++;
    tarnStateSetDefaults(&tarn_state);
    if (flags & TARN_STATE_PUSH_KEEP_BINDINGS) {
        for (int i = 0; i < saved.bindings.num_key_bindings; i++)
            tarn_state.bindings.key_bindings[i] = saved.bindings.key_bindings[i];
        tarn_state.bindings.num_key_bindings = saved.bindings.num_key_bindings;
    }
    tarnMouseApplyState();
    tarn_state.particles.suppress_particles = true;
    // A pushed state shows a screen of its own (a dialog, a script's run).
    tarnInputNewScreen();
}

// Frees every heap block and growable array the state owns.
static void tarnStateFreeOwned(TarnState* state) {
    for (int p = 0; p < MAX_PASSES; p++) {
        SpritePass& pass = state->sprite_list.sprites[p];
        for (int b = 0; b < SPRITE_BUCKETS; b++) {
            free(pass.bucket[b].items);
            pass.bucket[b] = SpriteBucket();
        }
        _arrayDestroy(&pass.sorted);
    }
    for (int i = 0; i < SPRITE_POOLS; i++)
        _arrayDestroyEx(&state->sprite_list.sprite_pools[i], free);

    // The frame's end empties these; a texture still listed would never be freed.
    assertf_util(!_arrayGetSize(&state->sprite_list.textures_to_free) &&
                     !_arrayGetSize(&state->sprite_list.texture_lists_to_free),
                 "Textures still waiting for the end of the frame when the state is popped");
    _arrayDestroy(&state->sprite_list.textures_to_free);
    _arrayDestroy(&state->sprite_list.texture_lists_to_free);

    _arrayDestroyEx(&state->draw_3d.draw_list, free);
    _arrayDestroyEx(&state->draw_3d.draw_list_free, free);
    // The 3D objects belong to their owners; only the list is the state's.
    _arrayDestroy(&state->draw_3d.draw_list_temp_objects);
    arenaDestroy(&state->draw_3d.draw_list_arena);

    _arrayDestroy(&state->ui.ui_windows);
    _array32Destroy(&state->bindings.state_synonyms);
}

void tarnStatePop() {
    assertf_util(tarn_state_stack_depth > 0, "tarn_state_stack_depth > 0");
    tarnStateFreeOwned(&tarn_state);
    tarn_state_stack_depth--;
    TarnState& saved = tarn_state_stack[tarn_state_stack_depth];
    tarn_state = saved;
    // The live state now owns the saved arrays; the stack entry lets go of
    // them and of its copies of the callables.
    saved = TarnState();
    tarnMouseApplyState();
    // The screen under it shows again.
    tarnInputNewScreen();
}
