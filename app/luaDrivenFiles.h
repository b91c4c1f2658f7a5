// Where a script's files are found: every lookup is relative to the current
// game's folder games/<game>/ first and the shared games/common/ second, each
// resolved through the search folders. The finders and the check that a path
// stays inside the game's folder are declared with the scripting API's context
// (scriptContext.h); here are the rule for the names scripts give and the real
// path the check follows. Main thread only.
#pragma once

#include <cstddef>
#include <string>

// The real path of path with every link followed, "/" between components
// (platform body; on Windows every reparse point is followed): for a path
// that does not exist yet, the real path of its deepest existing folder with
// the rest appended. False when a part that exists cannot be resolved (for
// example a dangling link).
bool scriptRealPath(const char* path, std::string* out);
