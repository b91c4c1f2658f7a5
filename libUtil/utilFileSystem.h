// The file system calls the file layer stands on, one body per platform. Paths
// are UTF-8 with '/' (Windows accepts both slashes); the Windows bodies use the
// UTF-16 calls, so names outside the ANSI code page work there too.
#pragma once

#include "utilTypes.h"

#include <cstddef>
#include <cstdio>

struct stat;

// Opens path with an fopen mode. Null when it cannot be opened.
FILE* fsOpen(const char* path, const char* mode);
// Opens path for binary reading. Null when it cannot be opened or names a
// folder (a folder opens on Linux but holds no bytes and has no real size).
FILE* fsOpenForReading(const char* path);
// stat of path (links followed) into *st (not null). False when it does not
// exist or cannot be read; *st is then undefined.
bool fsStat(const char* path, struct stat* st);

enum FsKind { FS_MISSING = 0, FS_FILE = 1, FS_FOLDER = 2, FS_OTHER = 3 };
// What path names (links followed); fills the modification time (seconds since
// 1970) and size when asked and the entry exists.
FsKind fsKind(const char* path, s64* time_out = nullptr, s64* size_out = nullptr);
// Whether path names a regular file this process can open for reading.
bool fsIsReadableFile(const char* path);
// Creates one folder (its parent must exist). False when it could not (an
// existing folder included).
bool fsMakeDir(const char* path);
// Deletes one file. False when it could not.
bool fsDelete(const char* path);
// Moves from to to, replacing an existing file at to in one step. False when
// it could not.
bool fsRename(const char* from, const char* to);
// Replaces the file at path with size bytes of data through a temporary file
// beside it, so a failure leaves the old file whole. A folder is never
// replaced; on Linux a link is written through and a device written in place.
bool fsWriteAtomic(const char* path, const void* data, size_t size);
// Test-program seam: a test may define this function (programs do not, so the
// weak reference stays null) to stand in for a disk with little room. The Linux
// body of fsWriteAtomic asks it before writing size bytes to path (the
// temporary file, or the device written in place) and writes only as many bytes
// as it returns; a shortfall fails the write with ENOSPC, as a full disk does.
size_t fsTestDiskRoom(const char* path, size_t size) __attribute__((weak));

// One entry of a listing: its name and whether it is a folder.
using FsListCallback = void (*)(const char* name, bool is_folder, void* user);
// Calls callback for every entry of folder but "." and "..". False when the
// folder cannot be opened.
bool fsListFolder(const char* folder, FsListCallback callback, void* user);

// Starts argv[0] (searched on the path) with argv, no shell, and waits for it.
// False when it could not be started.
bool fsRunAndWait(char** argv);
// Whether the file at path could be opened and locked exclusively just now
// (the lock is released again). False when it cannot be opened or is locked.
bool fsTryExclusive(const char* path);
