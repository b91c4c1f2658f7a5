// FileWrap: a read handle over either a disk file or an entry of a mounted
// pack. Opening resolves a name through the search folders and the packs in
// one fixed order: a pack::entry name only in that pack; an absolute name only
// on disk; otherwise the override folders, the packs registered as global, the
// default folder and the core folders.
#pragma once

#include "utilTypes.h"

#include <cstdio>

#define FILEWRAP_DISK 1
#define FILEWRAP_PACK 2
// Longest token fileWrapTok returns; longer tokens are cut to this length.
#define FILEWRAP_TOKEN_MAX 2047

struct FileWrap {
    int kind;               // FILEWRAP_DISK or FILEWRAP_PACK
    char* name;             // owned copy of the name opened; null for a wrapped handle
    FILE* file;             // disk file
    const char* pack_data;  // entry bytes, owned by the pack
    int size;               // entry length
    int position;           // entry bytes already read
};

// Opens name for reading; sets *size_out (when given) to its size, 0 when not
// found. Null when nothing was found. A folder is not a file: the search goes
// on past it. Close with fileWrapClose.
FileWrap* fileWrapOpen(const char* name, s64* size_out);
// The same search without opening: true when found, with the modification time
// (1 for a pack entry) and size; both outputs 0 when not found.
bool fileWrapStat(const char* name, s64* time_out, s64* size_out);
// Size from fileWrapStat, 0 when not found.
s64 fileWrapSize(const char* name);
// Reads up to count bytes into buffer; returns the count read. A null record
// fails the check "fw".
unsigned fileWrapRead(FileWrap* fw, void* buffer, unsigned count);
// Next token: skips delimiter bytes (a 0 byte is one too), then collects bytes
// up to the next delimiter (consumed) or the end. A new string the caller
// frees; null at the end. A token longer than FILEWRAP_TOKEN_MAX bytes is cut
// to that length (the rest of it is consumed) and a message is printed.
char* fileWrapTok(FileWrap* fw, const char* delimiters);
// Disk: the C end-of-file indicator; pack entry: all bytes read.
bool fileWrapIsEOF(FileWrap* fw);
// Closes the record and sets the caller's pointer to null; null is ignored.
void fileWrapClose(FileWrap*& fw);
// Wraps an open file (kind disk, no name); the record takes the handle over.
// A null handle fails the check "file".
FileWrap* fileWrapWrapFile(FILE* file);
