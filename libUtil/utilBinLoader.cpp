// Bin loaders, the bin cache file and the parser's bin cache.
#include "utilBinLoader.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilAsync.h"
#include "utilBitStream.h"
#include "utilFile.h"
#include "utilFileWrap.h"
#include "utilParserBin.h"
#include "utilStrSafe.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const int BIN_FORMAT_VERSION = 1;
const int BIN_PATH_MAX = 4096;
// Bytes reserved in the cache image per source file (a name up to 4,096 bytes
// and its numbers) and for the three leading ints.
const int BIN_HEADER_PER_FILE = 4110;
const int BIN_HEADER_FIXED = 12;

bool bin_console_mode;

// One load, from binLoad until its done callback has returned. Handed from
// thread to thread in async mode, touched by one thread at a time.
struct BinLoadRequest {
    BinLoader* loader;
    const char* filename;  // a heap copy in async mode (on blocks), else the caller's
    bool async;
    BinDoneCallback done;
    std::vector<void*> blocks;  // freed with the request
    BinFileData** files;        // main file first, then the companion
    char companion_name[BIN_PATH_MAX];
    char cache_path[BIN_PATH_MAX];
    std::string force_reason;  // set: skip the cache and rebuild with this reason
    bool force;
};

void requestFinish(BinLoadRequest* req, const char* err, void* data, int data_size) {
    auto finish = [req, err_copy = std::string(err ? err : ""), has_err = err != nullptr, data, data_size]() {
        req->done(has_err ? err_copy.c_str() : nullptr, has_err ? nullptr : data, has_err ? 0 : data_size);
        for (void* block : req->blocks)
            free(block);
        _arrayDestroy(&req->files);
        delete req;
    };
    if (req->async) {
        asyncNextTick(finish);
    } else {
        finish();
    }
}

// Locates a source and takes its time stamp and size. False when the source is
// too large for the cache's int sizes.
bool examineFile(BinFileData* file) {
    if (bin_console_mode && g_is_production_mode)
        return true;
    char located[BIN_PATH_MAX];
    fileLocate_s(located, file->filename, &file->is_override);
    s64 time = 0, size = 0;
    fileWrapStat(file->filename, &time, &size);
    if (size >= INT_MAX)
        return false;
    file->timestamp = time;
    file->data_size = (int)size;
    return true;
}

// Compares the cache header with the sources. Returns null when they match
// (with the payload's offset), else the rebuild reason.
const char* checkHeader(BinLoadRequest* req, u8* cache, int cache_size, int* payload_offset) {
    BitStream bs;
    bsInit(&bs, cache, cache_size);
    bs.quiet = true;
    const char* reason = nullptr;
    bool compare_sizes = !(bin_console_mode && g_is_production_mode);
    int version = bsReadInt(&bs);
    int user_version = bsReadInt(&bs);
    int count = bsReadInt(&bs);
    if (bs.error) {
        reason = "unexpected end of bin";
    } else if (version != BIN_FORMAT_VERSION) {
        reason = "Bin version mismatch";
    } else if (user_version != req->loader->user_version) {
        reason = "User version mismatch";
    } else if (count != _arrayGetSize(&req->files)) {
        reason = "File count mismatch";
    }
    for (int i = 0; !reason && i < count; i++) {
        BinFileData* file = req->files[i];
        char* name = bsReadString(&bs);
        int is_override = bsReadInt(&bs);
        s64 timestamp = (s64)bsReadInt64(&bs);
        int data_size = bsReadInt(&bs);
        if (bs.error) {
            reason = "unexpected end of bin";
        } else if (strcmp(name, file->filename) != 0) {
            reason = "Filename mismatch";
        } else if ((is_override != 0) != file->is_override) {
            reason = "Override bit mismatch";
        } else if (compare_sizes && data_size != file->data_size) {
            reason = "File size mismatch";
        } else if (compare_sizes && timestamp != file->timestamp && (!g_is_production_mode || file->is_override)) {
            // In production mode only override files are compared by time.
            reason = "File timestamp mismatch";
        }
        free(name);
    }
    // A create step never makes an empty payload, so a file that ends right
    // after its header was cut short.
    if (!reason && bs.offset >= cache_size)
        reason = "unexpected end of bin";
    *payload_offset = bs.offset;
    return reason;
}

