// The engine state: defaults, push and pop restoring every field, key bindings
// by push mode, the depth checks, and the release of what a pushed state
// allocated.
#include "TarnState.h"

#include "testSupport.h"
#include "utilArray.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Bytes of a plain field or array, for field-by-field comparison.
template <typename T>
bool sameBytes(const T& a, const T& b) {
    return memcmp(&a, &b, sizeof(T)) == 0;
}

// Cameras field by field: their padding bytes hold whatever the stack held.
bool sameCamera(const TarnCamera2D& a, const TarnCamera2D& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.applied_x0 == b.applied_x0 &&
           a.applied_y0 == b.applied_y0 && a.applied_x1 == b.applied_x1 && a.applied_y1 == b.applied_y1 &&
           a.scale_x == b.scale_x && a.scale_y == b.scale_y && a.invalid == b.invalid;
}

bool sameClippers(const TarnState& a, const TarnState& b) {
    for (int i = 0; i < SPRITE_CLIPPER_DEPTH; i++) {
        const ClipperEntry &p = a.sprite_list.clipper_stack[i], &q = b.sprite_list.clipper_stack[i];
        if (p.x != q.x || p.y != q.y || p.w != q.w || p.h != q.h || !sameCamera(p.camera, q.camera))
            return false;
    }
    return true;
}

bool handlerA(SDL_Event*) {
    return true;
}
bool buttonA(int, TarnControllerButton) {
    return true;
}
bool buttonB(int, TarnControllerButton) {
    return false;
}
void movementA(int, float, float) {}

int g_fired[TARN_MAX_KEY_BINDINGS];

