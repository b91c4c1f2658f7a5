// The application's frame and the topmost upkeep of its window.
#include "appFrame.h"

#include "TarnCamera.h"
#include "TarnFrame.h"
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnUI.h"
#include "appState.h"
#include "luaDriven.h"
#include "menu.h"
#include "scriptUpdate.h"
#include "utilSystem.h"
#include "vegbot.h"

bool g_want_topmost = true;

bool topmostStep(TopmostState* state, int w, int h, bool want, u64 now_ms) {
    if (state->w == w && state->h == h && state->want == want && now_ms - state->time_ms <= 1000)
        return false;
    state->w = w;
    state->h = h;
    state->want = want;
    state->time_ms = now_ms;
    return want;
}

// The screen the application shows: its mode and, in the script host, the
// host's state (the game list, a game's script tree, a script's run). A host
// that starts afresh shows the game list in the same frame.
static int shownScreen() {
    int host = 0;
    if (g_AppState == APP_STATE_SCRIPT_HOST)
        host = luaDrivenHostState() == HOST_START ? HOST_GAME_LIST : luaDrivenHostState();
    return g_AppState * 16 + host;
}

// After a frame that changed the screen, the input of the old one does not
// act on the new one: one rule for every list and button that changes it.
static void noteScreenChange() {
    static bool started;
    static int last;
    int now = shownScreen();
    if (started && now != last)
        tarnInputNewScreen();
    started = true;
    last = now;
}

void exampleAppDoFrame() {
    tarnOncePerFrame();
    tarnGraphicsTopOfFrame();
    unsigned frame_ms = tarnGetThisFrameTime();
    tarnGraphicsSetClearColor(0.1f, 0.1f, 0.1f);
    tarnCameraSet2DScreenDPIAware();
    switch (g_AppState) {
    case APP_STATE_MENU: menuDoFrame(frame_ms); break;
    case APP_STATE_SCRIPT_HOST: luaDrivenDoFrame(frame_ms); break;
    case APP_STATE_UPDATER: scriptUpdateFrame(frame_ms); break;
    case APP_STATE_VEGBOT: vegDoFrame(frame_ms); break;
    default: break;
    }
    // The modes may have moved the camera.
    tarnCameraSet2DScreenDPIAware();
    const TarnCamera2D* cam = tarnCameraGet2D();
    if (tarnUIButtonText((int)cam->x1 - 110, (int)cam->y1 - 30, 1, 100, 0xFFFFFFFF, "Exit", 0) || tarnInputKeyUpHit(27))
        tarnNotifyShouldQuit();
    noteScreenChange();
    tarnRenderFrame(true);
}

void migrate() {}
