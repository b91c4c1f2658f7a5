// The Windows program's start-up pieces that tests reach: the option string
// from the wide command line.
#pragma once

// The option string of a wide process command line (as GetCommandLineW gives
// it): its arguments after the program name, split by the C runtime's rules
// (CommandLineToArgvW), each in UTF-8, joined with single blanks. The quotes
// that group an argument are gone, as in the Linux build's option string. A new
// heap string (empty for none) the caller keeps for the process life.
char* appOptionsFromCommandLine(const wchar_t* command_line);
