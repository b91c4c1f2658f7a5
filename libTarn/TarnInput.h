// The input module: keyboard state, the per-frame key queue and key bindings,
// text input with input-method composition, the mouse (several mice, clicks
// consumed by rectangle, mouse-over, warping and confining the pointer), and
// the raw mouse interface. Input is frame-based: what a frame's event pump
// records is seen by that frame's code and cleared at the start of the next
// pump; whoever handles an input consumes it. Key codes are SDL 2 key codes;
// the key queue also carries typed code points in the same int. Main thread
// only.
#pragma once

#include "utilTypes.h"

#include <cstdint>
#include <functional>

union SDL_Event;

// When a key binding fires.
enum KeyAction : int {
    KEY_ACTION_UP = 1,    // on release
    KEY_ACTION_DOWN = 2,  // on press
};

// A controller button number: 1 A, 2 B, 3 X, 4 Y, 5 Back, 6 Guide, 7 Start,
// 8 and 9 the sticks, 10 and 11 the shoulders, 16 and 17 the triggers.
typedef int TarnControllerButton;

// Engine virtual keys. The first four stand for either of two physical keys in
// the key queries; the controller keys are ordinary keys that the controller
// code presses and releases.
enum TarnVirtualKey : int {
    TARN_KEY_SHIFT = 0xE001,  // left or right Shift
    TARN_KEY_ALT = 0xE002,    // left or right Alt
    TARN_KEY_CTRL = 0xE003,   // left or right Ctrl
    TARN_KEY_ENTER = 0xE004,  // Return or keypad Enter
    TARN_PAD_RIGHT = 0xE00A,
    TARN_PAD_LEFT = 0xE00B,
    TARN_PAD_DOWN = 0xE00C,
    TARN_PAD_UP = 0xE00D,
    TARN_PAD_A = 0xE00E,  // accept in dialogs
    TARN_PAD_B = 0xE00F,  // cancel in dialogs
    TARN_PAD_X = 0xE010,
    TARN_PAD_Y = 0xE011,
    TARN_PAD_START = 0xE012,
    TARN_PAD_LEFT_SHOULDER = 0xE013,
    TARN_PAD_RIGHT_SHOULDER = 0xE014,
    TARN_PAD_LEFT_TRIGGER = 0xE015,
    TARN_PAD_RIGHT_TRIGGER = 0xE016,
    TARN_PAD_BACK = 0xE017,
};

// The state word of one key.
typedef u32 TarnKeyState;
#define TARN_KEYSTATE_DOWN 0x1u       // held
#define TARN_KEYSTATE_HIT 0x2u        // a press or repeat not yet taken
#define TARN_KEYSTATE_UPHIT 0x4u      // a release not yet taken
#define TARN_KEYSTATE_EATEN 0x8u      // tarnInputKeyDownHit asked this frame
#define TARN_KEYSTATE_STALE 0x10u     // held since before a screen change (tarnInputNewScreen)
#define TARN_KEYSTATE_REPEAT_SHIFT 8  // repeat countdown in ms, bits 8-23
#define TARN_KEYSTATE_REPEAT_MASK 0x00FFFF00u

// Entries of the key queue per frame.
#define TARN_KEY_QUEUE_SIZE 256

// The application mode that key bindings are matched against; the application
// sets it. A binding made for state 1 fires in every state.
extern int g_AppState;

// ---------------------------------------------------------------------------
// Key queries. For TARN_KEY_SHIFT .. TARN_KEY_ENTER the first physical key is
// asked, then the second only when the first answered false.

// True while the key is held.
bool tarnInputKeyDown(int key);
// Marks the key eaten; when a press or repeat is pending, takes it, removes
// every queue entry of that code and returns true.
bool tarnInputKeyDownHit(int key);
// Gives a taken press back (the queue is not touched); virtual keys are not
// expanded.
void tarnInputKeyDownUnhit(int key);
// Takes a pending release: true once after the key went up.
bool tarnInputKeyUpHit(int key);
// True when tarnInputKeyDownHit asked about the key this frame.
bool tarnInputKeyEaten(int key);

