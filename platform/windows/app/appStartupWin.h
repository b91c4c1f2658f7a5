// The Windows program's start-up piece that tests reach: the arguments from
// the wide command line.
#pragma once

#include <string>
#include <vector>

// The arguments of a wide process command line (as GetCommandLineW gives it),
// the program's own name first, split by the C runtime's rules
// (CommandLineToArgvW), each in UTF-8, without the quotes that group them.
// Empty for an empty line.
std::vector<std::string> appArgsFromCommandLine(const wchar_t* command_line);
