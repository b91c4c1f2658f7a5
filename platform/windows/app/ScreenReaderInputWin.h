// Windows-only parts of the input primitives that tests reach.
#pragma once

// The absolute mouse coordinate (0..65535) of screen pixel pos on a desktop
// size pixels wide or high (size > 0). Windows turns a coordinate a back into
// the pixel a * size / 65536, rounded down, so the coordinate is rounded up
// here: rounding it down lands one pixel short on most positions.
// Positions off the desktop are clamped to its edges.
int absoluteMouseCoordinate(int pos, int size);
// The same on the virtual desktop (all monitors), whose left or top edge is at
// screen position origin (negative when a monitor lies left of or above the
// main one) and which is size pixels wide or high.
int virtualDeskCoordinate(int pos, int origin, int size);