// Fills every field of the live state with values derived from seed (none
// equal to the defaults), with real arrays, pools and an arena, and n key
// bindings that count their calls in g_fired.
void fillState(TarnState& s, int seed, int n_bindings) {
    float f = (float)seed;
    s.camera_2d = {f, f + 1, f + 2, f + 3, f + 4, f + 5, f + 6, f + 7, f + 8, f + 9, true};
    static TarnCamera2D persistent;
    s.last_camera_2d = &persistent;
    s.sprite_list.sprites_queued = true;
    s.sprite_list.sprite_presort_bucket = seed % 8;
    for (int p = 0; p < MAX_PASSES; p++) {
        for (int b = 0; b < SPRITE_BUCKETS; b++) {
            SpriteBucket& bucket = s.sprite_list.sprites[p].bucket[b];
            bucket.capacity = 4;
            bucket.items = (SpriteKeyItem*)calloc(4, sizeof(SpriteKeyItem));
            bucket.unchecked = (b & 1) != 0;
        }
        _arrayAdd(&s.sprite_list.sprites[p].sorted, (SpriteListEntry*)nullptr);
    }
    for (int i = 0; i < SPRITE_POOLS; i++) {
        for (int k = 0; k < 3; k++)
            _arrayAdd(&s.sprite_list.sprite_pools[i], (SpriteListEntry*)calloc(1, 64));
    }
    for (int i = 0; i < SPRITE_CLIPPER_DEPTH; i++)
        s.sprite_list.clipper_stack[i] = {f + i, f - i, 10.0f * i, 20, s.camera_2d};
    s.sprite_list.clipper_stack_size = 2;
    _arrayCreate(&s.sprite_list.textures_to_free);
    _arrayCreate(&s.sprite_list.texture_lists_to_free);
    s.input.active_mouse = -1;
    s.input.hide_system_mouse = true;
    s.input.steal_key_frames = 2;
    _arrayAdd(&s.draw_3d.draw_list, (DrawListEntry*)calloc(1, 32));
    _arrayAdd(&s.draw_3d.draw_list_free, (DrawListEntry*)calloc(1, 32));
    _arrayAdd(&s.draw_3d.draw_list_temp_objects, (Tarn3DObject*)nullptr);
    s.draw_3d.draw_list_arena = arenaCreate(1024);
    arenaCalloc(s.draw_3d.draw_list_arena, 100);
    for (int i = 0; i < 3; i++) {
        s.viewport.clear_color[i] = f + 0.25f * i;
        s.view_3d.saved_clear_color[i] = f - i;
    }
    s.viewport.viewport_size[0] = 800 + f;
    s.viewport.viewport_size[1] = 600 + f;
    s.viewport.ortho_size[0] = 400 + f;
    s.viewport.ortho_size[1] = 300 + f;
    s.view_3d.saved_aspect = 1.5f;
    s.immediate.ui_z = 10 + f;
    for (int i = 0; i < 9; i++) {
        s.view_3d.look_at[i] = f * i + 1;
        s.view_3d.saved_look_at[i] = f * i + 2;
    }
    for (int i = 0; i < 16; i++)
        s.view_3d.view_matrix_3d[i] = f + i;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++)
            s.view_3d.material_params_3d[r][c] = f + r * 4 + c;
    s.frame.this_frame_time = 16 + seed;
    s.frame.raw_frame_time = 17 + seed;
    s.frame.frame_timestamp = 1000 + seed;
    s.frame.frame_index = 60 + seed;
    s.input.last_input_event_time = 990 + seed;
    s.frame.event_handler = handlerA;
    s.immediate.immediate_draw_mode = DRAWMODE_ADDITIVE;
    s.immediate.immediate_color = 0x11223344u + seed;
    _arrayAdd(&s.ui.ui_windows, (TarnWindow*)nullptr);
    s.ui.text_focus_stolen_last_frame = true;
    s.ui.text_focus_stolen = true;
    static int widgets[4];
    s.ui.text_focus_prev_asker = &widgets[0];
    s.ui.text_focus_last_asker = &widgets[1];
    s.ui.text_focus_released_by = &widgets[2];
    s.ui.text_focus = &widgets[3];
    s.controller.master_controller_block_until = 5000 + seed;
    s.particles.suppress_particles = false;
    for (int i = 0; i < n_bindings; i++) {
        FuncTableEntry& e = s.bindings.key_bindings[i];
        e.key = 'a' + i;
        e.action = (i & 1) ? KEY_ACTION_UP : KEY_ACTION_DOWN;
        e.app_state = 1 + i;
        e.fn = [i]() { g_fired[i]++; };
        e.mapped = (i % 3) == 0;
    }
    s.bindings.num_key_bindings = n_bindings;
    s.controller.button_handler = buttonA;
    s.controller.button_release_handler = buttonB;
    s.controller.movement_handler = movementA;
    _array32Add(&s.bindings.state_synonyms, 7u);
    _array32Add(&s.bindings.state_synonyms, 1u);
}

