// The sprite list. Until the list itself lands, no clip rectangle can be
// pushed, so every point is inside.
#include "TarnSpriteList.h"

bool spriteListClipperTest(float, float) {
    return true;
}
