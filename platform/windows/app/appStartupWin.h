// The Windows program's start-up pieces that tests reach: the arguments and
// the option string from the wide command line.
#pragma once

#include <string>
#include <vector>

// The arguments of a wide process command line (as GetCommandLineW gives it),
// the program's own name first, split by the C runtime's rules
// (CommandLineToArgvW), each in UTF-8, without the quotes that group them.
// Empty for an empty line.
std::vector<std::string> appArgsFromCommandLine(const wchar_t* command_line);
// The option string of a wide process command line: its arguments after the
// program name (appArgsFromCommandLine) joined with single blanks, as in the
// Linux build's option string. A new heap string (empty for none) the caller
// keeps for the process life.
char* appOptionsFromCommandLine(const wchar_t* command_line);
