// Game controllers and joysticks: device indices, enumeration with the
// disconnect guard, and SDL's controller events turned into buttons and one
// movement vector per device.
#include "TarnGameController.h"

#include "TarnFrame.h"
#include "TarnMasterController.h"
#include "TarnOptions.h"
#include "TarnSettings.h"
#include "TarnState.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilStrSafe.h"
#include "utilString.h"

#include <SDL.h>

#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace {

enum DpadDirection { DPAD_UP, DPAD_RIGHT, DPAD_DOWN, DPAD_LEFT };

struct InputDevice {
    bool hat_active;       // the d-pad or hat moved last
    float prev_x, prev_y;  // movement before the last change
    float x, y;
    bool dpad[4];     // held d-pad directions, by DpadDirection
    bool trigger[2];  // left, right counted as pressed
    SDL_Joystick* joystick;
    SDL_GameController* controller;
    int instance_id;
    char name[128];
    int type;
    bool trigger_is_axis;
    bool disconnected;
    unsigned disconnect_time;  // frame timestamp when it vanished; 0 once the guard ran out
};

}  // namespace

int g_num_keyboard_devices = 2;
static InputDevice input_devices[TARN_MAX_INPUT_DEVICES];
static int device_count = 2;      // one past the highest index in use
static int next_fresh_index = 2;  // next index never handed out
static std::vector<int> free_device_ids;
static std::unordered_map<int, int> joystick_by_instance_id;

static const int TRIGGER_BUTTON[2] = {16, 17};

void tarnGameControllerInit() {
    s64 length = 0;
    char* data = fload("gamecontrollerdb.txt", "rb", &length);
    if (!data)
        return;
    SDL_GameControllerAddMappingsFromRW(SDL_RWFromConstMem(data, (int)length), 1);
    free(data);
}

// --- Device queries ---

int tarnInputNumDevices() {
    return device_count;
}

int tarnInputNumControllers() {
    return device_count - g_num_keyboard_devices;
}

void tarnInputSetNumKeyboardDevices(int count) {
    g_num_keyboard_devices = count;
}

int tarnInputGetNumKeyboardDevices() {
    return g_num_keyboard_devices;
}

static bool isControllerIndex(int index) {
    return index >= g_num_keyboard_devices && index < device_count && index < TARN_MAX_INPUT_DEVICES;
}

int tarnInputGetInstanceID(int index) {
    return isControllerIndex(index) ? input_devices[index].instance_id : -1;
}

const char* tarnInputGetDeviceName(int index) {
    if (index >= 0 && index < g_num_keyboard_devices)
        return "Keyboard";
    return isControllerIndex(index) ? input_devices[index].name : nullptr;
}

int tarnInputGetDeviceType(int index) {
    if (!isControllerIndex(index) || input_devices[index].disconnected)
        return 0;
    return input_devices[index].type;
}

int tarnInputDeviceTypeFromName(const char* name) {
    if (strStartsWith(name, "PS"))
        return 2;
    for (const char* maker : {"XInput", "Microsoft", "XBOX", "Logitech"}) {
        if (stristr(name, maker))
            return 1;
    }
    return stristr(name, "PS") ? 2 : 0;
}

bool tarnInputDeviceDisconnected(int index) {
    if (index < g_num_keyboard_devices)
        return false;
    if (index >= device_count || index >= TARN_MAX_INPUT_DEVICES)
        return true;
    const InputDevice& d = input_devices[index];
    return d.disconnected && d.disconnect_time == 0;
}

// --- Enumeration ---

// A free index, the last freed first, else the next fresh one; -1 when all
// TARN_MAX_INPUT_DEVICES are taken.
static int takeDeviceIndex() {
    if (!free_device_ids.empty()) {
        int index = free_device_ids.back();
        free_device_ids.pop_back();
        return index;
    }
    if (next_fresh_index >= TARN_MAX_INPUT_DEVICES)
        return -1;
    return next_fresh_index++;
}

static void releaseDeviceIndex(int index) {
    if (index == next_fresh_index - 1)
        next_fresh_index--;
    else
        free_device_ids.push_back(index);
}

