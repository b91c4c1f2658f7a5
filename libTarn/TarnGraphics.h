// The graphics core: window, video modes, frame start and render. Only the
// default window size is here so far; the rest of the module comes later.
#pragma once

// Default window and full-screen size in pixels (1024 x 768).
extern int defaultXRES;
extern int defaultYRES;

// Frames during which special effects are paused; counted down by the frame
// start and set by the renderer when the window size changes.
extern int tarn_auto_disable_special_effects;
// The pause a window size change starts, in frames (5).
extern int tarn_auto_disable_special_effects_frames;