// Compares every field; pointers by value, so arrays must be the same blocks.
void expectSameState(const TarnState& a, const TarnState& b) {
    EXPECT_TRUE(sameCamera(a.camera_2d, b.camera_2d));
    EXPECT_EQ(a.last_camera_2d, b.last_camera_2d);
    EXPECT_EQ(a.sprite_list.sprites_queued, b.sprite_list.sprites_queued);
    EXPECT_EQ(a.sprite_list.sprite_presort_bucket, b.sprite_list.sprite_presort_bucket);
    for (int p = 0; p < MAX_PASSES; p++) {
        for (int k = 0; k < SPRITE_BUCKETS; k++) {
            EXPECT_EQ(a.sprite_list.sprites[p].bucket[k].items, b.sprite_list.sprites[p].bucket[k].items);
            EXPECT_EQ(a.sprite_list.sprites[p].bucket[k].count, b.sprite_list.sprites[p].bucket[k].count);
            EXPECT_EQ(a.sprite_list.sprites[p].bucket[k].capacity, b.sprite_list.sprites[p].bucket[k].capacity);
            EXPECT_EQ(a.sprite_list.sprites[p].bucket[k].unchecked, b.sprite_list.sprites[p].bucket[k].unchecked);
        }
        EXPECT_EQ(a.sprite_list.sprites[p].sorted, b.sprite_list.sprites[p].sorted);
    }
    EXPECT_TRUE(sameBytes(a.sprite_list.sprite_pools, b.sprite_list.sprite_pools));
    EXPECT_TRUE(sameClippers(a, b));
    EXPECT_EQ(a.sprite_list.clipper_stack_size, b.sprite_list.clipper_stack_size);
    EXPECT_EQ(a.sprite_list.textures_to_free, b.sprite_list.textures_to_free);
    EXPECT_EQ(a.sprite_list.texture_lists_to_free, b.sprite_list.texture_lists_to_free);
    EXPECT_EQ(a.input.active_mouse, b.input.active_mouse);
    EXPECT_EQ(a.input.hide_system_mouse, b.input.hide_system_mouse);
    EXPECT_EQ(a.input.steal_key_frames, b.input.steal_key_frames);
    EXPECT_EQ(a.draw_3d.draw_list, b.draw_3d.draw_list);
    EXPECT_EQ(a.draw_3d.draw_list_free, b.draw_3d.draw_list_free);
    EXPECT_EQ(a.draw_3d.draw_list_temp_objects, b.draw_3d.draw_list_temp_objects);
    EXPECT_EQ(a.draw_3d.draw_list_arena, b.draw_3d.draw_list_arena);
    EXPECT_TRUE(sameBytes(a.viewport.clear_color, b.viewport.clear_color));
    EXPECT_TRUE(sameBytes(a.view_3d.saved_clear_color, b.view_3d.saved_clear_color));
    EXPECT_TRUE(sameBytes(a.viewport.viewport_size, b.viewport.viewport_size));
    EXPECT_TRUE(sameBytes(a.viewport.ortho_size, b.viewport.ortho_size));
    EXPECT_EQ(a.view_3d.saved_aspect, b.view_3d.saved_aspect);
    EXPECT_EQ(a.immediate.ui_z, b.immediate.ui_z);
    EXPECT_TRUE(sameBytes(a.view_3d.look_at, b.view_3d.look_at));
    EXPECT_TRUE(sameBytes(a.view_3d.saved_look_at, b.view_3d.saved_look_at));
    EXPECT_TRUE(sameBytes(a.view_3d.view_matrix_3d, b.view_3d.view_matrix_3d));
    EXPECT_TRUE(sameBytes(a.view_3d.material_params_3d, b.view_3d.material_params_3d));
    EXPECT_EQ(a.frame.this_frame_time, b.frame.this_frame_time);
    EXPECT_EQ(a.frame.raw_frame_time, b.frame.raw_frame_time);
    EXPECT_EQ(a.frame.frame_timestamp, b.frame.frame_timestamp);
    EXPECT_EQ(a.frame.frame_index, b.frame.frame_index);
    EXPECT_EQ(a.input.last_input_event_time, b.input.last_input_event_time);
    EXPECT_EQ(a.frame.event_handler, b.frame.event_handler);
    EXPECT_EQ(a.immediate.immediate_draw_mode, b.immediate.immediate_draw_mode);
    EXPECT_EQ(a.immediate.immediate_color, b.immediate.immediate_color);
    EXPECT_EQ(a.ui.ui_windows, b.ui.ui_windows);
    EXPECT_EQ(a.ui.text_focus_stolen_last_frame, b.ui.text_focus_stolen_last_frame);
    EXPECT_EQ(a.ui.text_focus_stolen, b.ui.text_focus_stolen);
    EXPECT_EQ(a.ui.text_focus_prev_asker, b.ui.text_focus_prev_asker);
    EXPECT_EQ(a.ui.text_focus_last_asker, b.ui.text_focus_last_asker);
    EXPECT_EQ(a.ui.text_focus_released_by, b.ui.text_focus_released_by);
    EXPECT_EQ(a.ui.text_focus, b.ui.text_focus);
    EXPECT_EQ(a.controller.master_controller_block_until, b.controller.master_controller_block_until);
    EXPECT_EQ(a.particles.suppress_particles, b.particles.suppress_particles);
    EXPECT_EQ(a.bindings.num_key_bindings, b.bindings.num_key_bindings);
    for (int i = 0; i < TARN_MAX_KEY_BINDINGS; i++) {
        EXPECT_EQ(a.bindings.key_bindings[i].key, b.bindings.key_bindings[i].key);
        EXPECT_EQ(a.bindings.key_bindings[i].action, b.bindings.key_bindings[i].action);
        EXPECT_EQ(a.bindings.key_bindings[i].app_state, b.bindings.key_bindings[i].app_state);
        EXPECT_EQ((bool)a.bindings.key_bindings[i].fn, (bool)b.bindings.key_bindings[i].fn);
        EXPECT_EQ(a.bindings.key_bindings[i].mapped, b.bindings.key_bindings[i].mapped);
    }
    EXPECT_EQ(a.controller.button_handler, b.controller.button_handler);
    EXPECT_EQ(a.controller.button_release_handler, b.controller.button_release_handler);
    EXPECT_EQ(a.controller.movement_handler, b.controller.movement_handler);
    EXPECT_EQ(a.bindings.state_synonyms, b.bindings.state_synonyms);
}

