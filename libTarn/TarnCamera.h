// The 2D camera: maps camera units onto the pixels of the orthographic
// projection. Only the record is declared so far; the camera's operations come
// with the rest of this module.
#pragma once

// A 2D view. A point (x, y) in camera units lands on projection pixel
// ((x - applied_x0) * scale_x, (y - applied_y0) * scale_y).
struct TarnCamera2D {
    float x0, y0, x1, y1;                          // requested view: left, top, right, bottom
    float applied_x0, applied_y0, applied_x1, applied_y1;  // the view shown (widened by the safe area)
    float scale_x, scale_y;                        // projection pixels per camera unit
    bool invalid;                                  // must be set again before sprites are queued
};
