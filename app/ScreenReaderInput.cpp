// Synthesized mouse and key input through XTest on the screen reader's
// display, the pointer queries, and the virtual-key to key-symbol table.
#include "ScreenReader.h"

#include "utilAssert.h"
#include "utilSystem.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

// ---- Key table ----------------------------------------------------------------

namespace {

struct VkRange {
    int first_vk;
    int count;
    unsigned long first_keysym;  // consecutive key symbols from here
};

// Runs of consecutive codes with consecutive key symbols.
const VkRange vk_runs[] = {
    {0x30, 10, XK_0},
    {0x41, 26, XK_A},
    {0x60, 10, XK_KP_0},
    {0x70, 24, XK_F1},
};

struct VkEntry {
    int vk;
    unsigned long keysym;
};

const VkEntry vk_single[] = {
    {3, XK_Cancel},       {8, XK_BackSpace},     {9, XK_Tab},          {12, XK_Clear},
    {13, XK_Return},      {16, XK_Shift_L},      {17, XK_Control_L},   {18, XK_Alt_L},
    {19, XK_Pause},       {20, XK_Caps_Lock},    {27, XK_Escape},      {32, XK_space},
    {33, XK_Prior},       {34, XK_Next},         {35, XK_End},         {36, XK_Home},
    {37, XK_Left},        {38, XK_Up},           {39, XK_Right},       {40, XK_Down},
    {41, XK_Select},      {42, XK_Print},        {43, XK_Execute},     {44, XK_Sys_Req},
    {45, XK_Insert},      {46, XK_Delete},       {47, XK_Help},        {91, XK_Super_L},
    {92, XK_Super_R},     {106, XK_KP_Multiply}, {107, XK_KP_Add},     {108, XK_KP_Separator},
    {109, XK_KP_Subtract}, {110, XK_KP_Decimal}, {111, XK_KP_Divide},  {144, XK_Num_Lock},
    {145, XK_Scroll_Lock}, {160, XK_Shift_L},    {161, XK_Shift_R},    {162, XK_Control_L},
    {163, XK_Control_R},  {164, XK_Alt_L},       {165, XK_Alt_R},
};

}  // namespace

unsigned long vkToKeysym(int vk) {
    if (vk == 10)
        vk = 13;
    if (vk < 3 || vk > 165)
        return 0;
    for (const VkRange& r : vk_runs)
        if (vk >= r.first_vk && vk < r.first_vk + r.count)
            return r.first_keysym + (unsigned long)(vk - r.first_vk);
    for (const VkEntry& e : vk_single)
        if (e.vk == vk)
            return e.keysym;
    return 0;
}

// ---- Sending ------------------------------------------------------------------

static void moveTo(s64 x, s64 y) {
    if (!dpy)
        return;
    x = std::clamp(x, (s64)-0x7FFFFFFF, (s64)0x7FFFFFFF);
    y = std::clamp(y, (s64)-0x7FFFFFFF, (s64)0x7FFFFFFF);
    XTestFakeMotionEvent(dpy, 0, (int)x, (int)y, 0);
    screenReaderSync();
}

static void moveToWindowPos(int x, int y) {
    moveTo((s64)window_info[0] + x, (s64)window_info[1] + y);
}

static void button(unsigned b, bool press) {
    if (!dpy)
        return;
    XTestFakeButtonEvent(dpy, b, press, 0);
    screenReaderSync();
}

static unsigned mouseButton(bool right) {
    return right ? 3 : 1;
}

// A key symbol the keyboard map has no key for is not sent: keycode 0 is a
// protocol error.
static void key(int vk, bool press) {
    if (!dpy)
        return;
    unsigned long sym = vkToKeysym(vk);
    if (!sym)
        return;
    KeyCode code = XKeysymToKeycode(dpy, sym);
    if (!code)
        return;
    XTestFakeKeyEvent(dpy, code, press, 0);
    XFlush(dpy);
}

static void tapKey(int vk, unsigned hold_ms) {
    key(vk, true);
    utilSleep(hold_ms);
    key(vk, false);
}

static bool insideCapture(int x, int y) {
    return x >= 0 && y >= 0 && x < screen_w && y < screen_h;
}

// ---- Mouse --------------------------------------------------------------------

void clickMouse(int x, int y, bool right, int delay1, int delay2, int delay3) {
    moveTo(x, y);
    utilSleep((unsigned)std::max(delay1, 0));
    button(mouseButton(right), true);
    utilSleep((unsigned)std::max(delay2, 0));
    button(mouseButton(right), false);
    utilSleep((unsigned)std::max(delay3, 0));
}

void clickMouseWindowPos(int x, int y, bool right, int delay1, int delay2, int delay3) {
    s64 sx = (s64)window_info[0] + x, sy = (s64)window_info[1] + y;
    clickMouse((int)std::clamp(sx, (s64)-0x7FFFFFFF, (s64)0x7FFFFFFF),
               (int)std::clamp(sy, (s64)-0x7FFFFFFF, (s64)0x7FFFFFFF), right, delay1, delay2, delay3);
}

void clickMouse3WindowPos(int x, int y, bool right) {
    clickMouseWindowPos(x, y, right, 100, 50, 50);
}

