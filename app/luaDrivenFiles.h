// Where a script's files are found: every lookup is relative to the current
// game's folder games/<game>/ first and the shared games/common/ second, each
// resolved through the search folders. Main thread only.
#pragma once

#include <cstddef>
#include <string>

// What a file function says when a name resolves (through a link) outside
// the game's folder.
#define SCRIPT_PATH_OUTSIDE "File lies outside the game folder"

// Whether path (as the finders above or the save functions build it) lies
// inside games/<game>/ or games/common/ once every link and folder link on the
// way has been followed; a file not there yet counts by the deepest folder
// that is. A dangling link counts as outside. Every file a script opens,
// reads or writes passes this check first.
bool scriptPathInsideGame(const char* path);

// The real path of path with every link followed, "/" between components
// (platform body; on Windows every reparse point is followed): for a path
// that does not exist yet, the real path of its deepest existing folder with
// the rest appended. False when a part that exists cannot be resolved (for
// example a dangling link).
bool scriptRealPath(const char* path, std::string* out);

// Finds a script's data file name: "games/<game>/<name>" when it exists, else
// "games/common/<name>" when that exists, else the unresolved
// "games/<game>/<name>". Writes the path into out (out_size bytes, cut when it
// does not fit) and returns out. name must not be null.
const char* findScriptFile(char* out, size_t out_size, const char* name);

// Where a script's write of name goes: as findScriptFile, but only copies the
// script may write count (a copy in the program's own folders does not), and
// the unresolved name is placed where writes go (fileLocateForWrite_s). A
// name that does not fit leaves out empty.
const char* findScriptFileForWrite(char* out, size_t out_size, const char* name);

// Finds a game file in this order: games/<game>/<folder>/<name>,
// games/common/<folder>/<name>, games/<game>/<name>, games/common/<name>.
// Returns out holding the first that exists, or null with out holding "Could
// not find <name> in either games/<game>/<folder> or games/common/<folder>".
// folder and name must not be null.
const char* findGameFile(char* out, size_t out_size, const char* folder, const char* name);
