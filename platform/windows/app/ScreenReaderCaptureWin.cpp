// Window capture through GDI (the Windows body of the capture): the target is
// a window handle, the capture rectangle its client area on the screen, and a
// grab copies either what the screen shows there (capture mode 1) or what the
// window prints of its client area (any other mode).
#include "ScreenReaderCapture.h"
#include "ScreenReaderCaptureInternal.h"
#include "ScreenReaderCaptureWin.h"

#include "utilAssert.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

uintptr_t root_window;

static HWND target() {
    return (HWND)windowToGrab;
}

void screenReaderInit() {
    root_window = (uintptr_t)GetDesktopWindow();
}

unsigned getWindowStyle() {
    return windowToGrab ? (unsigned)GetWindowLongW(target(), GWL_STYLE) : 0;
}

unsigned getWindowStyleEx() {
    return windowToGrab ? (unsigned)GetWindowLongW(target(), GWL_EXSTYLE) : 0;
}

void setWindowStyle(unsigned style) {
    if (windowToGrab)
        SetWindowLongW(target(), GWL_STYLE, (LONG)style);
}

void setWindowStyleEx(unsigned style) {
    if (windowToGrab)
        SetWindowLongW(target(), GWL_EXSTYLE, (LONG)style);
}

// ---- Target and geometry ------------------------------------------------------

// The client rectangle of a window in screen coordinates; false when the
// window cannot be queried.
static bool clientRect(HWND window, RECT* rect) {
    WINDOWINFO info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    if (!GetWindowInfo(window, &info))
        return false;
    *rect = info.rcClient;
    return true;
}

HWND captureClimbOwners(HWND window) {
    HWND current = window;
    for (int step = 0; step < CAPTURE_OWNER_CLIMB_LIMIT; step++) {
        HWND owner = GetWindow(current, GW_OWNER);
        if (!owner || owner == current || owner == window)
            break;
        RECT rect;
        if (!clientRect(owner, &rect) || rect.right - rect.left == 0 || rect.bottom - rect.top == 0)
            break;
        current = owner;
    }
    return current;
}

// The DPI scale of the target: the screen's logical DPI, replaced by the
// effective DPI of the target's monitor where the system offers it.
static void readDPIScale() {
    scaleFactor = 0;
    HDC screen = GetDC(nullptr);
    if (screen) {
        scaleFactor = GetDeviceCaps(screen, LOGPIXELSX) / 96.0;
        ReleaseDC(nullptr, screen);
    }
    // From the system folder only: a Shcore.dll beside the program or in the
    // working folder is never loaded.
    HMODULE shcore = LoadLibraryExW(L"Shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (shcore) {
        using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
        auto getDpi = (GetDpiForMonitorFunction)(void*)GetProcAddress(shcore, "GetDpiForMonitor");
        UINT dx = 0, dy = 0;
        HMONITOR monitor = MonitorFromWindow(target(), MONITOR_DEFAULTTONEAREST);
        // 0: the effective DPI.
        if (!getDpi || getDpi(monitor, 0, &dx, &dy) != S_OK || !dx || !dy)
            printf("GetDpiForMonitor() failed\n");
        else
            scaleFactor = dx / 96.0;
        FreeLibrary(shcore);
    } else {
        printf("Failed to load Shcore.dll\n");
    }
    if (scaleFactor == 0)
        scaleFactor = 1.0;
}

bool setCaptureWindow() {
    POINT p;
    HWND window = GetCursorPos(&p) ? WindowFromPoint(p) : nullptr;
    if (!window)
        window = GetForegroundWindow();
    captureTargetForget();
    if (!window)
        return captureFailNothingPointed();
    windowToGrab = (uintptr_t)captureClimbOwners(window);
    readDPIScale();
    if (!updateCaptureGeometry(false)) {
        windowToGrab = 0;
        return false;
    }
    captureSucceeded();
    return true;
}

bool updateCaptureGeometry(bool raise) {
    if (!windowToGrab)
        return captureFailNoTarget();
    RECT rect;
    if (!IsWindow(target()) || !clientRect(target(), &rect))
        return captureFail(CAPTURE_GONE);
    window_info[WI_LEFT] = rect.left;
    window_info[WI_TOP] = rect.top;
    window_info[WI_BOTTOM] = rect.bottom;
    window_info[WI_RIGHT] = rect.right;
    screen_w = rect.right - rect.left;
    screen_h = rect.bottom - rect.top;
    if (raise) {
        screen_w = std::max(screen_w, 1);
        screen_h = std::max(screen_h, 1);
    }
    return true;
}

