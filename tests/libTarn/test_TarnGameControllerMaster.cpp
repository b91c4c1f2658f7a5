// The master controller with two connected virtual pads (indices 2 and 3):
// movement crossings and buttons become controller keys (seen through key
// bindings), the switch sequence in mode 2 with its sound and block, the
// master-only mode, suppression when a screen opens, activity and release-all.
#include "testPaths.h"
#include "TarnMasterController.h"

#include "TarnGameController.h"
#include "TarnInput.h"
#include "TarnOptions.h"
#include "TarnSettings.h"
#include "TarnSound.h"
#include "TarnSoundLayerFake.h"
#include "TarnState.h"
#include "testSupport.h"
#include "utilFile.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

const char* const KEY_NAMES[] = {"R", "L", "D", "U", "A", "B", "X", "Y", "S", "LS", "RS", "LT", "RT", "K"};

std::string keys;
std::string discarded;

void logDiscarded(int device) {
    discarded += "d" + std::to_string(device) + " ";
}

TarnSoundLayerFake* made_fake;
TarnSoundLayer* makeFake() {
    return made_fake = new TarnSoundLayerFake;
}

class Master : public ::testing::Test {
protected:
    unsigned now = 0;

    void SetUp() override {
        static bool sdl = SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) == 0;
        ASSERT_TRUE(sdl) << SDL_GetError();
        for (int i = 0; i < 2; i++) {
            SDL_VirtualJoystickDesc desc = {};
            desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
            desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
            desc.naxes = 6;
            desc.nbuttons = 15;
            ASSERT_GE(SDL_JoystickAttachVirtualEx(&desc), 0);
        }
        tarnInputReinitJoysticks();
        ASSERT_EQ(tarnInputNumDevices(), 4);
        tarnStateSetDefaults(&tarn_state);
        for (int key = TARN_PAD_RIGHT; key <= TARN_PAD_BACK; key++) {
            std::string name = KEY_NAMES[key - TARN_PAD_RIGHT];
            tarnInputBindFunc(key, KEY_ACTION_DOWN, 1, [name] { keys += "+" + name + " "; });
            tarnInputBindFunc(key, KEY_ACTION_UP, 1, [name] { keys += "-" + name + " "; });
        }
        tarnMasterControllerSetDiscardedEventCallback(logDiscarded);
        at(100000);
        tarnMasterControllerSetMode(MASTER_CONTROLLER_ALL, 2);
        keys.clear();
        discarded.clear();
    }
    void TearDown() override {
        tarnMasterControllerSetMode(MASTER_CONTROLLER_ALL, 2);
        tarnMasterControllerSetDiscardedEventCallback(nullptr);
        for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
            SDL_JoystickDetachVirtual(i);
        int saved = g_controllers_disconnected_timeout;
        g_controllers_disconnected_timeout = 0;
        tarnInputReinitJoysticks();
        tarn_state.frame.frame_timestamp += 1;
        tarnInputReinitJoysticks();
        g_controllers_disconnected_timeout = saved;
        tarnStateSetDefaults(&tarn_state);
    }
    // A new frame at frame time t: last frame's hits and eaten marks go.
    void at(unsigned t) {
        now = t;
        tarn_state.frame.frame_timestamp = t;
        tarnInputFixFrameKeys();
    }
    static std::string press(int device, TarnControllerButton button) {
        keys.clear();
        tarnMasterControllerButtonDownHandler(device, button);
        tarnMasterControllerButtonReleaseHandler(device, button);
        return keys;
    }
    static std::string move(int device, float px, float py, float x, float y) {
        keys.clear();
        tarnMasterControllerMovementHandler(device, px, py, x, y);
        return keys;
    }
    // One d-pad direction pushed and let go.
    static void tap(int device, float x, float y) {
        tarnMasterControllerMovementHandler(device, 0, 0, x, y);
        tarnMasterControllerMovementHandler(device, x, y, 0, 0);
    }
    static void enterSequence(int device, TarnControllerButton last_two[2]) {
        tap(device, 0, -1);
        tap(device, 0, -1);
        tap(device, 0, 1);
        tap(device, 0, 1);
        tarnMasterControllerMovementHandler(device, 0, 0, 0.9f, 0.9f);  // a diagonal is not recorded
        tarnMasterControllerMovementHandler(device, 0.9f, 0.9f, 0, 0);
        tap(device, -1, 0);
        tap(device, 1, 0);
        tap(device, -1, 0);
        tap(device, 1, 0);
        press(device, last_two[0]);
        keys.clear();
        tarnMasterControllerButtonDownHandler(device, last_two[1]);
    }
};

