// The save locks between processes on Linux: a second process holding the
// lock of a file, named by the same path or another (links to one file, a
// linked folder, a file not there yet, a file directly under /), keeps the
// taker out for the time it may wait and no longer; every lock, and every
// wait given up, gives its descriptor back.
#include "utilFileLock.h"

#include "testSupport.h"

#include <dirent.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

namespace {

// A second process that takes the lock of path (waiting for it up to 15 s)
// and holds it until let go or destroyed (30 s at most). It is forked while this process
// has no wait given up still pending: it would inherit that wait's
// descriptor, and with it the lock the wait takes once it is free.
class Holder {
public:
    explicit Holder(const std::string& path) {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(go[1]);
            FileLock* lock = fileLockTake(path.c_str(), 15000, nullptr);
            char took = lock ? '1' : '0';
            if (write(ready[1], &took, 1) != 1)
                _exit(2);
            // Let go at the latest after 30 s: a taker that waits for
            // ever then fails its row rather than the whole run.
            struct pollfd p = {go[0], POLLIN, 0};
            poll(&p, 1, 30000);
            fileLockRelease(lock);
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        to_child = go[1];
        // The child answers once it holds the lock (or cannot have it).
        struct pollfd p = {ready[0], POLLIN, 0};
        char took = 0;
        if (pid > 0 && poll(&p, 1, 20000) == 1 && read(ready[0], &took, 1) == 1)
            holds = took == '1';
        close(ready[0]);
    }
    ~Holder() { letGo(); }
    // Ends the holder, which releases the lock.
    void letGo() {
        if (to_child >= 0)
            close(to_child);
        to_child = -1;
        if (pid > 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        pid = -1;
    }
    bool holds = false;

private:
    pid_t pid = -1;
    int to_child = -1;
};

int openDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            count++;
        closedir(dir);
    }
    return count;
}

// The threads of this process.
int threads() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (readdir(dir))
            count++;
        closedir(dir);
    }
    return count;
}

long long msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Each row: the holder takes one name, the taker another name of the same
// file. The taker waits its time and goes without; once the holder lets go
// it takes the lock at once.
TEST(FileLock, AHeldLockKeepsEveryNameOfTheFileOutForTheWaitAndNoLonger) {
    TempDir dir(TempDir::ENTER);
    std::error_code ec;
    std::filesystem::create_directories("shared", ec);
    std::filesystem::create_directories("work1", ec);
    std::filesystem::create_directories("work2", ec);
    FILE* f = fopen("shared/settings.txt", "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    std::filesystem::create_symlink("../shared/settings.txt", "work1/settings.txt", ec);
    std::filesystem::create_symlink(dir.path + "/shared/settings.txt", "work2/settings.txt", ec);
    std::filesystem::create_directory_symlink("shared", "linked", ec);
    ASSERT_FALSE(ec) << ec.message();
    // A name under / that no file has: nothing is made there.
    std::string at_root = "/pickwell-lock-test-" + std::to_string(getpid()) + ".txt";
    ASSERT_FALSE(std::filesystem::exists(at_root, ec));
    struct Row {
        const char* name;
        std::string holder, taker;
    } rows[] = {
        {"one name", "shared/settings.txt", "shared/settings.txt"},
        {"two working folders whose settings.txt are links to one file", "work1/settings.txt", "work2/settings.txt"},
        {"the file itself and a link to it", "shared/settings.txt", "work2/settings.txt"},
        {"through a linked folder", "linked/settings.txt", dir.path + "/shared/settings.txt"},
        {"a file not there yet", "fresh.txt", "./fresh.txt"},
        {"a file directly under /", at_root, at_root},
    };
    const int wait_ms = 200;
    const int descriptors = openDescriptors();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Holder holder(row.holder);
        ASSERT_TRUE(holder.holds) << "the holder could not take the lock of " << row.holder;
        bool busy = false;
        auto start = std::chrono::steady_clock::now();
        FileLock* lock = fileLockTake(row.taker.c_str(), wait_ms, &busy);
        long long waited = msSince(start);
        EXPECT_EQ(lock, nullptr) << "taken while the holder holds it";
        fileLockRelease(lock);
        EXPECT_TRUE(busy) << "told as held";
        EXPECT_GE(waited, wait_ms);
        EXPECT_LT(waited, 10000) << "the wait is bounded";
        holder.letGo();
        lock = fileLockTake(row.taker.c_str(), 10000, &busy);
        EXPECT_NE(lock, nullptr) << "free once the holder let go";
        EXPECT_FALSE(busy);
        fileLockRelease(lock);
        // The wait given up takes the lock once it is free and lets it go.
        EXPECT_TRUE(waitUntil([&] { return openDescriptors() == descriptors; }, 10000));
    }
    EXPECT_FALSE(std::filesystem::exists(at_root, ec)) << "made a file under /";
    // A lock whose folder is missing cannot be had, and is not told as held.
    bool busy = true;
    EXPECT_EQ(fileLockTake("no-such-folder/settings.txt", wait_ms, &busy), nullptr);
    EXPECT_FALSE(busy);
}

