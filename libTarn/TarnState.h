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
    int key = 0;  // key code or engine virtual key
    KeyAction action = KeyAction(0);
    unsigned app_state = 0;    // application state in which it fires (1 = every state)
    std::function<void()> fn;  // what the binding runs
    bool mapped = false;       // fires for the keys mapped to key
};

#define TARN_MAX_KEY_BINDINGS 100

// All per-screen state, grouped by the module that owns each group. Copy
// assignment copies member by member: growable arrays and heap blocks are
// shared by pointer, binding callables are copied. Destruction releases only
// the callables.
struct TarnState {
    // The camera (TarnCamera). camera_2d stays the record's first member: the
    // application reads the view rectangle there.
    TarnCamera2D camera_2d = {};             // current 2D camera
    TarnCamera2D* last_camera_2d = nullptr;  // camera last set as persistent; null for none

    // The sprite list (TarnSpriteList) and the textures it frees at the end of
    // the frame.
    struct SpriteListState {
        bool sprites_queued = false;          // sprites were queued since the last sort
        int sprite_presort_bucket = 0;        // bucket that queued sprites go to; always 0 here
        SpritePass sprites[MAX_PASSES] = {};  // per pass: the buckets and the sorted list
        // Free sprite-list entries by capacity class; each entry a calloc block.
        SpriteListEntry** sprite_pools[SPRITE_POOLS] = {};
        ClipperEntry clipper_stack[SPRITE_CLIPPER_DEPTH] = {};  // clip rectangles with their camera
        int clipper_stack_size = 0;                             // used entries of clipper_stack
        TarnTexture** textures_to_free = nullptr;               // killed at the end of the frame
        TarnTexture*** texture_lists_to_free = nullptr;         // destroyed at the end of the frame
    } sprite_list;

    // The 3D draw list (TarnDrawList).
    struct DrawList3DState {
        DrawListEntry** draw_list = nullptr;              // entries queued this frame
        DrawListEntry** draw_list_free = nullptr;         // recycled entries; each a malloc/calloc block
        Tarn3DObject** draw_list_temp_objects = nullptr;  // objects whose render objects go at frame end
        Arena* draw_list_arena = nullptr;                 // this frame's temporary polygons; made on first use
    } draw_3d;

    // The 3D view (TarnImmediate's view push and the back ends' 3D set-up).
    struct View3DState {
        float saved_clear_color[3] = {};                    // clear colour saved by the 3D view push
        float saved_aspect = 0;                             // aspect setting saved by the 3D view push
        float look_at[9] = {10, 10, 10, 0, 0, 0, 0, 0, 1};  // eye, target, up
        float saved_look_at[9] = {};                        // saved by the 3D view push
        float view_matrix_3d[16] = {};                      // projection x view of the last 3D draw
        // Parameters 0, 1 and 2 of the material shader: ambient, diffuse, light position.
        float material_params_3d[3][4] = {{0.25f, 0.25f, 0.25f, 1}, {1, 1, 1, 1}, {-100, -100, 100, 1}};
    } view_3d;

    // The viewport of the frame (TarnGraphicsFrame).
    struct ViewportState {
        float clear_color[3] = {1, 0, 1};  // frame clear colour
        float viewport_size[2] = {};       // viewport width, height in pixels
        float ortho_size[2] = {};          // orthographic width, height
    } viewport;

    // Immediate drawing (TarnImmediate).
    struct ImmediateState {
        float ui_z = 1000;                                // z of the UI drawn by immediate calls
        DrawMode immediate_draw_mode = DRAWMODE_REGULAR;  // blend mode of immediate quads
        u32 immediate_color = 0;                          // colour 0xRRGGBBAA of immediate quads
    } immediate;

    // The frame driver (TarnFrame).
    struct FrameState {
        unsigned this_frame_time = 0;                 // scaled ms of this frame
        unsigned raw_frame_time = 0;                  // raw ms of this frame
        unsigned frame_timestamp = 0;                 // sum of the scaled frame times; wraps
        unsigned frame_index = 0;                     // frames begun
        bool (*event_handler)(SDL_Event*) = nullptr;  // extra handler of the event pump; true = consumed
        void (*frame_end_handler)() = nullptr;        // run by tarnRenderFrame before it draws
    } frame;

    // Keyboard and mouse input (TarnInput).
    struct InputState {
        int steal_key_frames = 0;        // frames during which key events count as stolen
        int last_input_event_time = 0;   // frame timestamp of the last input event
        int active_mouse = 0;            // -1 all mice, 0 the system mouse, n > 0 raw mouse n - 1
        bool hide_system_mouse = false;  // system cursor hidden
    } input;

    // Key bindings (TarnInput).
    struct BindingsState {
        FuncTableEntry key_bindings[TARN_MAX_KEY_BINDINGS];  // the first num_key_bindings are used
        int num_key_bindings = 0;
        u32* state_synonyms = nullptr;  // pairs (binding state, application state that also matches)
    } bindings;

    // Controllers (TarnGameController, TarnMasterController): the application's
    // handlers and the master controller's block.
    struct ControllerState {
        bool (*button_handler)(int device, TarnControllerButton button) = nullptr;  // true = consumed
        bool (*button_release_handler)(int device, TarnControllerButton button) = nullptr;
        void (*movement_handler)(int device, float x, float y) = nullptr;
        int master_controller_block_until = 0;  // frame timestamp before which controller input is dropped
    } controller;

    // The UI (TarnUIWindow, TarnUIFocus). The focus fields are opaque widget
    // identities (the address of the caller's widget record).
    struct UIState {
        TarnWindow** ui_windows = nullptr;             // open windows
        bool text_focus_stolen_last_frame = false;     // focus was taken during the previous frame
        bool text_focus_stolen = false;                // focus was taken during this frame
        const void* text_focus_prev_asker = nullptr;   // asked for focus before the latest asker
        const void* text_focus_last_asker = nullptr;   // asked last
        const void* text_focus_released_by = nullptr;  // passed the focus on this frame; cleared each frame
        const void* text_focus = nullptr;              // holds the text focus
    } ui;

    // Particles (TarnParticles).
    struct ParticlesState {
        bool suppress_particles = false;  // set on a pushed state: particle systems are not drawn
    } particles;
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
// emptied, their callables released), except viewport.clear_color (1, 0, 1),
// immediate.ui_z 1000, view_3d.look_at eye (10, 10, 10), target 0, up
// (0, 0, 1) and the three rows of view_3d.material_params_3d. Arrays the
// record pointed to are not freed. state must not be null.
void tarnStateSetDefaults(TarnState* state);

// The first call resets tarn_state to the defaults; later calls do nothing.
// Safe from static initialisers.
void tarnStateInit();

// Saves tarn_state on the stack and starts a fresh default state (with copies
// of the bindings when flags has TARN_STATE_PUSH_KEEP_BINDINGS), with the
// system cursor shown and particles suppressed; the pushed state is a new
// screen for the input (tarnInputNewScreen), and so is the return of the pop. At most two pushes are
// outstanding (check).
void tarnStatePush(TarnStatePushFlags flags);

// Frees what the pushed state allocated (sprite pools and their entries, sprite
// buckets and sorted lists, the 3D lists, the recycled 3D entries and the
// arena, the UI window list and the state synonyms) and restores the saved
// state exactly. The end-of-frame texture lists must be empty (the frame's
// end has run). Needs a matching push (check).
void tarnStatePop();
