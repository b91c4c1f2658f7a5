// Raw mouse input on Windows: the device table, the WM_INPUT reader and the
// Windows bodies of the engine's raw-mouse interface.
#include "TarnRawMouseWin.h"

#include "TarnGraphics.h"
#include "TarnInput.h"
#include "utilAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

static std::vector<RawMouseDevice> devices;
// Devices that are not mice, and remote-desktop mice left out.
static std::vector<uintptr_t> ignored_devices;
static bool initialised;
static bool include_remote_desktop_mice;
// Raw input is read (nothing turns it off).
static const bool raw_input_enabled = true;

static RawMouseDevice newDevice(uintptr_t handle) {
    RawMouseDevice device = {};
    device.handle = handle;
    device.sensitivity = 1.0f;
    return device;
}

static RawMouseDevice* deviceAt(int index) {
    return index >= 0 && index < (int)devices.size() ? &devices[index] : nullptr;
}

// One axis of an absolute coordinate (0..65535 over the rectangle's extent)
// in window pixels.
static float absoluteToWindow(LONG value, LONG low, LONG high, LONG client_origin) {
    return low + value * (float)(high - low) / 65535.0f - client_origin;
}

static int buttonMask(const RawMouseDevice& device) {
    int mask = 0;
    for (int i = 0; i < 5; i++)
        if (device.buttons[i])
            mask |= SDL_BUTTON(tarnRawMouseButtonToSDL(i));
    return mask;
}

int rawMouseApply(RawMouseDevice* device, int which, const RAWMOUSE& mouse, const RawMouseGeometry& geometry,
                  SDL_Event events[RAW_MOUSE_MAX_EVENTS]) {
    const RawMouseDevice before = *device;
    if (mouse.usFlags & MOUSE_MOVE_ABSOLUTE)
        device->absolute = 1;
    device->virtual_desktop = (mouse.usFlags & MOUSE_VIRTUAL_DESKTOP) != 0;
    if (device->absolute) {
        const RECT& r = device->virtual_desktop ? geometry.virtual_desktop : geometry.primary;
        device->x = absoluteToWindow(mouse.lLastX, r.left, r.right, geometry.client_origin.x);
        device->y = absoluteToWindow(mouse.lLastY, r.top, r.bottom, geometry.client_origin.y);
    } else {
        device->x += mouse.lLastX * device->sensitivity;
        device->y += mouse.lLastY * device->sensitivity;
    }
    static const USHORT down_flags[5] = {RI_MOUSE_LEFT_BUTTON_DOWN, RI_MOUSE_RIGHT_BUTTON_DOWN,
                                         RI_MOUSE_MIDDLE_BUTTON_DOWN, RI_MOUSE_BUTTON_4_DOWN, RI_MOUSE_BUTTON_5_DOWN};
    static const USHORT up_flags[5] = {RI_MOUSE_LEFT_BUTTON_UP, RI_MOUSE_RIGHT_BUTTON_UP, RI_MOUSE_MIDDLE_BUTTON_UP,
                                       RI_MOUSE_BUTTON_4_UP, RI_MOUSE_BUTTON_5_UP};
    for (int i = 0; i < 5; i++) {
        if (mouse.usButtonFlags & down_flags[i])
            device->buttons[i] = 1;
        if (mouse.usButtonFlags & up_flags[i])
            device->buttons[i] = 0;
    }
    // The wheel delta is signed (a notch down is -120 in an unsigned field).
    if (mouse.usButtonFlags & RI_MOUSE_WHEEL) {
        short delta = (short)mouse.usButtonData;
        if (delta > 0)
            device->wheel++;
        if (delta < 0)
            device->wheel--;
    }

    int count = 0;
    if (device->x != before.x || device->y != before.y) {
        SDL_Event& e = events[count++];
        memset(&e, 0, sizeof(e));
        e.motion.type = SDL_MOUSEMOTION;
        e.motion.which = (Uint32)which;
        e.motion.x = (Sint32)device->x;
        e.motion.y = (Sint32)device->y;
        e.motion.xrel = (Sint32)(device->x - before.x);
        e.motion.yrel = (Sint32)(device->y - before.y);
        e.motion.state = (Uint32)buttonMask(*device);
    }
    for (int i = 0; i < 5; i++) {
        if (device->buttons[i] == before.buttons[i])
            continue;
        SDL_Event& e = events[count++];
        memset(&e, 0, sizeof(e));
        e.button.type = device->buttons[i] ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.which = (Uint32)which;
        e.button.button = (Uint8)tarnRawMouseButtonToSDL(i);
        e.button.state = device->buttons[i] ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = (Sint32)device->x;
        e.button.y = (Sint32)device->y;
    }
    return count;
}

