// Windows-only helpers and test seams of the utility library. Each seam is a
// function pointer whose default is the real system call; tests replace it so
// that nothing under test ever waits on a real message box or starts a
// program.
#pragma once

#include "utilTypes.h"

#include <cstdarg>
#include <string>

// Shows a message box; returns the button pressed (IDOK, IDCANCEL, ...).
using MsgBoxFunction = int (*)(const char* title, const char* text, int type);
// Replaces the message box behind msgBox; null restores the real one.
void msgBoxSetFunction(MsgBoxFunction fn);

// Whether a debugger is attached to this process.
using DebuggerPresentFunction = bool (*)();
// Replaces the debugger check behind isDebuggerPresent; null restores the real one.
void debuggerPresentSetFunction(DebuggerPresentFunction fn);

// Starts a program or a document through the shell (ShellExecuteExW with the
// verb, UTF-8 file and parameters; null parameters for none). Returns whether
// the shell started it.
using ShellRunFunction = bool (*)(const char* verb, const char* file, const char* params);
// Replaces the shell start behind the editor, URL and elevation functions;
// null restores the real one.
void shellRunSetFunction(ShellRunFunction fn);
// Calls the current shell start function.
bool shellRun(const char* verb, const char* file, const char* params);

// Starts the program at the absolute UTF-8 path with the given whole command
// line (CreateProcessW, no shell, no console window change); the process and
// thread handles are closed. Returns whether it started.
using ProcessStartFunction = bool (*)(const char* program, const char* command_line);
// Replaces the process start behind the editor fallback; null restores the real one.
void processStartSetFunction(ProcessStartFunction fn);
// Calls the current process start function.
bool processStart(const char* program, const char* command_line);

// UTF-8 of a UTF-16 text of len units (-1: up to its terminator). Invalid
// sequences become U+FFFD.
std::string winToUTF8(const wchar_t* text, int len = -1);
// UTF-16 of a UTF-8 text.
std::wstring winToWide(const char* text);
// The executable's path (GetModuleFileNameW, any length) in UTF-8 with forward
// slashes.
std::string winModulePath();
// Quotes one argument by the C runtime's argv rules, so the program receives
// it unchanged (blanks, tabs, quotes and backslashes before quotes).
std::string winQuoteArgument(const char* arg);

// Formats like printf_wrapped and passes the text to the debugger only
// (OutputDebugStringA): nothing reaches standard output or the console
// history. Any length; any thread.
void printf_debugger(const char* format, ...) UTIL_PRINTF(1, 2);
// printf_debugger with the arguments as a va_list (left in an unspecified state).
void vprintf_debugger(const char* format, va_list args) UTIL_PRINTF(1, 0);

// Whether the Shift key is down now (GetAsyncKeyState(VK_SHIFT)).
using ShiftHeldFunction = bool (*)();
// Replaces the key check behind Errorf; null restores the real one.
void shiftHeldSetFunction(ShiftHeldFunction fn);

// Shows the UTF-8 path in the desktop's file browser: a folder (a trailing
// '/' or '\\' is allowed) opens itself, a file opens its folder with the file
// selected. A missing path prints "Failed to explore to file "<path>": Does
// not exist", a browser that fails prints "Failed to explore to file <path>".
// path must not be null.
void exploreToFile(const char* path);
// Opens the browser on an absolute shell item list (an ITEMIDLIST): the
// folder itself when open_folder_itself, else the item's folder with the item
// selected. Returns the HRESULT.
using ExploreOpenFunction = long (*)(const void* item_list, bool open_folder_itself);
// Replaces the browser start behind exploreToFile; null restores the real one.
void exploreOpenSetFunction(ExploreOpenFunction fn);
