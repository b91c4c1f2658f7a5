// Packs: stores of named blobs kept in one fixed-size memory image, parsed
// once when the pack is created and rewritten whole whenever it changes. A
// pack backed by a file writes the image to that file on a worker thread.
//
// Image layout (32-bit little-endian integers):
//   0            magic 0x00DDBA11 (0: an empty image with no entries)
//   4            data_offset: offset of the data area (the byte after the terminator)
//   8            index records {u32 start; u32 length; name; 0}, back to back
//   ...          terminator 0xFFFFFFFF
//   data_offset  each entry's bytes followed by one 0 byte, in index order
//   ...          0 bytes up to the image size
// start counts from data_offset. An entry costs length + name length + 10
// bytes; an image with entries needs 12 bytes besides them.
//
// Packs are registered with the file layer: "pack::entry" is looked up only in
// the pack registered under that name, a plain relative name in every pack
// registered as global.
#pragma once

#include "utilTypes.h"

#include <functional>

#define TARNPACK_MAGIC 0x00DDBA11u
#define TARNPACK_TERMINATOR 0xFFFFFFFFu
// Smallest image that can hold the header and the terminator.
#define TARNPACK_MIN_IMAGE 12

struct TarnPackPrivateData;

class TarnPack {
public:
    typedef std::function<void()> Done;

    // Whether an entry has the name (compared with regard to case).
    bool exists(const char* name);
    // The entry's own 0-terminated copy and its length (len may be null); null
    // when absent. Valid until the entry is replaced or removed.
    const char* get(const char* name, int* len);
    // Stores a copy of the entry, then flushes. An unchanged entry leaves the
    // pack clean. data may be null only when length is 0.
    void put(const char* name, const void* data, int length);
    // Removes the entry if present, then flushes.
    void remove(const char* name);
    // Changes are not flushed until bulkEnd; nesting fails the check "!in_bulk".
    void bulkStart();
    // Leaves bulk mode (the check "in_bulk") and flushes; done (may be empty)
    // runs on the main thread once the image is durable. The caller must not
    // put or remove entries before done has run.
    void bulkEnd(Done done);
    // Bytes the entries need in the image, and the image size.
    void getStats(int* used, int* size);
    // Calls cb for each entry whose name begins with dirname (without regard
    // to case). dirname must end with "/" (check).
    void find(const char* dirname, const std::function<void(const char* name)>& cb);
    // Parses the image into entries; the image stays the pack's image and must
    // outlive it. Returns false (after printing why) when the image is
    // malformed; the entries read before the fault are kept.
    bool createWithMem(void* image, int size);

protected:
    // An empty pack with no image yet; createWithMem gives it one.
    TarnPack();
    // Frees the entries (not the image). The system never destroys a pack, and
    // never through a base pointer; tests and tools that make their own
    // subclasses may.
    ~TarnPack();
    // Makes the image durable, then calls done on the main thread.
    virtual void flushImp(const void* image, int image_size, Done done) = 0;
    // Called by flushImp (on the main thread, before done) when the image could
    // not be made durable: the pack counts as changed again, so its next flush
    // writes it once more.
    void flushFailed();

    TarnPackPrivateData* priv;
    friend struct TarnPackPrivateData;
};

// A pack over memory the caller owns; flushing completes at once.
class TarnPackMem final : public TarnPack {
public:
    // Makes a pack over memory (size at least TARNPACK_MIN_IMAGE, check),
    // parses it on the calling thread and posts cb with the pack to the
    // main-thread queue.
    static void create(void* memory, int size, std::function<void(TarnPack*)> cb);

private:
    // The memory is the image: calls done at once.
    void flushImp(const void* image, int image_size, Done done) override;
};

// A pack backed by a file.
class TarnPackDisk final : public TarnPack {
public:
    // On a worker of the global pool: reads path through the file layer (a
    // missing file gives an empty image, a shorter one is zero-extended to
    // size, a longer one is used whole), parses it and posts cb with the pack
    // to the main-thread queue. size must be at least TARNPACK_MIN_IMAGE.
    static void create(const char* path, int size, std::function<void(TarnPack*)> cb);
    // Frees the path and the image; only when no write is in flight.
    ~TarnPackDisk();
    // The disk path the image is written to (resolved once at load).
    const char* getPath() const { return path; }
    // Number of image writes that failed (each is reported when it happens; the
    // pack stays dirty so the next change writes again).
    int getWriteFailures() const { return write_failures; }

private:
    // Writes the whole image to the path on a worker of the global pool (the old
    // file stays whole when the write fails), then posts done to the main thread.
    void flushImp(const void* image, int image_size, Done done) override;

    char* path = nullptr;
    int write_failures = 0;
};

// Registers pack under name ("name::entry" selects it).
void packfileAdd(const char* name, TarnPack* pack);
// Registers pack as global (plain names are looked up in it).
void packfileAddGlobal(TarnPack* pack);
// Whether the name contains "::".
bool packfileIsPackFile(const char* name);
// Whether a selected pack has the entry.
bool packfileExists(const char* name);
// The first non-null TarnPack::get among the selected packs in registration
// order; null when none has it. len may be null.
const char* packfileGet(const char* name, int* len);
// Does nothing: the data stays owned by the pack.
void packfileRelease(const char* name, const char* data);
// TarnPack::put on the first selected pack; a name that selects no pack is
// dropped.
void packfilePut(const char* name, const void* data, int length);
// Appends to *result (a growable array of new strings) the entry names below
// folder (relative to it) of the selected packs (pack_name null: the global
// ones) that end with ext (null: all; without regard to case), skipping names
// already in *result.
void packfileEnumFilenames(const char* pack_name, char*** result, const char* folder, const char* ext);
// Frees the memory.
void destroyEntry(void* p);