// Opens SDL joystick i as a new device; false (closed again) when it is
// already known or no index is left.
static bool addJoystick(int i, std::vector<bool>& present) {
    SDL_Joystick* joystick = SDL_JoystickOpen(i);
    if (!joystick)
        return false;
    int id = (int)SDL_JoystickInstanceID(joystick);
    if (id < 0) {
        SDL_JoystickClose(joystick);
        return false;
    }
    auto known = joystick_by_instance_id.find(id);
    if (known != joystick_by_instance_id.end()) {
        // Already open: SDL counts opens, so this one is given back.
        SDL_JoystickClose(joystick);
        present[known->second] = true;
        return false;
    }
    int index = takeDeviceIndex();
    if (index < 0) {
        printf_wrapped("Too many input devices: %s ignored\n", SDL_JoystickName(joystick));
        SDL_JoystickClose(joystick);
        return false;
    }
    if (device_count < index + 1)
        device_count = index + 1;
    InputDevice& d = input_devices[index];
    d = InputDevice();
    d.instance_id = id;
    d.joystick = joystick;
    const char* name = SDL_JoystickName(joystick);
    if (SDL_IsGameController(i)) {
        d.controller = SDL_GameControllerOpen(i);
        if (d.controller) {
            SDL_GameControllerButtonBind bind =
                SDL_GameControllerGetBindForAxis(d.controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
            d.trigger_is_axis = bind.bindType == SDL_CONTROLLER_BINDTYPE_AXIS;
            name = SDL_GameControllerName(d.controller);
        }
    }
    // SDL's text lives only as long as the handle: keep a copy.
    strncpy_s(d.name, sizeof(d.name), name ? name : "", _TRUNCATE);
    d.type = tarnInputDeviceTypeFromName(d.name);
    joystick_by_instance_id[id] = index;
    present[index] = true;
    return true;
}

static void closeDevice(InputDevice& d) {
    if (d.controller)
        SDL_GameControllerClose(d.controller);
    else if (d.joystick)
        SDL_JoystickClose(d.joystick);
    d.controller = nullptr;
    d.joystick = nullptr;
}

static void runDisconnectGuard(unsigned now) {
    for (int index = device_count - 1; index >= g_num_keyboard_devices; index--) {
        InputDevice& d = input_devices[index];
        if (!d.disconnected)
            continue;
        if (d.disconnect_time != 0) {
            if (!tarnAppActive() && g_controllers_disconnect_in_focus_only) {
                d.disconnect_time = now ? now : 1;
            } else if (now - d.disconnect_time > (unsigned)g_controllers_disconnected_timeout) {
                // Unsigned: a stamp later than now (time restarts in a pushed
                // state) counts as run out.
                d.disconnect_time = 0;
            }
        }
        if (d.disconnect_time == 0 && index == device_count - 1)
            device_count--;
    }
}

void tarnInputReinitJoysticks() {
    std::vector<bool> present(TARN_MAX_INPUT_DEVICES, false);
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; i++)
        addJoystick(i, present);
    unsigned now = tarnGetFrameTimestamp();
    for (int index = next_fresh_index - 1; index >= g_num_keyboard_devices; index--) {
        InputDevice& d = input_devices[index];
        if (present[index] || d.disconnected)
            continue;
        joystick_by_instance_id.erase(d.instance_id);
        closeDevice(d);
        d.disconnected = true;
        // 0 means the guard ran out, so a vanishing at time 0 is stamped 1.
        d.disconnect_time = now ? now : 1;
        releaseDeviceIndex(index);
    }
    runDisconnectGuard(now);
}

// --- Handlers, buttons and movement ---

void tarnInputSetButtonHandler(bool (*handler)(int device, TarnControllerButton button)) {
    tarnStateInit();
    tarn_state.controller.button_handler = handler;
}

void tarnInputSetButtonReleaseHandler(bool (*handler)(int device, TarnControllerButton button)) {
    tarnStateInit();
    tarn_state.controller.button_release_handler = handler;
}

void tarnInputSetMovementHandler(void (*handler)(int device, float x, float y)) {
    tarnStateInit();
    tarn_state.controller.movement_handler = handler;
}

