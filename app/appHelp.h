// The program's "--help": the options it takes, shown without starting the
// engine, so that it needs neither a window nor a display.
#pragma once

#include <cstdio>
#include <string>

// True when one of the arguments after the program name is "--help" or "-h",
// without regard to case, as every option of the program, and is not the
// value of one of the program's own options (appOptionsParse: "-run -h" runs
// "-h").
bool appHelpAsked(int argc, const char* const* argv);
// The usage text (the options, the working folder and where the program's
// data is read from), its lines ended with "\n".
std::string appHelpText(const char* program);
// Writes the usage text to out.
void appPrintHelp(FILE* out, const char* program);
// Shows the usage text where the person who started the program sees it.
// Linux: standard output. Windows: the standard output the program was given
// (a file, a pipe, a console), else the console of the process that started
// it, else a message box.
void appShowHelp(const char* program);
