// Windows-only parts of the console (the shared ones are declared in
// utilConsole.h and utilAssert.h): opening a console window for a program
// that has none, letting the user detach it with Ctrl+C, clearing it and
// placing the cursor.
#pragma once

// Gives the process a console: a new one when it has none, else the one it
// has, with its standard streams left as they are (a console program, or a
// second call). On a new console, standard output and error (descriptors 1
// and 2, their C streams, unbuffered, and their standard handles) are bound to
// "CONOUT$" and standard input to "CONIN$", also in a process started without
// standard handles; a stream the program was started with redirected to a
// pipe or a file stays there. With detachable, Ctrl+C detaches the console
// instead of ending the program (consoleCtrlHandler). Returns whether the
// process has a console afterwards with every stream bound.
bool newConsoleWindowEx(bool detachable);
// The Ctrl+C handler newConsoleWindowEx installs: for Ctrl+C (event 0)
// detaches the console and returns true (handled); any other event returns
// false, so the system's default applies.
int __stdcall consoleCtrlHandler(unsigned long event);
// Prints "\nConsole detached\n*** YOU MAY NOW CLOSE THIS WINDOW ***" and frees
// the console; the program runs on without one (the key reader then ends).
void consoleDetach();
// Fills the whole screen buffer with blanks of attribute 0 and moves the
// cursor to (0, 0). Does nothing without a console.
void consoleClear();
// Moves the console cursor to column x, row y. Does nothing without a console.
void consoleSetCursorPos(int x, int y);
