// The vegetable bot's configuration, statistics, run state and the calls it
// makes on the outside world. The bot plants carrot seeds at fixed offsets
// around the player, watches them grow through the plant finder, waters each
// plant when it changes size, harvests it when ripe, refills water and picks
// up seeds of plants that died back. Main thread only; its waits are blocking
// sleeps inside the frame.
//
// Bot coordinates are window pixels relative to where the player stood when
// the run began: a bot position v is shown at window position
// v + center_x - pos_x (likewise in y).
#pragma once

#include "plantFinder.h"
#include "utilParser.h"
#include "vegbotScreen.h"

struct TarnImage;

// ---------------------------------------------------------------------------
// Configuration ("games/ATITD/carrot_config.txt") and statistics ("stats.txt")

#define VEG_CONFIG_PATH "games/ATITD/carrot_config.txt"
#define VEG_STATS_PATH "stats.txt"
// Sleeps taken from the configuration are kept within 0..this many ms, and
// the counts typed into the questions within 0..VEG_MAX_COUNT, so a damaged
// file or a slip of the finger cannot stall the frame for hours.
#define VEG_MAX_SLEEP_MS 60000
#define VEG_MAX_COUNT 10000

struct VegConfig {
    int sizes_2;              // pixel count from which a plant is size 2
    int sizes_3;              // ... size 3
    int sizes_4;              // ... size 4 (ripe)
    int screen_refresh_time;  // ms to wait for the game to redraw after an action
    int plant_delay;          // ms before an emptied slot may be planted again
    int grass_type;           // 1 selects the plant finder's second grass rule
    int no_aqueduct;          // water from the jugs icon instead of an aqueduct window
    int apply_pos_est;        // adopt the position estimate after water or harvest
};
extern ParseInfo parse_VegConfig[];
extern VegConfig config;

struct VegStats {
    int harvests, plants, overwaters, back_to_seeds;
    int last_jugs;    // last answer to the jugs question
    int last_plants;  // last answer to the plantings question
};
extern ParseInfo parse_VegStats[];
extern VegStats global_stats;

// Size classes: a cluster of c pixels has class k, the largest k in 4..1 with
// c >= sizes[k], else 0. sizes[2..4] come from the configuration.
extern int sizes[5];
extern bool sizes_adjusted[5];
int vegSizeClass(int count);

// ---------------------------------------------------------------------------
// Run state

#define VEG_SLOTS 6

// Size classes of a slot's plant (PlantState::state and detected); the
// classes between seeded and ripe are 2 and 3.
enum PlantSize {
    PLANT_SIZE_EMPTY = 0,   // nothing planted, or nothing seen
    PLANT_SIZE_SEEDED = 1,  // seeds planted
    PLANT_SIZE_RIPE = 4,    // ready to harvest
};

struct PlantState {
    int x, y;              // the slot's position, bot coordinates
    int win_x, win_y;      // top-left of its pinned game window, window pixels
    int found_x, found_y;  // bot position of the cluster matched on the last scan
    int state;             // size class last acted on (PlantSize, 0 .. 4)
    int detected;          // size class seen on the last scan
    int pixels;            // pixel count of the matched cluster, 0 when none
    int missing_frames;    // consecutive scans without a cluster
    int needWater;         // 0, or the ticket of a pending water request (smaller is older)
    bool back_to_seed;     // died back (or overwatered): seeds lie on the ground
    bool pinned;           // its water/harvest window is pinned at (win_x, win_y)
    int timer;             // ms before the slot may be planted again
};

// The bot's pending step: the next frame scans, or plants the slot, or waters
// or harvests it.
enum VegAction {
    VEG_ACTION_SCAN = 0,
    VEG_ACTION_PLANT = 1,
    VEG_ACTION_WATER_OR_HARVEST = 2,
};

struct RunState {
    PlantState plant_state[VEG_SLOTS];
    int pos_x, pos_y;                         // the player's position
    int est_x, est_y;                         // the estimate of the last scan
    int home_x, home_y;                       // where the player returns after each action
    VegAction action;                         // pending step
    int subindex;                             // the slot it applies to
    int waters;                               // water steps since the last refill
    int next_ticket;                          // the last water ticket handed out
    int harvest_streak;                       // harvests since recentering last began
    int harvests, overwaters, back_to_seeds;  // this run's counters
    bool apply_estimate;
    bool recentering;
};
extern RunState runstate;
extern int max_plants;  // slots in use (4)