// The same queries on every physical key mapped to mapped_key (in mapping
// order); true at the first that answers true, false when none is mapped.
bool tarnInputMappedKeyDownHit(int mapped_key);
bool tarnInputMappedKeyUpHit(int mapped_key);
bool tarnInputMappedKeyDown(int mapped_key);
bool tarnInputMappedKeyEaten(int mapped_key);
// tarnInputKeyDownUnhit on every physical key mapped to mapped_key.
void tarnInputMappedKeyDownUnhit(int mapped_key);

// Drops every pending press and release and ignores bindings for two frames
// (steal_key_frames = 2).
void tarnInputStealKeyEvents();
// Clears every key's state but its eaten bit; with controller_only, only the
// controller keys TARN_PAD_RIGHT .. TARN_PAD_BACK.
void tarnInputReleaseAll(bool controller_only);

// The screen changed (another list or mode, a dialog, a script's run): a click
// or a key counts on a screen only when its press happened there. Drops the
// presses, key hits, releases and typed keys not yet taken; drops the mouse
// presses of the next event pump (made while the old screen still showed) and
// every later press that continues a multi-click begun before the change: its
// click count, as SDL counts it, exceeds the presses of its button seen since
// the change, and it lies within a few pixels of that button's last press
// before the change, where the desktop counts a double-click (a press further
// away counts, and so do the presses that follow it). A key held across the
// change stays down but neither repeats nor
// reports its release; it counts again once released and pressed anew.
void tarnInputNewScreen();

// ---------------------------------------------------------------------------
// Key queue: the keys and typed characters of this frame, oldest first.

// Code of the oldest entry; 0 when empty.
int tarnInputQueuePeek();
// Removes and returns the oldest entry (0 when empty), remembers its modifiers
// for tarnInputQueueKeyMod and takes that code's pending press.
int tarnInputQueuePop();
// Whether TARN_KEY_SHIFT, TARN_KEY_ALT or TARN_KEY_CTRL was held when the entry
// popped last was queued. Any other argument fails a development check, and
// answers false in production mode.
bool tarnInputQueueKeyMod(int modifier_key);
// Removes every entry with this code, keeping the order of the others.
void tarnInputQueueEat(int code);
// Empties the queue.
void tarnInputQueueClear();

// SDL's name for the key code; SDL owns the text and may reuse it on the next
// call, so callers copy it. Never null.
const char* tarnInputGetKeyName(int key);
// True for the first caller in a frame, false for every later caller.
bool tarnInputStealNavigation();
// Whether the window has the input focus (true at start).
bool tarnAppActive();
// True during the frame in which the window regained the focus.
bool tarnAppJustGotFocus();
// Milliseconds of frame time since the last input event.
int tarnInputTimeSinceLastEvent();

// ---------------------------------------------------------------------------
// Key bindings: at most TARN_MAX_KEY_BINDINGS per engine state (a check fails
// on one more). The first binding that matches key, action and application
// state fires; a physical key with no binding of its own fires the bindings of
// the mapped keys it is mapped to. fn must not be empty.

// Binds fn to key (initialising the engine state when needed).
void tarnInputBindFunc(int key, KeyAction action, unsigned app_state, std::function<void()> fn);
// Binds fn called with arg to key.
void tarnInputBindFunc(int key, KeyAction action, unsigned app_state, void (*fn)(intptr_t), intptr_t arg);
// As tarnInputBindFunc, for a mapped key (fired through the key mapping).
void tarnInputBindMappedFunc(int mapped_key, KeyAction action, unsigned app_state, std::function<void()> fn);
// As tarnInputBindFunc with fn and arg, for a mapped key.
void tarnInputBindMappedFunc(int mapped_key, KeyAction action, unsigned app_state, void (*fn)(intptr_t), intptr_t arg);
// Bindings made for app_state also fire while g_AppState is other_state.
void tarnInputSetStateSynonyms(unsigned app_state, unsigned other_state);

// Fires the press bindings of key, then records a real press (used to inject
// controller keys).
void tarnInputRecordKeyDown(int key);
// Fires the release bindings of key, then records the release.
void tarnInputRecordKeyUp(int key);

