// Ends the threads SDL starts before a test process exits.
//
// A test process that opened SDL's joystick, audio, timer or video parts has
// SDL's threads running (the device watchers, the audio feeder, the timer)
// and, after a render test, a current GL context. Ending the process with
// them running leaves their teardown to the end of the process; under wine on
// a loaded machine such a test program, every test passed, was seen to end
// with 137: the wine server's kill of a process still there after it was
// counted dead. So every libTarn test process quits SDL first, as the Linux
// test processes do: the current GL context is deleted and SDL's subsystems
// quit, which joins their threads and destroys their windows.
#include <SDL.h>

#include <cstdlib>

static void endThreadsAtExit() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_GLContext context = SDL_GL_GetCurrentContext())
            SDL_GL_DeleteContext(context);
    }
    SDL_Quit();
}

// Registered before main, so it runs after every exit handler a test
// registers.
[[maybe_unused]] static const int exit_threads_registered = atexit(endThreadsAtExit);
