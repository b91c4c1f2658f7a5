// Synthesized mouse and key input through XTest on the screen reader's
// display, the pointer queries, and the virtual-key to key-symbol table (the
// Linux body of the input primitives).
#include "ScreenReaderCapture.h"
#include "ScreenReaderLinux.h"
#include "ScreenReaderInput.h"
#include "ScreenReaderInputInternal.h"
#include "luaDrivenQuit.h"

#include "utilSystem.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>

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

// clang-format off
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
// clang-format on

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

// ---- Primitives ---------------------------------------------------------------

const unsigned input_key_event_hold_ms = 10;

bool inputReady() {
    return dpy != nullptr;
}

void inputFlush() {
    if (dpy)
        screenReaderSync();
}

void inputMoveTo(int x, int y) {
    if (!dpy)
        return;
    XTestFakeMotionEvent(dpy, 0, x, y, 0);
    screenReaderSync();
}

static void button(unsigned b, bool press) {
    if (!dpy)
        return;
    XTestFakeButtonEvent(dpy, b, press, 0);
    screenReaderSync();
}

void inputButton(bool right, bool press) {
    button(right ? 3 : 1, press);
}

void inputWheelStep(bool up) {
    unsigned b = up ? 4 : 5;
    button(b, true);
    scriptWait(15);
    button(b, false);
}

// A key symbol the keyboard map has no key for is not sent: keycode 0 is a
// protocol error.
void inputKey(int vk, bool press) {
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

// The keyboard indicator of each lock key of input_lock_keys.
static const char* const lock_indicators[3] = {"Caps Lock", "Num Lock", "Scroll Lock"};

static const char* lockIndicator(int vk) {
    for (int i = 0; i < 3; i++)
        if (input_lock_keys[i] == vk)
            return lock_indicators[i];
    return nullptr;
}

bool inputLockOn(int vk) {
    const char* name = lockIndicator(vk);
    if (!dpy || !name)
        return false;
    Bool on = False;
    Bool known = XkbGetNamedIndicator(dpy, XInternAtom(dpy, name, False), nullptr, &on, nullptr, nullptr);
    return screenReaderSync() && known && on;
}

void inputTargetKey(int vk, bool press, int) {
    inputKey(vk, press);
}

bool inputTargetChar(char ch) {
    return keyEvent(ch);
}

void inputTargetButton(int, int, bool right, bool press) {
    inputButton(right, press);
}

// A connection kept for the release at the program's end, which another
// thread makes while the main thread may be stuck inside a call on dpy. It is
// opened, with the keyboard map and the XTest extension already fetched, by
// the main thread once something is held: opening it at the end takes round
// trips that a loaded machine may not finish before the program exits.
static std::atomic<Display*> release_display;
// The atoms naming the lock keys' indicators, fetched with it.
static Atom release_lock_atoms[3];

void inputPrepareRelease() {
    if (release_display.load() || !dpy)
        return;
    Display* d = XOpenDisplay(DisplayString(dpy));
    if (!d)
        return;
    int event_base, error_base, major, minor;
    XTestQueryExtension(d, &event_base, &error_base, &major, &minor);
    XKeysymToKeycode(d, XK_Shift_L);
    for (int i = 0; i < 3; i++)
        release_lock_atoms[i] = XInternAtom(d, lock_indicators[i], False);
    Bool on;
    XkbGetNamedIndicator(d, release_lock_atoms[0], nullptr, &on, nullptr, nullptr);
    release_display.store(d);
}

// Every key and button is a desktop one here. The display keeps XTest's keys
// held after the program ends.
void inputReleaseAtExit(const HeldInput& held) {
    Display* d = release_display.exchange(nullptr);
    if (!d)
        return;
    for (int vk = 0; vk <= 255; vk++) {
        if (!held.counted_keys[vk] && !held.desktop_keys[vk])
            continue;
        unsigned long sym = vkToKeysym(vk);
        KeyCode code = sym ? XKeysymToKeycode(d, sym) : 0;
        if (code)
            XTestFakeKeyEvent(d, code, False, 0);
    }
    for (int right = 0; right < 2; right++)
        if (held.target_buttons[right] || held.desktop_buttons[right])
            XTestFakeButtonEvent(d, right ? 3 : 1, False, 0);
    // The indicators are read after the releases (the server answers in
    // order): a held lock key counts once let go.
    for (int i = 0; i < 3; i++) {
        Bool on = False;
        if (!held.lock_sent[i] || !XkbGetNamedIndicator(d, release_lock_atoms[i], nullptr, &on, nullptr, nullptr) ||
            (bool)on == held.lock_was_on[i])
            continue;
        KeyCode code = XKeysymToKeycode(d, vkToKeysym(input_lock_keys[i]));
        if (code) {
            XTestFakeKeyEvent(d, code, True, 0);
            XTestFakeKeyEvent(d, code, False, 0);
        }
    }
    XCloseDisplay(d);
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

bool inputPointer(int* x, int* y) {
    unsigned mask;
    return queryPointer(x, y, &mask);
}

// ---- Operations of this platform ------------------------------------------------

void clickMouse2WindowPos(int x, int y, bool right) {
    int px = 0, py = 0;
    bool known = mousePos(&px, &py);
    clickMouse3WindowPos(x, y, right);
    if (known)
        inputMoveTo(px, py);
}

void clickMouse3WindowPos(int x, int y, bool right) {
    clickMouseWindowPos(x, y, right, 100, 50, 50);
}

bool mouseButtonDown(int b) {
    static const unsigned masks[] = {Button1Mask, Button2Mask, Button3Mask};
    if (b < 1 || b > 3)
        return false;
    int x, y;
    unsigned mask;
    return queryPointer(&x, &y, &mask) && (mask & masks[b - 1]);
}

bool joyPress(int) {
    return false;
}
