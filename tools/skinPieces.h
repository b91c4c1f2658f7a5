// The UI skin: every image the engine's widgets draw, made from simple shapes.
// All are light or neutral, since callers tint them; pieces that widgets
// stretch have identical columns (stretched sideways) or identical rows
// (stretched up and down), and the end pieces of a bar share its height.
#pragma once

#include "skinDraw.h"

#include <vector>

// One skin image: its file name without ".png", and how it is drawn.
struct SkinPiece {
    const char* name;
    SkinImage (*draw)();
};

// Every skin image: the 33 the UI loads, in its load order, then
// "BrokenImage" (markup's stand-in for a picture that does not load).
const std::vector<SkinPiece>& skinPieces();

// Draws every skin image into out_dir as "<name>.png" (RGBA, colour type 6),
// making the folder when missing. False, with a message on standard error,
// on any failure.
bool skingenRun(const char* out_dir);
