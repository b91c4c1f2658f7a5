// The vegetable bot's actions on the game window.
#include "vegbotActions.h"

#include "ScreenReaderCapture.h"
#include "TarnImageHandler.h"
#include "plantFinder.h"
#include "vegbotConfig.h"

#include <cmath>
#include <cstdio>

// Pinned windows are this large; searches for their buttons stay inside.
static const int WINDOW_W = 194, WINDOW_H = 84;

static void capture() {
    veg_io.capture();
}

static void sleepRefresh(unsigned times = 1) {
    veg_io.sleep(vegRefreshMs() * times);
}

// Clicks at a window: its top-left + (5, 5).
static void clickAt(int x, int y, bool right = false) {
    veg_io.clickWindow(x + 5, y + 5, right);
}

// Searches img in slot p's pinned window rectangle.
static bool findInWindow(const TarnImage* img, const PlantState& p, int* x, int* y) {
    return veg_io.findImageInRange(img, x, y, p.win_x, p.win_y, WINDOW_W, WINDOW_H, 1000);
}

static int nextTicket() {
    return ++runstate.next_ticket;
}

// Window position of a bot position (through the plant finder's conversion).
static int windowX(int v) {
    vegSyncPlantBot();
    return virtXtoWindowX(v);
}

static int windowY(int v) {
    vegSyncPlantBot();
    return virtYtoWindowY(v);
}

static void setPosition(int x, int y) {
    runstate.pos_x = runstate.est_x = x;
    runstate.pos_y = runstate.est_y = y;
}

// After a water, harvest or pick-up step the player stands beside the plant,
// on the side it came from (none within 50 pixels).
static void stepBeside(int x, int y, const PlantState& p, int dx, int dy) {
    setPosition(x + signTol(runstate.pos_x - p.found_x, 50) * dx, y + signTol(runstate.pos_y - p.found_y, 50) * dy);
}

static void adoptEstimateLater() {
    if (config.apply_pos_est)
        runstate.apply_estimate = true;
}

bool findWindows() {
    center_x = (int)(screen_w * 0.4913);
    center_y = (int)(screen_h * 0.5167);
    safe_click_x = screen_w - 204;
    safe_click_y = screen_h * 120 / 1138;
    plant_dpx = screen_w * 300 / 1720;
    water_finish_dx = screen_w * 75 / 1720;
    water_finish_dy = screen_h * 75 / 1138;
    harvest_finish_dx = screen_w * 45 / 1720;
    harvest_finish_dy = screen_h * 45 / 1138;

    const VegImages& m = veg_images;
    if (!config.no_aqueduct) {
        if (!veg_io.findImage(m.aqueduct, &aque_x, &aque_y, 4000) &&
            !veg_io.findImage(m.aqueduct2, &aque_x, &aque_y, 4000)) {
            printf("Failed to find aqueduct window\n");
            return false;
        }
        printf("Found aqueduct at %d %d\n", aque_x, aque_y);
    }
    if (!veg_io.findImage(m.seeds, &seeds_x, &seeds_y, 1000)) {
        printf("Failed to find seeds button\n");
        return false;
    }
    printf("Found seeds at %d %d\n", seeds_x, seeds_y);
    if (!veg_io.findImage(m.chat_border, &chat_x, &chat_y, 1000)) {
        vegIntervention(
            "Failed to find chat window!  Maybe wrong window in focus?  Cancel and restart unless UI is "
            "hidden.\n");
        return false;
    }
    if (chat_x == 0) {
        veg_io.report("Likely found Item window un-minimized - minimize it!\n");
        sleepRefresh();
        return false;
    }
    printf("Found chat window border at %d %d\n", chat_x, chat_y);
    // Each row of chat tabs above the border moves the window's top up 20
    // pixels; the walk stops at the top of the capture.
    int rows = 0;
    int tx = chat_x + 23, ty = chat_y - 20;
    while (ty >= 0 &&
           (veg_io.diffScreen(m.chat_blotch, tx, ty, 1300) || veg_io.diffScreen(m.chat_blotch2, tx, ty, 20))) {
        chat_y -= 20;
        ty -= 20;
        rows++;
    }
    if (rows)
        printf("  Detected %d rows of chat tabs\n", rows);
    else
        printf("  Did not detect any chat tabs (probably something gone wrong)\n");
    return true;
}

void updatePinnedWindows() {
    for (int i = 0; i < max_plants; i++)
        if (runstate.plant_state[i].pinned)
            clickAt(runstate.plant_state[i].win_x, runstate.plant_state[i].win_y);
}