void expectDefaults(const TarnState& s) {
    TarnState zero;
    // Every field of a default state, checked against literal values.
    EXPECT_EQ(s.camera_2d.x1, 0.0f);
    EXPECT_FALSE(s.camera_2d.invalid);
    EXPECT_EQ(s.last_camera_2d, nullptr);
    EXPECT_EQ(s.sprite_list.sprite_pools[0], nullptr);
    EXPECT_EQ(s.draw_3d.draw_list_arena, nullptr);
    EXPECT_EQ(s.viewport.clear_color[0], 1.0f);
    EXPECT_EQ(s.viewport.clear_color[1], 0.0f);
    EXPECT_EQ(s.viewport.clear_color[2], 1.0f);
    EXPECT_EQ(s.immediate.ui_z, 1000.0f);
    const float look_at[9] = {10, 10, 10, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(memcmp(s.view_3d.look_at, look_at, sizeof(look_at)), 0);
    const float params[3][4] = {{0.25f, 0.25f, 0.25f, 1}, {1, 1, 1, 1}, {-100, -100, 100, 1}};
    EXPECT_EQ(memcmp(s.view_3d.material_params_3d, params, sizeof(params)), 0);
    EXPECT_EQ(s.bindings.num_key_bindings, 0);
    for (const FuncTableEntry& e : s.bindings.key_bindings)
        EXPECT_FALSE(e.fn);
    EXPECT_FALSE(s.particles.suppress_particles);
    EXPECT_EQ(s.input.active_mouse, 0);
    EXPECT_FALSE(s.input.hide_system_mouse);
    EXPECT_EQ(s.ui.text_focus, nullptr);
    EXPECT_EQ(s.frame.frame_index, 0u);
    EXPECT_EQ(s.bindings.state_synonyms, nullptr);
    expectSameState(s, zero);
}

// Frees what fillState allocated (the state is not popped).
void freeFilled(TarnState& s) {
    for (int p = 0; p < MAX_PASSES; p++) {
        for (int b = 0; b < SPRITE_BUCKETS; b++)
            free(s.sprite_list.sprites[p].bucket[b].items);
        _arrayDestroy(&s.sprite_list.sprites[p].sorted);
    }
    for (int i = 0; i < SPRITE_POOLS; i++)
        _arrayDestroyEx(&s.sprite_list.sprite_pools[i], free);
    _arrayDestroy(&s.sprite_list.textures_to_free);
    _arrayDestroy(&s.sprite_list.texture_lists_to_free);
    _arrayDestroyEx(&s.draw_3d.draw_list, free);
    _arrayDestroyEx(&s.draw_3d.draw_list_free, free);
    _arrayDestroy(&s.draw_3d.draw_list_temp_objects);
    arenaDestroy(&s.draw_3d.draw_list_arena);
    _arrayDestroy(&s.ui.ui_windows);
    _array32Destroy(&s.bindings.state_synonyms);
    tarnStateSetDefaults(&s);
}

class TarnStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        tarnStateInit();
        ASSERT_EQ(tarn_state_stack_depth, 0);
        memset(g_fired, 0, sizeof(g_fired));
    }
    void TearDown() override {
        while (tarn_state_stack_depth > 0)
            tarnStatePop();
        freeFilled(tarn_state);
    }
};

