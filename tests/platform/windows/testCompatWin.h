// POSIX calls the shared tests use, given to the Windows test build (included
// before every test source by tests/windows.cmake; bodies in testCompatWin.cpp).
#pragma once

#include <sys/stat.h>

// Sets (overwrite non-zero) or keeps an environment variable; 0 on success.
int setenv(const char* name, const char* value, int overwrite);
// Removes an environment variable; 0 on success.
int unsetenv(const char* name);
// A watchdog in place of SIGALRM: after `seconds` the process reports and ends
// with exit code 14; alarm(0) cancels. One timer at a time, as with alarm.
// Returns 0 (the seconds left of an earlier timer are not tracked).
unsigned alarm(unsigned seconds);
// The message box of every Windows test process (installed at start): a real
// box would wait for ever under Xvfb. Prints "title: text" through the console
// history as the Linux build's box does (so tests read reports the same way
// on both), and returns 0, the answer of a box that could not be shown.
int testMsgBox(const char* title, const char* text, int type);
// True when the process runs under wine (its ntdll exports wine_get_version):
// tests accept there what wine does differently from Windows, saying why.
bool runningUnderWine();
// Symbolic links: the tests that make them skip on Windows (NEED_LINKS in
// fileTestPlatform.h) before calling these; symlink fails with ENOSYS, lstat
// is stat, and nothing is a link.
int symlink(const char* target, const char* link_path);
inline int lstat(const char* path, struct stat* st) {
    return stat(path, st);
}
#define S_ISLNK(mode) ((void)(mode), 0)
