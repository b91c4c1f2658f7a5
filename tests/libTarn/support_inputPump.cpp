// The input tests' frame driver.
#include "inputPump.h"

#include "TarnInput.h"
#include "TarnState.h"
#include "utilArray.h"
#include "utilStrSafe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// Drops a focus change made by the window system rather than pushed by the
// test (pushFocus leaves the window id 0). The display is shared with other
// test programs, whose windows take the focus and give it back at any moment
// (under wine every new window of the session takes it), and the input layer
// takes a returning focus as the release of every key: a key the test pushed
// in that frame would be lost. A test's focus changes are the ones it pushes.
static int SDLCALL keepTestFocus(void*, SDL_Event* event) {
    bool window_system_focus =
        event->type == SDL_WINDOWEVENT && event->window.windowID != 0 &&
        (event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED || event->window.event == SDL_WINDOWEVENT_FOCUS_LOST);
    return window_system_focus ? 0 : 1;
}

void inputTestKeepFocus() {
    SDL_SetEventFilter(keepTestFocus, nullptr);
}

void inputTestReset() {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        atexit(SDL_Quit);
    }
    inputTestKeepFocus();
    _array32Destroy(&tarn_state.bindings.state_synonyms);  // the defaults do not free arrays
    tarnStateSetDefaults(&tarn_state);
    g_AppState = 0;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    tarnInputReleaseAll(false);
    for (int button = 0; button < 16; button++)
        pushMouseButton(0, 0, button, false);
    pushFocus(true);
    // Two frames: the first takes the events, the second clears their hits,
    // the focus flag and the text input left on by an earlier test.
    runInputFrame();
    runInputFrame();
}

void runInputFrame(unsigned raw_ms) {
    if (tarn_state.input.steal_key_frames)
        tarn_state.input.steal_key_frames--;
    tarn_state.frame.raw_frame_time = raw_ms;
    tarn_state.frame.this_frame_time = raw_ms;
    tarn_state.frame.frame_timestamp += raw_ms;
    tarn_state.frame.frame_index++;
    tarnInputFixFrameKeys();
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (tarnInputFilterEvent(&event))
            continue;
        tarnInputSetFrameEvents(&event);
        tarnInputHandleEvent(&event);
    }
    tarnInputDoKeyRepeat();
    tarnInputOncePerFrame();
}

static void push(SDL_Event& event) {
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void pushKey(SDL_Keycode key, bool down, bool os_repeat) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = os_repeat ? 1 : 0;
    event.key.keysym.sym = key;
    push(event);
}

void pushFocus(bool gained) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    push(event);
}

void pushTextInput(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    strcpy_s(event.text.text, text);
    push(event);
}

void pushTextEditing(const char* text, int start, int length) {
    SDL_Event event{};
    event.type = SDL_TEXTEDITING;
    strcpy_s(event.edit.text, text);
    event.edit.start = start;
    event.edit.length = length;
    push(event);
}

void pushMouseButton(int x, int y, int button, bool down, Uint32 mouse, Uint8 clicks) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.which = mouse;
    event.button.button = (Uint8)button;
    event.button.clicks = clicks;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    push(event);
}

void pushMouseMotion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    push(event);
}

void pushWheel(int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = y;
    push(event);
}

void pushFinger(float x, float y, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
    event.tfinger.x = x;
    event.tfinger.y = y;
    push(event);
}
