// Exclusive locks between processes through a lock file: a process that saves
// a file other copies of the program save too holds the lock from its read of
// the file to the replacement, so that no copy writes over a change it did not
// read. One body per platform (utilFileLockLinux.cpp,
// platform/windows/libUtil/utilFileLockWin.cpp).
#pragma once

struct FileLock;

// Takes the exclusive lock of the lock file at path (made, readable and
// writable by this user only, when missing; a link at path is not followed),
// waiting while another process holds it. The file stays when the lock is
// released. Null when the lock file cannot be made or opened (a folder this
// process may not write to, a link in its place); the caller goes on without.
FileLock* fileLockTake(const char* path);
// Releases the lock and frees lock; null does nothing.
void fileLockRelease(FileLock* lock);
