// The program's "--help": the options it takes, printed without starting the
// engine, so that it needs neither a window nor a display.
#pragma once

#include <cstdio>

// True when one of the arguments after the program name is exactly "--help"
// or "-h".
bool appHelpAsked(int argc, const char* const* argv);
// Writes the usage text (the options, the working folder and where the
// program's data is read from) to out.
void appPrintHelp(FILE* out, const char* program);
