// The immediate-mode UI. So far only the per-frame entry the frame driver calls.
#pragma once

// Per-frame upkeep of the UI. Does nothing until the UI lands.
void tarnUIOncePerFrame();