void unpinAllPlants() {
    for (int i = 0; i < max_plants; i++) {
        PlantState& p = runstate.plant_state[i];
        if (p.pinned)
            clickAt(p.win_x, p.win_y, true);
        p.pinned = false;
    }
}

void moveTo(int x, int y) {
    float fx = (float)(x - runstate.pos_x), fy = (float)(y - runstate.pos_y);
    float d = sqrtf(fx * fx + fy * fy);
    clickMouseVirtPos(x, y, false);
    updatePinnedWindows();
    veg_io.sleep((unsigned)(d * 5 + 300));
    setPosition(x, y);
}

// ---------------------------------------------------------------------------
// Reading a scan

static long long distance2(int x0, int y0, int x1, int y1) {
    long long dx = (long long)x1 - x0, dy = (long long)y1 - y0;
    return dx * dx + dy * dy;
}

void updateState(const Cluster* found, int count) {
    vegSyncPlantBot();
    int match[VEG_SLOTS];
    int bot_x[VEG_SLOTS] = {}, bot_y[VEG_SLOTS] = {};
    for (int i = 0; i < max_plants; i++) {
        const PlantState& p = runstate.plant_state[i];
        match[i] = -1;
        if (p.state <= PLANT_SIZE_EMPTY)
            continue;
        int min_count = p.back_to_seed ? 1 : 45;
        long long best = 0;
        for (int c = 0; c < count; c++) {
            if (found[c].count <= min_count || found[c].count > 999)
                continue;
            int bx = clusterXtoVirtX(found[c].midx), by = clusterYtoVirtY(found[c].midy);
            long long d = distance2(p.x, p.y, bx, by);
            if (d > 240 * 240)
                continue;
            if (match[i] >= 0) {
                printf("Erroneously found two clusters near the same expected plant position!\n");
                if (d >= best)
                    continue;
            }
            match[i] = c;
            best = d;
            bot_x[i] = bx;
            bot_y[i] = by;
        }
    }

    int matched = 0;
    long long sum_x = 0, sum_y = 0;
    for (int i = 0; i < max_plants; i++) {
        PlantState& p = runstate.plant_state[i];
        if (p.state <= PLANT_SIZE_EMPTY)
            continue;
        if (match[i] < 0) {
            printf("Found no cluster for plant!  Recentering...\n");
            p.pixels = 0;
            p.missing_frames++;
            if (p.missing_frames > 5 && !p.back_to_seed) {
                runstate.back_to_seeds++;
                global_stats.back_to_seeds++;
                printf("No cluster for 5 frames, assuming back to seed.\n");
                p.back_to_seed = true;
            }
            continue;
        }
        const Cluster& c = found[match[i]];
        p.missing_frames = 0;
        p.found_x = bot_x[i];
        p.found_y = bot_y[i];
        int k = vegSizeClass(c.count);
        if (k < p.state) {
            if (k == p.state - 1 && k > 1) {
                printf("Plant %d maybe shrunk to %d, ignoring!\n", i, k);
                k = p.state;
            } else {
                printf("Plant %d shrunk to %d!\n", i, k);
            }
        }
        if (k > p.state + 1) {
            printf("Plant %d jumped by two!\n", i);
            k--;
            if (c.count >= sizes[k] && c.count - sizes[k] <= 19) {
                printf("upping sizes[%d] to %d from %d\n", k, c.count + 5, sizes[k]);
                sizes[k] = c.count + 5;
                sizes_adjusted[k] = true;
            }
        }
        p.pixels = c.count;
        p.detected = k;
        if (p.needWater == 0 && k != p.state)
            p.needWater = nextTicket();
        matched++;
        sum_x += p.x - bot_x[i];
        sum_y += p.y - bot_y[i];
    }
    if (matched) {
        runstate.est_x = runstate.pos_x + (int)(sum_x / matched);
        runstate.est_y = runstate.pos_y + (int)(sum_y / matched);
    }
}

// ---------------------------------------------------------------------------
// Planting

void plantSeeds(int subindex) {
    PlantState& p = runstate.plant_state[subindex];
    const VegImages& m = veg_images;
    int fx, fy;
    if (p.pinned) {
        if (findInWindow(m.harvest_these, p, &fx, &fy)) {
            p.state = p.detected = PLANT_SIZE_RIPE;
            return;
        }
        if (findInWindow(m.water_these, p, &fx, &fy)) {
            p.state = PLANT_SIZE_SEEDED;
            p.detected = PLANT_SIZE_EMPTY;
            p.needWater = nextTicket();
            return;
        }
        clickAt(p.win_x, p.win_y, true);
        p.pinned = false;
    }
    if (!nearXYXY(runstate.pos_x, runstate.pos_y, p.x, p.y, 50))
        moveTo(p.x, p.y);
    for (int check = 1;; check++) {
        if (veg_io.diffScreen(m.seeds, seeds_x, seeds_y, 1000))
            break;
        if (check > 1)
            clickAt(seeds_x, seeds_y);
        sleepRefresh();
        capture();
        if (check == 5) {
            vegIntervention("Failed to get seed planting window!  Not enough seeds?");
            sleepRefresh();
            return;
        }
    }
    clickAt(seeds_x, seeds_y);
    num_plantings--;
    global_stats.plants++;
    p.state = PLANT_SIZE_SEEDED;
    p.needWater = nextTicket();
    p.pinned = false;
    moveTo(runstate.home_x, runstate.home_y);
}

