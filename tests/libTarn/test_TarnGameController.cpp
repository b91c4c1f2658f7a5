// Game controllers over SDL's virtual joysticks (no window): enumeration with
// indices and names, a mapping from a temporary gamecontrollerdb.txt, the
// event rows (button numbering, d-pad and hat, sticks with their dead zone,
// triggers), events of unknown devices, and the disconnect guard.
#include "TarnGameController.h"

#include "TarnInput.h"
#include "TarnOptions.h"
#include "TarnSettings.h"
#include "TarnState.h"
#include "testSupport.h"
#include "utilFile.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::string log_text;
bool logPress(int device, TarnControllerButton button) {
    log_text += "+" + std::to_string(device) + ":" + std::to_string(button) + " ";
    return true;  // consumed: the master controller stays out of these tests
}
bool logRelease(int device, TarnControllerButton button) {
    log_text += "-" + std::to_string(device) + ":" + std::to_string(button) + " ";
    return false;
}
void logMove(int device, float x, float y) {
    char text[64];
    snprintf(text, sizeof(text), "m%d(%g,%g) ", device, x, y);
    log_text += text;
}

// Attaches a virtual device; returns its SDL device index.
int attach(SDL_JoystickType type, const char* name, int axes, int buttons, int hats, Uint16 vendor = 0,
           Uint16 product = 0) {
    SDL_VirtualJoystickDesc desc = {};
    desc.vendor_id = vendor;  // with both ids the GUID takes the form mappings match
    desc.product_id = product;
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = (Uint16)type;
    desc.naxes = (Uint16)axes;
    desc.nbuttons = (Uint16)buttons;
    desc.nhats = (Uint16)hats;
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}

void detachAll() {
    for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
        if (SDL_JoystickIsVirtual(i))
            SDL_JoystickDetachVirtual(i);
}

class Controllers : public ::testing::Test {
protected:
    void SetUp() override {
        static bool sdl = SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) == 0;
        ASSERT_TRUE(sdl) << SDL_GetError();
        tarnStateSetDefaults(&tarn_state);
        tarnInputSetButtonHandler(logPress);
        tarnInputSetButtonReleaseHandler(logRelease);
        tarnInputSetMovementHandler(logMove);
        tarn_state.frame.frame_timestamp = 1000;
        log_text.clear();
    }
    void TearDown() override {
        // Every device goes and its guard runs out, so the next test starts
        // with no controllers.
        detachAll();
        int saved = g_controllers_disconnected_timeout;
        g_controllers_disconnected_timeout = 0;
        tarnInputReinitJoysticks();
        tarn_state.frame.frame_timestamp += 1;
        tarnInputReinitJoysticks();
        g_controllers_disconnected_timeout = saved;
        EXPECT_EQ(tarnInputNumDevices(), 2);
        tarnStateSetDefaults(&tarn_state);
    }

    static SDL_Event event(Uint32 type, SDL_JoystickID which, int number, int value) {
        SDL_Event e = {};
        e.type = type;
        switch (type) {
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            e.jbutton.which = which;
            e.jbutton.button = (Uint8)number;
            e.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            e.cbutton.which = which;
            e.cbutton.button = (Uint8)number;
            e.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            break;
        case SDL_JOYHATMOTION:
            e.jhat.which = which;
            e.jhat.hat = (Uint8)number;
            e.jhat.value = (Uint8)value;
            break;
        case SDL_JOYAXISMOTION:
            e.jaxis.which = which;
            e.jaxis.axis = (Uint8)number;
            e.jaxis.value = (Sint16)value;
            break;
        case SDL_CONTROLLERAXISMOTION:
            e.caxis.which = which;
            e.caxis.axis = (Uint8)number;
            e.caxis.value = (Sint16)value;
            break;
        default: break;
        }
        return e;
    }
    // Hands one synthetic event to the input module's event rows.
    static std::string send(Uint32 type, int device, int number, int value) {
        log_text.clear();
        SDL_Event e = event(type, tarnInputGetInstanceID(device), number, value);
        EXPECT_TRUE(tarnInputHandleEvent(&e));
        return log_text;
    }
};