bool rawMouseIsRemoteDesktop(const char* device_name) {
    static const char prefix[] = "\\??\\Root#RDP_MOU#0000#";
    return device_name && strncmp(device_name, prefix, sizeof(prefix) - 1) == 0;
}

bool rawMouseRegister() {
    RAWINPUTDEVICE device = {};
    device.usUsagePage = 1;
    device.usUsage = 2;
    if (!RegisterRawInputDevices(&device, 1, sizeof(device))) {
        Errorf("ERROR: Unable to register raw input (2).");
        return false;
    }
    initialised = true;
    return true;
}

// The system's device list; false after a report when it cannot be read.
static bool listRawDevices(std::vector<RAWINPUTDEVICELIST>* list) {
    UINT count = 0;
    if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) != 0) {
        Errorf("ERROR: Unable to count raw input devices.");
        return false;
    }
    // A device plugged in between the two calls makes the list longer: ask again.
    for (int attempt = 0; attempt < 4; attempt++) {
        list->resize(count);
        if (count == 0)
            return true;
        UINT got = GetRawInputDeviceList(list->data(), &count, sizeof(RAWINPUTDEVICELIST));
        if (got != (UINT)-1) {
            list->resize(got);
            return true;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
    }
    Errorf("ERROR: Unable to get raw input device list.");
    return false;
}

// The device's name; false after a report when it cannot be read.
static bool rawDeviceName(HANDLE device, std::vector<char>* name) {
    UINT chars = 0;
    if (GetRawInputDeviceInfoA(device, RIDI_DEVICENAME, nullptr, &chars) != 0) {
        Errorf("ERROR: Unable to get size of raw input device name (2).");
        return false;
    }
    name->assign(chars + 1, 0);
    UINT got = GetRawInputDeviceInfoA(device, RIDI_DEVICENAME, name->data(), &chars);
    if (got == (UINT)-1 || got > chars) {
        printf_wrapped("ERROR: Unable to get raw input device name.\n");
        return false;
    }
    return true;
}

bool rawMouseInit(bool include_remote_desktop) {
    if (initialised) {
        Errorf("WARNING: rawmouse init called after initialization already completed.");
        return false;
    }
    include_remote_desktop_mice = include_remote_desktop;
    std::vector<RAWINPUTDEVICELIST> list;
    if (!listRawDevices(&list))
        return false;
    std::vector<RawMouseDevice> mice;
    std::vector<uintptr_t> ignored;
    for (const RAWINPUTDEVICELIST& entry : list) {
        uintptr_t handle = (uintptr_t)entry.hDevice;
        if (entry.dwType != RIM_TYPEMOUSE) {
            ignored.push_back(handle);
            continue;
        }
        std::vector<char> name;
        if (!rawDeviceName(entry.hDevice, &name))
            return false;
        if (include_remote_desktop_mice || !rawMouseIsRemoteDesktop(name.data()))
            mice.push_back(newDevice(handle));
        else
            ignored.push_back(handle);
    }
    devices = std::move(mice);
    ignored_devices = std::move(ignored);
    return rawMouseRegister();
}

static RawMouseGeometry currentGeometry() {
    RawMouseGeometry g = {};
    g.primary = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    g.virtual_desktop =
        RECT{vx, vy, vx + GetSystemMetrics(SM_CXVIRTUALSCREEN), vy + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    if (g_hWnd)
        ClientToScreen((HWND)g_hWnd, &g.client_origin);
    return g;
}

void rawMouseHandleInput(HRAWINPUT handle) {
    if (!raw_input_enabled)
        return;
    UINT size = 0;
    if (GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0) {
        Errorf("ERROR: Unable to add to get size of raw input header.");
        return;
    }
    if (size < sizeof(RAWINPUTHEADER))
        return;
    RAWINPUT* input = (RAWINPUT*)malloc(size);
    if (!input) {
        Errorf("ERROR: Unable to allocate memory for raw input header.");
        return;
    }
    if (GetRawInputData(handle, RID_INPUT, input, &size, sizeof(RAWINPUTHEADER)) != size) {
        Errorf("ERROR: Unable to add to get raw input header.");
        free(input);
        return;
    }
    // Only mice are registered; anything else is not a mouse record.
    if (input->header.dwType == RIM_TYPEMOUSE && size >= offsetof(RAWINPUT, data) + sizeof(RAWMOUSE)) {
        uintptr_t device = (uintptr_t)input->header.hDevice;
        auto found = std::find_if(devices.begin(), devices.end(),
                                  [device](const RawMouseDevice& d) { return d.handle == device; });
        if (found != devices.end()) {
            int index = (int)(found - devices.begin());
            SDL_Event events[RAW_MOUSE_MAX_EVENTS];
            int count = rawMouseApply(&*found, index + 1, input->data.mouse, currentGeometry(), events);
            for (int i = 0; i < count; i++)
                SDL_PushEvent(&events[i]);
        } else if (std::find(ignored_devices.begin(), ignored_devices.end(), device) == ignored_devices.end()) {
            printf_wrapped("Message from unknown mouse, adding to list\n");
            devices.push_back(newDevice(device));
        }
    }
    free(input);
}

int rawMouseHandleMessage(UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INPUT)
        return -1;
    rawMouseHandleInput((HRAWINPUT)lParam);
    return 0;
}

