// The program's run, shared by the entry points of both builds.
#pragma once

// Starts the program with the option string (the arguments after the program
// name joined with single blanks; kept for the process life) and the window
// icon's handle (Windows; null for none), runs its frames until the engine
// quits and returns the process exit code. May not return: the thistle
// planner ends the process itself.
int appRun(const char* options, void* icon_handle);