// ---------------------------------------------------------------------------
// Watering and harvesting

// Opens slot p's water/harvest window by right-clicking around its plant and
// drags it to the slot's place. False after an intervention.
static bool openAndPin(PlantState& p) {
    static const int offsets[13][2] = {{0, 0}, {5, 0},  {0, 5},     {-5, 0},   {0, -5},  {-8, -8}, {-8, 8},
                                       {8, 8}, {8, -8}, {-15, -10}, {-10, 15}, {15, 10}, {10, -15}};
    const TarnImage* bed = veg_images.this_is_a_carrot_bed;
    int fx = 0, fy = 0;
    bool opened = false;
    for (const auto& o : offsets) {
        int cx = windowX(p.found_x) + o[0], cy = windowY(p.found_y) + o[1];
        veg_io.clickWindow(cx, cy, true);
        sleepRefresh(2);
        capture();
        if (veg_io.findImageInRange(bed, &fx, &fy, cx, cy - 50, 200, 100, 1000)) {
            opened = true;
            break;
        }
    }
    if (!opened) {
        vegIntervention(
            "Failed to bring up water/harvest window!  Dismiss any extra windows, then click OK and "
            "we'll try again next frame.");
        veg_io.sleep(1000);
        return false;
    }
    veg_io.clickWindow(fx, fy, true);
    veg_io.dragWindow(fx, fy, p.win_x + 10, p.win_y + 14);
    for (int failures = 0;;) {
        sleepRefresh(2);
        capture();
        int x, y;
        if (findInWindow(bed, p, &x, &y) ||
            !veg_io.findImageInRange(bed, &x, &y, fx, fy, bed->size[0] + 1, bed->size[1] + 1, 1000))
            break;
        failures++;
        if (failures == 3) {
            vegIntervention(
                "Failed to drag water/harvest window!  Dismiss it, then click OK and we'll try again "
                "next frame.");
            veg_io.sleep(1000);
            return false;
        }
        if (failures == 2)
            veg_io.dragWindow(fx, fy, p.win_x + 10, p.win_y + 14);
    }
    p.pinned = true;
    return true;
}

bool recoverFromOverwater(int x, int y) {
    veg_io.clickWindow(x + 135, y + 120, false);
    sleepRefresh();
    capture();
    int ox, oy;
    if (veg_io.findImage(veg_images.overwatered, &ox, &oy, 1000)) {
        printf("Failed to dismiss overwatered window\n");
        return false;
    }
    runstate.plant_state[runstate.subindex].back_to_seed = true;
    return true;
}

// Waters slot p at the button found at (bx, y). False when the slot has no
// water ticket: the window shows a request the run did not expect, and the
// step ends.
static bool water(PlantState& p, int bx, int by) {
    if (!p.needWater)
        return false;
    clickAt(bx, by);
    veg_io.sleep(2200);
    runstate.waters++;
    p.needWater = 0;
    int last = p.state;
    p.state = p.detected;
    capture();
    int ox, oy;
    if (veg_io.findImage(veg_images.overwatered, &ox, &oy, 1000)) {
        runstate.overwaters++;
        global_stats.overwaters++;
        printf("OVERWATER: Last Size %d, detected size %d, %d pixels\n", last, p.detected, p.pixels);
        // The size change that asked for water was a count just over the
        // threshold: raise the threshold above it.
        if (p.state > last && p.pixels >= sizes[p.state] && p.pixels - sizes[p.state] <= 19) {
            sizes[p.state] = p.pixels + 1;
            sizes_adjusted[p.state] = true;
        }
        if (!recoverFromOverwater(ox, oy)) {
            vegIntervention("Oops!  We overwatered and failed to recover!  Pick up seeds, and then click OK.");
            sleepRefresh();
            p.state = PLANT_SIZE_EMPTY;
        }
    }
    stepBeside(p.x, p.y, p, water_finish_dx, water_finish_dy);
    return true;
}

