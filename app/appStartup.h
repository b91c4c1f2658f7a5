// The program's start-up pieces that need no engine: the option string, the
// command-line options that bypass the normal start, and the data root.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

// What the program's arguments ask for.
struct AppOptions {
    bool thistle;            // "-thistle" or "-thistles": run the console planner
    char thistle_game[256];  // its game, "ATITD" unless a name follows the option
    bool run;                // "-run": choose a game and start a script at once
    char run_value[255];     // "GAME/SCRIPT" as given; empty when nothing follows
    bool elevate;            // "-elevate <game>": resume a game's update
    char elevate_game[255];  // a plain folder name (no slash, no "..")
    bool elevate_refused;    // "-elevate" named something else; it is ignored
    char elevate_refused_value[255];
    bool elevate_base;  // "-elevatebase <version>": resume a program update
    char elevate_version[255];
    // The arguments that are none of the above nor their values, in order:
    // the engine's options (-NAME VALUE). They point into the parsed argv.
    std::vector<const char*> engine_args;
};

// The scripts' library root, "." until the data root is found elsewhere.
extern char app_root[2048];

// Reads the options out of the program's arguments argv[1] .. argv[argc - 1]
// (argv[0] is the program). Each argument is read whole: an option is an
// argument equal to its name without regard to case, and its value is the one
// argument behind it, blanks and dashes included, cut to 254 characters; no
// option is looked for inside another argument. The first occurrence of an
// option counts. "-thistle" (or "-thistles") takes the argument behind it as
// its game unless that one is empty or begins with a dash ("ATITD" then).
// "-run" without an argument behind it is run with an empty value; "-elevate"
// and "-elevatebase" without one are ignored. An "-elevate" value that is not
// a plain folder name sets elevate_refused instead of elevate.
void appOptionsParse(int argc, const char* const* argv, AppOptions* out);
// Finds the data root and adds the core search folders: the root is empty when
// LICENSE.TXT is found through the search folders, else the executable's folder
// when it holds LICENSE.TXT, else the program's data folder
// "<executable folder>/../share/pickwell" (an installed prefix, or the layout
// the build makes beside its program) when it holds LICENSE.TXT, else the
// folder two levels above the executable. With an empty root the program's
// data folder is still searched after the working folder. Writes the root into
// root (size bytes) and sets app_root when it is not empty.
void appFindDataRoot(char* root, size_t size);
// The same search with exe_dir in place of the executable's folder (tests).
void appFindDataRootFrom(const char* exe_dir, char* root, size_t size);

// Where the program reads its own data, a sentence for the message of missing
// data and for the usage text. Linux: <prefix>/share/pickwell or the build
// tree. Windows: the folder that holds Pickwell.exe.
const char* appDataPlaceText();

// Checks that the files the window needs are found through the search
// folders. When one is missing, writes to out which ones and every folder
// looked in, and returns false.
bool appCheckProgramData(FILE* out);

// Whether the program's window can be opened, checked before the engine's
// start-up, so that a start that ends for lack of a display writes no file.
// When it cannot, writes why to out and returns false. Linux: SDL's video (of
// the driver appChooseVideoDriver chose) starts, and is stopped again; a
// connection of the check's own stays open to the display until
// appDisplayCheckDone, since an X server with no other client resets as its
// last client leaves and would refuse the engine's connection during the
// reset. Windows: always true.
bool appDisplayAvailable(FILE* out);
// Once the engine's window is up (or its start failed): closes the display
// check's connection. Windows: nothing.
void appDisplayCheckDone();
// Chooses SDL's video driver for the program's window; called before graphics
// start-up. Linux: X11, so that without a display start-up fails instead of
// SDL falling back to its offscreen driver and running unseen for ever
// (SDL_VIDEODRIVER in the environment still chooses otherwise). Windows: SDL's
// own choice.
void appChooseVideoDriver();
