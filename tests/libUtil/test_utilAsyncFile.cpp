// Folder-listing pool: answers from a real temporary folder, on the main thread,
// first asynchronously and then from the cache.
#include "utilArray.h"
#include "utilAsync.h"
#include "utilAsyncFile.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

// The folder pool exists once per process.
AsyncThreadPool* folderPool() {
    static AsyncThreadPool* pool = asyncFileStartup(2);
    return pool;
}

// Runs everything the folder pool has and then the main-thread queue.
void settle() {
    asyncThreadPoolWait(folderPool());
    asyncPumpEvents(0);
}

// A growable array of extensions that the caller owns.
struct Exts {
    const char** arr = nullptr;
    Exts(std::initializer_list<const char*> list) {
        for (const char* e : list) {
            _arrayAdd(&arr, (const char*)strdup(e));
        }
    }
    ~Exts() { destroy(); }
    void destroy() {
        for (int i = 0; i < _arrayGetSize(&arr); i++) {
            free((void*)arr[i]);
        }
        _arrayDestroy(&arr);
    }
};

struct Answer {
    int calls = 0;
    bool found = false;
    const char* path = nullptr;
    std::thread::id thread;
    AsyncFileCallback callback() {
        return [this](bool f, const char* p) {
            calls++;
            found = f;
            path = p;
            thread = std::this_thread::get_id();
        };
    }
};

TEST(AsyncFile, FirstRequestAnswersLaterThenTheCacheAnswersAtOnce) {
    folderPool();
    TempDir dir;
    dir.write("a.ogg", "x");
    dir.write("b.OGG", "x");
    dir.write("c.txt", "x");
    dir.write("sub/d.ogg", "x");
    dir.write(".hidden.ogg", "x");
    dir.write(".hid/e.ogg", "x");
    const std::set<std::string> matching = {dir.path + "/a.ogg", dir.path + "/b.OGG", dir.path + "/sub/d.ogg"};
    Exts exts({".ogg", ".wav"});

    Answer first;
    asyncFileRandomFromFolder(dir.path.c_str(), exts.arr, 0, first.callback());
    EXPECT_EQ(first.calls, 0) << "answered before the listing was built";
    settle();
    ASSERT_EQ(first.calls, 1);
    EXPECT_EQ(first.thread, std::this_thread::get_id());
    ASSERT_TRUE(first.found);
    EXPECT_EQ(matching.count(first.path), 1u) << first.path;

    // Every later request answers before returning; with a fixed seed always the
    // same path, and every path the listing holds matches.
    std::set<std::string> picked;
    const char* seeded = nullptr;
    for (int i = 0; i < 40; i++) {
        Answer again;
        asyncFileRandomFromFolder(dir.path.c_str(), exts.arr, 0, again.callback());
        ASSERT_EQ(again.calls, 1);
        ASSERT_TRUE(again.found);
        picked.insert(again.path);

        Answer fixed;
        asyncFileRandomFromFolder(dir.path.c_str(), exts.arr, 12345, fixed.callback());
        ASSERT_EQ(fixed.calls, 1);
        if (seeded) {
            EXPECT_EQ(fixed.path, seeded);
        }
        seeded = fixed.path;
    }
    for (const std::string& p : picked) {
        EXPECT_EQ(matching.count(p), 1u) << p;
    }
    EXPECT_EQ(picked.size(), matching.size()) << "40 unseeded picks should reach all three files";

    // The cache key ignores case, and the first request's extensions stay in force.
    std::string upper = dir.path;
    for (char& ch : upper) {
        ch = (char)toupper((unsigned char)ch);
    }
    Exts other({".txt"});
    Answer by_case;
    asyncFileRandomFromFolder(upper.c_str(), other.arr, 12345, by_case.callback());
    ASSERT_EQ(by_case.calls, 1);
    EXPECT_EQ(by_case.path, seeded);
    settle();
    EXPECT_EQ(by_case.calls, 1);
}

