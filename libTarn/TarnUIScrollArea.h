// Scroll areas: a rectangle through which the caller draws content taller
// than it. Between scrollAreaBegin and scrollAreaEnd the 2D camera shows the
// content in coordinates local to the area, scrolled by the position, and
// clipped to it; the end takes the wheel, arrow, trough and handle input,
// clamps the position with a short elastic overshoot and draws the background
// and the skinned scroll bar at the area's right edge. Main thread only.
#pragma once

#include "TarnCamera.h"

// Caller-owned state; must start zeroed.
struct ScrollArea {
    int x, y, z, w, h;  // stored by each begin
    int color;          // the scroll bar's colour
    int pos;            // content y shown at the area's top
    float eased;        // display offset added to pos while it decays to 0
    int line_step;      // an arrow click; 0 becomes 26 at the first begin
    int wheel_step;     // a wheel notch; 0 becomes twice the line step
    int grab_offset;    // while dragging: mouse y minus the handle's top at the press
    bool dragging;
    bool began;                             // between begin and end
    int clip_depth;                         // clip rectangles pushed before the begin
    bool* no_background;                    // pointing to true: no dark background; null counts as false
    TarnCamera2D* saved_persistent_camera;  // the persistent camera at begin, if any
    TarnCamera2D saved_camera;              // copy of the camera at begin
};

// A zeroed record on the heap; the caller frees it with free().
ScrollArea* createScrollArea();
// Starts the area for this frame: content drawn at (0, pos) appears at the
// area's top-left corner, clipped to the area less the scroll bar. Must pair
// with scrollAreaEnd in the same frame (beginning a begun area is a check);
// other areas may nest inside, up to the clip stack's depth. area must not be
// null.
void scrollAreaBegin(ScrollArea* area, int x, int y, int z, int w, int h, int color);
// Ends the area: restores the camera and clip, takes this frame's scroll
// input and draws the bar. content_height is the extent drawn in content
// units; 0 or less counts as 1. A null or un-begun area prints one line and
// does nothing.
void scrollAreaEnd(ScrollArea* area, int content_height);
// Ends a begun area without its end's input and drawing: the camera comes
// back as at the begin, and the area's clip rectangle is popped when it is
// still the innermost one (a clip stack not as the begin left it is left
// alone). For callers that must close what other code left open; areas begun
// inside this one are to be cancelled first. Nothing for a null or un-begun
// area.
void scrollAreaCancel(ScrollArea* area);
// Scrolls just enough to show the content span top..bottom in a view
// visible_height high, gliding there over the next frames. A span already
// shown changes nothing. area must not be null.
void scrollAreaFocus(ScrollArea* area, int top, int bottom, int visible_height);
