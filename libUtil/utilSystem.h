// System queries and time: the machine and the process, sleeping, the message
// box, clocks and time texts. Answers computed once are cached for the life of
// the process; the caches are filled safely on first use from any thread.
#pragma once

#include "utilTypes.h"

#include <cstddef>
#include <ctime>

// ---------------------------------------------------------------------------
// Machine and process

// The machine's name from "/etc/hostname" without trailing CR, LF and blanks;
// "UNKNOWN" when it cannot be read. Cached.
const char* getComputerName();
// The user's login name; "UNKNOWN" when none can be found. Cached.
const char* getUserName();
// Folder of the running executable without the trailing "/"; "." when it cannot
// be found or the executable sits directly in the root folder. Cached.
const char* getExecutableDir();
// getExecutableDir's cut of an executable's path: cuts path in place at its last
// "/" and returns it; returns "." (path left as it is) when path has no "/" or
// has it only at the start. path must not be null.
const char* executableDirOf(char* path);
// The program's short invocation name (last component of argv[0]).
const char* getExecutableName();
// getExecutableDir() + "/" + getExecutableName(). Cached.
const char* getExecutableFullPath();
// The process id.
unsigned getProcessID();
// The calling thread's identity.
u64 getThreadID();
// The arguments joined with one blank, each argument containing a blank written
// in double quotes. argv must hold argc non-null texts. The caller frees the result.
char* getCommandLine(int argc, char** argv);
// Always 4; outside production mode a check fails first (not meant to be called).
int getNumCPUs();
// Virtual and resident size of this process in bytes from "/proc/<pid>/status";
// both 0 when it cannot be read. Either pointer may be null.
void getMemoryUsage(u64* virtual_size, u64* resident_size);
// getMemoryUsage's reading of a status file at path: the number after "VmSize:"
// and "VmRSS:", times 1,024 when followed by "kB". Both 0 when it cannot be opened.
void getMemoryUsageFromFile(const char* path, u64* virtual_size, u64* resident_size);
// Set by an attached debugger (nothing in the program sets it).
extern volatile bool hack_is_debugger_present;
// hack_is_debugger_present.
bool isDebuggerPresent();
// Prints "Waiting for debugger attach...", waits until isDebuggerPresent, then
// prints "Debugger attached.".
void waitForDebugger();
// Halts an attached debugger at the caller (Linux: SIGTRAP, which ends the
// process when no debugger handles it; Windows: a breakpoint when a debugger is
// attached, else nothing).
void debugTrap();

// ---------------------------------------------------------------------------
// Interaction

// Shows a message to the user. On Linux prints "%s: %s\n" (title, text) through
// printf_wrapped and returns 1 (OK); type is not used on Linux.
int msgBox(const char* title, const char* text, int type);
// Sleeps ms milliseconds (one sleep; an interrupted sleep is not resumed).
void utilSleep(unsigned ms);
// Whether the process runs with raised rights: always false on Linux.
bool isElevated();
// Whether the process could restart with raised rights: always false on Linux.
bool canElevate();
// Restarts command with raised rights: starts nothing and returns false on Linux.
bool elevate(const char* command);
// Starts the program again with raised rights and no parameters (Windows, when
// canElevate); true when the elevated copy started. False on Linux.
bool elevateRelaunch();

// ---------------------------------------------------------------------------
// Clocks and time texts

// Wall-clock milliseconds since 1970-01-01 UTC.
u64 timeNow();
// Milliseconds from the raw monotonic clock (the wall clock when that clock is
// not available). No fixed origin: only differences mean anything.
u64 timeGetMS();
// Offset that turns a timeGetMS value into wall-clock milliseconds; measured on
// the first call and cached.
s64 timeMsToNow();
// Seconds since 1970 (time()).
s64 timeGet();
// The C library's ctime text ("Www Mmm dd hh:mm:ss yyyy\n") for seconds into buf
// (size must be at least 26, else a check fails). Returns buf.
char* timeToString(u32 seconds, char* buf, size_t size);
// Local time of ms / 1000 with strftime "%c"; "ERROR" when that gives nothing.
// Returns buf.
char* timeToLocaleString(char* buf, int size, u64 ms);
// UTC time of ms / 1000 as "YYYY-MM-DD hh:mm:ss" (cut to fit). Returns buf.
char* timeToUTCString(char* buf, size_t size, u64 ms);
// The current UTC time as timeToUTCString writes it, in a buffer reused by
// every call.
const char* timeUTCString();
// The current local time as "%Y-%m-%d %X", in a buffer reused by every call.
const char* timeLocalString();
// The C library's broken-down local time for now (its shared record).
struct tm* timeLocalGet();
