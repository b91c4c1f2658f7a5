// The 3D draw list and materials. So far only the per-frame material update
// the frame driver calls.
#pragma once

// Advances the texture scrolls of every material by elapsed_ms. Does nothing
// until materials land.
void materialUpdateAll(unsigned elapsed_ms);