// ---------------------------------------------------------------------------
// Frame cycle. Per frame the frame driver calls tarnInputFixFrameKeys, then for
// each SDL event tarnInputFilterEvent, tarnInputSetFrameEvents and
// tarnInputHandleEvent (each only while no earlier handler consumed it), then
// tarnInputDoKeyRepeat, and after the pump tarnInputOncePerFrame. event must
// not be null.

// Once the window exists: enumerates controllers, starts the raw mice (a
// second start only warns), stops SDL's text input and adds the engine's own
// key bindings (state 1).
void tarnInputStartup();
// Always false.
bool tarnInputFilterEvent(SDL_Event* event);
// Records focus changes, key presses and releases and text input; always
// returns false (the frame driver does not count it).
bool tarnInputSetFrameEvents(SDL_Event* event);
// Fires key bindings and records mouse and touch events; true when consumed.
bool tarnInputHandleEvent(SDL_Event* event);
// Starts a frame's input: drops last frame's hits, releases, queue and mouse
// events.
void tarnInputFixFrameKeys();
// Repeats held keys: first after 333 ms, then every 60 ms of raw frame time,
// at most once per key and frame; nothing while the window is inactive.
void tarnInputDoKeyRepeat();
// After the pump: frees navigation and mouse-over for the new frame, re-centres
// a hidden system cursor and stops text input nobody asked for last frame.
void tarnInputOncePerFrame();

// ---------------------------------------------------------------------------
// Text input and input-method composition.

// Candidate strings of the input method's candidate page.
#define TARN_IME_CANDIDATES 10
#define TARN_IME_CANDIDATE_CHARS 256

// The composition in progress; all zero when none runs.
struct TarnIMEState {
    bool composing;         // a composition is in progress
    char text[32];          // composition text, UTF-8
    int cursor;             // byte offset of the cursor into text
    int selection_length;   // length of the selected part, as SDL reports it
    bool candidates_shown;  // the input method shows a candidate list (Windows only)
    wchar_t candidates[TARN_IME_CANDIDATES][TARN_IME_CANDIDATE_CHARS];  // filled by the Windows build
    int candidate_count;
    int candidate_reference;
    int candidate_selected;
};

// Asks for text input this frame for a field at (x, y, w, h) in camera units.
// Starts SDL's text input and places the input method's window when it is off
// or the field moved; it stays on while some caller asks every frame.
void tarnInputWantTextInput(float x, float y, float w, float h);
// The composition record; never null.
TarnIMEState* tarnInputGetIMEState();
// Fills the candidate fields of state (shown, candidates, count, reference,
// selected) from the input method's candidate page: Windows reads the page
// the window hook keeps; Linux leaves them as they are. state is not null.
void tarnInputReadIMECandidates(TarnIMEState* state);

// ---------------------------------------------------------------------------
// Mouse. Positions in the calls are camera units of the current 2D camera
// (pixels / scale + applied edge); mouse 0 is the system mouse, mouse n > 0 raw
// mouse n - 1. An event or query concerns mouse i when i is active_mouse of the
// engine state, or when active_mouse is -1 and either the system cursor is
// shown or i is not 0.

// One press or release of this frame. Wheel steps are presses of buttons 6
// (up) and 7 (down); touches are button 1 of mouse 0.
struct MouseEvent {
    int released;  // 0 press, 1 release
    int mouse;     // SDL mouse id, 0 the system mouse
    int x, y;      // window pixels
    int button;    // 1 left, 2 middle, 3 right, 4 and 5 extra, 6 and 7 wheel
};

