// The platform's part of the error report and the console output.
#pragma once

// Shows an error text to the user (text not null). Linux prints "Error: text";
// Windows shows nothing while Shift is held, else a box with OK and Cancel.
// Cancel (a box answer of 2 on Linux) flushes the output and ends the process
// with exit code -1.
void errorShow(const char* text);

// Passes a piece of console output to the debugger output (Windows; an empty
// piece is left out); does nothing on Linux. text not null; any thread.
void outputToDebugger(const char* text);
