// The 2D camera: maps camera units onto the pixels of the orthographic
// projection. The current camera is camera_2d of the engine state, so a state
// push gives a screen its own camera. Main thread only.
#pragma once

// A 2D view. A point (x, y) in camera units lands on projection pixel
// ((x - applied_x0) * scale_x, (y - applied_y0) * scale_y).
struct TarnCamera2D {
    float x0, y0, x1, y1;                                  // requested view: left, top, right, bottom
    float applied_x0, applied_y0, applied_x1, applied_y1;  // the view shown (widened by the safe area)
    float scale_x, scale_y;                                // projection pixels per camera unit
    bool invalid;                                          // must be set again before sprites are queued
};

// Set once a persistent camera was set (tarnCameraSet2D with persistent).
extern bool g_ever_had_persistant_camera;

// The current camera (camera_2d of tarn_state); never null.
TarnCamera2D* tarnCameraGet2D();

// The camera last set as persistent when there is one, else the current
// camera. Outside production mode it checks that no persistent camera was ever
// set or that one is set now.
TarnCamera2D* tarnCameraGet2DRef();

// The current camera becomes a copy of camera, reapplied with the safe area.
// With persistent, camera is also remembered (and returned by
// tarnCameraGet2DRef), so it must outlive its use: static or owner storage,
// never a local. Without, the remembered camera is forgotten. camera must not
// be null.
void tarnCameraSet2D(const TarnCamera2D* camera, bool persistent);

// Sets the requested view of camera and reapplies it; a null camera means the
// current camera and also forgets the persistent one.
void tarnCameraSet2D(TarnCamera2D* camera, float x0, float y0, float x1, float y1, bool ignore_safe_area);

// The current camera shows the window: (0, 0) to (window width / DPI scale x,
// window height / DPI scale y), with the safe area.
void tarnCameraSet2DScreenDPIAware();

// Sets camera (null = current) to a view of w by h units widened to the fixed
// aspect setting (or the window's aspect when the setting is -1): extra width
// is split between both sides, extra height goes below. w and h must be above
// 0; otherwise nothing changes.
void tarnCameraSet2DAspectFixed(TarnCamera2D* camera, float w, float h, bool ignore_safe_area);

// camera (null = current) gets the view of from (null = current) zoomed by
// factor about (cx, cy), with the safe area: a factor above 1 shows less.
// factor must not be 0.
void tarnCameraZoom2D(TarnCamera2D* camera, TarnCamera2D* from, float cx, float cy, float factor);

// Marks camera (null = current) invalid, so the sprite list refuses sprites
// until a camera is set again.
void tarnCameraInvalidate(TarnCamera2D* camera);

// Recomputes the applied view (requested view widened by 1 - safe_area of its
// size on every side, unless ignore_safe_area) and the scale of camera (null =
// current), and clears invalid. The scale uses the state's ortho size, or the
// window size while the ortho size is 0; an axis whose applied size is 0 keeps
// its old scale, so the scale is always finite.
void tarnCameraReapply(TarnCamera2D* camera, bool ignore_safe_area);