TEST_F(Master, MovementCrossings) {
    const struct {
        float px, py, x, y;
        const char* keys;
        // clang-format off
    } rows[] = {
        {0, 0, 0.8f, 0, "+R "},
        {0.8f, 0, 0.7f, 0, "-R "},
        {0, 0, 0.8f, 0.8f, "+R +D "},
        {0.8f, 0.8f, -0.8f, -0.8f, "-R +L -D +U "},  // order right, left, down, up
        {0, 0, 0.75f, 0, ""},                       // strict
        {0.75f, 0, 0, 0, ""},
        {-0.75f, 0, -0.76f, 0, ""},                  // the previous value must lie strictly inside
        {-0.74f, 0, -0.76f, 0, "+L "},
        {0, 0.5f, 0, -0.9f, "+U "},
        {0, 0.9f, 0, 1, ""},
    };
    // clang-format on
    for (const auto& r : rows)
        EXPECT_EQ(move(2, r.px, r.py, r.x, r.y), r.keys) << r.px << "," << r.py << " -> " << r.x << "," << r.y;
}

TEST_F(Master, ButtonsToKeys) {
    const char* expected[18] = {"", "+A -A ",   "+B -B ",   "+X -X ", "+Y -Y ", "+K -K ", "", "+S -S ",   "",
                                "", "+LS -LS ", "+RS -RS ", "",       "",       "",       "", "+LT -LT ", "+RT -RT "};
    for (int button = 0; button < 18; button++)
        EXPECT_EQ(press(2, button), expected[button]) << button;
    // Keyboard devices never drive controller keys.
    EXPECT_EQ(press(1, 1), "");
    EXPECT_EQ(tarnMasterControllerGetLastDevice(), 2);
}

TEST_F(Master, SwitchSequenceInModeTwo) {
    TempDir dir;
    fileAddSearchDir(testSourcePath("/libTarn").c_str(), false);
    tarn_settings->sound_fx = 1;
    tarn_settings->volume_sound = 1;
    tarnSoundLayerSetFactory(makeFake);
    ASSERT_TRUE(tarnSoundStartup());

    tarnMasterControllerSetMode(MASTER_CONTROLLER_SWITCH, 2);
    EXPECT_EQ(tarnMasterControllerGetMasterDevice(), 2);
    EXPECT_EQ(press(3, 3), "");  // pad 3 is not the master
    EXPECT_EQ(discarded, "d3 d3 ");
    TarnControllerButton b_a[2] = {2, 1};
    enterSequence(3, b_a);
    EXPECT_EQ(keys, "");  // the last press is swallowed
    EXPECT_EQ(tarnMasterControllerGetMasterDevice(), 3);
    EXPECT_EQ(tarnMasterControllerGetLastDevice(), 3);
    EXPECT_EQ(made_fake->countCalls("createSound"), 1);
    EXPECT_EQ(made_fake->countCalls("playSound"), 1);

    // Input from every pad is dropped for 250 ms.
    at(now + 249);
    EXPECT_EQ(press(3, 3), "");
    EXPECT_EQ(press(2, 3), "");
    at(now + 1);
    EXPECT_EQ(press(3, 3), "+X -X ");
    EXPECT_EQ(press(2, 3), "");

    // The sequence ending A, B gives the master back to pad 2.
    TarnControllerButton a_b[2] = {1, 2};
    enterSequence(2, a_b);
    EXPECT_EQ(tarnMasterControllerGetMasterDevice(), 2);
    EXPECT_EQ(made_fake->countCalls("playSound"), 2);

    tarnSoundShutdown();
    delete made_fake;
    made_fake = nullptr;
    tarnSoundLayerSetFactory(nullptr);
    fileSearchDirsClear();
}

