// Windows-only parts of the file layer: the exact-case test behind the case
// checks, and the pieces of the folder watchers, with the seam for the call
// that reads a folder's changes.
#pragma once

#include "utilTypes.h"

#include <string>

// True when listing path (the system's find-first and find-next on it, no
// wildcard expected) gives an entry whose name equals path's last component
// byte for byte; false when the listing ends without one or fails.
bool fileExistsExactCase(const char* path);
// Switches fileCheckCase on or off (off at start; nothing in the program
// turns it on: a developer's aid).
void fileCheckCaseEnable(bool enable);

// Waits for changes below the watched folder: fills buffer (size bytes) with
// change records (FILE_NOTIFY_INFORMATION) and sets *bytes to the bytes
// filled (0: more changed than fit, the names are lost). False when the read
// failed (GetLastError tells why).
using DirWatchReadFunction = bool (*)(uintptr_t handle, void* buffer, u32 size, u32* bytes);
// Replaces the read every watcher calls (null restores the real blocking
// ReadDirectoryChangesW on the whole subtree). Returns the function it replaced.
DirWatchReadFunction dirWatchSetReadFunction(DirWatchReadFunction fn);

// The watcher loop of folder (its open handle): reads changes into a 65,536-
// byte buffer until a read fails, then reports "Folder watch on %s stopped:
// reading its changes failed (error %lu)\n" once, closes the handle and
// returns.
void dirWatchThread(uintptr_t handle, const std::string& folder);
// One read of changes (through the read seam); every record's name is added to
// the pending names. False when the read failed; true after an empty read.
bool dirWatchReadChanges(void* buffer, u32 size, uintptr_t handle);
// The name of the change record at record, bytes_left bytes before the end of
// the filled buffer: its FileNameLength bytes of UTF-16 (not terminated) in
// UTF-8, "\" turned into "/". Empty when the record does not fit bytes_left.
std::string dirWatchNextName(const void* record, size_t bytes_left);
// How many watchers are running now (started and not yet ended).
int dirWatchRunningCount();