// The bot's screen, the answers to the questions and the screen geometry
// found by findWindows.
extern VegScreen veg_state;
extern int num_refills, num_plantings;
extern int center_x, center_y, safe_click_x, safe_click_y, plant_dpx;
extern int water_finish_dx, water_finish_dy, harvest_finish_dx, harvest_finish_dy;
extern int aque_x, aque_y, seeds_x, seeds_y, chat_x, chat_y;

// The bot's fourteen search images, null until loaded (or when missing).
struct VegImages {
    const TarnImage *aqueduct, *aqueduct2, *fill_with_water, *water_icon, *seeds, *water_these, *harvest_these,
        *overwatered, *chat_border, *chat_blotch, *chat_blotch2, *pick_up_the, *this_is_a_carrot_bed, *overburdened;
};
extern VegImages veg_images;

// ---------------------------------------------------------------------------
// What the bot calls on the outside world. The defaults are the program's
// own functions; tests replace members to script captures and record input.
// Clicks use the delays 50, 15 and 15 ms. A null image is never found.

enum VegKey { VEG_KEY_SHIFT, VEG_KEY_ALT, VEG_KEY_CONTROL };

struct VegIO {
    // Sets sizes_transform and captures the whole window.
    void (*capture)();
    // Captures with read_size and analyses in mode; the clusters found.
    void (*scan)(PlantMode mode, int read_size, const Cluster** found, int* count);
    bool (*findImage)(const TarnImage* img, int* x, int* y, int tolerance);
    bool (*findImageInRange)(const TarnImage* img, int* x, int* y, int rx, int ry, int rw, int rh, int tolerance);
    bool (*diffScreen)(const TarnImage* img, int x, int y, int tolerance);
    void (*clickScreen)(int x, int y, bool right);
    void (*clickWindow)(int x, int y, bool right);
    void (*dragWindow)(int x0, int y0, int x1, int y1);
    void (*sleep)(unsigned ms);
    void (*playSound)(const char* name);
    // Shows a message the user must answer (Errorf).
    void (*report)(const char* text);
    // Whether the key is held on the desktop, whichever window has the focus.
    bool (*keyHeld)(VegKey key);
    // The script image cache's image of the name under the chosen game.
    const TarnImage* (*loadImage)(const char* name);
};
extern VegIO veg_io;
// The program's own calls (what veg_io holds at start).
VegIO vegDefaultIO();

// ---------------------------------------------------------------------------
// Set-up

// Chooses the game "ATITD", sets veg_state to VEG_SCREEN_CALIBRATE_PROMPT
// (calibrate) or VEG_SCREEN_JUGS, loads the
// images, sets the configuration defaults and loads VEG_CONFIG_PATH over
// them, copies the thresholds into sizes, registers reloadConfigCallback and
// loads VEG_STATS_PATH into global_stats.
void vegInit(bool calibrate);
// For the configuration's path (without regard to case): prints
// "Reloading config...\n" and loads the file into a zeroed record which, when
// it loads, replaces config whole (absent fields become 0). Other paths are
// ignored.
void reloadConfigCallback(const char* path);
// Keeps the configured sleeps within 0..VEG_MAX_SLEEP_MS, clears
// sizes_adjusted and copies the thresholds into sizes[2..4].
void vegApplyConfig();
// Writes global_stats to VEG_STATS_PATH.
void vegWriteStats();
// The integer a user typed: leading blanks, an optional sign and digits, kept
// within 0..VEG_MAX_COUNT; 0 for null or text without digits.
int vegTypedCount(const char* text);

// Plays "InterventionRequired.wav" and reports text.
void vegIntervention(const char* text);
// Copies what the plant finder reads of the bot into plant_bot.
void vegSyncPlantBot();
// The configured screen refresh time and plant delay, clamped.
unsigned vegRefreshMs();

// Coordinate helpers, integer arithmetic: bot to screen positions, screen to
// window positions, a click at a bot position, a distance test and a sign
// with a dead zone (0 when -tol < a < tol).
int virtXtoScreenX(int v);
int virtYtoScreenY(int v);
int screenXtoWindowX(int s);
int screenYtoWindowY(int s);
void clickMouseVirtPos(int x, int y, bool right);
bool nearXYXY(int x0, int y0, int x1, int y1, int r);
int signTol(int a, int tol);