// Consumes the first queued press of an accepted mouse with this button (-1:
// any but the wheel) whose position passes the clip test and lies in
// x <= px < x + w, y <= py < y + h; writes the position to the non-null
// outputs. False when there is none.
bool tarnMouseClick(int x, int y, int w, int h, int button, int* out_x, int* out_y);
// The same for releases.
bool tarnMouseRelease(int x, int y, int w, int h, int button, int* out_x, int* out_y);
// True when a press of an accepted mouse with this button (-1 as above) is
// still queued; consumes nothing.
bool tarnMouseUnhandledClick(int button);
// Consumes every press (any button but the wheel) inside the rectangle, then
// true for the first caller of the frame, per mouse, whose rectangle (clip
// tested) holds that mouse's position, written to the non-null outputs.
bool tarnMouseOver(int x, int y, int w, int h, int* out_x, int* out_y);
// Whether the button of the active mouse is held; false outside 0..15 for the
// system mouse.
bool tarnMouseButtonDown(int button);
// Position of the active mouse; either output may be null. active_mouse must
// not be -1 (check).
void tarnMousePos(float* x, float* y);
// The same, truncated toward zero.
void tarnMousePos(int* x, int* y);
// Motion of the active mouse since the last read, in camera units (no edge
// offset); nothing unless both outputs are non-null. active_mouse must not be
// -1 (check).
void tarnMouseDeltas(int* dx, int* dy);
// Moves the pointer of the active mouse (every mouse for -1) to camera
// position (x, y).
void tarnMouseWarp(int x, int y);
// Keeps the pointer of the active mouse (every mouse for -1) inside the window.
void tarnMouseClipPos();
// Keeps it inside the camera rectangle (x0, y0)-(x1, y1).
void tarnMouseClipPos(int x0, int y0, int x1, int y1);
// Raw mice + 1 (1 on Linux).
int tarnMouseNumMice();
// Addresses mouse (-1 every mouse); any value outside -1 .. tarnMouseNumMice()
// - 1 is reported and ignored.
void tarnMouseSetActiveMouse(int mouse);
// Hides or shows the system cursor (hide_system_mouse of the engine state).
void tarnMouseHideSytemMouse(bool hide);
// Shows or hides the system cursor when SDL's cursor state disagrees with
// hide_system_mouse of the engine state. Safe before SDL's video start-up.
void tarnMouseApplyState();
// Moves the oldest queued mouse event to out; false when none. out must not be
// null.
bool tarnMouseGetNextEvent(MouseEvent* out);

// ---------------------------------------------------------------------------
// Raw mouse interface: the physical mice beyond the system mouse. Devices are
// 0 .. tarnRawMouseNumDevices() - 1, positions window pixels. On Linux there are
// none: every call answers as for a missing device, whatever the index.

// Starts reading raw mouse input (nothing on Linux).
void tarnRawMouseStartup();
// Stops it; safe without a start.
void tarnRawMouseShutdown();
// True when the raw mouse layer consumed the event (false on Linux).
bool tarnRawMouseFilterEvent(SDL_Event* event);
// Number of raw mice (0 on Linux).
int tarnRawMouseNumDevices();
// Sensitivity factor of a device (1 when missing).
float tarnRawMouseGetSensitivity(int device);
// Sets it; a missing device ignores it.
void tarnRawMouseSetSensitivity(int device, float sensitivity);
// Position of the device; a missing device gives 0 in every non-null output.
void tarnRawMouseGetPos(int device, int* x, int* y);
// Motion since the last read; a missing device gives 0 in every non-null
// output.
void tarnRawMouseGetDeltas(int device, int* dx, int* dy);
// Moves the device's pointer to window pixel (x, y); a missing device ignores it.
void tarnRawMouseWarp(int device, int x, int y);
// Keeps the device inside the window.
void tarnRawMouseClipPos(int device);
// Keeps the device inside the pixel rectangle (x0, y0)-(x1, y1).
void tarnRawMouseClipPos(int device, int x0, int y0, int x1, int y1);
// Whether button 0-4 (left, right, middle, two extra) of the device is held;
// false for a missing device or another button.
bool tarnRawMouseButtonPressed(int device, int button);
// SDL's button number (1 left, 2 middle, 3 right, 4, 5) of raw button index
// 0-4; 0 for another index.
int tarnRawMouseButtonToSDL(int index);
// The raw button index of SDL button 1-5; -1 for another number.
int tarnRawMouseButtonFromSDL(int sdl_button);

// ---------------------------------------------------------------------------
// Controllers.

// Enumerates the joysticks and game controllers (at input start-up): new
// devices get indices, missing ones are closed and marked disconnected, and the
// disconnect guard runs (TarnGameController.h). Hot-plugging is not followed.
void tarnInputReinitJoysticks();
