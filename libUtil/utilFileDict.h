// Struct file dictionary: a struct text file is read at most once per field
// table, and every caller gets the same record. When the file changes on disk
// the record is read again in place (its address stays), so users' pointers see
// the new values. Main thread only.
#pragma once

#include "utilParser.h"

// Called with the path and the freshly read record after each successful read.
typedef void (*ParserDictionaryLoadCallback)(const char* path, void* record);
// Called after a reload with the path, the shared record (now holding the new
// values) and a block with the old values (null when the first read had failed);
// the old block is destroyed right after the call.
typedef void (*ParserDictionaryReloadCallback)(const char* path, void* record, void* old_record);

// The shared record of the file at path read with table (size bytes per record),
// or null when reading it failed (cached like a success). Paths that differ only
// in backslashes against slashes or in repeated slashes name the same file. The
// size and callbacks of the first call made with a table are kept for it; a later
// call with another size is a caller mistake and fails a check. The caller sets
// the global defines the file needs before the call; the call always clears them.
// A path of 4,096 characters or more is refused with an error (null).
void* _parserDictionaryLoad(const char* path, int size, ParseInfo* table, int unused,
                            ParserDictionaryLoadCallback load_callback, ParserDictionaryReloadCallback reload_callback);

// The file-change callback registered for every path: rereads path for every
// table that has loaded it. A failed reread leaves the record as it was.
void parserDictionaryFileChanged(const char* path);
