// Input module: the system-cursor state. The rest of the module comes later.
#include "TarnInput.h"

#include "TarnState.h"

#include <SDL.h>

void tarnMouseApplyState() {
    bool shown = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    if (shown == tarn_state.hide_system_mouse)
        SDL_ShowCursor(tarn_state.hide_system_mouse ? SDL_DISABLE : SDL_ENABLE);
}
