// Game controllers and joysticks: SDL's joystick and game-controller events
// turned into one model. Every device has an index: 0 .. keyboard devices - 1
// are keyboards (no record), controllers follow. Each controller offers one
// movement vector (left stick and d-pad, components in -1..1, y pointing down)
// and numbered buttons (TarnControllerButton, TarnInput.h) with the triggers
// folded in. Presses and movement go to the optional handlers of the engine
// state, then to the master controller (TarnMasterController.h). Devices are
// enumerated at input start-up; one that vanishes keeps its index and counts as
// connected for a guard time. Main thread only.
#pragma once

#include "TarnInput.h"

union SDL_Event;

// Most device indices, keyboard devices included.
#define TARN_MAX_INPUT_DEVICES 512

// Keyboard devices (2 at start); controller indices start here.
extern int g_num_keyboard_devices;

// Hands "gamecontrollerdb.txt" (when found) to SDL as extra controller
// mappings; SDL's built-in mappings serve otherwise. Safe before SDL_Init.
void tarnGameControllerInit();

// One joystick or game-controller event (axis, hat or button): updates the
// device and fires buttons and movement. Events of an instance id that no
// enumerated device has are ignored. Always true (the event is consumed).
// event must not be null.
bool tarnGameControllerHandleEvent(SDL_Event* event);

// One past the highest device index in use.
int tarnInputNumDevices();
// Device count less the keyboard devices.
int tarnInputNumControllers();
// Sets or reads the number of keyboard devices.
void tarnInputSetNumKeyboardDevices(int count);
int tarnInputGetNumKeyboardDevices();
// SDL's instance id of a controller index below the device count; -1 otherwise.
int tarnInputGetInstanceID(int index);
// "Keyboard" for keyboard indices, the device's name (a copy kept by the
// engine) below the device count, else null.
const char* tarnInputGetDeviceName(int index);
// 0 other, 1 XInput-style, 2 PlayStation-style; 0 for keyboard indices,
// indices at or past the count and disconnected devices.
int tarnInputGetDeviceType(int index);
// The type a device name suggests: 2 when it begins with "PS"; else 1 when it
// contains "XInput", "Microsoft", "XBOX" or "Logitech"; else 2 when it contains
// "PS"; else 0 (all without regard to case). name must not be null.
int tarnInputDeviceTypeFromName(const char* name);
// False for keyboard indices and connected devices; true at or past the device
// count, and for a vanished device once its guard time ran out.
bool tarnInputDeviceDisconnected(int index);

// Handlers of the engine state (a state push clears them): a press handler
// that returns true consumes the press; the release handler's result is not
// used; the movement handler gets every change of a device's movement.
void tarnInputSetButtonHandler(bool (*handler)(int device, TarnControllerButton button));
void tarnInputSetButtonReleaseHandler(bool (*handler)(int device, TarnControllerButton button));
void tarnInputSetMovementHandler(void (*handler)(int device, float x, float y));

// A press of button on device (remapped through the controller mapping when
// remap): the press handler first, then the master controller unless the
// handler consumed it.
void tarnInputFireButton(int device, TarnControllerButton button, bool remap);
// A release: the release handler, then always the master controller.
void tarnInputReleaseButton(int device, TarnControllerButton button, bool remap);
// Sets the device's movement; nothing when it is unchanged, else the movement
// handler and the master controller see the change. device must be a
// controller index below TARN_MAX_INPUT_DEVICES.
void tarnInputSetAxis(int device, float x, float y);
// The movement of a stick value (-32768..32767): a quarter on each side is
// dead, the rest rescaled onto 0..1 or -1..0.
float tarnInputStickValue(int value);