TEST_F(Master, MasterOnlyModeAndAGoneMaster) {
    tarnMasterControllerSetMode(MASTER_CONTROLLER_MASTER, 2);
    EXPECT_EQ(press(3, 1), "");
    EXPECT_EQ(discarded, "d3 d3 ");  // press and release
    EXPECT_EQ(press(2, 1), "+A -A ");
    tarnMasterControllerSetMode(MASTER_CONTROLLER_NONE, 0);
    EXPECT_EQ(press(2, 1), "");
    tarnMasterControllerSetMode(MASTER_CONTROLLER_MASTER, 0);

    // Pad 2 is unplugged and its guard runs out: the next pad that presses
    // becomes master.
    SDL_JoystickDetachVirtual(0);
    int saved = g_controllers_disconnected_timeout;
    g_controllers_disconnected_timeout = 0;
    tarnInputReinitJoysticks();
    at(now + 1);
    tarnInputReinitJoysticks();
    g_controllers_disconnected_timeout = saved;
    ASSERT_TRUE(tarnInputDeviceDisconnected(2));
    discarded.clear();
    EXPECT_EQ(press(3, 1), "+A -A ");
    EXPECT_EQ(discarded, "");
    EXPECT_EQ(tarnMasterControllerGetMasterDevice(), 3);
}

TEST_F(Master, EnteringUISuppressesRecentPads) {
    unsigned t0 = now;
    EXPECT_EQ(press(2, 1), "+A -A ");
    at(t0 + 50);
    EXPECT_EQ(press(3, 2), "+B -B ");
    at(t0 + 100);
    // The new screen took pad 3's key, not pad 2's.
    EXPECT_FALSE(tarnInputKeyDownHit(TARN_PAD_B));  // asked: eaten this frame
    EXPECT_EQ(tarnMasterControllerGetActivatingDevice(), 3);
    tarnMasterControllerEnteringUI(-1);
    const struct {
        unsigned t;
        int device;
        const char* keys;
        // clang-format off
    } rows[] = {
        {150, 3, "+B -B "},  // its key was taken: not held off
        {150, 2, ""},        // held off until t0 + 400, now extended to 550
        {500, 2, ""},        // still coming: extended to 900
        {900, 2, ""},
        {1301, 2, "+A -A "}, // quiet for 400 ms
        {1302, 2, "+A -A "},
    };
    // clang-format on
    for (const auto& r : rows) {
        at(t0 + r.t);
        EXPECT_EQ(press(r.device, r.device == 2 ? 1 : 2), r.keys) << "at " << r.t << " pad " << r.device;
    }
    EXPECT_EQ(tarnMasterControllerGetActivatingDevice(), -1);  // nothing asked this frame
}

TEST_F(Master, StampsFromAnotherTimelineExpire) {
    EXPECT_EQ(press(2, 1), "+A -A ");
    tarnMasterControllerEnteringUI(-1);  // pad 2 held off for 400 ms
    EXPECT_TRUE(tarnMasterControllerActive());
    at(now + 14999);
    EXPECT_TRUE(tarnMasterControllerActive());
    at(now + 1);
    EXPECT_FALSE(tarnMasterControllerActive());
    // Time restarts in a pushed state: stamps later than now count as expired.
    press(2, 1);
    tarnMasterControllerEnteringUI(-1);
    at(10);
    EXPECT_FALSE(tarnMasterControllerActive());
    EXPECT_EQ(press(2, 1), "+A -A ");
}

TEST_F(Master, ReleasingAllControllerKeys) {
    keys.clear();
    tarnMasterControllerButtonDownHandler(2, 1);
    tarnMasterControllerMovementHandler(2, 0, 0, 1, 0);
    EXPECT_TRUE(tarnInputKeyDown(TARN_PAD_A));
    keys.clear();
    tarnMasterControllerSetMode(MASTER_CONTROLLER_MASTER, 3);
    EXPECT_EQ(keys, "-R -L -D -U -A -B -X -Y -S -LS -RS -LT -RT -K ");
    for (int key = TARN_PAD_RIGHT; key <= TARN_PAD_BACK; key++) {
        EXPECT_FALSE(tarnInputKeyDown(key)) << key;
        EXPECT_FALSE(tarnInputKeyDownHit(key)) << key;
        EXPECT_FALSE(tarnInputKeyUpHit(key)) << key;
    }
    EXPECT_EQ(tarnMasterControllerGetMasterDevice(), 3);
    EXPECT_EQ(tarnMasterControllerGetLastDevice(), 3);
    // The same mode for the master again changes nothing.
    keys.clear();
    tarnMasterControllerSetMode(MASTER_CONTROLLER_MASTER, 3);
    EXPECT_EQ(keys, "");
}

}  // namespace
