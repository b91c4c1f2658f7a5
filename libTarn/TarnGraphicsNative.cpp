// The platform's handle of the engine window.
#include "TarnGraphicsNative.h"

#include "utilAssert.h"

#include <SDL.h>
#include <SDL_syswm.h>

unsigned long tarnGraphicsNativeWindowId(SDL_Window* window) {
    if (!window)
        return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) {
        printf_wrapped("No native window: %s\n", SDL_GetError());
        return 0;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11)
        return (unsigned long)info.info.x11.window;
#endif
    printf_wrapped("No X11 window id: the video driver is not X11\n");
    return 0;
}
