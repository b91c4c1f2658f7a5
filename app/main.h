// The program's run, shared by the entry points of both builds.
#pragma once

// Starts the program with its arguments (argv[0] the program, each argument
// read whole; kept for the process life) and the window icon's handle
// (Windows; null for none), runs its frames until the engine quits and
// returns the process exit code. May not return: the thistle planner ends the
// process itself.
int appRun(int argc, const char* const* argv, void* icon_handle);