void tarnInputFireButton(int device, TarnControllerButton button, bool remap) {
    if (remap)
        button = tarnInputControllerMap(button);
    if (tarn_state.controller.button_handler && tarn_state.controller.button_handler(device, button))
        return;
    tarnMasterControllerButtonDownHandler(device, button);
}

void tarnInputReleaseButton(int device, TarnControllerButton button, bool remap) {
    if (remap)
        button = tarnInputControllerMap(button);
    if (tarn_state.controller.button_release_handler)
        tarn_state.controller.button_release_handler(device, button);
    tarnMasterControllerButtonReleaseHandler(device, button);
}

void tarnInputSetAxis(int device, float x, float y) {
    UTIL_CHECK(device >= 0 && device < TARN_MAX_INPUT_DEVICES);
    InputDevice& d = input_devices[device];
    if (x == d.x && y == d.y)
        return;
    d.prev_x = d.x;
    d.prev_y = d.y;
    d.x = x;
    d.y = y;
    if (tarn_state.controller.movement_handler)
        tarn_state.controller.movement_handler(device, x, y);
    tarnMasterControllerMovementHandler(device, d.prev_x, d.prev_y, x, y);
}

float tarnInputStickValue(int value) {
    float v = (float)value / 32768.0f;
    if (v < 0) {
        v = (v + 0.25f) / 0.75f;
        return v < -1 ? -1 : (v > 0 ? 0 : v);
    }
    v = (v - 0.25f) / 0.75f;
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// --- Event rows ---

static void hatMotion(int device, int hat, int value) {
    input_devices[device].hat_active = true;
    if (hat != 0)
        return;
    switch (value) {
    case SDL_HAT_UP: tarnInputSetAxis(device, 0, -1); break;
    case SDL_HAT_RIGHT: tarnInputSetAxis(device, 1, 0); break;
    case SDL_HAT_RIGHTUP: tarnInputSetAxis(device, 1, -1); break;
    case SDL_HAT_DOWN: tarnInputSetAxis(device, 0, 1); break;
    case SDL_HAT_RIGHTDOWN: tarnInputSetAxis(device, 1, 1); break;
    case SDL_HAT_LEFT: tarnInputSetAxis(device, -1, 0); break;
    case SDL_HAT_LEFTUP: tarnInputSetAxis(device, -1, -1); break;
    case SDL_HAT_LEFTDOWN: tarnInputSetAxis(device, -1, 1); break;
    default: tarnInputSetAxis(device, 0, 0); break;
    }
}

// A d-pad button seen as a hat: the hat value the four held directions make.
static void dpadButton(int device, DpadDirection direction, bool pressed) {
    bool* dpad = input_devices[device].dpad;
    dpad[direction] = pressed;
    int value = SDL_HAT_CENTERED;
    if (dpad[DPAD_UP] && dpad[DPAD_RIGHT])
        value = SDL_HAT_RIGHTUP;
    else if (dpad[DPAD_RIGHT] && dpad[DPAD_DOWN])
        value = SDL_HAT_RIGHTDOWN;
    else if (dpad[DPAD_DOWN] && dpad[DPAD_LEFT])
        value = SDL_HAT_LEFTDOWN;
    else if (dpad[DPAD_LEFT] && dpad[DPAD_UP])
        value = SDL_HAT_LEFTUP;
    else if (dpad[DPAD_UP])
        value = SDL_HAT_UP;
    else if (dpad[DPAD_RIGHT])
        value = SDL_HAT_RIGHT;
    else if (dpad[DPAD_DOWN])
        value = SDL_HAT_DOWN;
    else if (dpad[DPAD_LEFT])
        value = SDL_HAT_LEFT;
    hatMotion(device, 0, value);
}

static void setTrigger(int device, int which, bool pressed) {
    InputDevice& d = input_devices[device];
    if (d.trigger[which] == pressed)
        return;
    d.trigger[which] = pressed;
    if (pressed)
        tarnInputFireButton(device, TRIGGER_BUTTON[which], true);
    else
        tarnInputReleaseButton(device, TRIGGER_BUTTON[which], true);
}

static void pressOrRelease(int device, TarnControllerButton button, bool pressed) {
    if (pressed)
        tarnInputFireButton(device, button, true);
    else
        tarnInputReleaseButton(device, button, true);
}

static void stickAxis(int device, int axis, int value) {
    InputDevice& d = input_devices[device];
    if (d.hat_active && abs(value) > 18000)
        d.hat_active = false;
    if (d.hat_active)
        return;
    float v = tarnInputStickValue(value);
    if (axis == 0)
        tarnInputSetAxis(device, v, d.y);
    else
        tarnInputSetAxis(device, d.x, v);
}

static void joystickButton(int device, int button, bool pressed) {
    if (input_devices[device].controller)
        return;  // its controller events count
    if (button >= 12 && button <= 15) {
        static const DpadDirection joystick_dpad[4] = {DPAD_UP, DPAD_RIGHT, DPAD_DOWN, DPAD_LEFT};
        dpadButton(device, joystick_dpad[button - 12], pressed);
        return;
    }
    // Numbers 16 and 17 are the triggers: a button that would take one of
    // them must not fire as a trigger.
    if (button + 1 == TRIGGER_BUTTON[0] || button + 1 == TRIGGER_BUTTON[1])
        return;
    pressOrRelease(device, button + 1, pressed);
}

static void controllerButton(int device, int button, bool pressed) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: dpadButton(device, DPAD_UP, pressed); return;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: dpadButton(device, DPAD_DOWN, pressed); return;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: dpadButton(device, DPAD_LEFT, pressed); return;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: dpadButton(device, DPAD_RIGHT, pressed); return;
    default: break;
    }
    // Buttons past the d-pad (misc, paddles, touchpad) would number 16 and
    // up, where the triggers are: they are ignored.
    if (button < 0 || button > SDL_CONTROLLER_BUTTON_DPAD_RIGHT)
        return;
    pressOrRelease(device, button + 1, pressed);
}