TEST_F(Controllers, EnumerationGivesIndicesAndNames) {
    ASSERT_GE(attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "PS4 Test Pad", 6, 15, 0), 0);
    ASSERT_GE(attach(SDL_JOYSTICK_TYPE_UNKNOWN, "Logitech Stick", 3, 17, 1), 0);
    tarnInputReinitJoysticks();
    EXPECT_EQ(tarnInputNumDevices(), 4);
    EXPECT_EQ(tarnInputNumControllers(), 2);
    EXPECT_STREQ(tarnInputGetDeviceName(0), "Keyboard");
    EXPECT_STREQ(tarnInputGetDeviceName(1), "Keyboard");
    EXPECT_STREQ(tarnInputGetDeviceName(3), "Logitech Stick");
    EXPECT_EQ(tarnInputGetDeviceType(3), 1);
    EXPECT_NE(tarnInputGetDeviceName(2), nullptr);
    EXPECT_EQ(tarnInputGetDeviceName(4), nullptr);
    EXPECT_GE(tarnInputGetInstanceID(2), 0);
    EXPECT_EQ(tarnInputGetInstanceID(4), -1);
    EXPECT_EQ(tarnInputGetInstanceID(1), -1);
    EXPECT_FALSE(tarnInputDeviceDisconnected(2));
    EXPECT_FALSE(tarnInputDeviceDisconnected(0));
    EXPECT_TRUE(tarnInputDeviceDisconnected(4));

    // Enumerating again keeps the indices.
    int id2 = tarnInputGetInstanceID(2);
    tarnInputReinitJoysticks();
    EXPECT_EQ(tarnInputNumDevices(), 4);
    EXPECT_EQ(tarnInputGetInstanceID(2), id2);
}

TEST_F(Controllers, TypeFromName) {
    const struct {
        const char* name;
        int type;
    } cases[] = {{"PS4 Controller", 2},
                 {"ps3 pad", 2},
                 {"Xbox 360 Controller", 1},
                 {"Logitech F310", 1},
                 {"Microsoft X-Box One", 1},
                 {"XInput Controller", 1},
                 {"Generic PS-style", 2},
                 {"Pad", 0},
                 {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(tarnInputDeviceTypeFromName(c.name), c.type) << c.name;
}

TEST_F(Controllers, MappingFromTheControllerDatabase) {
    TempDir dir;
    int sdl_index = attach(SDL_JOYSTICK_TYPE_UNKNOWN, "Plain Stick", 4, 12, 0, 0x1234, 0x5678);
    ASSERT_GE(sdl_index, 0);
    ASSERT_FALSE(SDL_IsGameController(sdl_index));
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(sdl_index), guid, sizeof(guid));
    dir.write("gamecontrollerdb.txt", std::string(guid) +
                                          ",Renamed Test Pad,a:b0,b:b1,x:b2,y:b3,back:b4,start:b6,"
                                          "leftx:a0,lefty:a1,lefttrigger:a2,righttrigger:a3,platform:" +
                                          SDL_GetPlatform() + ",\n");  // SDL skips other platforms' lines
    fileAddSearchDir(dir.path.c_str(), false);
    tarnGameControllerInit();
    fileSearchDirsClear();
    tarnInputReinitJoysticks();
    ASSERT_EQ(tarnInputNumControllers(), 1);
    EXPECT_STREQ(tarnInputGetDeviceName(2), "Renamed Test Pad");
}

TEST_F(Controllers, ControllerButtonNumbering) {
    ASSERT_GE(attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Pad", 6, 21, 0), 0);
    tarnInputReinitJoysticks();
    ASSERT_EQ(tarnInputNumControllers(), 1);
    const struct {
        int sdl_button;
        const char* down;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, "+2:1 "},
        {SDL_CONTROLLER_BUTTON_START, "+2:7 "},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "+2:11 "},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, "m2(0,-1) "},  // d-pad buttons move
        {SDL_CONTROLLER_BUTTON_MISC1, ""},             // would be 16, the left trigger
        {SDL_CONTROLLER_BUTTON_PADDLE1, ""},
        {SDL_CONTROLLER_BUTTON_TOUCHPAD, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(send(SDL_CONTROLLERBUTTONDOWN, 2, c.sdl_button, 0), c.down) << c.sdl_button;
        send(SDL_CONTROLLERBUTTONUP, 2, c.sdl_button, 0);
    }
    EXPECT_EQ(send(SDL_CONTROLLERBUTTONUP, 2, SDL_CONTROLLER_BUTTON_B, 0), "-2:2 ");
    // Joystick events of a controller count through its controller events only.
    EXPECT_EQ(send(SDL_JOYBUTTONDOWN, 2, 0, 0), "");
    EXPECT_EQ(send(SDL_JOYAXISMOTION, 2, 0, 30000), "");

    // The controller mapping of the settings renumbers a button.
    tarnSettingsMapControllerButton(1, 4);
    EXPECT_EQ(send(SDL_CONTROLLERBUTTONDOWN, 2, SDL_CONTROLLER_BUTTON_A, 0), "+2:4 ");
    tarnSettingsResetControllerButtonMappings();
}

