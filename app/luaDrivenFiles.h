// Where a script's files are found: every lookup is relative to the current
// game's folder games/<game>/ first and the shared games/common/ second, each
// resolved through the search folders. The finders and the check that a path
// stays inside the game's folder are declared with the scripting API's context
// (scriptContext.h); here are the rule for the names scripts give and the real
// path the check follows. Main thread only.
#pragma once

#include <cstddef>
#include <string>

// The longest file name (in bytes) a script may hand to a file function.
#define SCRIPT_FILE_NAME_MAX 1023

// The texts scriptFileNameProblem answers with.
#define SCRIPT_NAME_INVALID "Invalid file name"
#define SCRIPT_NAME_TOO_LONG "Invalid file name: longer than 1023 bytes"
#define SCRIPT_NAME_ABSOLUTE "Absolute path file access not allowed"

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

// The real path of path with every link followed, "/" between components
// (platform body; on Windows every reparse point is followed): for a path
// that does not exist yet, the real path of its deepest existing folder with
// the rest appended. False when a part that exists cannot be resolved (for
// example a dangling link).
bool scriptRealPath(const char* path, std::string* out);
