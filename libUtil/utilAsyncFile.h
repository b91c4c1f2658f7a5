// Folder-listing pool: picks a random file of a folder without making the main
// thread wait for the listing. Listings are built on a dedicated worker pool and
// cached for the life of the process; answers reach the caller on the main thread.
#pragma once

#include "utilTypes.h"

#include <functional>

class AsyncThreadPool;

// Receives (true, "<folder>/<relative name>") for a matching file, or
// (false, null) when the folder holds none. The path belongs to the cache and
// stays valid for the life of the process.
typedef std::function<void(bool found, const char* path)> AsyncFileCallback;

// Creates the folder-listing pool with n workers (it never grows) and returns it.
// Main thread, once: a second call fails the check "asyncFileStartup called twice".
AsyncThreadPool* asyncFileStartup(int n);
// The folder-listing pool, or null before asyncFileStartup. Any thread.
AsyncThreadPool* asyncFilePool();

// Answers callable, on the main thread, with a random file below folder (searched
// recursively through the search folders and global packs, hidden names skipped)
// whose name ends with one of exts (a growable array of extensions, compared
// without regard to case; null or empty matches nothing).
// - Folder already listed (the folder text compared without regard to case): the
//   callable runs before this returns, picked from the first listing, which was
//   filtered with the extensions of the first request for that folder.
// - Otherwise the listing is built on the folder pool and the callable runs
//   during a later asyncPumpEvents.
// seed: 0 uses the C library's generator; any other value picks the same file
// every time for the same listing. folder and exts are copied: the caller may
// free them as soon as this returns. Main thread only; fails the check
// "asyncFileStartup never called" before asyncFileStartup.
void asyncFileRandomFromFolder(const char* folder, const char** exts, u32 seed, AsyncFileCallback callable);
