// Engine start-up and shutdown: the general start-up that needs no window
// (random seed, worker system, engine state, search folder, settings file,
// command-line options, data pack, controller mappings) and the shutdown at the
// end of the program. Main thread only.
#pragma once

#include "TarnFrame.h"

// The general start-up, once per process before the graphics start-up:
// settings are loaded before the options of command_line (null for none) are
// applied, so options override stored settings. Always returns true.
bool tarnGeneralStartup(const char* command_line);
// tarnGeneralStartup with the options of argv[0] .. argv[argc - 1] read as
// whole arguments (tarnParseArguments): no option is looked for inside another
// argument.
bool tarnGeneralStartupArgv(int argc, const char* const* argv);
// The pack_only value that means the pack is the one the executable carries
// (tarnCopyPackResource); '<' and '>' are in no Windows file name.
#define TARN_PACK_RESOURCE_MARKER "<resource:data.pack>"
// Mounts the pack the pack_only option names, waiting for it to load; then
// only ./override and the pack are searched. Nothing without pack_only. With
// TARN_PACK_RESOURCE_MARKER the pack is a heap copy of the executable's own;
// else a file, and a missing one ends the process with "Unable to find
// <path>" and status 1 (so does the marker where the executable carries no
// pack and the platform reports that rather than stopping).
void tarnPackInit();
// Whether the executable carries a pack (Windows: a resource "data.pack" of
// type "PACK" in the module the start-up keeps); never on Linux. The general
// start-up then sets pack_only to TARN_PACK_RESOURCE_MARKER before the
// command line is read, so a -pack_only option still wins.
bool tarnHasPackResource();
// A new heap buffer (malloc) holding a copy of the pack the executable
// carries, its length in *size. Where it carries none: Windows stops with the
// check "hResource"; Linux returns null.
char* tarnCopyPackResource(int* size);
// Start-up hook for a developer-build check (Windows: a warning when a
// developer's build folder sits beside the program); nothing on Linux.
void checkForSillyProgrammers();
// The platform's start-up step, before the engine's data folder is added
// (Windows: makes the process DPI aware); nothing on Linux.
void tarnPlatformStartup();
// Ends the process at once with status 0, without exit handlers; stdio's
// buffers are written out first (Linux: _exit; Windows: TerminateProcess).
[[noreturn]] void tarnFastExit();
// Fades the sound out, plays the exit animation when animate, a renderer
// exists and the window is not lost, and shows the system cursor. With fast_exit the process then ends
// with status 0 (output flushed, no exit handlers); otherwise SDL and the raw
// mouse are shut down and no engine call may follow.
void tarnShutdown(bool animate, bool fast_exit);
