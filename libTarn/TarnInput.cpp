// The input module: key states, key queue and bindings, text input, mouse.
#include "TarnInput.h"

#include "TarnCamera.h"
#include "TarnGameController.h"
#include "TarnGraphics.h"
#include "TarnSettings.h"
#include "TarnSpriteList.h"
#include "TarnStartup.h"
#include "TarnState.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilStrSafe.h"
#include "utilSystem.h"
#include "utilUTF8.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

int g_AppState;

static_assert(SDLK_LCTRL == 0x400000E0 && SDLK_LSHIFT == 0x400000E1 && SDLK_LALT == 0x400000E2 &&
                  SDLK_RCTRL == 0x400000E4 && SDLK_RSHIFT == 0x400000E5 && SDLK_RALT == 0x400000E6 &&
                  SDLK_KP_ENTER == 0x40000058 && SDLK_F8 == 0x40000041 && SDLK_RETURN == 13,
              "key codes");
// The record's size with 4-byte wchar_t (Linux); Windows' wchar_t is 2 bytes.
static_assert(sizeof(wchar_t) != 4 || sizeof(TarnIMEState) == 10300, "composition record size");

// Modifier bits of a queue entry.
#define MOD_SHIFT 1
#define MOD_ALT 2
#define MOD_CTRL 4

#define REPEAT_FIRST_MS 333
#define REPEAT_NEXT_MS 60

// The input module's own data. It lives outside tarn_state, from program start
// to exit, so a state push and pop keep it (they only start a new screen).
struct InputRecord {
    // Keys: every key code ever seen, an entry created at the first read or write.
    std::map<int, TarnKeyState> key_states;

    // The key queue: codes (keys and characters) in arrival order with the
    // modifier bits held at the time, and the modifiers of the last popped one.
    int key_queue[TARN_KEY_QUEUE_SIZE];
    u8 key_queue_mods[TARN_KEY_QUEUE_SIZE];
    int key_queue_len;
    u8 last_popped_mods;

    // Window focus: the application window is active; it got the focus this
    // frame; a widget took the keyboard navigation this frame.
    bool app_active = true;
    bool just_got_focus;
    bool navigation_stolen;

    // Text input: the input method's composition, whether text input is on,
    // whether a widget asked for it this frame, and the position it asked at.
    TarnIMEState ime_state;
    bool text_input_active;
    bool text_input_wanted;
    float text_input_x, text_input_y;

    // Mouse: the queued events, the buttons held (by button number), the last
    // position seen, and per mouse whether a widget took the hover this frame.
    std::vector<MouseEvent> mouse_events;
    bool mouse_buttons_down[16];
    int last_mouse_x, last_mouse_y;
    bool mouse_over_taken[128];