static void harvestAt(PlantState& p, int bx, int by) {
    runstate.harvests++;
    global_stats.harvests++;
    vegWriteStats();
    clickAt(bx, by);
    veg_io.sleep(2200);
    p.state = p.detected = PLANT_SIZE_EMPTY;
    p.timer = config.plant_delay;
    if (++runstate.harvest_streak > 19)
        runstate.recentering = true;
    stepBeside(p.found_x, p.found_y, p, harvest_finish_dx, harvest_finish_dy);
}

void harvest() {
    int sub = runstate.subindex;
    PlantState& p = runstate.plant_state[sub];
    const VegImages& m = veg_images;
    if (!p.pinned && !openAndPin(p))
        return;
    int bx, by;
    bool harvested = false;
    if (findInWindow(m.water_these, p, &bx, &by)) {
        if (!water(p, bx, by))
            return;
    } else if (findInWindow(m.harvest_these, p, &bx, &by)) {
        harvestAt(p, bx, by);
        harvested = true;
    } else {
        char text[200];
        snprintf(text, sizeof(text),
                 "Failed to find water/harvest button - maybe back to seed?  Assuming dead, clean up plant #%d, "
                 "clean it up, click OK.",
                 sub);
        vegIntervention(text);
        veg_io.sleep(1000);
        p.state = p.detected = PLANT_SIZE_EMPTY;
        p.timer = config.plant_delay;
        return;
    }
    moveTo(runstate.home_x, runstate.home_y);
    adoptEstimateLater();
    if (harvested) {
        capture();
        if (veg_io.findImageInRange(m.overburdened, &bx, &by, center_x - 160, center_y - 150, 320, 300, 1000)) {
            vegIntervention(
                "You're overburdened!  Yay!  That's a lot of carrots!  Deal with it, pick up your stuff, "
                "click OK to restart.");
            veg_state = VEG_SCREEN_PLANTINGS;
        }
    }
}

// ---------------------------------------------------------------------------
// Seeds and water

// The next grid position: at least one pixel further.
static int gridStep(int at, float step) {
    int next = (int)((float)at + step);
    return next > at ? next : at + 1;
}

void pickUpSeeds(int slot) {
    PlantState& p = runstate.plant_state[slot];
    if (p.pixels == 0)
        return;
    // The seeds' spread was measured at the original width; the area scale
    // is 0 only before any capture.
    float t = sizes_transform > 0 ? sizes_transform : 1.0f;
    float sx = (float)virtXtoScreenX(p.found_x), sy = (float)virtYtoScreenY(p.found_y);
    for (int x = (int)(sx - 15 / t); (float)x <= sx + 25 / t; x = gridStep(x, 10 / t)) {
        for (int y = (int)(sy - 20 / t); (float)y <= sy + 45 / t; y = gridStep(y, 25 / t)) {
            veg_io.clickScreen(x, y, true);
            sleepRefresh();
            capture();
            int fx, fy;
            if (!veg_io.findImage(veg_images.pick_up_the, &fx, &fy, 1000))
                continue;
            clickAt(fx, fy);
            veg_io.sleep(3500);
            p.state = PLANT_SIZE_EMPTY;
            p.back_to_seed = false;
            stepBeside(p.x, p.y, p, water_finish_dx, water_finish_dy);
            moveTo(runstate.home_x, runstate.home_y);
            adoptEstimateLater();
            return;
        }
    }
    vegIntervention("Failed to find seeds to pick up.  Pick them up and press OK\n");
    p.back_to_seed = false;
    p.state = PLANT_SIZE_EMPTY;
}

bool refillWater(bool retry) {
    const VegImages& m = veg_images;
    for (int attempt = 0; attempt < 5; attempt++) {
        if (!config.no_aqueduct) {
            veg_io.clickWindow(aque_x, aque_y, false);
            sleepRefresh(2);
        }
        capture();
        int x, y;
        bool found = config.no_aqueduct ? veg_io.findImage(m.water_icon, &x, &y, 1000)
                                        : veg_io.findImage(m.fill_with_water, &x, &y, 4000);
        if (found) {
            clickAt(x, y);
            if (config.no_aqueduct) {
                veg_io.clickWindow(center_x + 10, center_y + 20, false);
                veg_io.sleep(4000);
            }
            updatePinnedWindows();
            sleepRefresh();
            runstate.waters = 0;
            return true;
        }
        if (!retry)
            return false;
    }
    vegIntervention(config.no_aqueduct ? "Out of water, and cannot find water jugs icon. Make it visible and press "
                                         "Ok, or Cancel to restart."
                                       : "Out of water, and cannot find button on aqueduct window. Make it visible "
                                         "and press Ok.");
    sleepRefresh();
    return false;
}