void requestAfterCreate(BinLoadRequest* req, const std::string* err, void* data, int data_size) {
    if (err) {
        if (req->async) {
            printf_wrapped("Error creating bin: %s\n", err->c_str());
        } else {
            loadendf("Error creating bin: %s", err->c_str());
        }
        requestFinish(req, err->c_str(), nullptr, 0);
        return;
    }
    // The create step's contract: a heap payload of at least one byte.
    assert_util(data && data_size > 0);
    req->blocks.push_back(data);
    int count = _arrayGetSize(&req->files);
    BitStream* bs = bsCreate(data_size + BIN_HEADER_PER_FILE * count + BIN_HEADER_FIXED);
    bsWriteInt(bs, BIN_FORMAT_VERSION);
    bsWriteInt(bs, req->loader->user_version);
    bsWriteInt(bs, count);
    for (int i = 0; i < count; i++) {
        BinFileData* file = req->files[i];
        bsWriteString(bs, file->filename);
        bsWriteInt(bs, file->is_override ? 1 : 0);
        bsWriteInt64(bs, (long long)file->timestamp);
        bsWriteInt(bs, file->data_size);
    }
    bsWriteByteData(bs, (const u8*)data, data_size);
    int image_size = 0;
    u8* image = bsStealData(bs, &image_size);
    bsCleanup(bs);
    free(bs);
    req->blocks.push_back(image);
    // The file is replaced as a whole; a failed write only costs the next load
    // another rebuild.
    fdump(req->cache_path, "wb", image, image_size);
    if (!req->async)
        loadendf("done");
    requestFinish(req, nullptr, data, data_size);
}

void requestRebuild(BinLoadRequest* req, const char* reason) {
    if (req->async) {
        printf_wrapped("Creating %s (%s)...\n", req->cache_path, reason);
    } else {
        loadstartf("Creating %s (%s)...", req->cache_path, reason);
    }
    int count = _arrayGetSize(&req->files);
    for (int i = 0; i < count; i++) {
        BinFileData* file = req->files[i];
        if (!file->data_size)
            continue;
        s64 size = 0;
        file->data = fload(file->filename, "rb", &size);
        if (file->data)
            req->blocks.push_back(file->data);
        // The size read is what the payload is made from; a source that changed
        // since it was examined gets a header that differs, so the next load
        // rebuilds again.
        file->data_size = file->data && size < INT_MAX ? (int)size : 0;
    }
    if (req->async) {
        asyncNextTick([req]() {
            req->loader->create(req->files, [req](const char* err, void* data, int data_size) {
                std::string err_copy = err ? err : "";
                bool has_err = err != nullptr;
                asyncInNewThread([req, err_copy, has_err, data, data_size]() {
                    requestAfterCreate(req, has_err ? &err_copy : nullptr, data, data_size);
                });
            });
        });
        return;
    }
    bool called = false;
    std::string err_copy;
    bool has_err = false;
    void* result = nullptr;
    int result_size = 0;
    req->loader->create(req->files, [&](const char* err, void* data, int data_size) {
        assert_util(!called && "done called twice");
        called = true;
        has_err = err != nullptr;
        if (has_err)
            err_copy = err;
        result = data;
        result_size = data_size;
    });
    // Without async the create step must have finished before it returns.
    assert_util(called);
    requestAfterCreate(req, has_err ? &err_copy : nullptr, result, result_size);
}

// The load step: on the caller's thread, or on a worker in async mode.
void requestLoad(BinLoadRequest* req) {
    int count = _arrayGetSize(&req->files);
    for (int i = 0; i < count; i++) {
        if (!examineFile(req->files[i])) {
            std::string err = std::string("Source file too large: ") + req->files[i]->filename;
            Errorf("%s", err.c_str());
            requestFinish(req, err.c_str(), nullptr, 0);
            return;
        }
    }
    if (req->force) {
        requestRebuild(req, req->force_reason.c_str());
        return;
    }
    s64 cache_size = 0;
    u8* cache = (u8*)fload(req->cache_path, "rb", &cache_size);
    if (!cache) {
        requestRebuild(req, "does not exist");
        return;
    }
    req->blocks.push_back(cache);
    if (cache_size >= INT_MAX) {
        requestRebuild(req, "unexpected end of bin");
        return;
    }
    int payload_offset = 0;
    const char* reason = checkHeader(req, cache, (int)cache_size, &payload_offset);
    if (reason) {
        requestRebuild(req, reason);
        return;
    }
    requestFinish(req, nullptr, cache + payload_offset, (int)cache_size - payload_offset);
}

BinFileData* newFileData(BinLoadRequest* req, const char* name) {
    BinFileData* file = (BinFileData*)calloc(1, sizeof(BinFileData));
    assert_util(file);
    file->filename = name;
    req->blocks.push_back(file);
    _arrayAdd(&req->files, file);
    return file;
}

