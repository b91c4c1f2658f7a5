// The program's start-up pieces that need no engine: the option string, the
// command-line options that bypass the normal start, and the data root.
#pragma once

#include <cstddef>
#include <cstdio>

// What the option string asks for.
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
};

// The scripts' library root, "." until the data root is found elsewhere.
extern char app_root[2048];

// Joins the arguments after the program name with one blank between them into
// a new heap string (empty for none). The caller keeps it for the process life.
char* appJoinOptions(int argc, const char* const* argv);
// Reads the options out of the option string (null counts as empty). Every test
// is a case-insensitive substring search; "-thistle" takes an optional lower-case
// "s" and, after one blank, a game name cut at its next blank (254 characters
// at most; an empty name keeps "ATITD"). Values of "-run" (five characters
// behind it), "-elevate " and "-elevatebase " are cut at the next blank and
// to 254 characters; a value starting past the end of the string is empty.
// An "-elevate " value that is not a plain folder name sets elevate_refused
// instead of elevate.
void appOptionsParse(const char* options, AppOptions* out);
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

// Checks that the files the window needs are found through the search
// folders. When one is missing, writes to out which ones and every folder
// looked in, and returns false.
bool appCheckProgramData(FILE* out);

// Chooses SDL's video driver for the program's window; called before graphics
// start-up. Linux: X11, so that without a display start-up fails instead of
// SDL falling back to its offscreen driver and running unseen for ever
// (SDL_VIDEODRIVER in the environment still chooses otherwise). Windows: SDL's
// own choice.
void appChooseVideoDriver();
