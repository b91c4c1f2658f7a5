// Exclusive locks between processes on the saves of one file: a process that
// saves a file other copies of the program save too holds the lock from its
// read of the file to the replacement, so that no copy writes over a change it
// did not read. No file is made for it: the user's folder stays as it is. One
// body per platform (utilFileLockLinux.cpp,
// platform/windows/libUtil/utilFileLockWin.cpp).
#pragma once

struct FileLock;

// Takes the exclusive lock of the saves of the file at path (which need not
// exist), waiting at most wait_ms while another process holds it; every
// process that names the same file by the same or another path (a link to
// it, or through a linked folder) takes the same lock. The system releases it
// too when the process ends. Null when the lock is not had: *busy (when not
// null) is then true when another process held it for all of wait_ms (the
// caller does not save: it would write over that process's change), false
// when it cannot be had at all (the folder of path is missing or cannot be
// opened; the caller goes on without). After a wait given up, later takes of
// that lock are told busy at once, without waiting, while the holder it
// waited for holds it (on Windows, until a take has it): the caller already
// waited its time for that holder. On Linux the lock is a flock on the folder
// that holds the file, so saves of two files of one folder take turns too,
// and a wait given up leaves one thread waiting for the lock until its holder
// lets go, which then lets it go at once (its descriptor is closed on exec; a
// child forked without exec meanwhile would keep that lock held).
FileLock* fileLockTake(const char* path, int wait_ms, bool* busy);
// Releases the lock and frees lock; null does nothing.
void fileLockRelease(FileLock* lock);
