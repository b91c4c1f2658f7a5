// UI windows: rectangles whose callback draws them each frame, kept in the
// engine state's window list; and the plain frame they may draw.
#include "TarnCamera.h"
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnState.h"
#include "TarnTile.h"
#include "TarnUI.h"
#include "utilArray.h"
#include "utilAssert.h"

#include <cstdlib>

TarnWindow* tarnUIWindowAddGeneric(int x, int y, int z, int w, int h, TarnWindowCallback callback) {
    TarnWindow* window = (TarnWindow*)calloc(1, sizeof(TarnWindow));
    window->x = x;
    window->y = y;
    window->z = z;
    window->w = w;
    window->h = h;
    window->callback = callback;
    _arrayAdd(&tarn_state.ui.ui_windows, window);
    return window;
}

void tarnUIWindowCenter(TarnWindow* window) {
    const TarnCamera2D* camera = tarnCameraGet2D();
    window->x = (int)((camera->x1 - camera->x0 - window->w) / 2);
    window->y = (int)((camera->y1 - camera->y0 - window->h) / 2);
}

bool tarnUIWindowRun(TarnWindow* window) {
    bool taken = window->callback(window, TARN_WINDOW_RUN);
    if (tarnUIMouseOver(window, nullptr, nullptr))
        taken = true;
    if (taken) {
        tarnInputStealKeyEvents();
        tarnInputQueueClear();
    }
    return taken;
}

void tarnUIWindowDestroy(TarnWindow*& window) {
    if (!window)
        return;
    window->callback(window, TARN_WINDOW_DESTROY);
    _arrayRemoveSlow(&tarn_state.ui.ui_windows, window);
    free(window);
    window = nullptr;
}

void tarnUIDestroyAllWindows() {
    static ArrayIterator* it;
    for (int i = _arrayFirstIdx(&it, &tarn_state.ui.ui_windows); i >= 0; i = arrayNextIdx(&it)) {
        TarnWindow* window = tarn_state.ui.ui_windows[i];
        tarnUIWindowDestroy(window);
    }
}

void tarnUIDrawFrame(const TarnUIBase* base) {
    float x = (float)base->x, y = (float)base->y, z = (float)base->z;
    TarnTiles->DrawStretchedColor(x, y, z, (float)base->w, (float)base->h, 1, tarn_ui_style.window_frame, -1e20f);
    TarnTiles->DrawStretchedColor(x + 5, y + 5, z + 1, (float)(base->w - 10), (float)(base->h - 10), 1,
                                  tarn_ui_style.window_inside, -1e20f);
}

bool tarnUIMouseOver(const TarnUIBase* base, int* x, int* y) {
    return tarnMouseOver(base->x, base->y, base->w, base->h, x, y);
}
