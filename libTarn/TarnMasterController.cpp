// The master controller: controller buttons and movement turned into the
// engine's controller keys, with the master device, the switch sequence, the
// input block after a switch and the suppression when a screen opens.
#include "TarnMasterController.h"

#include "TarnFrame.h"
#include "TarnGameController.h"
#include "TarnSound.h"
#include "TarnState.h"

#include <vector>

namespace {

struct MasterControllerRecord {
    int history[16];  // ring of recently pressed keys
    int history_write;
    unsigned suppress_until;   // 0 = none
    unsigned last_event_time;  // 0 = never
    int last_key;
};

}  // namespace

static TarnMasterControllerMode mode = MASTER_CONTROLLER_ALL;
static int master_device = 2;
static int last_device = -1;
static unsigned last_activity;
static void (*discarded_event_callback)(int device);
static std::vector<MasterControllerRecord> records;

static const unsigned SUPPRESS_MS = 400;
static const unsigned SWITCH_BLOCK_MS = 250;
static const unsigned ACTIVE_MS = 14999;
static const float MOVE_THRESHOLD = 0.75f;

static MasterControllerRecord& recordOf(int device) {
    if ((int)records.size() <= device)
        records.resize((size_t)device + 1, MasterControllerRecord());
    return records[(size_t)device];
}

// True while stamp lies within window ms after now's past: now - stamp < window,
// taken unsigned, so a stamp later than now never counts as recent.
static bool recentWithin(unsigned stamp, unsigned now, unsigned window) {
    return stamp != 0 && now - stamp < window;
}

static bool historyMatchesSwitch(const MasterControllerRecord& r) {
    static const int sequence[10] = {TARN_PAD_UP,    TARN_PAD_UP,   TARN_PAD_DOWN,  TARN_PAD_DOWN, TARN_PAD_LEFT,
                                     TARN_PAD_RIGHT, TARN_PAD_LEFT, TARN_PAD_RIGHT, TARN_PAD_B,    TARN_PAD_A};
    int recent[10];
    for (int i = 0; i < 10; i++)
        recent[i] = r.history[(r.history_write + 16 - 10 + i) % 16];
    for (int i = 0; i < 8; i++) {
        if (recent[i] != sequence[i])
            return false;
    }
    return (recent[8] == TARN_PAD_B && recent[9] == TARN_PAD_A) || (recent[8] == TARN_PAD_A && recent[9] == TARN_PAD_B);
}

// Modes 1 and 2 take input from the master only; a master that is gone is
// replaced by the device that spoke.
static bool acceptedFrom(int device) {
    if (device < g_num_keyboard_devices || mode == MASTER_CONTROLLER_NONE)
        return false;
    if (mode == MASTER_CONTROLLER_MASTER || mode == MASTER_CONTROLLER_SWITCH) {
        if (tarnInputDeviceDisconnected(master_device))
            master_device = last_device = device;
        if (device != master_device) {
            if (discarded_event_callback)
                discarded_event_callback(device);
            return false;
        }
    }
    return true;
}

// Input is blocked while now lies within the block after a switch; a block
// stamp further ahead than the block's length is stale.
static bool blocked(unsigned now) {
    unsigned until = (unsigned)tarn_state.controller.master_controller_block_until;
    return until != 0 && until - now - 1 < SWITCH_BLOCK_MS;
}

// Drops the event while the record is suppressed, and keeps it suppressed for
// as long as input keeps coming.
static bool suppressed(MasterControllerRecord& r, unsigned now) {
    if (r.suppress_until == 0)
        return false;
    if (r.suppress_until - now <= SUPPRESS_MS) {
        r.suppress_until = now + SUPPRESS_MS;
        return true;
    }
    r.suppress_until = 0;
    return false;
}

static void controllerKeyEvent(int device, bool press, int key, float x, float y) {
    if (device < 0 || device >= TARN_MAX_INPUT_DEVICES)
        return;
    unsigned now = tarnGetFrameTimestamp();
    MasterControllerRecord& r = recordOf(device);
    if (press && (x == 0 || y == 0)) {
        r.history[r.history_write] = key;
        r.history_write = (r.history_write + 1) % 16;
        if (mode == MASTER_CONTROLLER_SWITCH && historyMatchesSwitch(r)) {
            tarnSoundPlay(MASTER_CONTROLLER_SWITCH_SOUND, false);
            master_device = last_device = device;
            tarn_state.controller.master_controller_block_until = (int)(now + SWITCH_BLOCK_MS);
            return;
        }
    }
    if (device >= g_num_keyboard_devices) {
        last_activity = now;
        last_device = device;
    }
    if (!acceptedFrom(device) || blocked(now))
        return;
    r.last_event_time = now;
    if (press)
        r.last_key = key;
    if (suppressed(r, now))
        return;
    if (press)
        tarnInputRecordKeyDown(key);
    else
        tarnInputRecordKeyUp(key);
}

