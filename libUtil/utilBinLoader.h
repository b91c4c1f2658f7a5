// Bin loaders and the bin cache: a bin loader turns a source file (and
// optionally one companion file) into a processed payload through a create
// step that the caller supplies, and keeps the payload in "bin/<name>.bin"
// behind a header that describes the sources. Later loads return the cached
// payload while the sources still match the header, and run the create step
// again when they do not (or when the cache file is absent, cut short or
// damaged). parserLoadBin caches struct files this way in the binary struct form.
//
// Cache file: format version 1 (int), user version (int), source count (int),
// then per source its name (string), override bit (int 0/1), modification time
// (int64) and size (int), all in the byte-stream encodings; then the payload
// to the end of the file. A cache file is replaced only as a whole, so a crash
// or a full disk leaves the old file or none.
#pragma once

#include "utilParser.h"
#include "utilTypes.h"

#include <functional>

// One source file of a load. Zeroed when made.
struct BinFileData {
    const char* filename;  // relative name as given; the companion's is "%s.%s"
    s64 timestamp;         // modification time from fileWrapStat; 0 when absent
    void* data;            // contents (NUL-terminated); null until a rebuild reads them
    int data_size;         // size from fileWrapStat, then the size read; 0 when absent
    bool is_override;      // found in an override folder
};

// Receives the result of a load or a create step: (null, data, size) on
// success, (error text, null, 0) on failure.
typedef std::function<void(const char* err, void* data, int data_size)> BinDoneCallback;
// Create step: gets the growable array of sources (contents read) and must call
// done exactly once, with a heap payload (non-null, size above 0) that the
// loader takes over and frees, or with an error text. A loader that is not
// async requires done to be called before the create step returns.
typedef std::function<void(BinFileData** files, BinDoneCallback done)> BinCreateCallback;

struct BinLoader {
    int user_version;           // must match the cache header
    BinCreateCallback create;   // builds the payload from the sources
    const char* companion_ext;  // caller's pointer (not copied); null = no companion
    bool async;                 // loads run on the worker pool
};

// A new loader; loaders live for the rest of the process. create must not be empty.
BinLoader* binLoaderCreate(int user_version, BinCreateCallback create);
// Every load of loader also takes "<filename>.<ext>" as a second source. The
// loader keeps ext itself, which must outlive it (null removes the companion).
void binLoaderSetCompanionExt(BinLoader* loader, const char* ext);
// Switches the loader's later loads to the background: the header check, the
// reading of sources and the cache write run on the global worker pool; the
// create step and done run on the main thread (through the main-thread queue,
// so the main thread must pump it).
void binLoaderSetAsync(BinLoader* loader, bool async);
// Process-wide: with console mode on and production mode on, sources are not
// examined (timestamps and sizes stay 0) and the size and time comparisons are
// skipped. Off by default.
void binLoaderSetConsoleMode(bool console_mode);

// Loads filename through the cache and calls done exactly once: (null, payload,
// size) or (error text, null, 0). The payload stays valid only during done.
// filename must be a non-empty relative name (not starting with "/", no drive
// letter) and loader not null; anything else fails a check. Without async,
// done has run when binLoad returns.
void binLoad(BinLoader* loader, const char* filename, BinDoneCallback done);
// As binLoad, but the cache file is not read: the payload is created anew from
// the sources (the progress line gives reason) and the cache file is rewritten.
// For a caller that found a cached payload damaged. reason must not be null.
void binLoadRebuild(BinLoader* loader, const char* filename, const char* reason, BinDoneCallback done);

// Loads the struct file path into record (zeroed) through the bin cache: the
// raw text (no comment removal) is read with parserLoadFromMem when the cache
// is stale and kept in the binary struct form. Returns false when the source is
// missing or does not load ("Parser load failure"), with the record left
// zeroed. A cached payload that does not read back is damage: the record is
// cleared and the cache is rebuilt once from the source. With flags holding
// PARSER_BIN_ENSURE_ONLY the call only makes sure the cache file exists (its
// payload is not read, so damage in it is found by the next full load), leaves
// the record empty and returns true. One loader per table (user version 0,
// synchronous). Main thread only.
bool parserLoadBin(const char* path, void* record, ParseInfo* table, int flags);
