// The vegetable bot's screens and run cycle.
#include "vegbot.h"

#include "ScreenReaderCapture.h"
#include "ScreenReaderInput.h"
#include "TarnCamera.h"
#include "TarnEditBox.h"
#include "TarnInput.h"
#include "TarnUI.h"
#include "menu.h"
#include "plantFinder.h"
#include "vegbotActions.h"
#include "vegbotConfig.h"

#include <cstdio>
#include <cstdlib>

static const int WHITE = (int)0xFFFFFFFF;

static bool pause_latch;    // Ctrl+Shift seen not both held since the last toggle
static bool looking_latch;  // the looking screen's one-frame delay
static TarnEditBox* jugs_edit_box;
static TarnEditBox* plantings_edit_box;

// ---------------------------------------------------------------------------
// Run cycle

void vegLayoutSlots(int slots, int d) {
    struct Offset {
        float x, y;
    };
    static const Offset four[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static const Offset six[] = {{0, 0}, {1, 0}, {1.5f, 0.5f}, {1, 1}, {0, 1}, {-0.5f, 0.5f}};
    const Offset* layout = slots == 4 ? four : slots == 6 ? six : nullptr;
    for (int i = 0; i < VEG_SLOTS; i++) {
        PlantState& p = runstate.plant_state[i];
        p.x = layout && i < slots ? (int)(layout[i].x * (float)d) : 0;
        p.y = layout && i < slots ? (int)(layout[i].y * (float)d) : 0;
        p.win_x = screen_w - 194;
        p.win_y = 85 * i;
    }
    runstate.home_x = layout ? d / 2 : 0;
    runstate.home_y = layout ? (int)(0.5f * (float)d) : 0;
}

bool vegCancelHeld() {
    if (veg_state == VEG_SCREEN_CALIBRATION || !veg_io.keyHeld(VEG_KEY_SHIFT) || !veg_io.keyHeld(VEG_KEY_ALT))
        return false;
    printf("Alt+Shift held... Cancelled!\n");
    veg_state = VEG_SCREEN_JUGS;
    return true;
}

bool vegPauseToggled() {
    if (!(veg_io.keyHeld(VEG_KEY_CONTROL) && veg_io.keyHeld(VEG_KEY_SHIFT))) {
        pause_latch = true;
        return false;
    }
    if (!pause_latch)
        return false;
    pause_latch = false;
    return true;
}

bool vegRunComplete() {
    if (num_plantings != 0)
        return false;
    for (int i = 0; i < max_plants; i++)
        if (runstate.plant_state[i].state != PLANT_SIZE_EMPTY)
            return false;
    unpinAllPlants();
    veg_io.playSound("Complete.wav");
    veg_state = VEG_SCREEN_PLANTINGS;
    return true;
}

static void idle() {
    updatePinnedWindows();
    veg_io.sleep(vegRefreshMs());
}

// The scan: refill when the jugs are spent, read the plants, then choose the
// next action (pick up seeds now, or water, harvest or plant next frame).
static void scan() {
    if (runstate.waters >= num_refills && !refillWater(true))
        return;  // asked for help; the next frame tries again
    const Cluster* found = nullptr;
    int count = 0;
    vegSyncPlantBot();
    veg_io.scan(PLANT_MODE_VEG, 100000, &found, &count);
    updateState(found, count);
    if (runstate.apply_estimate) {
        runstate.apply_estimate = false;
        long long dx = runstate.est_x - runstate.pos_x, dy = runstate.est_y - runstate.pos_y;
        if (dx * dx + dy * dy <= 624) {
            runstate.pos_x = runstate.est_x;
            runstate.pos_y = runstate.est_y;
        }
    }
    for (int i = 0; i < max_plants; i++) {
        if (runstate.plant_state[i].back_to_seed && runstate.plant_state[i].pixels != 0) {
            pickUpSeeds(i);
            return;
        }
    }
    for (int i = 0; i < max_plants; i++) {
        const PlantState& p = runstate.plant_state[i];
        int x, y;
        if (p.state == PLANT_SIZE_RIPE &&
            veg_io.findImageInRange(veg_images.harvest_these, &x, &y, p.win_x, p.win_y, 194, 84, 1000)) {
            runstate.subindex = i;
            runstate.action = VEG_ACTION_WATER_OR_HARVEST;
            break;
        }
    }
    int oldest = -1;
    for (int i = 0; i < max_plants; i++) {
        const PlantState& p = runstate.plant_state[i];
        if (p.state != PLANT_SIZE_EMPTY && p.needWater &&
            (oldest < 0 || p.needWater < runstate.plant_state[oldest].needWater))
            oldest = i;
    }
    if (oldest >= 0) {
        runstate.subindex = oldest;
        runstate.action = VEG_ACTION_WATER_OR_HARVEST;
    }
    if (runstate.action != VEG_ACTION_SCAN)
        return;
    if (num_plantings < 1 || runstate.recentering) {
        idle();
        return;
    }
    for (int i = 0; i < max_plants; i++) {
        if (runstate.plant_state[i].state == PLANT_SIZE_EMPTY && runstate.plant_state[i].timer == 0) {
            runstate.subindex = i;
            runstate.action = VEG_ACTION_PLANT;
            return;
        }
    }
    idle();
}

void vegRunCycle(unsigned frame_ms) {
    if (runstate.recentering) {
        bool busy = false;
        for (int i = 0; i < max_plants; i++)
            busy = busy || runstate.plant_state[i].state != PLANT_SIZE_EMPTY;
        runstate.recentering = busy;
        runstate.harvest_streak = 0;
    }
    for (PlantState& p : runstate.plant_state)
        p.timer = (unsigned)p.timer > frame_ms ? p.timer - (int)frame_ms : 0;
    switch (runstate.action) {
    case VEG_ACTION_PLANT:
        plantSeeds(runstate.subindex);
        runstate.action = VEG_ACTION_SCAN;
        break;
    case VEG_ACTION_WATER_OR_HARVEST:
        harvest();
        runstate.action = VEG_ACTION_SCAN;
        break;
    case VEG_ACTION_SCAN: scan(); break;
    }
}

// ---------------------------------------------------------------------------
// Screens

static int counters(int y) {
    prnt(nullptr, 10, y, 1, 0.75f, 0.75f, WHITE, "%d plants left", num_plantings);
    prnt(nullptr, 10, y + 12, 1, 0.75f, 0.75f, WHITE, "%d/%d waters", runstate.waters, num_refills);
    prnt(nullptr, 10, y + 24, 1, 0.75f, 0.75f, WHITE, "%d successful harvests", runstate.harvests);
    prnt(nullptr, 10, y + 36, 1, 0.75f, 0.75f, WHITE, "%d overwaters", runstate.overwaters);
    prnt(nullptr, 10, y + 48, 1, 0.75f, 0.75f, WHITE, "%d back to seeds", runstate.back_to_seeds);
    prnt(nullptr, 10, y + 60, 1, 0.75f, 0.75f, WHITE, "%d lifetime harvests", global_stats.harvests);
    return y + 72;
}

// The plant finder's overlay; it leaves the camera unset.
static void plantDebugOverlay() {
    displayPlantDebug();
    tarnCameraSet2DScreenDPIAware();
}

float displayPlantState(float y) {
    tarnCameraSet2DScreenDPIAware();
    for (int i = 0; i < max_plants; i++, y += 12) {
        const PlantState& p = runstate.plant_state[i];
        prnt(nullptr, 10, (int)y, 1, 0.7f, 0.7f, WHITE, "Plant #%d size %d/%d %s%dpx@%d,%d", i, p.detected, p.state,
             p.needWater ? "(W) " : "", p.pixels, p.found_x, p.found_y);
    }
    y += 5;
    bool adjusted = false;
    for (int k = 2; k <= 4; k++, y += 12) {
        prnt(nullptr, 10, (int)y, 1, 0.7f, 0.7f, WHITE, "sizes[%d] = %d%s", k, sizes[k], sizes_adjusted[k] ? " *" : "");
        adjusted = adjusted || sizes_adjusted[k];
    }
    if (adjusted) {
        y += 3;
        prnt(nullptr, 5, (int)y, 1, 0.7f, 0.7f, 0x202020FF, "* size thresholds adjusted, you may want");
        y += 12;
        prnt(nullptr, 5, (int)y, 1, 0.7f, 0.7f, 0x202020FF, "  to update carrot_config.txt");
        y += 12;
    }
    return y;
}

float displayClusters(float y) {
    tarnCameraSet2DScreenDPIAware();
    const TarnCamera2D* cam = tarnCameraGet2D();
    int sx = 0, sy = 0;
    mousePos(&sx, &sy);
    prnt(nullptr, 5, (int)y, 1, 0.7f, 0.7f, WHITE, "Cursor : %d,%d", sx, sy);
    y += 12;
    float mx = 0, my = 0;
    tarnMousePos(&mx, &my);
    int vx = (int)(mx / cam->x1 * (float)int_w), vy = (int)((1 - my / cam->y1) * (float)int_h);
    prnt(nullptr, 5, (int)y, 1, 0.7f, 0.7f, WHITE, "Virtual : %d,%d", vx, vy);
    y += 12;
    prnt(nullptr, 5, (int)y, 1, 0.7f, 0.7f, WHITE, "%d clusters", num_clusters);
    y += 12;
    for (int i = 0; i < num_clusters; i++) {
        const Cluster& c = clusters[i];
        long long dx = c.midx - vx, dy = c.midy - vy;
        bool pointed = dx * dx + dy * dy <= 199;
        if (!pointed && (c.count < 2 || c.count > 999))
            continue;
        float scale = pointed ? 1.05f : 0.7f;
        prnt(nullptr, 10, (int)y, 1, scale, scale, WHITE, "Cluster #%d (%dpx) @ %d,%d", i, c.count, c.midx, c.midy);
        y += pointed ? 18 : 12;
    }
    return y;
}

// A question with an integer answer: the field, created on first use with
// initial (fallback when 0). Returns the edit result; *value is the typed count.
static int question(TarnEditBox** box, int initial, int fallback, int* value) {
    if (!*box) {
        char text[16];
        snprintf(text, sizeof(text), "%d", initial ? initial : fallback);
        *box = new TarnEditBox(text);
    }
    int result = (*box)->doEditBox(10, 40, 1, 100, 30, 0x000000FF);
    *value = vegTypedCount((*box)->getText());
    return result;
}

static void jugsScreen() {
    prnt(nullptr, 2, 10, 1, 1, 1, WHITE, "How many jugs?");
    int typed = 0;
    int result = question(&jugs_edit_box, global_stats.last_jugs, 15, &typed);
    if (result == EDITBOX_ESCAPE)
        exit(0);
    num_refills = typed;
    bool next = result == EDITBOX_ENTER;
    if (num_refills && tarnUIButtonText(120, 40, 1, 120, WHITE, "Next", 0))
        next = true;
    if (next && num_refills) {
        global_stats.last_jugs = num_refills;
        veg_state = VEG_SCREEN_PLANTINGS;
    }
    displayContactInfo(90);
}

static void plantingsScreen() {
    prnt(nullptr, 2, 10, 1, 1, 1, WHITE, "How many plantings?");
    int typed = 0;
    int result = question(&plantings_edit_box, global_stats.last_plants, 16, &typed);
    bool next = result == EDITBOX_ENTER;
    if (result == EDITBOX_ESCAPE)
        veg_state = VEG_SCREEN_JUGS;
    if (tarnUIButtonText(120, 40, 1, 100, WHITE, "Next", 0))
        next = true;
    if (tarnUIButtonText(120, 70, 1, 100, WHITE, "Back", 0))
        veg_state = VEG_SCREEN_JUGS;
    if (next) {
        num_plantings = typed;
        if (num_plantings) {
            global_stats.last_plants = num_plantings;
            vegWriteStats();
            veg_state = VEG_SCREEN_CHECKLIST;
        }
    }
    displayContactInfo(90);
}

static void checklistScreen() {
    static const char* head[] = {"Put the ATITD window in focus and press Shift",
                                 "Make sure:",
                                 "  Resolution at least 1280x1024, maximized",
                                 "  Time of Day Lighting is OFF",
                                 "  Shadows OFF",
                                 "  One-Click Auto-take OFF",
                                 "  One-Click Plant Where Stand ON",
                                 "  F8F8 cam, zoomed in",
                                 "  At least 5 carrots seeds in inventory"};
    static const char* tail[] = {"  Upper-right side of screen empty",
                                 "  Minimize Items/Skills window",
                                 "  Close calendar",
                                 "  Close map",
                                 "  Hide or move Friends window",
                                 "  Chat is small & wide; 4-10 lines shown",
                                 "",
                                 "  Note: Only tested around SA 1620,1871, grass",
                                 "    coloration elsewhere may vary."};
    float y = 0;
    for (const char* line : head) {
        prnt(nullptr, 0, (int)y, 1, 0.65f, 0.65f, WHITE, "%s", line);
        y += 14.3f;
    }
    y = 128;
    if (config.no_aqueduct) {
        prnt(nullptr, 0, 128, 1, 0.65f, 0.65f, WHITE, "  Near water (water icon available)");
        prnt(nullptr, 0, 143, 1, 0.65f, 0.65f, WHITE, "  Plant window pinned on LEFT");
        y = 157.3f;
    } else {
        prnt(nullptr, 0, 128, 1, 0.65f, 0.65f, WHITE, "  Plant and Aqueduct windows pinned on LEFT");
        y = 143.0f;
    }
    for (const char* line : tail) {
        prnt(nullptr, 0, (int)y, 1, 0.65f, 0.65f, WHITE, "%s", line);
        y += 14.3f;
    }
    if (veg_io.keyHeld(VEG_KEY_SHIFT)) {
        setCaptureWindow();
        veg_state = VEG_SCREEN_LOOKING;
    }
}

static void lookingScreen() {
    prnt(nullptr, 0, 0, 1, 1, 1, WHITE, "Looking for windows...");
    if (!looking_latch) {
        looking_latch = true;
        return;
    }
    looking_latch = false;
    veg_io.capture();
    printf("Finding windows...\n");
    if (findWindows()) {
        runstate = RunState{};
        pause_latch = false;
        vegLayoutSlots(max_plants, plant_dpx);
        runstate.pos_x = runstate.home_x;
        runstate.pos_y = runstate.home_y;
        veg_state = VEG_SCREEN_RUNNING;
        refillWater(false);
    }
    printf("Done.\n");
}

static void runningScreen(unsigned frame_ms) {
    if (vegRunComplete())
        return;
    if (vegPauseToggled()) {
        veg_state = VEG_SCREEN_PAUSED;
        return;
    }
    if (pause_latch)
        prnt(nullptr, 0, 0, 1, 0.75f, 0.75f, WHITE, "Hold Ctrl+Shift - Pause");
    prnt(nullptr, 0, 12, 1, 0.75f, 0.75f, WHITE, "Hold Alt+Shift - Return to menu/exit");
    prnt(nullptr, 0, 24, 1, 0.75f, 0.75f, WHITE, "F9/F10/Enter - Chat normally and enjoy!");
    prnt(nullptr, 0, 36, 1, 0.75f, 0.75f, WHITE, "Running...");
    int y = 48;
    if (runstate.recentering) {
        prnt(nullptr, 10, 48, 1, 1.125f, 1.125f, WHITE, "RECENTERING");
        y = 66;
    }
    y = counters(y);
    vegRunCycle(frame_ms);
    plantDebugOverlay();
    displayPlantState((float)y);
}

static void calibrationScreen() {
    tarnUIButtonText(0, 0, 1, 100, WHITE, "Update", 0);
    const Cluster* found = nullptr;
    int count = 0;
    veg_io.capture();
    vegSyncPlantBot();
    veg_io.scan(PLANT_MODE_PAPYRUS, 100000, &found, &count);
    plantDebugOverlay();
    float y = displayClusters(30);
    int x = 0, wy = 0;
    mouseWindowPos(&x, &wy);
    prnt(nullptr, 5, (int)y, 1, 0.7f, 0.7f, WHITE, "WindowPos: %d %d", x, wy);
}

static void pausedScreen() {
    prnt(nullptr, 0, 0, 1, 0.75f, 0.75f, WHITE, "PAUSED");
    if (vegPauseToggled()) {
        veg_state = VEG_SCREEN_RUNNING;
        return;
    }
    if (pause_latch)
        prnt(nullptr, 0, 12, 1, 0.75f, 0.75f, WHITE, "Hold Ctrl+Shift - RESUME");
    counters(24);
    plantDebugOverlay();
    displayPlantState(99);
    const TarnCamera2D* cam = tarnCameraGet2D();
    if (tarnUIButtonText((int)cam->x1 - 110, (int)cam->y1 - 60, 1, 100, WHITE, "Finish up", 0))
        num_plantings = 0;
}

void vegDoFrame(unsigned frame_ms) {
    vegCancelHeld();
    drawBG();
    switch (veg_state) {
    case VEG_SCREEN_JUGS: jugsScreen(); break;
    case VEG_SCREEN_PLANTINGS: plantingsScreen(); break;
    case VEG_SCREEN_CHECKLIST: checklistScreen(); break;
    case VEG_SCREEN_LOOKING: lookingScreen(); break;
    case VEG_SCREEN_RUNNING: runningScreen(frame_ms); break;
    case VEG_SCREEN_CALIBRATE_PROMPT:
        prnt(nullptr, 0, 0, 1, 1, 1, WHITE, "Put window in focus and press");
        prnt(nullptr, 0, 30, 1, 1, 1, WHITE, "  Shift.");
        if (veg_io.keyHeld(VEG_KEY_SHIFT)) {
            setCaptureWindow();
            veg_state = VEG_SCREEN_CALIBRATION;
        }
        break;
    case VEG_SCREEN_CALIBRATION: calibrationScreen(); break;
    case VEG_SCREEN_PAUSED: pausedScreen(); break;
    default: break;
    }
}
