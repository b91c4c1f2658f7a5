// Where a script's files are found: every lookup is relative to the current
// game's folder games/<game>/ first and the shared games/common/ second, each
// resolved through the search folders. The finders and the check that a path
// stays inside the game's folder are declared with the scripting API's context
// (scriptContext.h); here are the rule for the names scripts give and the real
// path the check follows. Main thread only.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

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
// lies inside; a "w" mode empties the file only after the check. Only regular
// files open: a folder, FIFO, socket or device is refused at once, checked on
// the opened file and opened without waiting for a peer (Windows: device
// names and handles that are not disk files). Null with *outside set when the
// file lies outside (a dangling link too); null with *not_regular set (when
// given) and errno EINVAL when it is not a regular file; null with errno set
// when it cannot be opened. The platform body.
FILE* scriptOpenInsideGame(const char* path, const char* mode, bool make_folders, bool* outside,
                           bool* not_regular = nullptr);
// The whole file at path read through scriptOpenInsideGame: malloc'd (the
// caller frees) with a NUL after the end, its length in *length; null as for
// scriptOpenInsideGame.
char* scriptReadInsideGame(const char* path, size_t* length, bool* outside, bool* not_regular = nullptr);
// Called, when set, with the path at the start of every scriptOpenInsideGame,
// before anything is opened: tests swap links there.
extern void (*script_open_hook)(const char* path);

// The real path of path with every link followed, "/" between components
// (platform body; on Windows every reparse point is followed): for a path
// that does not exist yet, the real path of its deepest existing folder with
// the rest appended. False when a part that exists cannot be resolved (for
// example a dangling link).
bool scriptRealPath(const char* path, std::string* out);
