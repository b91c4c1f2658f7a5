// The leak checker's rules for every test program: what the system's libraries
// keep until the process ends, found through a frame of a library that stays
// loaded. Our own code has no rule: a leak there fails its program.
//   libdbus-1.so    SDL's session-bus connection, whose last buffers libdbus
//                   frees only on a dbus shutdown that SDL leaves to the program.
//   libGLX_mesa.so  Mesa's GL driver keeps once-only allocations made during
//                   the first context's creation; the driver itself
//                   (swrast_dri.so) is unloaded before the check, so its own
//                   frames are unnamed and only the GLX frame that called it
//                   can be matched.
//   swrast_dri.so   the same driver where it is still loaded at the check.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:swrast_dri.so\n";
}