static void joystickAxis(int device, int axis, int value) {
    if (input_devices[device].controller)
        return;  // its controller events count
    if (axis == 2) {
        setTrigger(device, 0, value > 18000);
        setTrigger(device, 1, value < -18000);
    } else if (axis == 0 || axis == 1) {
        stickAxis(device, axis, value);
    }
}

static void controllerAxis(int device, int axis, int value) {
    if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        // SDL reports each trigger on its own axis (0..32767, or 0 and 32767
        // for digital triggers), so each is read alone.
        setTrigger(device, axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? 0 : 1, value > 18000);
    } else if (axis == SDL_CONTROLLER_AXIS_LEFTX || axis == SDL_CONTROLLER_AXIS_LEFTY) {
        stickAxis(device, axis, value);
    }
}

// The device index of an instance id; -1 when no enumerated device has it.
static int deviceOf(SDL_JoystickID id) {
    auto found = joystick_by_instance_id.find((int)id);
    return found == joystick_by_instance_id.end() ? -1 : found->second;
}

bool tarnGameControllerHandleEvent(SDL_Event* event) {
    switch (event->type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
        int device = deviceOf(event->jbutton.which);
        if (device >= 0)
            joystickButton(device, event->jbutton.button, event->type == SDL_JOYBUTTONDOWN);
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        int device = deviceOf(event->cbutton.which);
        if (device >= 0)
            controllerButton(device, event->cbutton.button, event->type == SDL_CONTROLLERBUTTONDOWN);
        break;
    }
    case SDL_JOYHATMOTION: {
        int device = deviceOf(event->jhat.which);
        if (device >= 0)
            hatMotion(device, event->jhat.hat, event->jhat.value);
        break;
    }
    case SDL_JOYAXISMOTION: {
        int device = deviceOf(event->jaxis.which);
        if (device >= 0)
            joystickAxis(device, event->jaxis.axis, event->jaxis.value);
        break;
    }
    case SDL_CONTROLLERAXISMOTION: {
        int device = deviceOf(event->caxis.which);
        if (device >= 0)
            controllerAxis(device, event->caxis.axis, event->caxis.value);
        break;
    }
    default: break;
    }
    return true;
}