void binLoadStart(BinLoader* loader, const char* filename, const char* force_reason, BinDoneCallback done) {
    assert_util(loader && "bin_loader");
    assert_util(filename && "filename");
    assert_util(filename[0] && "filename[0]");
    assert_util(filename[0] != '/');
    assert_util(filename[1] != ':');
    BinLoadRequest* req = new BinLoadRequest();
    req->loader = loader;
    req->async = loader->async;
    req->done = std::move(done);
    req->files = nullptr;
    req->force = force_reason != nullptr;
    if (force_reason)
        req->force_reason = force_reason;
    if (req->async) {
        // The caller's name may be gone before the background work is.
        char* copy = strdup(filename);
        assert_util(copy);
        req->blocks.push_back(copy);
        req->filename = copy;
    } else {
        req->filename = filename;
    }
    newFileData(req, req->filename);
    if (loader->companion_ext) {
        sprintf_s(req->companion_name, sizeof(req->companion_name), "%s.%s", req->filename, loader->companion_ext);
        newFileData(req, req->companion_name);
    }
    // Sources with the same file name in different folders share one cache file.
    const char* name = req->filename;
    for (const char* p = req->filename; *p; p++) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    sprintf_s(req->cache_path, sizeof(req->cache_path), "bin/%s.bin", name);
    if (req->async) {
        asyncInNewThread([req]() { requestLoad(req); });
    } else {
        requestLoad(req);
    }
}

// ---------------------------------------------------------------------------
// The parser's bin cache

struct ParserBinLoaderData {
    BinLoader* loader;
    void* target;
    ParseInfo* table;
    int result;
    bool created;  // the current load ran the create step
};

ParserBinLoaderData* parserBinLoaderFor(ParseInfo* table) {
    // Loaders live for the rest of the process, so the map is never destroyed.
    static auto* loaders = new std::unordered_map<ParseInfo*, ParserBinLoaderData*>();
    ParserBinLoaderData*& data = (*loaders)[table];
    if (!data) {
        data = new ParserBinLoaderData();
        data->table = table;
        data->loader = binLoaderCreate(0, [data](BinFileData** files, BinDoneCallback done) {
            assert_util(_arrayGetSize(&files) == 1 && "arraySize(&files) == 1");
            data->created = true;
            // The raw text: comments are not removed on this path.
            if (!parserLoadFromMem((char*)files[0]->data, data->target, data->table, 0)) {
                parserDestroy(data->target, data->table, false);
                done("Parser load failure", nullptr, 0);
                return;
            }
            int length = 0;
            u8* payload = parserSerialize2(data->target, data->table, 0, length);
            parserDestroy(data->target, data->table, false);
            done(nullptr, payload, length);
        });
    }
    return data;
}

}  // namespace

BinLoader* binLoaderCreate(int user_version, BinCreateCallback create) {
    assert_util(create);
    BinLoader* loader = new BinLoader();
    loader->user_version = user_version;
    loader->create = std::move(create);
    loader->companion_ext = nullptr;
    loader->async = false;
    return loader;
}

void binLoaderSetCompanionExt(BinLoader* loader, const char* ext) {
    assert_util(loader);
    loader->companion_ext = ext;
}

void binLoaderSetAsync(BinLoader* loader, bool async) {
    assert_util(loader);
    loader->async = async;
}

void binLoaderSetConsoleMode(bool console_mode) {
    bin_console_mode = console_mode;
}

void binLoad(BinLoader* loader, const char* filename, BinDoneCallback done) {
    binLoadStart(loader, filename, nullptr, std::move(done));
}

void binLoadRebuild(BinLoader* loader, const char* filename, const char* reason, BinDoneCallback done) {
    assert_util(reason);
    binLoadStart(loader, filename, reason, std::move(done));
}

bool parserLoadBin(const char* path, void* record, ParseInfo* table, int flags) {
    ParserBinLoaderData* data = parserBinLoaderFor(table);
    data->result = 1;
    data->target = record;
    data->created = false;
    bool damaged = false;
    auto done = [&](const char* err, void* payload, int payload_size) {
        if (err) {
            printf_wrapped("Error loading from bin: %s\n", err);
            data->result = 0;
        } else if (flags & PARSER_BIN_ENSURE_ONLY) {
            data->result = 1;
        } else {
            data->result = parserDeserialize2(record, table, 0, (const u8*)payload, payload_size) ? 1 : 0;
            damaged = !data->result;
        }
    };
    binLoad(data->loader, path, done);
    if (damaged) {
        // Never hand out what a damaged payload left behind.
        parserDestroy(record, table, false);
        if (!data->created) {
            // The header matched but the payload did not read back: the cache
            // file is damaged. Build it once more from the source.
            damaged = false;
            binLoadRebuild(data->loader, path, "damaged bin", done);
            if (damaged)
                parserDestroy(record, table, false);
        }
    }
    return data->result != 0;
}