    // After a screen change: the next pump's presses are dropped
    // (screen_changed, taken by that pump into drop_pump_presses), and per
    // button the presses seen since the change, which a press's click count
    // may not exceed. 255 (no limit) before the first change.
    bool screen_changed;
    bool drop_pump_presses;
    u8 presses_since_screen[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    // Per button the window position of its last press, and of its last press
    // before the latest screen change: a later press continues that click
    // only within DOUBLE_CLICK_SLOP pixels of it, as the desktop counts one.
    int press_x[16], press_y[16];
    int screen_press_x[16], screen_press_y[16];
};

// How far (pixels, in each direction) a press may lie from the one before it
// and still make a double-click with it, as desktops count one; SDL counts
// any press within 32 pixels.
static const int DOUBLE_CLICK_SLOP = 4;

// Built before ordinary static objects, like tarn_state, so input calls from
// static initialisers of other files find it ready.
__attribute__((init_priority(200))) static InputRecord g_input;

static TarnKeyState& keyState(int key) {
    return g_input.key_states[key];
}

// The two physical keys behind TARN_KEY_SHIFT .. TARN_KEY_ENTER; false for
// any other key.
static bool virtualKeyPair(int key, int* first, int* second) {
    switch (key) {
    case TARN_KEY_SHIFT:
        *first = SDLK_LSHIFT;
        *second = SDLK_RSHIFT;
        return true;
    case TARN_KEY_ALT:
        *first = SDLK_LALT;
        *second = SDLK_RALT;
        return true;
    case TARN_KEY_CTRL:
        *first = SDLK_LCTRL;
        *second = SDLK_RCTRL;
        return true;
    case TARN_KEY_ENTER:
        *first = SDLK_RETURN;
        *second = SDLK_KP_ENTER;
        return true;
    default: return false;
    }
}

// query on key, or on the first and then (only when it said false) the second
// physical key of a virtual key.
static bool expandVirtual(int key, bool (*query)(int)) {
    int first, second;
    if (virtualKeyPair(key, &first, &second))
        return query(first) || query(second);
    return query(key);
}

static bool physicalKeyDown(int key) {
    return keyState(key) & TARN_KEYSTATE_DOWN;
}

static bool physicalKeyDownHit(int key) {
    TarnKeyState& s = keyState(key);
    s |= TARN_KEYSTATE_EATEN;
    if (!(s & TARN_KEYSTATE_HIT))
        return false;
    s &= ~TARN_KEYSTATE_HIT;
    tarnInputQueueEat(key);
    return true;
}

static bool physicalKeyUpHit(int key) {
    TarnKeyState& s = keyState(key);
    if (!(s & TARN_KEYSTATE_UPHIT))
        return false;
    s &= ~TARN_KEYSTATE_UPHIT;
    return true;
}

static bool physicalKeyEaten(int key) {
    return keyState(key) & TARN_KEYSTATE_EATEN;
}

bool tarnInputKeyDown(int key) {
    return expandVirtual(key, physicalKeyDown);
}

bool tarnInputKeyDownHit(int key) {
    return expandVirtual(key, physicalKeyDownHit);
}

void tarnInputKeyDownUnhit(int key) {
    keyState(key) |= TARN_KEYSTATE_HIT;
}

bool tarnInputKeyUpHit(int key) {
    return expandVirtual(key, physicalKeyUpHit);
}

bool tarnInputKeyEaten(int key) {
    return expandVirtual(key, physicalKeyEaten);
}

// query on each physical key mapped to mapped_key until one answers true.
static bool anyMappedKey(int mapped_key, bool (*query)(int)) {
    for (int i = 0;; i++) {
        int key = tarnSettingsGetMappedKey(mapped_key, i);
        if (!key)
            return false;
        if (query(key))
            return true;
    }
}

bool tarnInputMappedKeyDownHit(int mapped_key) {
    return anyMappedKey(mapped_key, tarnInputKeyDownHit);
}

bool tarnInputMappedKeyUpHit(int mapped_key) {
    return anyMappedKey(mapped_key, tarnInputKeyUpHit);
}

bool tarnInputMappedKeyDown(int mapped_key) {
    return anyMappedKey(mapped_key, tarnInputKeyDown);
}

bool tarnInputMappedKeyEaten(int mapped_key) {
    return anyMappedKey(mapped_key, tarnInputKeyEaten);
}

void tarnInputMappedKeyDownUnhit(int mapped_key) {
    for (int i = 0;; i++) {
        int key = tarnSettingsGetMappedKey(mapped_key, i);
        if (!key)
            return;
        tarnInputKeyDownUnhit(key);
    }
}

static bool isControllerKey(int key) {
    return key >= TARN_PAD_RIGHT && key <= TARN_PAD_BACK;
}

void tarnInputStealKeyEvents() {
    for (auto& entry : g_input.key_states)
        entry.second &= ~(TARN_KEYSTATE_HIT | TARN_KEYSTATE_UPHIT);
    tarn_state.input.steal_key_frames = 2;
}

void tarnInputReleaseAll(bool controller_only) {
    for (auto& entry : g_input.key_states) {
        if (!controller_only || isControllerKey(entry.first))
            entry.second &= TARN_KEYSTATE_EATEN;
    }
}

// ---------------------------------------------------------------------------
// Key queue

// Modifier bits from the held Shift, Alt and Ctrl keys.
static u8 currentModifiers() {
    u8 mods = 0;
    if (tarnInputKeyDown(TARN_KEY_SHIFT))
        mods |= MOD_SHIFT;
    if (tarnInputKeyDown(TARN_KEY_ALT))
        mods |= MOD_ALT;
    if (tarnInputKeyDown(TARN_KEY_CTRL))
        mods |= MOD_CTRL;
    return mods;
}

// Appends code with the current modifiers; a full queue drops it.
static void queueAppend(int code) {
    if (g_input.key_queue_len >= TARN_KEY_QUEUE_SIZE)
        return;
    g_input.key_queue[g_input.key_queue_len] = code;
    g_input.key_queue_mods[g_input.key_queue_len] = currentModifiers();
    g_input.key_queue_len++;
}

int tarnInputQueuePeek() {
    return g_input.key_queue_len ? g_input.key_queue[0] : 0;
}

int tarnInputQueuePop() {
    if (!g_input.key_queue_len)
        return 0;
    int code = g_input.key_queue[0];
    g_input.last_popped_mods = g_input.key_queue_mods[0];
    g_input.key_queue_len--;
    memmove(g_input.key_queue, g_input.key_queue + 1, g_input.key_queue_len * sizeof(g_input.key_queue[0]));
    memmove(g_input.key_queue_mods, g_input.key_queue_mods + 1,
            g_input.key_queue_len * sizeof(g_input.key_queue_mods[0]));
    keyState(code) &= ~TARN_KEYSTATE_HIT;
    return code;
}

bool tarnInputQueueKeyMod(int modifier_key) {
    switch (modifier_key) {
    case TARN_KEY_SHIFT: return g_input.last_popped_mods & MOD_SHIFT;
    case TARN_KEY_ALT: return g_input.last_popped_mods & MOD_ALT;
    case TARN_KEY_CTRL: return g_input.last_popped_mods & MOD_CTRL;
    default: devassertf_util(0, "Invalid argument to tarnInputQueueKeyMod"); return false;
    }
}

void tarnInputQueueEat(int code) {
    int kept = 0;
    for (int i = 0; i < g_input.key_queue_len; i++) {
        if (g_input.key_queue[i] == code)
            continue;
        g_input.key_queue[kept] = g_input.key_queue[i];
        g_input.key_queue_mods[kept] = g_input.key_queue_mods[i];
        kept++;
    }
    g_input.key_queue_len = kept;
}

void tarnInputQueueClear() {
    g_input.key_queue_len = 0;
}

const char* tarnInputGetKeyName(int key) {
    return SDL_GetKeyName(key);
}

bool tarnInputStealNavigation() {
    if (g_input.navigation_stolen)
        return false;
    g_input.navigation_stolen = true;
    return true;
}

bool tarnAppActive() {
    return g_input.app_active;
}

bool tarnAppJustGotFocus() {
    return g_input.just_got_focus;
}

int tarnInputTimeSinceLastEvent() {
    return (int)(tarn_state.frame.frame_timestamp - (unsigned)tarn_state.input.last_input_event_time);
}

// ---------------------------------------------------------------------------
// Key bindings

static void addBinding(int key, KeyAction action, unsigned app_state, std::function<void()> fn, bool mapped) {
    tarnStateInit();
    if (tarn_state.bindings.num_key_bindings >= TARN_MAX_KEY_BINDINGS) {
        assert_util(0);
        return;
    }
    FuncTableEntry& entry = tarn_state.bindings.key_bindings[tarn_state.bindings.num_key_bindings++];
    entry.key = key;
    entry.action = action;
    entry.app_state = app_state;
    entry.fn = std::move(fn);
    entry.mapped = mapped;
}

void tarnInputBindFunc(int key, KeyAction action, unsigned app_state, std::function<void()> fn) {
    addBinding(key, action, app_state, std::move(fn), false);
}

void tarnInputBindFunc(int key, KeyAction action, unsigned app_state, void (*fn)(intptr_t), intptr_t arg) {
    addBinding(
        key, action, app_state, [fn, arg] { fn(arg); }, false);
}

void tarnInputBindMappedFunc(int mapped_key, KeyAction action, unsigned app_state, std::function<void()> fn) {
    addBinding(mapped_key, action, app_state, std::move(fn), true);
}

void tarnInputBindMappedFunc(int mapped_key, KeyAction action, unsigned app_state, void (*fn)(intptr_t), intptr_t arg) {
    addBinding(
        mapped_key, action, app_state, [fn, arg] { fn(arg); }, true);
}

void tarnInputSetStateSynonyms(unsigned app_state, unsigned other_state) {
    tarnStateInit();
    _array32Add(&tarn_state.bindings.state_synonyms, app_state);
    _array32Add(&tarn_state.bindings.state_synonyms, other_state);
}

// Whether a binding made for binding_state fires in the current g_AppState.
static bool appStateMatches(unsigned binding_state) {
    unsigned current = (unsigned)g_AppState;
    if (binding_state == current || binding_state == 1)
        return true;
    int n = _array32GetSize(&tarn_state.bindings.state_synonyms);
    for (int i = 0; i + 1 < n; i += 2) {
        if (tarn_state.bindings.state_synonyms[i] == binding_state &&
            tarn_state.bindings.state_synonyms[i + 1] == current)
            return true;
    }
    return false;
}

// Fires the first binding of (key, action, mapped); an unmapped request with
// no binding of its own tries the mapped keys of key in mapping order. True
// when something fired.
static bool fireBindings(int key, KeyAction action, bool mapped) {
    for (int i = 0; i < tarn_state.bindings.num_key_bindings; i++) {
        const FuncTableEntry& entry = tarn_state.bindings.key_bindings[i];
        if (entry.key != key || entry.action != action || entry.mapped != mapped || !appStateMatches(entry.app_state))
            continue;
        // A copy: the callable may change the bindings or push the state.
        std::function<void()> fn = entry.fn;
        fn();
        return true;
    }
    if (mapped || !tarn_settings)
        return false;
    MappedKey** keymapping = tarn_settings->keymapping;
    int n = _arrayGetSize(&keymapping);
    for (int i = 0; i < n; i++) {
        if (keymapping[i]->key == key && fireBindings(keymapping[i]->mapped_key, action, true))
            return true;
    }
    return false;
}

// Whether a press of key enters the key queue: with text input on, typed
// characters come as text, so printable keys only with Ctrl and nothing while
// composing.
static bool pressEntersQueue(int key) {
    if (!g_input.text_input_active)
        return true;
    if (g_input.ime_state.composing)
        return false;
    if (key >= 32 && key <= 126)
        return tarnInputKeyDown(TARN_KEY_CTRL);
    return true;
}

// Records a real press (ignored while the key is down) or a repeat.
static void recordPress(int key, bool repeat) {
    TarnKeyState& s = keyState(key);
    if (!repeat && (s & TARN_KEYSTATE_DOWN))
        return;
    u32 countdown = repeat ? REPEAT_NEXT_MS : REPEAT_FIRST_MS;
    s = (s & ~TARN_KEYSTATE_REPEAT_MASK) | TARN_KEYSTATE_DOWN | TARN_KEYSTATE_HIT |
        (countdown << TARN_KEYSTATE_REPEAT_SHIFT);
    if (pressEntersQueue(key))
        queueAppend(key);
}

static void recordRelease(int key) {
    TarnKeyState& s = keyState(key);
    // The release of a key held across a screen change belongs to the old screen.
    TarnKeyState uphit = (s & TARN_KEYSTATE_STALE) ? 0 : TARN_KEYSTATE_UPHIT;
    s = (s & ~(TARN_KEYSTATE_DOWN | TARN_KEYSTATE_STALE)) | uphit;
}

void tarnInputRecordKeyDown(int key) {
    fireBindings(key, KEY_ACTION_DOWN, false);
    recordPress(key, false);
}

void tarnInputRecordKeyUp(int key) {
    fireBindings(key, KEY_ACTION_UP, false);
    recordRelease(key);
}

// ---------------------------------------------------------------------------
// Text input

static void stopTextInput() {
    g_input.text_input_active = false;
    g_input.ime_state.composing = false;
    g_input.ime_state.candidates_shown = false;
    SDL_StopTextInput();
}

// Truncation toward zero, held inside the int range (NaN gives 0).
static int truncToInt(float v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return 2147483520;
    if (v <= -2147483520.0f)
        return -2147483520;
    return (int)v;
}

void tarnInputWantTextInput(float x, float y, float w, float h) {
    if (g_input.text_input_active && (x != g_input.text_input_x || y != g_input.text_input_y))
        stopTextInput();
    if (!g_input.text_input_active) {
        g_input.text_input_active = true;
        g_input.text_input_x = x;
        g_input.text_input_y = y;
        SDL_StartTextInput();
        const TarnCamera2D* camera = tarnCameraGet2D();
        SDL_Rect rect;
        rect.x = truncToInt((x - camera->applied_x0) * camera->scale_x);
        rect.y = truncToInt((y - camera->applied_y0) * camera->scale_y);
        rect.w = truncToInt(camera->scale_x * w);
        rect.h = truncToInt(camera->scale_y * h);
        SDL_SetTextInputRect(&rect);
    }
    g_input.text_input_wanted = true;
}

TarnIMEState* tarnInputGetIMEState() {
    return &g_input.ime_state;
}

// Byte offset of the chars-th character of text (its end when shorter).
static int utf8ByteOffset(const char* text, int chars) {
    const char* p = text;
    for (int i = 0; i < chars && *p; i++)
        utf8GetChar(p);
    return (int)(p - text);
}

static void handleTextEditing(const SDL_TextEditingEvent& edit) {
    if (!edit.text[0]) {
        memset(&g_input.ime_state, 0, sizeof(g_input.ime_state));
        return;
    }
    g_input.ime_state.composing = true;
    strcpy_s(g_input.ime_state.text, edit.text);
    // SDL's input-method back ends on Linux give the cursor in characters; the
    // edit box measures the composition up to it in bytes.
    g_input.ime_state.cursor = utf8ByteOffset(g_input.ime_state.text, edit.start);
    g_input.ime_state.selection_length = edit.length;
    tarnInputReadIMECandidates(&g_input.ime_state);
}

static void handleTextInput(const SDL_TextInputEvent& input) {
    const char* p = input.text;
    while (*p && g_input.key_queue_len < TARN_KEY_QUEUE_SIZE)
        queueAppend((int)utf8GetChar(p));
    memset(&g_input.ime_state, 0, sizeof(g_input.ime_state));
}

// ---------------------------------------------------------------------------
// Frame cycle

static void focusGained() {
    g_input.app_active = true;
    g_input.just_got_focus = true;
    // Presses made while another window had the focus never reach us, so a
    // held key is taken as released.
    for (auto& entry : g_input.key_states) {
        if (entry.second & (TARN_KEYSTATE_DOWN | TARN_KEYSTATE_HIT))
            entry.second = TARN_KEYSTATE_UPHIT;
    }
    tarnGraphicsAutoVsyncReset();
}

bool tarnInputFilterEvent(SDL_Event*) {
    return false;
}

bool tarnInputSetFrameEvents(SDL_Event* event) {
    switch (event->type) {
    case SDL_WINDOWEVENT:
        if (event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            focusGained();
        else if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            g_input.app_active = false;
        break;
    case SDL_KEYDOWN:
        if (!event->key.repeat)
            recordPress(event->key.keysym.sym, false);
        break;
    case SDL_KEYUP: recordRelease(event->key.keysym.sym); break;
    case SDL_TEXTEDITING:
        if (g_input.text_input_active)
            handleTextEditing(event->edit);
        break;
    case SDL_TEXTINPUT:
        if (g_input.text_input_active)
            handleTextInput(event->text);
        break;
    default: break;
    }
    return false;
}

static void stampInputEvent() {
    tarn_state.input.last_input_event_time = (int)tarn_state.frame.frame_timestamp;
}

static void queueMouseEvent(int released, int mouse, int x, int y, int button) {
    g_input.mouse_events.push_back(MouseEvent{released, mouse, x, y, button});
}

// Whether a press of button with SDL's click count clicks (0 for none) counts
// on the screen shown: not in the first pump after a screen change, nor as a
// later press of a multi-click that began before it.
static bool pressCountsOnScreen(int button, int clicks, int x, int y) {
    int i = button & 15;
    u8& seen = g_input.presses_since_screen[i];
    if (seen < 255)
        seen++;
    g_input.press_x[i] = x;
    g_input.press_y[i] = y;
    if (g_input.drop_pump_presses)
        return false;
    // A press SDL counts as continuing a click begun before the change is that
    // click's only where the desktop would count it so; a hurried click
    // elsewhere on the new screen counts.
    bool near = abs(x - g_input.screen_press_x[i]) <= DOUBLE_CLICK_SLOP &&
                abs(y - g_input.screen_press_y[i]) <= DOUBLE_CLICK_SLOP;
    if (clicks > seen && !near)
        seen = 255;
    return clicks <= seen;
}

static void recordMouseButton(const SDL_MouseButtonEvent& b, bool down) {
    if (!down || pressCountsOnScreen(b.button, b.clicks, b.x, b.y))
        queueMouseEvent(down ? 0 : 1, (int)b.which, b.x, b.y, b.button);
    g_input.last_mouse_x = b.x;
    g_input.last_mouse_y = b.y;
    if (b.which == 0 && b.button < 16)
        g_input.mouse_buttons_down[b.button] = down;
}

static void recordFinger(const SDL_TouchFingerEvent& f, bool down) {
    int x = truncToInt(screen_x_physical * f.x);
    int y = truncToInt(screen_y_physical * f.y);
    if (!down || pressCountsOnScreen(1, 1, x, y))
        queueMouseEvent(down ? 0 : 1, 0, x, y, 1);
    g_input.last_mouse_x = x;
    g_input.last_mouse_y = y;
    g_input.mouse_buttons_down[1] = down;
}

bool tarnInputHandleEvent(SDL_Event* event) {
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        stampInputEvent();
        // SDL's own auto-repeat events are not filtered: press bindings fire
        // for each of them.
        return fireBindings(event->key.keysym.sym, event->type == SDL_KEYDOWN ? KEY_ACTION_DOWN : KEY_ACTION_UP, false);
    case SDL_MOUSEMOTION:
        stampInputEvent();
        if (event->motion.which == 0) {
            g_input.last_mouse_x = event->motion.x;
            g_input.last_mouse_y = event->motion.y;
        }
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        stampInputEvent();
        recordMouseButton(event->button, event->type == SDL_MOUSEBUTTONDOWN);
        return true;
    case SDL_MOUSEWHEEL:
        if (event->wheel.y == 0)
            return false;
        stampInputEvent();
        queueMouseEvent(0, (int)event->wheel.which, g_input.last_mouse_x, g_input.last_mouse_y,
                        event->wheel.y < 0 ? 7 : 6);
        return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
        stampInputEvent();
        recordFinger(event->tfinger, event->type == SDL_FINGERDOWN);
        return true;
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: stampInputEvent(); return tarnGameControllerHandleEvent(event);
    default: return false;
    }
}

void tarnInputFixFrameKeys() {
    g_input.just_got_focus = false;
    for (auto& entry : g_input.key_states)
        entry.second &= ~(TARN_KEYSTATE_HIT | TARN_KEYSTATE_UPHIT | TARN_KEYSTATE_EATEN);
    g_input.key_queue_len = 0;
    g_input.mouse_events.clear();
    g_input.drop_pump_presses = g_input.screen_changed;
    g_input.screen_changed = false;
}

void tarnInputNewScreen() {
    for (auto& entry : g_input.key_states) {
        TarnKeyState& s = entry.second;
        s &= ~(TARN_KEYSTATE_HIT | TARN_KEYSTATE_UPHIT);
        if (s & TARN_KEYSTATE_DOWN)
            s = (s & ~TARN_KEYSTATE_REPEAT_MASK) | TARN_KEYSTATE_STALE;
    }
    g_input.key_queue_len = 0;
    g_input.mouse_events.clear();
    g_input.screen_changed = true;
    memset(g_input.presses_since_screen, 0, sizeof(g_input.presses_since_screen));
    memcpy(g_input.screen_press_x, g_input.press_x, sizeof(g_input.press_x));
    memcpy(g_input.screen_press_y, g_input.press_y, sizeof(g_input.press_y));
}

void tarnInputDoKeyRepeat() {
    if (!g_input.app_active)
        return;
    u32 t = tarn_state.frame.raw_frame_time;
    for (auto& entry : g_input.key_states) {
        TarnKeyState& s = entry.second;
        if ((s & (TARN_KEYSTATE_DOWN | TARN_KEYSTATE_HIT | TARN_KEYSTATE_STALE)) != TARN_KEYSTATE_DOWN)
            continue;
        u32 countdown = (s & TARN_KEYSTATE_REPEAT_MASK) >> TARN_KEYSTATE_REPEAT_SHIFT;
        if (t < countdown)
            s = (s & ~TARN_KEYSTATE_REPEAT_MASK) | ((countdown - t) << TARN_KEYSTATE_REPEAT_SHIFT);
        else
            recordPress(entry.first, true);
    }
}

void tarnInputOncePerFrame() {
    g_input.navigation_stolen = false;
    memset(g_input.mouse_over_taken, 0, sizeof(g_input.mouse_over_taken));
    // A hidden cursor is kept in the middle so that relative motion keeps coming.
    if (tarn_state.input.hide_system_mouse && g_input.app_active && screen)
        SDL_WarpMouseInWindow(screen, screen_x_physical / 2, screen_y_physical / 2);
    if (g_input.text_input_active && !g_input.text_input_wanted)
        stopTextInput();
    g_input.text_input_wanted = false;
}

static void toggleOption(int* value) {
    *value = !*value;
}

void tarnInputStartup() {
    tarnInputReinitJoysticks();
    tarnRawMouseStartup();
    g_input.text_input_active = false;
    SDL_StopTextInput();
    if (isDebuggerPresent()) {
        tarnInputBindFunc(SDLK_F8, KEY_ACTION_DOWN, 1, [] { toggleOption(&g_effects_debug); });
        tarnInputBindFunc('=', KEY_ACTION_DOWN, 1, tarnSpeedScaleInc);
        tarnInputBindFunc('-', KEY_ACTION_DOWN, 1, tarnSpeedScaleDec);
    }
    if (!g_is_production_mode) {
        // Ignored while a focused field takes the keys.
        tarnInputBindFunc('m', KEY_ACTION_DOWN, 1, [] {
            if (!tarn_state.input.steal_key_frames)
                toggleOption(&tarn_settings->music);
        });
        tarnInputBindFunc('n', KEY_ACTION_DOWN, 1, [] {
            if (!tarn_state.input.steal_key_frames)
                toggleOption(&tarn_settings->sound_fx);
        });
    }
}

// ---------------------------------------------------------------------------
// Mouse

// Whether events and queries of mouse concern the current active_mouse.
static bool mouseAccepted(int mouse) {
    int active = tarn_state.input.active_mouse;
    return mouse == active || (active == -1 && (!tarn_state.input.hide_system_mouse || mouse != 0));
}

// Button filter: -1 matches every button but the wheel's 6 and 7.
static bool buttonMatches(int filter, int button) {
    return filter == -1 ? (button != 6 && button != 7) : button == filter;
}

// Window pixel to camera units on one axis; the edge itself while the scale is
// 0 (no window yet).
static float pixelToCamera(float pixel, float scale, float edge) {
    return scale != 0 ? pixel / scale + edge : edge;
}

// Camera units to the nearest window pixel on one axis.
static int cameraToPixel(float units, float scale, float edge) {
    return truncToInt((units - edge) * scale + 0.5f);
}

static void pixelsToCameraInt(int px, int py, int* x, int* y) {
    const TarnCamera2D* camera = tarnCameraGet2D();
    *x = truncToInt(pixelToCamera((float)px, camera->scale_x, camera->applied_x0));
    *y = truncToInt(pixelToCamera((float)py, camera->scale_y, camera->applied_y0));
}

static bool insideRect(int px, int py, int x, int y, int w, int h) {
    return spriteListClipperTest((float)px, (float)py) && px >= x && px < x + w && py >= y && py < y + h;
}

// Consumes the first matching press (released 0) or release (1) inside the
// rectangle.
static bool consumeMouseEvent(int released, int x, int y, int w, int h, int button, int* out_x, int* out_y) {
    for (size_t i = 0; i < g_input.mouse_events.size(); i++) {
        const MouseEvent& ev = g_input.mouse_events[i];
        if (ev.released != released || !mouseAccepted(ev.mouse) || !buttonMatches(button, ev.button))
            continue;
        int px, py;
        pixelsToCameraInt(ev.x, ev.y, &px, &py);
        if (!insideRect(px, py, x, y, w, h))
            continue;
        g_input.mouse_events.erase(g_input.mouse_events.begin() + i);
        if (out_x)
            *out_x = px;
        if (out_y)
            *out_y = py;
        return true;
    }
    return false;
}

bool tarnMouseClick(int x, int y, int w, int h, int button, int* out_x, int* out_y) {
    return consumeMouseEvent(0, x, y, w, h, button, out_x, out_y);
}

bool tarnMouseRelease(int x, int y, int w, int h, int button, int* out_x, int* out_y) {
    return consumeMouseEvent(1, x, y, w, h, button, out_x, out_y);
}

bool tarnMouseUnhandledClick(int button) {
    for (const MouseEvent& ev : g_input.mouse_events) {
        if (ev.released == 0 && mouseAccepted(ev.mouse) && buttonMatches(button, ev.button))
            return true;
    }
    return false;
}

bool tarnMouseOver(int x, int y, int w, int h, int* out_x, int* out_y) {
    while (tarnMouseClick(x, y, w, h, -1, nullptr, nullptr)) {
    }
    int saved = tarn_state.input.active_mouse;
    int first = saved, last = saved;
    if (saved == -1) {
        first = tarn_state.input.hide_system_mouse ? 1 : 0;
        last = tarnMouseNumMice() - 1;
    }
    bool found = false;
    for (int m = first; m <= last && !found; m++) {
        if (m < 0 || m >= (int)ARRAY_SIZE(g_input.mouse_over_taken) || g_input.mouse_over_taken[m])
            continue;
        tarn_state.input.active_mouse = m;
        int px, py;
        tarnMousePos(&px, &py);
        if (!insideRect(px, py, x, y, w, h))
            continue;
        if (out_x)
            *out_x = px;
        if (out_y)
            *out_y = py;
        g_input.mouse_over_taken[m] = true;
        found = true;
    }
    tarn_state.input.active_mouse = saved;
    return found;
}

bool tarnMouseButtonDown(int button) {
    if (tarn_state.input.active_mouse == 0)
        return button >= 0 && button < 16 && g_input.mouse_buttons_down[button];
    return tarnRawMouseButtonPressed(tarn_state.input.active_mouse - 1, tarnRawMouseButtonFromSDL(button));
}

void tarnMousePos(float* x, float* y) {
    int eff_mouse = tarn_state.input.active_mouse;
    assert_util(eff_mouse != -1);
    int px = 0, py = 0;
    if (eff_mouse > 0)
        tarnRawMouseGetPos(eff_mouse - 1, &px, &py);
    else
        SDL_GetMouseState(&px, &py);
    const TarnCamera2D* camera = tarnCameraGet2D();
    if (x)
        *x = pixelToCamera((float)px, camera->scale_x, camera->applied_x0);
    if (y)
        *y = pixelToCamera((float)py, camera->scale_y, camera->applied_y0);
}

void tarnMousePos(int* x, int* y) {
    float fx, fy;
    tarnMousePos(&fx, &fy);
    if (x)
        *x = truncToInt(fx);
    if (y)
        *y = truncToInt(fy);
}

void tarnMouseDeltas(int* dx, int* dy) {
    if (!dx || !dy)
        return;
    int eff_mouse = tarn_state.input.active_mouse;
    assert_util(eff_mouse != -1);
    int px = 0, py = 0;
    if (eff_mouse > 0)
        tarnRawMouseGetDeltas(eff_mouse - 1, &px, &py);
    else
        SDL_GetRelativeMouseState(&px, &py);
    // Motion, not a position: no edge offset.
    const TarnCamera2D* camera = tarnCameraGet2D();
    *dx = truncToInt(pixelToCamera((float)px, camera->scale_x, 0));
    *dy = truncToInt(pixelToCamera((float)py, camera->scale_y, 0));
}

// Runs fn for the active mouse, or for every mouse in turn (made active) when
// all mice are addressed.
template <typename F>
static void forEachActiveMouse(F fn) {
    if (tarn_state.input.active_mouse != -1) {
        fn(tarn_state.input.active_mouse);
        return;
    }
    for (int m = 0; m < tarnMouseNumMice(); m++) {
        tarn_state.input.active_mouse = m;
        fn(m);
    }
    tarn_state.input.active_mouse = -1;
}

static void warpMouse(int mouse, int px, int py) {
    if (mouse > 0)
        tarnRawMouseWarp(mouse - 1, px, py);
    else if (screen)
        SDL_WarpMouseInWindow(screen, px, py);
}

void tarnMouseWarp(int x, int y) {
    const TarnCamera2D* camera = tarnCameraGet2D();
    int px = cameraToPixel((float)x, camera->scale_x, camera->applied_x0);
    int py = cameraToPixel((float)y, camera->scale_y, camera->applied_y0);
    forEachActiveMouse([px, py](int mouse) { warpMouse(mouse, px, py); });
}

static int clampInt(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// The system pointer in window pixels, read from the desktop: SDL's own
// position can stay at the last place inside the window while the pointer is
// outside it (on Windows SDL keeps the mouse focus when the pointer is moved
// out without a mouse message).
static void systemPointerInWindow(int* px, int* py) {
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    if (screen)
        SDL_GetWindowPosition(screen, &wx, &wy);
    *px = gx - wx;
    *py = gy - wy;
}

void tarnMouseClipPos() {
    forEachActiveMouse([](int mouse) {
        if (mouse > 0) {
            tarnRawMouseClipPos(mouse - 1);
            return;
        }
        int px, py;
        systemPointerInWindow(&px, &py);
        px = clampInt(px, 0, screen_x_physical - 1);
        py = clampInt(py, 0, screen_y_physical - 1);
        warpMouse(0, px, py);
    });
}

void tarnMouseClipPos(int x0, int y0, int x1, int y1) {
    const TarnCamera2D* camera = tarnCameraGet2D();
    int px0 = cameraToPixel((float)x0, camera->scale_x, camera->applied_x0);
    int py0 = cameraToPixel((float)y0, camera->scale_y, camera->applied_y0);
    int px1 = cameraToPixel((float)x1, camera->scale_x, camera->applied_x0);
    int py1 = cameraToPixel((float)y1, camera->scale_y, camera->applied_y0);
    forEachActiveMouse([=](int mouse) {
        if (mouse > 0) {
            tarnRawMouseClipPos(mouse - 1, px0, py0, px1, py1);
            return;
        }
        int px, py;
        systemPointerInWindow(&px, &py);
        if (px < px0)
            px = px0;
        else if (px > px1)
            px = px1;
        if (py < py0)
            py = py0;
        else if (py > py1)
            py = py1;
        warpMouse(0, px, py);
    });
}

int tarnMouseNumMice() {
    return tarnRawMouseNumDevices() + 1;
}

void tarnMouseSetActiveMouse(int mouse) {
    int count = tarnMouseNumMice();
    if (mouse < -1 || mouse >= count || mouse >= (int)ARRAY_SIZE(g_input.mouse_over_taken)) {
        printf_wrapped("tarnMouseSetActiveMouse: no mouse %d (there are %d), ignored.\n", mouse, count);
        return;
    }
    tarn_state.input.active_mouse = mouse;
}

void tarnMouseHideSytemMouse(bool hide) {
    tarn_state.input.hide_system_mouse = hide;
    tarnMouseApplyState();
}

void tarnMouseApplyState() {
    bool shown = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    if (shown == tarn_state.input.hide_system_mouse)
        SDL_ShowCursor(tarn_state.input.hide_system_mouse ? SDL_DISABLE : SDL_ENABLE);
}

bool tarnMouseGetNextEvent(MouseEvent* out) {
    if (g_input.mouse_events.empty())
        return false;
    *out = g_input.mouse_events.front();
    g_input.mouse_events.erase(g_input.mouse_events.begin());
    return true;
}

// ---------------------------------------------------------------------------
// Raw mouse buttons: raw index 0-4 is left, right, middle, X1, X2; SDL numbers
// them 1 left, 2 middle, 3 right, 4 and 5.

static const int raw_to_sdl_button[5] = {1, 3, 2, 4, 5};

int tarnRawMouseButtonToSDL(int index) {
    return index >= 0 && index < 5 ? raw_to_sdl_button[index] : 0;
}

int tarnRawMouseButtonFromSDL(int sdl_button) {
    for (int i = 0; i < 5; i++)
        if (raw_to_sdl_button[i] == sdl_button)
            return i;
    return -1;
}
