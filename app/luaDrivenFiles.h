// Where a script's files are found: every lookup is relative to the current
// game's folder games/<game>/ first and the shared games/common/ second, each
// resolved through the search folders. Main thread only.
#pragma once

#include <cstddef>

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