void clickMouse2WindowPos(int x, int y, bool right) {
    int px = 0, py = 0;
    bool known = mousePos(&px, &py);
    clickMouse3WindowPos(x, y, right);
    if (known)
        moveTo(px, py);
}

void setMousePos(int x, int y) {
    moveTo(x, y);
}

void setMouseWindowPos(int x, int y) {
    moveToWindowPos(x, y);
}

void mouseDown(int, int, bool right) {
    button(mouseButton(right), true);
}

void mouseUp(int, int, bool right) {
    button(mouseButton(right), false);
}

void mouseDownWindowPos(int x, int y, bool right) {
    mouseDown(x, y, right);
}

void mouseUpWindowPos(int x, int y, bool right) {
    mouseUp(x, y, right);
}

void mouseWheel(int clicks) {
    if (!dpy || !clicks)
        return;
    unsigned b = clicks > 0 ? 4 : 5;
    int steps = (int)std::min(std::abs((s64)clicks), (s64)20);
    for (int i = 0; i < steps; i++) {
        button(b, true);
        utilSleep(15);
        button(b, false);
        utilSleep(15);
    }
    screenReaderSync();
}

void scrollWindowPos(int x, int y, int clicks) {
    if (!insideCapture(x, y))
        return;
    int px, py;
    if (!mouseWindowPos(&px, &py) || px != x || py != y) {
        moveToWindowPos(x, y);
        utilSleep(50);
    }
    mouseWheel(clicks);
}

void scrollWindowPos(int clicks) {
    int px, py;
    if (mouseWindowPos(&px, &py))
        scrollWindowPos(px, py, clicks);
}

// The longest a drag waits for the pixel under its end point to change.
static const int DRAG_WAIT_MS = 2000;

void dragScreenPos(int x0, int y0, int x1, int y1, bool right) {
    if (!dpy)
        return;
    u32 before = readPixel(x1, y1) >> 8;
    moveTo(x0, y0);
    utilSleep(50);
    button(mouseButton(right), true);
    utilSleep(15);
    moveTo(x1, y1);
    utilSleep(50);
    u64 deadline = timeGetMS() + DRAG_WAIT_MS;
    while (readPixel(x1, y1) >> 8 == before && timeGetMS() < deadline)
        utilSleep(1);
    button(mouseButton(right), false);
    utilSleep(15);
}

void dragWindowPos(int x0, int y0, int x1, int y1, bool) {
    if (!insideCapture(x0, y0) || !insideCapture(x1, y1))
        return;
    dragScreenPos(window_info[0] + x0, window_info[1] + y0, window_info[0] + x1, window_info[1] + y1, false);
}

static bool queryPointer(int* x, int* y, unsigned* mask) {
    *x = *y = 0;
    *mask = 0;
    if (!dpy)
        return false;
    Window root_ret, child;
    int wx, wy;
    Bool same = XQueryPointer(dpy, root_window, &root_ret, &child, x, y, &wx, &wy, mask);
    return screenReaderSync() && same;
}

bool mousePos(int* x, int* y) {
    unsigned mask;
    return queryPointer(x, y, &mask);
}

bool mouseWindowPos(int* x, int* y) {
    if (!mousePos(x, y))
        return false;
    *x -= window_info[0];
    *y -= window_info[1];
    return true;
}

bool mouseButtonDown(int b) {
    static const unsigned masks[] = {Button1Mask, Button2Mask, Button3Mask};
    if (b < 1 || b > 3)
        return false;
    int x, y;
    unsigned mask;
    return queryPointer(&x, &y, &mask) && (mask & masks[b - 1]);
}

// ---- Keys ---------------------------------------------------------------------

void keyDown2(int vk) {
    key(vk, true);
}

void keyUp2(int vk) {
    key(vk, false);
}

void keyEvent2(int vk) {
    tapKey(vk, 10);
}

void keyEvent(char ch) {
    // Bytes of 0x80 and above (UTF-8 pieces) would land on lock and modifier keys.
    if ((unsigned char)ch >= 0x80)
        return;
    int vk = ch == '\n' ? 13 : toupper((unsigned char)ch);
    tapKey(vk, 10);
}

void charEvent(char ch) {
    keyEvent(ch == '\n' ? (char)13 : ch);
}

void sendKey(int direction) {
    static const int arrows[] = {37, 39, 38, 40};  // Left, Right, Up, Down
    if (direction < 0 || direction > 3)
        return;
    tapKey(arrows[direction], 50);
}

void functionKeyEvent(int n) {
    if (n < 1 || n > 12)
        Errorf("Function key must be between 1 and 12");
    if (n < 1 || n > 24)
        return;
    tapKey(111 + n, 50);
}

// Presses counted by keyDown, per virtual-key code 1..255.
static int held_keys[256];

bool keyDown(int vk) {
    if (vk < 1 || vk > 255)
        return false;
    held_keys[vk] = std::min(held_keys[vk] + 1, 255);
    key(vk, true);
    return true;
}

bool keyUp(int vk) {
    if (vk == -1) {
        for (int k = 1; k <= 255; k++) {
            if (held_keys[k] > 0) {
                key(k, false);
                held_keys[k] = 0;
            }
        }
        return true;
    }
    if (vk < 1 || vk > 255)
        return false;
    if (held_keys[vk] > 0) {
        key(vk, false);
        held_keys[vk] = 0;
    }
    return true;
}
