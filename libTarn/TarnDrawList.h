// The 3D draw list and materials. So far only the per-frame material update
// the frame driver calls.
#pragma once

// Advances the texture scrolls of every material by elapsed_ms. Does nothing
// until materials land.
void materialUpdateAll(unsigned elapsed_ms);
// Sorts and draws the frame's 3D draw list. Does nothing until the draw list
// lands.
void drawListDraw();
// Recycles the frame's 3D entries after the frame is drawn. Does nothing until
// the draw list lands.
void drawListFinished();
