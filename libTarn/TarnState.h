// The engine state: one record holding all per-screen state of the engine
// (camera, sprite lists and pools, clip stack, 3D draw list, clear colour and
// viewport, 3D view values, frame times, mouse and controller bits, UI windows
// and text focus, key bindings and input handlers), its one live instance
// tarn_state, and a two-deep stack for screens that take over the window for a
// while (a running script, a modal dialog, the exit animation). Main thread
// only, between frames.
#pragma once

#include "TarnCamera.h"
#include "TarnInput.h"
#include "TarnSpriteList.h"
#include "utilArray.h"
#include "utilTypes.h"

#include <functional>

union SDL_Event;
struct TarnTexture;
struct TarnWindow;
struct DrawListEntry;
struct Tarn3DObject;

// One key binding: made and matched by the input module.
struct FuncTableEntry {
    int key = 0;               // key code or engine virtual key
    KeyAction action = KeyAction(0);
    unsigned app_state = 0;    // application state in which it fires (1 = every state)
    std::function<void()> fn;  // what the binding runs
    bool mapped = false;       // fires for the keys mapped to key
};

#define TARN_MAX_KEY_BINDINGS 100

// All per-screen state. Copy assignment copies member by member: growable
// arrays and heap blocks are shared by pointer, binding callables are copied.
// Destruction releases only the callables.
struct TarnState {
    TarnCamera2D camera_2d = {};
    TarnCamera2D* last_camera_2d = nullptr;  // camera last set as persistent
    bool sprites_queued = false;
    int sprite_presort_bucket = 0;
    SpritePass sprites[MAX_PASSES] = {};
    // Free sprite-list entries by capacity class; each entry a calloc block.
    SpriteListEntry** sprite_pools[SPRITE_POOLS] = {};
    ClipperEntry clipper_stack[SPRITE_CLIPPER_DEPTH] = {};
    int clipper_stack_size = 0;
    TarnTexture** textures_to_free = nullptr;        // freed at the end of the frame
    TarnTexture*** texture_lists_to_free = nullptr;  // freed at the end of the frame
    int active_mouse = 0;
    bool hide_system_mouse = false;
    int steal_key_frames = 0;
    DrawListEntry** draw_list = nullptr;       // queued this frame
    DrawListEntry** draw_list_free = nullptr;  // recycled entries; each a malloc/calloc block
    Tarn3DObject** draw_list_temp_objects = nullptr;
    Arena* draw_list_arena = nullptr;
    float clear_color[3] = {1, 0, 1};
    float saved_clear_color[3] = {};
    float viewport_size[2] = {};
    float ortho_size[2] = {};
    float saved_aspect = 0;
    float ui_z = 1000;
    float look_at[9] = {10, 10, 10, 0, 0, 0, 0, 0, 1};  // eye, target, up
    float saved_look_at[9] = {};
    float view_matrix_3d[16] = {};
    float material_params_3d[3][4] = {{0.25f, 0.25f, 0.25f, 1}, {1, 1, 1, 1}, {-100, -100, 100, 1}};
    unsigned this_frame_time = 0;
    unsigned raw_frame_time = 0;
    unsigned frame_timestamp = 0;
    unsigned frame_index = 0;
    int last_input_event_time = 0;
    bool (*event_handler)(SDL_Event*) = nullptr;
    DrawMode immediate_draw_mode = DRAWMODE_REGULAR;
    u32 immediate_color = 0;
    TarnWindow** ui_windows = nullptr;
    bool text_focus_stolen_last_frame = false;
    bool text_focus_stolen = false;
    const void* text_focus_prev_asker = nullptr;
    const void* text_focus_last_asker = nullptr;
    const void* text_focus_released_by = nullptr;
    const void* text_focus = nullptr;
    int master_controller_block_until = 0;
    bool suppress_particles = false;  // set on a pushed state
    FuncTableEntry key_bindings[TARN_MAX_KEY_BINDINGS];
    int num_key_bindings = 0;
    bool (*button_handler)(int device, TarnControllerButton button) = nullptr;
    bool (*button_release_handler)(int device, TarnControllerButton button) = nullptr;
    void (*movement_handler)(int device, float x, float y) = nullptr;
    u32* state_synonyms = nullptr;  // pairs (binding state, application state)
};

// How tarnStatePush starts the fresh state.
enum TarnStatePushFlags {
    TARN_STATE_PUSH_FRESH = 0,
    TARN_STATE_PUSH_KEEP_BINDINGS = 1,  // the fresh state gets copies of the bindings
};

// The live state, and the saved states of the stack (depth 0 to 2).
extern TarnState tarn_state;
extern TarnState tarn_state_stack[2];
extern int tarn_state_stack_depth;

// Resets state to the defaults: every field zero, null or false (bindings
// emptied, their callables released), except clear_color (1, 0, 1), ui_z
// 1000, look_at eye (10, 10, 10), target 0, up (0, 0, 1) and the three rows
// of material_params_3d. Arrays the record pointed to are not freed. state
// must not be null.
void tarnStateSetDefaults(TarnState* state);

// The first call resets tarn_state to the defaults; later calls do nothing.
// Safe from static initialisers.
void tarnStateInit();

// Saves tarn_state on the stack and starts a fresh default state (with copies
// of the bindings when flags has TARN_STATE_PUSH_KEEP_BINDINGS), with the
// system cursor shown and particles suppressed. At most two pushes are
// outstanding (check).
void tarnStatePush(TarnStatePushFlags flags);

// Frees what the pushed state allocated (sprite pools and their entries, sprite
// buckets and sorted lists, the 3D lists, the recycled 3D entries and the
// arena, the UI window list and the state synonyms) and restores the saved
// state exactly. The end-of-frame texture lists must be empty (the frame's
// end has run). Needs a matching push (check).
void tarnStatePop();