TEST_F(TarnStateTest, DefaultsAndInitOnce) {
    expectDefaults(tarn_state);
    tarn_state.frame.frame_index = 42;
    tarn_state.viewport.clear_color[1] = 0.5f;
    tarnStateInit();
    EXPECT_EQ(tarn_state.frame.frame_index, 42u);
    EXPECT_EQ(tarn_state.viewport.clear_color[1], 0.5f);
}

TEST_F(TarnStateTest, PopRestoresEveryField) {
    fillState(tarn_state, 3, 5);
    TarnState before = tarn_state;

    tarnStatePush(TARN_STATE_PUSH_FRESH);
    EXPECT_EQ(tarn_state_stack_depth, 1);
    // The fresh state is a default one with particles suppressed.
    EXPECT_TRUE(tarn_state.particles.suppress_particles);
    tarn_state.particles.suppress_particles = false;
    expectDefaults(tarn_state);
    // The pushed screen changes everything and allocates its own memory.
    fillState(tarn_state, 11, 7);
    tarnStatePop();

    EXPECT_EQ(tarn_state_stack_depth, 0);
    expectSameState(tarn_state, before);
    // The restored bindings still fire their own callables.
    for (int i = 0; i < tarn_state.bindings.num_key_bindings; i++)
        tarn_state.bindings.key_bindings[i].fn();
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(g_fired[i], 1) << i;
    EXPECT_EQ(g_fired[5], 0);
    // The stack entry no longer refers to the live state's memory.
    EXPECT_EQ(tarn_state_stack[0].sprite_list.sprite_pools[0], nullptr);
    EXPECT_EQ(tarn_state_stack[0].draw_3d.draw_list_arena, nullptr);
    EXPECT_FALSE(tarn_state_stack[0].bindings.key_bindings[0].fn);
}

TEST_F(TarnStateTest, FlagZeroStartsWithoutBindings) {
    fillState(tarn_state, 1, 4);
    tarnStatePush(TARN_STATE_PUSH_FRESH);
    EXPECT_EQ(tarn_state.bindings.num_key_bindings, 0);
    for (const FuncTableEntry& e : tarn_state.bindings.key_bindings)
        EXPECT_FALSE(e.fn);
    EXPECT_TRUE(tarn_state.particles.suppress_particles);
    tarnStatePop();
    EXPECT_EQ(tarn_state.bindings.num_key_bindings, 4);
    EXPECT_FALSE(tarn_state.particles.suppress_particles);
}

