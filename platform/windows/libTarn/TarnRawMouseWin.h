// Raw mouse input on Windows: every mouse the system lists is a device of the
// engine's raw-mouse interface (TarnInput.h). WM_INPUT reaches this module
// through the engine window's hook; each record moves its device and pushes
// SDL mouse events tagged with the device (which = device index + 1), so the
// engine tells the mice apart while device 0 (SDL's own mouse) stays the
// pointer. Positions are window pixels. Main thread only.
#pragma once

#include <windows.h>

#include <SDL.h>

#include <cstdint>

// One raw mouse.
struct RawMouseDevice {
    uintptr_t handle;      // the raw input device
    float x, y;            // position, window pixels
    int wheel;             // wheel steps, up positive
    float sensitivity;     // factor for relative motion (1 when added)
    float last_x, last_y;  // position at the last delta read
    int last_wheel;        // wheel at the last delta read
    int absolute;          // the device has reported absolute coordinates (kept once set)
    int virtual_desktop;   // the last record's coordinates covered the virtual desktop
    int buttons[5];        // down state of left, right, middle, X1, X2
};

// Where absolute coordinates land: the primary display's and the virtual
// desktop's rectangles, and the window client's top-left corner, all in
// desktop pixels.
struct RawMouseGeometry {
    RECT primary;
    RECT virtual_desktop;
    POINT client_origin;
};

// The most SDL events one record makes: a motion and five buttons.
#define RAW_MOUSE_MAX_EVENTS 6

// Applies one raw mouse record to device (which is the device's index + 1):
// relative motion times the sensitivity; absolute coordinates (0..65535 over
// the primary display, or the virtual desktop with MOUSE_VIRTUAL_DESKTOP)
// mapped to window pixels, for the record that first carries
// MOUSE_MOVE_ABSOLUTE and every record after it; buttons; one wheel step per
// wheel record, its sign from the signed wheel delta. Writes the SDL events
// (a motion when the position changed, then the changed buttons in SDL's
// numbers) into events and returns their count.
int rawMouseApply(RawMouseDevice* device, int which, const RAWMOUSE& mouse, const RawMouseGeometry& geometry,
                  SDL_Event events[RAW_MOUSE_MAX_EVENTS]);

// Lists the raw mice (remote-desktop mice only when include_remote_desktop)
// and registers for raw mouse input. False, with a report through Errorf, on
// a failure or a second call (the table is then left as it was).
bool rawMouseInit(bool include_remote_desktop);
// Registers for the generic desktop mouse (usage page 1, usage 2), flags 0;
// false when the system refused.
bool rawMouseRegister();
// Whether the device name is a remote-desktop mouse ("\??\Root#RDP_MOU#0000#...").
bool rawMouseIsRemoteDesktop(const char* device_name);
// Reads one WM_INPUT record and applies it (a mouse not seen before is only
// added by its first record).
void rawMouseHandleInput(HRAWINPUT handle);
// WM_INPUT: handled (0). Any other message: -1.
int rawMouseHandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
// The device's flags; 0 for an index outside the table.
int rawMouseIsAbsolute(int index);
int rawMouseIsVirtualDesktop(int index);
// Position (or wheel) minus the last-read one, truncated; the last-read value
// advances for a device that is not absolute. 0 for an index outside the table.
int rawMouseDeltaX(int index);
int rawMouseDeltaY(int index);
int rawMouseDeltaWheel(int index);
