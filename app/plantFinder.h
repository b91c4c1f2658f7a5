// The plant finder: turns the capture into a list of coloured blobs
// ("clusters"). The capture is shrunk to a small working image, every working
// pixel whose colour fits the mode is marked, one-pixel gaps are closed, and
// marked pixels are joined into 8-connected groups whose centre and size are
// reported. The working image is also kept as a texture so that what was
// found can be drawn over the program's window. Main thread only; nothing
// here is reentrant.
//
// Working size: one side is 440 and the other is scaled in integer arithmetic
// from the capture: the width is 440 unless the capture's height is at least
// twice its width (then the height is 440). The scaled side is kept within
// 1..2,048. Working rows count from the bottom, as the capture buffer's do.
#pragma once

#include "utilTypes.h"
#include "vegbotScreen.h"

struct ParseInfo;
struct TarnImage;
struct TarnTile;
struct CaptureView;

enum PlantMode {
    PLANT_MODE_VEG = 0,      // the vegetable bot's running state
    PLANT_MODE_PAPYRUS = 1,  // lsAnalyzePapyrus, the bot's calibration screen
    PLANT_MODE_SILT = 2,     // lsAnalyzeSilt
    PLANT_MODE_CUSTOM = 3,   // lsAnalyzeCustom (findPlantsSetOptions)
};

// One 8-connected group of marked working pixels.
struct Cluster {
    int midx;   // mean column of its pixels (integer division)
    int midy;   // mean row, counted from the bottom (integer division)
    int count;  // number of working pixels
};
// Field table of Cluster: int midx, midy, count in this order.
extern ParseInfo parse_Cluster[];

// ---------------------------------------------------------------------------
// State of the last analysis (all zero or null before the first).

// The working image: int_texw x int_texh pixels of three bytes (red, green,
// blue), row stride int_texw * 3; only int_w columns and int_h rows are used.
// After findInteresting row 0 is the capture's bottom row; after findPlants
// the rows are flipped over the whole allocated height (top row first).
// The red byte is the mark: 255 marked, 200 closed gap, 0 unmarked.
extern u8* interesting;
extern int int_w, int_h;          // working size
extern int int_cap_w, int_cap_h;  // size of the capture buffer the last analysis read
extern int int_texw, int_texh;    // allocated size: powers of two, at most 2,048
// Region of interest in working coordinates, bounds inclusive.
extern int int_x0, int_y0, int_x1, int_y1;
// Union-find parent table of the labelling: mapping_size entries, index 0 is
// 0, labels start at 1. It grows with the working image (one entry per two
// working pixels and two more), so every analysis has room for its labels.
extern int* mapping;
extern int mapping_size;
// The clusters of the last analysis, in label order; num_clusters of them.
extern Cluster* clusters;
extern int num_clusters;
// Texture of the working image that findPlants left, made by the first
// displayPlantDebug after it (so analyses that are never shown upload
// nothing); null before and until then.
extern TarnTile* debug_tex;
// Custom-mode colour bounds (red, green, blue; inclusive) and whether the
// centre mask is on in custom mode.
extern u8 custom_min_rgb[3], custom_max_rgb[3];
extern bool custom_mask_center;
// The game width the bot's seed sizes were measured at (1720.0), and the
// area scale (original_width / screen_w) squared that every capture made here
// or by the bot sets first. Only the bot's seed search reads it.
extern float original_width;
extern float sizes_transform;

// What the plant finder reads of the vegetable bot's state. All zero (images
// null) until the bot runs, so for scripts no exclusion applies and the
// coordinate offsets are 0. The bot keeps these current (as its own storage
// or by copying) before it calls findPlants or the conversions.
struct PlantBotState {
    VegScreen veg_state;             // the bot's screen
    int grass_type;                  // 1 selects the light-grass rules of VEG
    int chat_x, chat_y;              // top-left of the chat window, window pixels; 0 until found
    int pinned_x;                    // window column of the first pinned plant window; 0: none
    int pinned_last_y;               // window row of the last pinned plant window
    int center_x, center_y;          // the view's centre in window pixels
    int pos_x, pos_y;                // the bot's current position
    int safe_click_x, safe_click_y;  // where a right-click dismisses nothing
    int screen_refresh_time;         // ms to wait for the game to redraw
    const TarnImage* water_these;    // the game's "water these" window (search image)
    const TarnImage* harvest_these;  // the game's "harvest these" window (search image)
};
extern PlantBotState plant_bot;

// ---------------------------------------------------------------------------
// Analyses

// Copies three bytes (red, green, blue) from each array into custom_min_rgb
// and custom_max_rgb and keeps the mask flag. Both pointers non-null.
void findPlantsSetOptions(const u8* min_rgb, const u8* max_rgb, bool mask_center);

// Sets sizes_transform and captures with readScreen(read_size). In VEG mode,
// unless plant_bot.veg_state is VEG_SCREEN_CALIBRATION, first makes sure the bot's "water these"
// and "harvest these" windows are not open near the centre (right-clicks to
// dismiss them, at most a few attempts, then asks for help and goes on).
// Then findInteresting(mode); the working image is flipped (top row first)
// and the old debug_tex dropped. False when the capture failed: the analysis
// then runs on the buffer as it is (possibly empty: no clusters).
bool findPlants(PlantMode mode, int read_size);

// Analyses the capture buffer as it is (no capture of its own): working size,
// shrink, classification and masks, VEG smoothing, gap closing, labelling and
// measuring. Leaves interesting, int_*, clusters and num_clusters. An empty
// buffer gives a working size of 0 (no image) and no clusters; below 3
// working pixels on either side nothing is labelled (num_clusters 0).
void findInteresting(PlantMode mode);
// The same over a given view (the capture buffer's layout); view.px may be
// null only when w or h is 0.
void findInterestingIn(const CaptureView& view, PlantMode mode);

// The working size for a capture of w x h (the rule in the file comment); w
// and h below 1 count as 1.
void plantWorkingSize(int w, int h, int* work_w, int* work_h);

// findPlants' last step: flips the working image (top row first) and drops
// debug_tex, to be made again from the image when next shown.
void plantDebugFromWorkingImage();

// Sets sizes_transform and captures with readScreen(read_size); false when
// the capture failed. Nothing in the program calls it.
bool vegReadScreen(int read_size);

// Makes debug_tex from the image of the last findPlants when that is not yet
// done (needs the renderer). When debug_tex exists: sets the current 2D
// camera to (0, 0)-(1, 1) ignoring the safe area, queues the working image
// stretched so that the region of interest's columns span the window's width
// and the used rows its height (float divisions), and invalidates the
// camera. The caller sets its own camera again afterwards. Nothing without
// debug_tex.
void displayPlantDebug();

// Root of index in mapping, halving the path on the way. index must lie
// within mapping_size. Nothing in the program calls it.
int getmap(int index);
// Stores value at index of mapping (within mapping_size).
void addmap(int index, int value);

// Working-image positions to the bot's virtual positions and those to window
// pixels. A script's cluster position in window pixels is
// virtXtoWindowX(clusterXtoVirtX(midx)), virtYtoWindowY(clusterYtoVirtY(midy))
// (this also turns the bottom-up row into a top-down window row). Single
// precision, truncated; the capture size is int_cap_w x int_cap_h. With no
// analysis yet (working size 0) the cluster conversions return the offsets
// alone.
int clusterXtoVirtX(int x);
int clusterYtoVirtY(int y);
int virtXtoWindowX(int v);
int virtYtoWindowY(int v);

// Frees the working image, the tables, the clusters and debug_tex and zeroes
// the state (the options and plant_bot are kept).
void plantFinderFree();