static int keyOfButton(TarnControllerButton button) {
    switch (button) {
    case 1: return TARN_PAD_A;
    case 2: return TARN_PAD_B;
    case 3: return TARN_PAD_X;
    case 4: return TARN_PAD_Y;
    case 5: return TARN_PAD_BACK;
    case 7: return TARN_PAD_START;
    case 10: return TARN_PAD_LEFT_SHOULDER;
    case 11: return TARN_PAD_RIGHT_SHOULDER;
    case 16: return TARN_PAD_LEFT_TRIGGER;
    case 17: return TARN_PAD_RIGHT_TRIGGER;
    default: return 0;
    }
}

void tarnMasterControllerButtonDownHandler(int device, TarnControllerButton button) {
    int key = keyOfButton(button);
    if (key)
        controllerKeyEvent(device, true, key, 0, 0);
}

void tarnMasterControllerButtonReleaseHandler(int device, TarnControllerButton button) {
    int key = keyOfButton(button);
    if (key)
        controllerKeyEvent(device, false, key, 0, 0);
}

// One axis against the threshold: crossing it outward presses, back releases.
static void crossing(int device, float previous, float now_value, float threshold, int key, float x, float y) {
    bool was = threshold > 0 ? previous > threshold : previous < threshold;
    bool is = threshold > 0 ? now_value > threshold : now_value < threshold;
    bool was_inside = threshold > 0 ? previous < threshold : previous > threshold;
    bool is_inside = threshold > 0 ? now_value < threshold : now_value > threshold;
    if (was_inside && is)
        controllerKeyEvent(device, true, key, x, y);
    else if (was && is_inside)
        controllerKeyEvent(device, false, key, x, y);
}

void tarnMasterControllerMovementHandler(int device, float previous_x, float previous_y, float x, float y) {
    crossing(device, previous_x, x, MOVE_THRESHOLD, TARN_PAD_RIGHT, x, y);
    crossing(device, previous_x, x, -MOVE_THRESHOLD, TARN_PAD_LEFT, x, y);
    crossing(device, previous_y, y, MOVE_THRESHOLD, TARN_PAD_DOWN, x, y);
    crossing(device, previous_y, y, -MOVE_THRESHOLD, TARN_PAD_UP, x, y);
}

static void releaseAllControllerKeys() {
    for (int key = TARN_PAD_RIGHT; key <= TARN_PAD_BACK; key++) {
        tarnInputRecordKeyUp(key);
        tarnInputKeyDownHit(key);
        tarnInputKeyUpHit(key);
    }
}

void tarnMasterControllerSetMode(TarnMasterControllerMode new_mode, int device) {
    if (new_mode == mode && (device == 0 || device == master_device))
        return;
    mode = new_mode;
    if (device != 0)
        master_device = last_device = device;
    releaseAllControllerKeys();
}

int tarnMasterControllerGetMasterDevice() {
    return master_device;
}

int tarnMasterControllerGetLastDevice() {
    if (last_device < g_num_keyboard_devices || tarnInputDeviceDisconnected(last_device)) {
        for (int i = g_num_keyboard_devices; i < tarnInputNumDevices(); i++) {
            if (!tarnInputDeviceDisconnected(i)) {
                last_device = i;
                break;
            }
        }
    }
    return last_device;
}

bool tarnMasterControllerActive() {
    return last_activity != 0 && tarnGetFrameTimestamp() - last_activity <= ACTIVE_MS;
}

int tarnMasterControllerGetActivatingDevice() {
    unsigned now = tarnGetFrameTimestamp();
    for (size_t i = 0; i < records.size(); i++) {
        const MasterControllerRecord& r = records[i];
        if (recentWithin(r.last_event_time, now, SUPPRESS_MS) && tarnInputKeyEaten(r.last_key))
            return (int)i;
    }
    return -1;
}

void tarnMasterControllerEnteringUI(int device) {
    unsigned now = tarnGetFrameTimestamp();
    for (size_t i = 0; i < records.size(); i++) {
        MasterControllerRecord& r = records[i];
        if (!recentWithin(r.last_event_time, now, SUPPRESS_MS))
            continue;
        bool taken_by_screen = device == -1 && tarnInputKeyEaten(r.last_key);
        if (!taken_by_screen && (int)i != device)
            r.suppress_until = r.last_event_time + SUPPRESS_MS;
    }
    releaseAllControllerKeys();
}

void tarnMasterControllerSetDiscardedEventCallback(void (*callback)(int device)) {
    discarded_event_callback = callback;
}