TEST(AsyncFile, FoldersWithoutMatchesAnswerFalseEveryTime) {
    folderPool();
    TempDir dir;
    dir.write("only.txt", "x");
    dir.write(".x.ogg", "x");
    const std::string missing = dir.path + "/no_such_folder";
    Exts exts({".ogg"});
    Exts none({});
    struct Case {
        std::string folder;
        const char** exts;
    } cases[] = {
        {dir.path, exts.arr},
        {missing, exts.arr},
        {dir.path + "/other_missing", none.arr},
    };
    for (const Case& c : cases) {
        Answer first;
        first.found = true;
        asyncFileRandomFromFolder(c.folder.c_str(), c.exts, 0, first.callback());
        EXPECT_EQ(first.calls, 0);
        settle();
        EXPECT_EQ(first.calls, 1) << c.folder;
        EXPECT_FALSE(first.found);
        EXPECT_EQ(first.path, nullptr);

        Answer again;
        again.found = true;
        asyncFileRandomFromFolder(c.folder.c_str(), c.exts, 7, again.callback());
        EXPECT_EQ(again.calls, 1) << c.folder;
        EXPECT_FALSE(again.found);
        EXPECT_EQ(again.path, nullptr);
    }
}

TEST(AsyncFile, RacingRequestsShareTheFirstFinishedListing) {
    folderPool();
    TempDir dir;
    for (int i = 0; i < 200; i++) {
        dir.write("f" + std::to_string(i) + ".wav", "x");
    }
    Exts exts({".wav"});
    // Hold both workers so that neither listing is cached before the second
    // request is made; released, the two listings are built side by side.
    std::mutex mutex;
    std::condition_variable cond;
    int held = 0;
    bool go = false;
    for (int i = 0; i < 2; i++) {
        asyncInThreadPool(folderPool(), [&] {
            std::unique_lock<std::mutex> lock(mutex);
            held++;
            cond.notify_all();
            cond.wait(lock, [&] { return go; });
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return held == 2; });
    }
    Answer a, b;
    asyncFileRandomFromFolder(dir.path.c_str(), exts.arr, 99, a.callback());
    asyncFileRandomFromFolder(dir.path.c_str(), exts.arr, 99, b.callback());
    {
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
        cond.notify_all();
    }
    EXPECT_EQ(a.calls + b.calls, 0);
    settle();
    ASSERT_EQ(a.calls, 1);
    ASSERT_EQ(b.calls, 1);
    ASSERT_TRUE(a.found && b.found);
    EXPECT_EQ(a.path, b.path) << "both answers must come from the one cached listing";
    Answer c;
    asyncFileRandomFromFolder(dir.path.c_str(), exts.arr, 99, c.callback());
    EXPECT_EQ(c.path, a.path);
}

TEST(AsyncFile, CallerMayFreeItsArgumentsAtOnce) {
    folderPool();
    TempDir dir;
    dir.write("song.mp3", "x");
    Answer answer;
    {
        Exts exts({".mp3"});
        std::string folder = dir.path;
        asyncFileRandomFromFolder(folder.c_str(), exts.arr, 0, answer.callback());
        exts.destroy();
        folder.assign(folder.size(), '#');
    }
    settle();
    ASSERT_EQ(answer.calls, 1);
    ASSERT_TRUE(answer.found);
    EXPECT_EQ(std::string(answer.path), dir.path + "/song.mp3");
}

// The test programs' exit handler reads the pool to know which workers stay.
TEST(AsyncFile, PoolIsTheOneStartupMade) {
    AsyncThreadPool* pool = folderPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(asyncFilePool(), pool);
}

TEST(AsyncFileDeathTest, StartupChecks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_CHECK_FAILS(asyncFileRandomFromFolder("x", nullptr, 0, [](bool, const char*) {}),
                       "asyncFileStartup never called");
    EXPECT_CHECK_FAILS(
        {
            asyncFileStartup(1);
            asyncFileStartup(1);
        },
        "asyncFileStartup called twice");
}

}  // namespace
