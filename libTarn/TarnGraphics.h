// The graphics core: window, video modes, frame start and render. Only the
// default window size is here so far; the rest of the module comes later.
#pragma once

// Default window and full-screen size in pixels (1024 x 768).
extern int defaultXRES;
extern int defaultYRES;