// ---- Grab ---------------------------------------------------------------------

u32* captureAllocWords(size_t words) {
    u32* p = (u32*)malloc(words * 4);
    assert_util(p);
    return p;
}

// Reads a w by h bitmap as 32-bit words, rows bottom-up, into out (w * h
// words), whatever the display's own depth; the fourth byte becomes 0xF0 as
// in every capture. False when the bitmap cannot be read.
static bool readBitmap(HDC dc, HBITMAP bitmap, int w, int h, u32* out) {
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;  // positive: bottom-up rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (GetDIBits(dc, bitmap, 0, (UINT)h, out, &info, DIB_RGB_COLORS) != h)
        return false;
    size_t words = (size_t)w * (size_t)h;
    for (size_t i = 0; i < words; i++)
        out[i] = (out[i] & 0xFFFFFFu) | 0xF0000000u;
    return true;
}

// Copies w by h pixels at (x, y) of the source context into out through a
// compatible bitmap, or lets the window print its whole client area into a
// bitmap of cw by ch when print is set (x, y, w, h then play no part).
static bool grabBitmap(HDC source, HWND print, int x, int y, int w, int h, u32* out) {
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(source, w, h) : nullptr;
    bool ok = false;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        // PW_CLIENTONLY | PW_RENDERFULLCONTENT: windows drawn by OpenGL or
        // Direct3D print black with the client flag alone.
        ok = print ? PrintWindow(print, memory, 1 | 2) : BitBlt(memory, 0, 0, w, h, source, x, y, SRCCOPY);
        SelectObject(memory, old);
        ok = ok && readBitmap(memory, bitmap, w, h, out);
        DeleteObject(bitmap);
    }
    if (memory)
        DeleteDC(memory);
    return ok;
}

bool captureGrabInto(int sx, int sy, int w, int h, u32* out) {
    if (!windowToGrab)
        return captureFailNoTarget();
    if (!IsWindow(target()))
        return captureFail(CAPTURE_GONE);
    if (capture_mode == 1) {
        HDC screen = GetDC(nullptr);
        if (!screen)
            return captureFail(CAPTURE_REFUSED);
        bool ok = grabBitmap(screen, nullptr, sx, sy, w, h, out);
        ReleaseDC(nullptr, screen);
        return ok || captureFail(CAPTURE_REFUSED);
    }
    // The window prints its client area from the client's top-left corner:
    // print all of it and copy out the part at (sx, sy); the rest reads 0.
    RECT client;
    if (!clientRect(target(), &client))
        return captureFail(CAPTURE_GONE);
    int cw = std::max((int)(client.right - client.left), 1);
    int ch = std::max((int)(client.bottom - client.top), 1);
    std::vector<u32> whole((size_t)cw * (size_t)ch);
    HDC dc = GetDC(target());
    if (!dc)
        return captureFail(CAPTURE_REFUSED);
    bool ok = grabBitmap(dc, target(), 0, 0, cw, ch, whole.data());
    ReleaseDC(target(), dc);
    if (!ok)
        return captureFail(CAPTURE_REFUSED);
    memset(out, 0, (size_t)w * (size_t)h * 4);
    s64 x0 = (s64)sx - client.left, y0 = (s64)sy - client.top;
    for (int r = 0; r < h; r++) {
        s64 cy = y0 + r;  // client row, top-down
        if (cy < 0 || cy >= ch)
            continue;
        s64 c0 = std::max(x0, (s64)0), c1 = std::min(x0 + w, (s64)cw);
        if (c0 >= c1)
            continue;
        const u32* src = whole.data() + (size_t)(ch - 1 - cy) * (size_t)cw + (size_t)c0;
        u32* dst = out + (size_t)(h - 1 - r) * (size_t)w + (size_t)(c0 - x0);
        memcpy(dst, src, (size_t)(c1 - c0) * 4);
    }
    return true;
}

// Every capture queries the geometry first.
Pipelined capturePipelinedWhole(s64, s64) {
    return PIPE_UNUSED;
}