TEST_F(TarnStateTest, FlagOneKeepsCopiesOfTheBindings) {
    auto token = std::make_shared<int>(0);
    tarn_state.bindings.key_bindings[0].key = 'q';
    tarn_state.bindings.key_bindings[0].action = KEY_ACTION_DOWN;
    tarn_state.bindings.key_bindings[0].app_state = 1;
    tarn_state.bindings.key_bindings[0].mapped = true;
    tarn_state.bindings.key_bindings[0].fn = [token]() { (*token)++; };
    tarn_state.bindings.num_key_bindings = 1;
    EXPECT_EQ(token.use_count(), 2);

    tarnStatePush(TARN_STATE_PUSH_KEEP_BINDINGS);
    ASSERT_EQ(tarn_state.bindings.num_key_bindings, 1);
    EXPECT_EQ(tarn_state.bindings.key_bindings[0].key, 'q');
    EXPECT_EQ(tarn_state.bindings.key_bindings[0].action, KEY_ACTION_DOWN);
    EXPECT_TRUE(tarn_state.bindings.key_bindings[0].mapped);
    EXPECT_EQ(token.use_count(), 3);  // saved, live copy, test
    tarn_state.bindings.key_bindings[0].fn();
    EXPECT_EQ(*token, 1);
    EXPECT_TRUE(tarn_state.particles.suppress_particles);

    tarnStatePop();
    EXPECT_EQ(token.use_count(), 2);  // the stack entry let go of its copy
    tarn_state.bindings.key_bindings[0].fn();
    EXPECT_EQ(*token, 2);
    tarnStateSetDefaults(&tarn_state);
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(TarnStateTest, DefaultsReleaseCallablesBeyondTheCount) {
    auto token = std::make_shared<int>(0);
    tarn_state.bindings.key_bindings[60].fn = [token]() {};
    tarn_state.bindings.num_key_bindings = 0;
    EXPECT_EQ(token.use_count(), 2);
    tarnStateSetDefaults(&tarn_state);
    EXPECT_EQ(token.use_count(), 1);
    expectDefaults(tarn_state);
}

TEST_F(TarnStateTest, TwoDeepStack) {
    tarn_state.frame.frame_index = 1;
    tarnStatePush(TARN_STATE_PUSH_FRESH);
    tarn_state.frame.frame_index = 2;
    tarnStatePush(TARN_STATE_PUSH_FRESH);
    EXPECT_EQ(tarn_state_stack_depth, 2);
    EXPECT_EQ(tarn_state.frame.frame_index, 0u);
    tarnStatePop();
    EXPECT_EQ(tarn_state.frame.frame_index, 2u);
    tarnStatePop();
    EXPECT_EQ(tarn_state.frame.frame_index, 1u);
    EXPECT_EQ(tarn_state_stack_depth, 0);
}

TEST_F(TarnStateTest, MisuseFailsChecks) {
    EXPECT_CHECK_FAILS(tarnStatePop(), "ASSERTION FAILED: tarn_state_stack_depth > 0");
    EXPECT_CHECK_FAILS(
        {
            tarnStatePush(TARN_STATE_PUSH_FRESH);
            tarnStatePush(TARN_STATE_PUSH_FRESH);
            tarnStatePush(TARN_STATE_PUSH_FRESH);
        },
        "ASSERTION FAILED: tarn_state_stack_depth < ARRAY_SIZE\\(tarn_state_stack\\)");
    EXPECT_CHECK_FAILS(
        {
            tarnStatePush(TARN_STATE_PUSH_FRESH);
            _arrayAdd(&tarn_state.sprite_list.textures_to_free, (TarnTexture*)nullptr);
            tarnStatePop();
        },
        "Textures still waiting for the end of the frame");
}

TEST_F(TarnStateTest, RepeatedPushPopKeepsNothing) {
    // Run under the leak checker of the sanitizer build: every cycle
    // allocates pools, buckets, lists and an arena in the pushed state.
    for (int i = 0; i < 200; i++) {
        tarnStatePush(TARN_STATE_PUSH_FRESH);
        fillState(tarn_state, i, 3);
        tarnStatePop();
    }
    expectDefaults(tarn_state);
}

TEST_F(TarnStateTest, CursorFollowsTheState) {
    tarn_state.input.hide_system_mouse = true;
    tarnMouseApplyState();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    tarnStatePush(TARN_STATE_PUSH_FRESH);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    tarnStatePop();
    EXPECT_TRUE(tarn_state.input.hide_system_mouse);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    tarn_state.input.hide_system_mouse = false;
    tarnMouseApplyState();
}

}  // namespace
