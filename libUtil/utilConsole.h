// Terminal console: unbuffered key input without echo, read by a background
// thread into a ring of 1,024 characters, plus colour and title sequences.
// The first key query (consoleHit, consoleGet or consolePeek) switches the
// terminal to raw input; the saved settings are put back when the process
// ends, however it ends (normal exit, consoleExitProcess, Ctrl-C and the other
// fatal signals, a failed check).
#pragma once

#include "utilTypes.h"

// Returned by consoleGet when standard input has ended and no key is waiting.
#define CONSOLE_END_OF_INPUT (-1)

// A position in the console, in character cells.
struct ConsoleCoord {
    s16 X;  // column
    s16 Y;  // row
};

// Saves the settings of standard input and switches canonical mode and echo
// off, and makes standard output unbuffered. Does nothing to the settings when
// standard input is not a terminal. Installs, once, the handlers that restore
// the saved settings at exit and on fatal signals.
void initTermios();
// Ends the process after writing out standard output's buffers. Linux:
// restores the saved terminal settings and ends with status 0 (code is not
// used); Windows: ends with code.
[[noreturn]] void consoleExitProcess(int code);
// Starts the reader when needed; true when a character is waiting.
bool consoleHit();
// Starts the reader when needed; waits in 1 ms steps for a character, takes it
// and returns it. Returns CONSOLE_END_OF_INPUT once standard input has ended
// (closed, end of file or a read error) and every character read has been taken.
int consoleGet();
// Starts the reader when needed; the next character without taking it, 0 when
// none is waiting.
int consolePeek();
// Sets the console's buffer to width columns by height rows and fits its
// window to it (Windows); does nothing on Linux (the terminal sets its own size).
void consoleSetSize(int width, int height);
// The console cursor's column and row (Windows); both 0 on Linux and without a
// console. pos must not be null.
void consoleGetCursorPos(ConsoleCoord* pos);
// Writes the terminal title sequence ESC ]0; title BEL; title must not be null.
void consoleSetTitle(const char* title);
// Sets the text colour from console attribute bits (1 blue, 2 green, 4 red,
// 8 bright). Linux: as an ANSI foreground colour, bold when bright; higher bits
// (background) are ignored; a colour without the bright bit leaves bold as it
// is. Windows: the attribute bits as they are, background included.
void consoleSetColor(unsigned color);
// Resets colours and attributes to the terminal's defaults.
void consoleResetColor();
