// What a file test may need from the system; each platform's
// fileTestPlatform.h says which needs it cannot meet.
#pragma once

// What a file test needs from the system beyond plain files and folders.
enum FileTestNeed {
    NEED_SIZE_LIMIT,     // a per-process file size limit, so a write fails midway
    NEED_LINKS,          // symbolic links made by the test
    NEED_DEVICES,        // /dev/full, /dev/null and the like
    NEED_PERMISSIONS,    // POSIX permission bits
    NEED_TOOLS,          // POSIX programs on the search path (touch)
    NEED_EXACT_CASE,     // names that differ only in case name different files
    NEED_SPECIAL_FILES,  // FIFOs and local sockets made in a folder (makeFifo, makeSocketFile)
};

// Null when this system offers need; otherwise why not (the test then skips).
// Defined by fileTestPlatform.h.
inline const char* fileTestMissing(FileTestNeed need);
