// The platform's side of the engine window on Windows: the message hook on
// the window, the work area's limits, the icon, and the event watch.
#include "TarnGraphics.h"
#include "TarnGraphicsNative.h"
#include "TarnWindowHookWin.h"
#include "utilAsync.h"
#include "utilWin.h"

#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>

void tarnGraphicsNativeWindowCreated(SDL_Window* window) {
    tarnWindowHookInstall((HWND)tarnGraphicsNativeWindowId(window));
}

void tarnGraphicsNativeWindowClosing(SDL_Window* window) {
    tarnWindowHookRemove((HWND)tarnGraphicsNativeWindowId(window));
}

bool tarnGraphicsNativeWindowLimits(const int display[4], TarnWindowLimits* limits) {
    int frame_x = GetSystemMetrics(SM_CXFRAME), frame_y = GetSystemMetrics(SM_CYFRAME);

    RECT work;
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
        int work_w = work.right - work.left, work_h = work.bottom - work.top;
        // The frame and caption of a resizable window as the system draws
        // them (the caption is taller than SM_CYSIZE by its border).
        RECT outer = {0, 0, 0, 0};
        if (!AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0))
            outer = RECT{-frame_x, -GetSystemMetrics(SM_CYCAPTION) - frame_y, frame_x, frame_y};
        limits->max_w = work_w - (outer.right - outer.left);
        limits->max_h = work_h - (outer.bottom - outer.top);
        limits->right_edge = display[0] + work_w - frame_x;
    } else {
        limits->max_w = display[2];
        limits->max_h = display[3] - 80;
        limits->right_edge = display[0] + display[2] - frame_x;
    }
    limits->place_left = true;
    limits->left_edge = display[0] + frame_x;
    return true;
}

bool tarnGraphicsNativeSetIcon(SDL_Window* window, const char* icon_file, void* icon_handle) {
    HICON icon = nullptr;
    if (icon_file)
        icon = (HICON)LoadImageW(nullptr, winToWide(icon_file).c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE);
    if (!icon)
        icon = (HICON)icon_handle;
    HWND hwnd = (HWND)tarnGraphicsNativeWindowId(window);
    if (!icon || !hwnd)
        return false;
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, (LPARAM)icon);
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, (LPARAM)icon);
    if (HWND console = GetConsoleWindow()) {
        SendMessageW(console, WM_SETICON, ICON_BIG, (LPARAM)icon);
        SendMessageW(console, WM_SETICON, ICON_SMALL, (LPARAM)icon);
    }
    return true;
}

// Another process cannot destroy a window of this one.
bool tarnGraphicsNativeWindowGone(SDL_Window*) {
    return false;
}

void tarnGraphicsNativeHoldDisplay(SDL_Window*) {}

void tarnGraphicsNativeReleaseDisplay() {}

int eventWatch(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT || !event->syswm.msg || event->syswm.msg->subsystem != SDL_SYSWM_WINDOWS)
        return 0;
    // The deadlock watcher would take the stalled main loop of a window being
    // dragged or sized for a deadlock.
    UINT message = event->syswm.msg->msg.win.msg;
    if (message == WM_ENTERSIZEMOVE)
        async_deadlock_watcher_enabled = false;
    if (message == WM_EXITSIZEMOVE)
        async_deadlock_watcher_enabled = true;
    return 0;
}