int rawMouseIsAbsolute(int index) {
    RawMouseDevice* d = deviceAt(index);
    return d ? d->absolute : 0;
}

int rawMouseIsVirtualDesktop(int index) {
    RawMouseDevice* d = deviceAt(index);
    return d ? d->virtual_desktop : 0;
}

// value - *last truncated; *last follows unless the device is absolute.
template <typename T>
static int deltaOf(const RawMouseDevice& d, T value, T* last) {
    int delta = (int)(value - *last);
    if (!d.absolute)
        *last = value;
    return delta;
}

int rawMouseDeltaX(int index) {
    RawMouseDevice* d = deviceAt(index);
    return d ? deltaOf(*d, d->x, &d->last_x) : 0;
}

int rawMouseDeltaY(int index) {
    RawMouseDevice* d = deviceAt(index);
    return d ? deltaOf(*d, d->y, &d->last_y) : 0;
}

int rawMouseDeltaWheel(int index) {
    RawMouseDevice* d = deviceAt(index);
    return d ? deltaOf(*d, d->wheel, &d->last_wheel) : 0;
}

// ---------------------------------------------------------------------------
// The engine's raw-mouse interface.

void tarnRawMouseStartup() {
    rawMouseInit(true);
}

void tarnRawMouseShutdown() {
    devices.clear();
    devices.shrink_to_fit();
}

bool tarnRawMouseFilterEvent(SDL_Event*) {
    return false;
}

int tarnRawMouseNumDevices() {
    return (int)devices.size();
}

float tarnRawMouseGetSensitivity(int device) {
    RawMouseDevice* d = deviceAt(device);
    // A missing device answers 1, as the shared interface promises on both
    // platforms.
    return d ? d->sensitivity : 1.0f;
}

void tarnRawMouseSetSensitivity(int device, float sensitivity) {
    if (RawMouseDevice* d = deviceAt(device))
        d->sensitivity = sensitivity;
}

static float clampTo(float v, float low, float high) {
    return v < low ? low : (v > high ? high : v);
}

void tarnRawMouseClipPos(int device) {
    tarnRawMouseClipPos(device, 0, 0, screen_x_physical, screen_y_physical);
}

void tarnRawMouseClipPos(int device, int x0, int y0, int x1, int y1) {
    RawMouseDevice* d = deviceAt(device);
    if (!d)
        return;
    d->x = clampTo(d->x, (float)x0, (float)x1);
    d->y = clampTo(d->y, (float)y0, (float)y1);
}

void tarnRawMouseGetPos(int device, int* x, int* y) {
    RawMouseDevice* d = deviceAt(device);
    if (x)
        *x = d ? (int)d->x : 0;
    if (y)
        *y = d ? (int)d->y : 0;
}

void tarnRawMouseGetDeltas(int device, int* dx, int* dy) {
    RawMouseDevice* d = deviceAt(device);
    if (dx) {
        *dx = d ? (int)(d->x - d->last_x) : 0;
        if (d)
            d->last_x = d->x;
    }
    if (dy) {
        *dy = d ? (int)(d->y - d->last_y) : 0;
        if (d)
            d->last_y = d->y;
    }
}

void tarnRawMouseWarp(int device, int x, int y) {
    RawMouseDevice* d = deviceAt(device);
    if (!d)
        return;
    d->x = d->last_x = (float)x;
    d->y = d->last_y = (float)y;
}

bool tarnRawMouseButtonPressed(int device, int button) {
    RawMouseDevice* d = deviceAt(device);
    return d && button >= 0 && button < 5 && d->buttons[button];
}
