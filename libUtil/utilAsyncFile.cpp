// Folder-listing pool and its listing cache.
#include "utilAsyncFile.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilAsync.h"
#include "utilFile.h"
#include "utilHashTable.h"
#include "utilRand.h"
#include "utilStrSafe.h"
#include "utilString.h"

#include <cstdlib>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// One listed folder. Never changed after it is added to the cache, never freed.
struct FolderListing {
    char* folder;  // owned copy of the folder text
    char** paths;  // growable array of owned "<folder>/<name>" paths
};

std::atomic<AsyncThreadPool*> s_folder_pool{nullptr};  // set once by asyncFileStartup
// Folder (case-insensitive) -> FolderListing. Finds and adds only, under s_cache_mutex;
// created by the first request.
HashTable* s_cache = nullptr;
std::mutex s_cache_mutex;

const int CACHE_INITIAL_SLOTS = 16;

// Answers callable from a finished listing; the seed is the caller's copy.
void answerFromListing(const FolderListing* listing, u32 seed, const AsyncFileCallback& callable) {
    int count = _arrayGetSize(&listing->paths);
    if (!count) {
        callable(false, nullptr);
        return;
    }
    callable(true, listing->paths[randSeededInt(&seed, count)]);
}

bool endsWithAny(const char* name, const std::vector<std::string>& exts) {
    for (const std::string& ext : exts) {
        if (strEndsWith(name, ext.c_str())) {
            return true;
        }
    }
    return false;
}

// Runs on the folder pool: lists the folder, keeps the matching files as full
// paths, caches the listing (the first finisher wins) and answers on the main thread.
void buildListing(const std::string& folder, const std::vector<std::string>& exts, u32 seed,
                  const AsyncFileCallback& callable) {
    char** names = enumFileNames(folder.c_str(), "");
    for (int i = _arrayGetSize(&names) - 1; i >= 0; i--) {
        char path[4096];
        // A cut path would name another file: a name too long for a path is dropped.
        bool fits = folder.size() + 1 + strlen(names[i]) < sizeof(path);
        if (fits && endsWithAny(names[i], exts)) {
            sprintf_s(path, "%s/%s", folder.c_str(), names[i]);
            free(names[i]);
            names[i] = strdup(path);
        } else {
            free(_arrayRemoveIdx(&names, i));
        }
    }

    FolderListing* listing = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_cache_mutex);
        void* found = nullptr;
        if (hashtableFind(s_cache, folder.c_str(), &found)) {
            listing = (FolderListing*)found;
        } else {
            listing = (FolderListing*)calloc(1, sizeof(FolderListing));
            listing->folder = strdup(folder.c_str());
            listing->paths = names;
            names = nullptr;
            hashtableAdd(s_cache, listing->folder, listing);
        }
    }
    // Another job listed the same folder first: this copy is not needed.
    _arrayDestroyEx(&names, nullptr);

    asyncNextTick([listing, seed, callable] { answerFromListing(listing, seed, callable); });
}

}  // namespace

AsyncThreadPool* asyncFileStartup(int n) {
    assertf_util(!s_folder_pool, "asyncFileStartup called twice");
    s_folder_pool = asyncThreadPoolCreate(n);
    return s_folder_pool;
}

AsyncThreadPool* asyncFilePool() {
    return s_folder_pool;
}

void asyncFileRandomFromFolder(const char* folder, const char** exts, u32 seed, AsyncFileCallback callable) {
    assertf_util(s_folder_pool, "asyncFileStartup never called");

    FolderListing* listing = nullptr;
    bool cached;
    {
        std::lock_guard<std::mutex> lock(s_cache_mutex);
        if (!s_cache) {
            s_cache = hashtableCreate(CACHE_INITIAL_SLOTS, HASHTABLE_CASE_INSENSITIVE);
        }
        void* found = nullptr;
        cached = hashtableFind(s_cache, folder, &found);
        listing = (FolderListing*)found;
    }
    if (cached) {
        answerFromListing(listing, seed, callable);
        return;
    }

    // The job keeps its own copies: the caller's folder text and extension array
    // may be gone by the time the worker reads them.
    std::string folder_copy(folder);
    std::vector<std::string> ext_copy;
    for (int i = 0; i < _arrayGetSize(&exts); i++) {
        ext_copy.emplace_back(exts[i]);
    }
    asyncInThreadPool(s_folder_pool,
                      [folder_copy, ext_copy, seed, callable] { buildListing(folder_copy, ext_copy, seed, callable); });
}
