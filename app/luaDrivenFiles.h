// Where a script's files are found: every lookup is relative to the current
// game's folder games/<game>/ first and the shared games/common/ second, each
// resolved through the search folders. Main thread only.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The longest file name (in bytes) a script may hand to a file function.
#define SCRIPT_FILE_NAME_MAX 1023

// The texts scriptFileNameProblem answers with.
#define SCRIPT_NAME_INVALID "Invalid file name"
#define SCRIPT_NAME_TOO_LONG "Invalid file name: longer than 1023 bytes"
#define SCRIPT_NAME_ABSOLUTE "Absolute path file access not allowed"
// What a file function says when a name resolves (through a link) outside
// the game's folder.
#define SCRIPT_PATH_OUTSIDE "File lies outside the game folder"

// The one rule for file names that scripts give: null when name (len bytes
// as Lua holds it) may name a file inside the game's folder, else the text
// saying why not: SCRIPT_NAME_INVALID for no or empty text, a NUL byte (len
// differs from the C length) or another control byte; SCRIPT_NAME_TOO_LONG
// above SCRIPT_FILE_NAME_MAX bytes; SCRIPT_NAME_ABSOLUTE for a leading "/" or
// "\", any ":" and any ".." component ("\" counting as "/").
const char* scriptFileNameProblem(const char* name, size_t len);
// name with every control byte (NUL included) shown as "\ooo", for messages:
// a name cut at a NUL would name another file.
std::string scriptFileNameShown(const char* name, size_t len);

// Whether path (as the finders above or the save functions build it) lies
// inside games/<game>/ or games/common/ once every link and folder link on the
// way has been followed; a file not there yet counts by the deepest folder
// that is. A dangling link counts as outside. This only asks: a link swapped
// in after the answer is followed by a later open by name, so files are
// opened through scriptOpenInsideGame.
bool scriptPathInsideGame(const char* path);

// Whether real (a path with every link resolved) lies inside games/<game>/ or
// games/common/ as the working folder or any search folder holds them; with
// or_above, the game's folders themselves and the folders above them count
// too (folders that may be made on the way to a file inside).
bool scriptRealPathInsideGame(const std::string& real, bool or_above);

// Opens path (as the finders above or the save functions build it) with
// fopen's mode ("r", "w" or "a", each with an optional "+" and "b"s), checking
// the file as opened: it must lie inside games/<game>/ or games/common/
// whatever the links on the way point to at the moment of the open. A file is
// created, and with make_folders a missing folder made, only in a folder that
// lies inside; a "w" mode empties the file only after the check. Null with
// *outside set when the file lies outside (a dangling link too), null with
// errno set when it cannot be opened. The platform body.
FILE* scriptOpenInsideGame(const char* path, const char* mode, bool make_folders, bool* outside);
// The whole file at path read through scriptOpenInsideGame: malloc'd (the
// caller frees) with a NUL after the end, its length in *length; null as for
// scriptOpenInsideGame.
char* scriptReadInsideGame(const char* path, size_t* length, bool* outside);
// Called, when set, with the path at the start of every scriptOpenInsideGame,
// before anything is opened: tests swap links there.
extern void (*script_open_hook)(const char* path);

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
