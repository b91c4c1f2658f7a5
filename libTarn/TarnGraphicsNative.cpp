// The platform's handle of the engine window.
#include "TarnGraphicsNative.h"

#include "utilAssert.h"

#include <SDL.h>
#include <SDL_syswm.h>

uintptr_t tarnGraphicsNativeWindowId(SDL_Window* window) {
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
        return (uintptr_t)info.info.x11.window;
#endif
#if defined(SDL_VIDEO_DRIVER_WINDOWS)
    if (info.subsystem == SDL_SYSWM_WINDOWS)
        return (uintptr_t)info.info.win.window;
#endif
    printf_wrapped("No native window handle: the video driver is %s\n", SDL_GetCurrentVideoDriver());
    return 0;
}
