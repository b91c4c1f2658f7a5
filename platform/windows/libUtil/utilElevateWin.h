// Windows-only parts of the elevation functions (the shared ones, isElevated,
// canElevate and elevate, are declared in utilSystem.h) and their test seams.
#pragma once

#include <string>

// Whether the process's token is a member of the built-in Administrators
// group. Prints "Error detecting IsRunAsAdmin (%d)" and returns false on failure.
bool IsRunAsAdmin();
// Whether the process's token is elevated. Prints "Error detecting
// IsProcessElevated (%d)" and returns false on failure.
bool IsProcessElevated();

// The parameters for the elevated copy: option is "-elevate" (value: a game
// folder name: not empty, not starting with '-', no blank, quote, slash or
// control character) or "-elevatebase" (value: digits and dots). Returns
// `option "value"`, quoted by the C runtime's argv rules, or "" when the
// option is unknown or the value is refused.
std::string elevateParameters(const char* option, const char* value);

// Starts program with raised rights ("runas") and parameters; returns the new
// process's id, or 0 when it was not started (the user declined included).
using ElevatedStartFunction = unsigned (*)(const char* program, const char* parameters);
// Replaces the elevated start; null restores the real one.
void elevatedStartSetFunction(ElevatedStartFunction fn);
// Whether the process runs with raised rights.
using ElevationStateFunction = bool (*)();
// Replaces the rights query behind isElevated; null restores the real one.
void elevationStateSetFunction(ElevationStateFunction fn);

// The command "waitfordebugger" (command line only): waits in 1 ms steps
// until a debugger is attached, then starts debuggerDetachWatcher on the
// global worker pool and returns.
void cmdWaitForDebugger();
// Checks every 100 ms whether the debugger is still attached; once it is not,
// ends the process with exit code -1. Does not return.
[[noreturn]] void debuggerDetachWatcher();
// The command "memlog_dump": creates or empties "memlog.txt" in the working
// folder; nothing is written into it.
void memlogDump();