TEST_F(Controllers, DpadAndHatMovement) {
    ASSERT_GE(attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Pad", 6, 15, 0), 0);
    ASSERT_GE(attach(SDL_JOYSTICK_TYPE_UNKNOWN, "Stick", 3, 17, 1), 0);
    tarnInputReinitJoysticks();
    ASSERT_EQ(tarnInputNumControllers(), 2);
    // Controller d-pad: up, then right, release up, release right.
    EXPECT_EQ(send(SDL_CONTROLLERBUTTONDOWN, 2, SDL_CONTROLLER_BUTTON_DPAD_UP, 0), "m2(0,-1) ");
    EXPECT_EQ(send(SDL_CONTROLLERBUTTONDOWN, 2, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0), "m2(1,-1) ");
    EXPECT_EQ(send(SDL_CONTROLLERBUTTONUP, 2, SDL_CONTROLLER_BUTTON_DPAD_UP, 0), "m2(1,0) ");
    EXPECT_EQ(send(SDL_CONTROLLERBUTTONUP, 2, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0), "m2(0,0) ");
    // Joystick buttons 12-15 are up, right, down, left.
    EXPECT_EQ(send(SDL_JOYBUTTONDOWN, 3, 14, 0), "m3(0,1) ");
    EXPECT_EQ(send(SDL_JOYBUTTONDOWN, 3, 15, 0), "m3(-1,1) ");
    EXPECT_EQ(send(SDL_JOYBUTTONUP, 3, 14, 0), "m3(-1,0) ");
    EXPECT_EQ(send(SDL_JOYBUTTONUP, 3, 15, 0), "m3(0,0) ");
    // All nine values of hat 0, y downwards; the same value again does not
    // move, and a hat other than 0 does not move.
    const struct {
        int value;
        const char* move;
        // clang-format off
    } hats[] = {{SDL_HAT_UP, "m3(0,-1) "},        {SDL_HAT_RIGHTUP, "m3(1,-1) "}, {SDL_HAT_RIGHT, "m3(1,0) "},
                {SDL_HAT_RIGHTDOWN, "m3(1,1) "},  {SDL_HAT_DOWN, "m3(0,1) "},     {SDL_HAT_LEFTDOWN, "m3(-1,1) "},
                {SDL_HAT_LEFT, "m3(-1,0) "},      {SDL_HAT_LEFT, ""},             {SDL_HAT_LEFTUP, "m3(-1,-1) "},
                {SDL_HAT_CENTERED, "m3(0,0) "}};
    // clang-format on
    for (const auto& h : hats)
        EXPECT_EQ(send(SDL_JOYHATMOTION, 3, 0, h.value), h.move) << h.value;
    EXPECT_EQ(send(SDL_JOYHATMOTION, 3, 1, SDL_HAT_UP), "");
}

TEST_F(Controllers, SticksHaveADeadZoneAndTakeOverFromTheHat) {
    const struct {
        int value;
        float v;
    } table[] = {{0, 0}, {8192, 0}, {-8192, 0}, {20480, 0.5f}, {-20480, -0.5f}, {32767, 0.99996f}, {-32768, -1}};
    for (const auto& c : table)
        EXPECT_NEAR(tarnInputStickValue(c.value), c.v, 1e-5) << c.value;

    ASSERT_GE(attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Pad", 6, 15, 0), 0);
    tarnInputReinitJoysticks();
    EXPECT_EQ(send(SDL_CONTROLLERAXISMOTION, 2, SDL_CONTROLLER_AXIS_LEFTX, 20480), "m2(0.5,0) ");
    EXPECT_EQ(send(SDL_CONTROLLERAXISMOTION, 2, SDL_CONTROLLER_AXIS_LEFTY, -20480), "m2(0.5,-0.5) ");
    EXPECT_EQ(send(SDL_CONTROLLERAXISMOTION, 2, SDL_CONTROLLER_AXIS_LEFTX, 8192), "m2(0,-0.5) ");
    EXPECT_EQ(send(SDL_CONTROLLERAXISMOTION, 2, SDL_CONTROLLER_AXIS_RIGHTX, 30000), "");  // other axes
    // After the d-pad, a resting stick leaves the d-pad's movement alone until
    // it passes 18000.
    EXPECT_EQ(send(SDL_CONTROLLERBUTTONDOWN, 2, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0), "m2(-1,0) ");
    EXPECT_EQ(send(SDL_CONTROLLERAXISMOTION, 2, SDL_CONTROLLER_AXIS_LEFTX, 5000), "");
    EXPECT_EQ(send(SDL_CONTROLLERAXISMOTION, 2, SDL_CONTROLLER_AXIS_LEFTX, 18000), "");
    EXPECT_EQ(send(SDL_CONTROLLERAXISMOTION, 2, SDL_CONTROLLER_AXIS_LEFTX, 18001), "m2(0.399129,0) ");
}

TEST_F(Controllers, Triggers) {
    ASSERT_GE(attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Pad", 6, 15, 0), 0);
    ASSERT_GE(attach(SDL_JOYSTICK_TYPE_UNKNOWN, "Stick", 3, 17, 1), 0);
    tarnInputReinitJoysticks();
    const struct {
        Uint32 type;
        int device, axis, value;
        const char* log;
    } rows[] = {
        // Controller triggers, each on its own axis, pressed above 18000.
        {SDL_CONTROLLERAXISMOTION, 2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 18000, ""},
        {SDL_CONTROLLERAXISMOTION, 2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 18001, "+2:16 "},
        {SDL_CONTROLLERAXISMOTION, 2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, ""},
        // A digital trigger let go: only the left one is released.
        {SDL_CONTROLLERAXISMOTION, 2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0, "-2:16 "},
        {SDL_CONTROLLERAXISMOTION, 2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, "+2:17 "},
        {SDL_CONTROLLERAXISMOTION, 2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0, "-2:17 "},
        // A joystick's shared trigger axis 2.
        {SDL_JOYAXISMOTION, 3, 2, 25000, "+3:16 "},
        {SDL_JOYAXISMOTION, 3, 2, -25000, "-3:16 +3:17 "},
        {SDL_JOYAXISMOTION, 3, 2, -18000, "-3:17 "},
    };
    for (const auto& r : rows)
        EXPECT_EQ(send(r.type, r.device, r.axis, r.value), r.log) << r.value;
    // Joystick buttons number from 1; the one that would number 17 (a
    // trigger) is ignored.
    EXPECT_EQ(send(SDL_JOYBUTTONDOWN, 3, 0, 0), "+3:1 ");
    EXPECT_EQ(send(SDL_JOYBUTTONDOWN, 3, 11, 0), "+3:12 ");
    EXPECT_EQ(send(SDL_JOYBUTTONDOWN, 3, 16, 0), "");
}

TEST_F(Controllers, EventsOfUnknownDevicesAreIgnored) {
    log_text.clear();
    SDL_Event e = event(SDL_CONTROLLERBUTTONDOWN, 12345, SDL_CONTROLLER_BUTTON_A, 0);
    EXPECT_TRUE(tarnInputHandleEvent(&e));
    e = event(SDL_JOYAXISMOTION, 12345, 0, 30000);
    EXPECT_TRUE(tarnInputHandleEvent(&e));
    EXPECT_EQ(log_text, "");
}

TEST_F(Controllers, RealEventsReachTheButtonHandler) {
    int sdl_index = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Pad", 6, 15, 0);
    ASSERT_GE(sdl_index, 0);
    tarnInputReinitJoysticks();
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(tarnInputGetInstanceID(2));
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_X, SDL_PRESSED);
    log_text.clear();
    EXPECT_TRUE(waitUntil([] {
        SDL_JoystickUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            tarnInputHandleEvent(&e);
        return log_text.find("+2:3 ") != std::string::npos;
    })) << log_text;
}

void focus(bool gained) {
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    tarnInputSetFrameEvents(&e);
}

TEST_F(Controllers, DisconnectGuardCountsActiveTimeOnly) {
    ASSERT_GE(attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "A", 6, 15, 0), 0);
    ASSERT_GE(attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "B", 6, 15, 0), 0);
    tarnInputReinitJoysticks();
    ASSERT_EQ(tarnInputNumDevices(), 4);
    int id3 = tarnInputGetInstanceID(3);

    // Pad 2 (SDL index 0) is unplugged while the window is inactive.
    SDL_JoystickDetachVirtual(0);
    focus(false);
    const struct {
        unsigned now;
        bool active;
        bool disconnected;
        const char* why;
        // clang-format off
    } steps[] = {
        {2000, false, false, "just gone"},
        {9000, false, false, "inactive time does not count"},
        {12000, true, false, "3000 ms active"},
        {14000, true, false, "exactly 5000 ms active"},
        {14001, true, true, "past the guard"},
    };
    // clang-format on
    for (const auto& s : steps) {
        focus(s.active);
        tarn_state.frame.frame_timestamp = s.now;
        tarnInputReinitJoysticks();
        EXPECT_EQ(tarnInputDeviceDisconnected(2), s.disconnected) << s.why;
        EXPECT_EQ(tarnInputGetDeviceType(2), 0) << s.why;
    }
    // Not the highest index: the count stays; its index is free for a new pad.
    EXPECT_EQ(tarnInputNumDevices(), 4);
    EXPECT_EQ(tarnInputGetInstanceID(3), id3);
    ASSERT_GE(attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "C", 6, 15, 0), 0);
    tarnInputReinitJoysticks();
    EXPECT_FALSE(tarnInputDeviceDisconnected(2));
    EXPECT_STREQ(tarnInputGetDeviceName(2), "C");

    // A stamp from a later timeline (time restarts in a pushed state) counts
    // as run out.
    SDL_JoystickDetachVirtual(1);  // "C" is SDL index 1 now: pad 2 again
    tarn_state.frame.frame_timestamp = 50000;
    tarnInputReinitJoysticks();
    EXPECT_FALSE(tarnInputDeviceDisconnected(2));
    tarn_state.frame.frame_timestamp = 100;
    tarnInputReinitJoysticks();
    EXPECT_TRUE(tarnInputDeviceDisconnected(2));
}

}  // namespace