// A hundred locks taken and released, and waits given up on a held lock,
// leave as many descriptors open as before (a given-up wait's once the
// holder lets go).
TEST(FileLock, LocksAndGivenUpWaitsGiveTheirDescriptorsBack) {
    TempDir dir(TempDir::ENTER);
    const int before = openDescriptors();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 100; i++) {
        FileLock* lock = fileLockTake("settings.txt", 1000, nullptr);
        ASSERT_NE(lock, nullptr);
        fileLockRelease(lock);
    }
    EXPECT_EQ(openDescriptors(), before) << "after 100 locks taken and released";
    {
        Holder holder("settings.txt");
        ASSERT_TRUE(holder.holds);
        const int holder_descriptors = openDescriptors() - before;  // its pipe
        // A take that may not wait leaves nothing behind at once.
        for (int i = 0; i < 10; i++) {
            bool busy = false;
            EXPECT_EQ(fileLockTake("settings.txt", 0, &busy), nullptr);
            EXPECT_TRUE(busy);
        }
        EXPECT_EQ(openDescriptors(), before + holder_descriptors) << "after 10 takes that may not wait";
        for (int i = 0; i < 10; i++) {
            bool busy = false;
            EXPECT_EQ(fileLockTake("settings.txt", 1, &busy), nullptr);
            EXPECT_TRUE(busy);
        }
    }
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() == before; }, 10000))
        << openDescriptors() << " open, " << before << " before the waits given up";
    FileLock* lock = fileLockTake("settings.txt", 1000, nullptr);
    EXPECT_NE(lock, nullptr) << "no given-up wait keeps the lock";
    fileLockRelease(lock);
}

// After a wait given up, takes of the same lock (by any name of its folder)
// while that holder still holds it are told busy at once, however long they
// may wait, and leave neither a thread nor a descriptor: one given-up wait at
// most is left while one holder is stopped. The lock of another folder is
// still waited for, and once the holder let go a new holder is waited for
// again.
TEST(FileLock, AWaitGivenUpIsNotRepeatedWhileItsHolderHoldsTheLock) {
    TempDir dir(TempDir::ENTER);
    std::error_code ec;
    std::filesystem::create_directories("a", ec);
    std::filesystem::create_directories("b", ec);
    std::filesystem::create_directory_symlink("a", "linked", ec);
    ASSERT_FALSE(ec) << ec.message();
    const int wait_ms = 200;
    const int descriptors = openDescriptors();
    const int threads_before = threads();
    {
        // Both forked before any wait is given up.
        Holder held("a/settings.txt"), other("b/settings.txt");
        ASSERT_TRUE(held.holds && other.holds);
        const int holders = openDescriptors() - descriptors;  // their pipes
        bool busy = false;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(fileLockTake("a/settings.txt", wait_ms, &busy), nullptr);
        EXPECT_TRUE(busy);
        EXPECT_GE(msSince(start), wait_ms) << "the first take waits its time";
        for (const char* name : {"a/settings.txt", "linked/settings.txt", "./a/other.txt"}) {
            SCOPED_TRACE(name);
            busy = false;
            start = std::chrono::steady_clock::now();
            FileLock* lock = fileLockTake(name, 3000, &busy);
            long long waited = msSince(start);
            EXPECT_EQ(lock, nullptr);
            fileLockRelease(lock);
            EXPECT_TRUE(busy) << "told as held";
            EXPECT_LT(waited, 3000) << "waited again for the holder it gave up on";
        }
        EXPECT_EQ(openDescriptors(), descriptors + holders + 1) << "one given-up wait's descriptor, no more";
        EXPECT_LE(threads(), threads_before + 1) << "one given-up wait's thread, no more";
        busy = false;
        start = std::chrono::steady_clock::now();
        EXPECT_EQ(fileLockTake("b/settings.txt", wait_ms, &busy), nullptr);
        EXPECT_TRUE(busy);
        EXPECT_GE(msSince(start), wait_ms) << "the lock of another folder is waited for";
    }
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() == descriptors; }, 10000));
    Holder again("a/settings.txt");
    ASSERT_TRUE(again.holds);
    bool busy = false;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fileLockTake("a/settings.txt", wait_ms, &busy), nullptr);
    EXPECT_TRUE(busy);
    EXPECT_GE(msSince(start), wait_ms) << "a new holder is waited for";
    again.letGo();
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() == descriptors; }, 10000));
}

}  // namespace
