// The render harness: one 128 x 128 SDL window with the renderer started on
// it, per test process, in the GL lane the test run asks for. Lanes come from
// the command line that ctest passes: none (OpenGL 3.1), "-np2 0" (no
// non-power-of-two textures), "-renderer gl14" (the 1.4 back end on the
// default context) and "-gl 1.4" (a driver that offers only OpenGL 1.4).
#pragma once

#include "TarnRenderer.h"
#include "utilTypes.h"

#include <string>
#include <vector>

#define RENDER_HARNESS_SIZE 128

enum RenderLane { LANE_GL31, LANE_GL31_NP2_OFF, LANE_GL14_MODERN, LANE_GL14 };

// The lane named on this process's command line.
RenderLane renderLane();
// The renderer the lane must end up with.
TarnRenderer renderLaneRenderer();
// Opens the window and starts the renderer once per process (later calls
// return at once), then brings the GL state back to the after-window-create
// defaults. False when the renderer could not start.
bool renderHarnessOpen();
// Starts SDL's video on the X server (never another video driver), retrying
// for up to ten seconds while the server does not answer. False when it
// never did.
bool renderHarnessInitVideo();
// Applies the lane's settings and environment before a context is made:
// render-cap overrides, the renderer cap, Mesa's version override.
void renderHarnessApplyLane();
// The RGB bytes of the window pixel at (x, y), y counted from the top.
void renderHarnessRgbAt(int x, int y, u8 rgb[3]);

// Makes the engine's data (libTarn/data) findable once per process and the
// sprite shader once; call after renderHarnessOpen().
void renderHarnessUseEngineData();
// A fresh engine state whose 2D camera maps one camera unit to one pixel of
// the harness window, with the viewport on the whole window.
void renderHarnessPixelCamera();
// Clears the window to black and draws everything queued in sprite pass 0,
// then recycles the frame's entries.
void renderHarnessDrawQueued();

// Keeps every loaded DRI driver loaded until the process ends, so that leak
// reports of the driver's own allocations keep its module name; for tests that
// make their GL context through the engine instead of renderHarnessOpen().
void renderHarnessPinDrivers();

// The platform's part of the harness (support_renderHarnessLinux.cpp and its
// Windows twin): the program's arguments, argv[0] first;
std::vector<std::string> renderHarnessCommandLine();
// the SDL video driver the tests are about;
const char* renderHarnessVideoDriver();
// and setting an environment variable for the drivers.
void renderHarnessSetEnv(const char* name, const char* value);
// ---------------------------------------------------------------------------
// UI frames: SDL events injected into the engine's input cycle, then widgets
// drawn in the pixel camera. The builders queue events for the next frame;
// positions are window pixels (camera units in the pixel camera).

#include <SDL_keycode.h>

#include <functional>
#include <initializer_list>

// A click: motion to (x, y), press and release of button in one frame.
void harnessClick(int x, int y, int button = 1);
// A press and release of key with the modifier keys held: the modifiers go
// down before the key and come up at the start of the frame after, so the
// key's frame sees them held.
void harnessKey(SDL_Keycode key, std::initializer_list<SDL_Keycode> modifiers = {});
// Typed text; taken only while a widget asks for text input.
void harnessText(const char* text);
// Wheel notches, one event each: positive up, negative down.
void harnessWheel(int notches);
// Opens the harness window with the engine's data and the generated font and
// skin findable, and starts a fresh UI state: no input pending, no focus, the
// pixel camera. False when the window could not be opened.
bool uiHarnessOpen();
// One frame of ms milliseconds: the queued events go through the input cycle,
// the focus rolls over, draw() queues sprites in the pixel camera and the
// queue is drawn, so pixels can be read afterwards.
void uiHarnessFrame(const std::function<void()>& draw, unsigned ms = 16);

#include <vector>

// One queued quad: its window rectangle, its first corner's colour
// (0xRRGGBBAA) and z.
struct QueuedQuad {
    float x, y, w, h;
    unsigned colour;
    float z;
};
// Every quad queued into sprite pass 0 so far this frame, in queue order;
// call from inside uiHarnessFrame's draw function.
std::vector<QueuedQuad> harnessQueuedQuads();
// Makes the generated data (the default font and skin) findable and loads the
// four font shaders, once per process; call after renderHarnessUseEngineData().
void renderHarnessUseFontData();
// As renderHarnessDrawQueued, over a window cleared to rgb (0..1 each).
void renderHarnessDrawQueuedOver(const float rgb[3]);
// renderHarnessUseEngineData, then the two material shaders and the back
// end's own 3D shaders (grLoadShaders), once per process.
void renderHarnessUse3D();
