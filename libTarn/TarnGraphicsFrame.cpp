// Placeholder for the graphics frame (top of frame, clear colour, frame
// render) until the graphics start-up lands in this file: the clear colour is
// kept in the engine state, and a frame render clears to it, draws sprite pass
// 0 through the renderer when one is started and recycles the frame's sprites.
#include "TarnRenderer.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "utilArray.h"

void tarnGraphicsTopOfFrame() {}

void tarnGraphicsSetClearColor(float r, float g, float b) {
    tarn_state.clear_color[0] = r;
    tarn_state.clear_color[1] = g;
    tarn_state.clear_color[2] = b;
}

void tarnRenderFrame(bool) {
    if (grClear && grSpritesDrawRange && grSpritesDrawDone) {
        grClear(tarn_state.clear_color);
        spriteListSort();
        SpriteListEntry** sorted = tarn_state.sprites[0].sorted;
        grSpritesDrawRange(sorted, _arrayGetSize(&sorted));
        grSpritesDrawDone();
    }
    spriteListFinished();
}
