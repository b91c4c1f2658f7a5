// The folder watchers behind the reload callbacks: change records to names, a
// read that fails, the per-frame drain, and real watchers under the system.
// Watchers live for the whole process, so every test here works in its own
// folder and looks only for the names it made.
#include "childProcessWin.h"
#include "testSupport.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilFileWin.h"
#include "utilWin.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Change records as the system lays them out: each DWORD-aligned, chained by
// NextEntryOffset (0 on the last).
std::vector<char> changeRecords(const std::vector<std::wstring>& names) {
    std::vector<char> buf;
    size_t previous = 0;
    for (size_t i = 0; i < names.size(); i++) {
        size_t start = buf.size();
        if (i) {
            DWORD next = (DWORD)(start - previous);
            memcpy(&buf[previous + offsetof(FILE_NOTIFY_INFORMATION, NextEntryOffset)], &next, sizeof(next));
        }
        DWORD fields[3] = {0, FILE_ACTION_MODIFIED, (DWORD)(names[i].size() * sizeof(wchar_t))};
        buf.insert(buf.end(), (const char*)fields, (const char*)fields + sizeof(fields));
        const char* name = (const char*)names[i].data();
        buf.insert(buf.end(), name, name + names[i].size() * sizeof(wchar_t));
        while (buf.size() % sizeof(DWORD))
            buf.push_back(0);
        previous = start;
    }
    return buf;
}

// Names the reload callbacks received (main thread only: the drain runs there).
std::vector<std::string> g_reloaded;
void recordReload(const char* path) {
    g_reloaded.push_back(path);
}

bool reloaded(const std::string& name) {
    return std::find(g_reloaded.begin(), g_reloaded.end(), name) != g_reloaded.end();
}

// Drains the watchers once per round, as the frame driver does, until done()
// holds or the deadline passes (wine under load can take seconds).
bool drainUntil(const std::function<bool()>& done) {
    return waitUntil(
        [&] {
            checkReloadCallbacks();
            return done();
        },
        60000);
}

int consoleLinesContaining(const char* text) {
    int n = 0;
    for (auto& line : printf_history)
        if (strstr(line, text))
            n++;
    return n;
}

// Registers recordReload once for the process (callbacks cannot be removed);
// the first registration also starts the working folder's watcher.
void addRecordingCallback() {
    static const bool added = [] {
        addReloadCallback("", recordReload);
        return true;
    }();
    (void)added;
}

// Writes a file through the wide call, so any UTF-8 name reaches the disk.
void writeFile(const std::string& path) {
    FILE* f = _wfopen(winToWide(path.c_str()).c_str(), L"wb");
    ASSERT_NE(f, nullptr) << path;
    fputs("x", f);
    fclose(f);
}

// A read that stands in for the system's on one watched handle: it hands out
// the deliveries the test queues, one per call, and fails once they are used
// up. Reads on any other handle go to the function it replaced.
struct FakeRead {
    std::mutex lock;
    std::condition_variable changed;
    uintptr_t handle = 0;
    std::vector<std::vector<char>> deliveries;  // queued; a read waits for one
    bool fail_when_empty = false;
    int calls = 0;
};
FakeRead g_fake;
DirWatchReadFunction g_previous_read = nullptr;

bool fakeRead(uintptr_t handle, void* buffer, u32 size, u32* bytes) {
    {
        std::unique_lock<std::mutex> hold(g_fake.lock);
        if (handle == g_fake.handle) {
            g_fake.calls++;
            g_fake.changed.notify_all();
            g_fake.changed.wait(hold, [] { return !g_fake.deliveries.empty() || g_fake.fail_when_empty; });
            if (g_fake.deliveries.empty()) {
                SetLastError(ERROR_ACCESS_DENIED);
                return false;
            }
            std::vector<char> delivery = std::move(g_fake.deliveries.front());
            g_fake.deliveries.erase(g_fake.deliveries.begin());
            size_t n = std::min(delivery.size(), (size_t)size);
            memcpy(buffer, delivery.data(), n);
            *bytes = (u32)n;
            return true;
        }
    }
    return g_previous_read(handle, buffer, size, bytes);
}

class FakeWatch : public ::testing::Test {
public:
    TempDir dir;
    void SetUp() override {
        addRecordingCallback();
        g_reloaded.clear();
        {
            std::lock_guard<std::mutex> hold(g_fake.lock);
            g_fake.handle = 0;
            g_fake.deliveries.clear();
            g_fake.fail_when_empty = false;
            g_fake.calls = 0;
        }
        g_previous_read = dirWatchSetReadFunction(fakeRead);
    }
    void TearDown() override { dirWatchSetReadFunction(g_previous_read); }

    // Starts a watcher on the test's folder whose reads the fake serves.
    void startWatcher() {
        std::lock_guard<std::mutex> hold(g_fake.lock);  // its first read waits for the handle
        g_fake.handle = dirWatchStart(dir.path.c_str());
        ASSERT_NE(g_fake.handle, 0u);
    }
    void deliver(const std::vector<std::wstring>& names) {
        std::lock_guard<std::mutex> hold(g_fake.lock);
        g_fake.deliveries.push_back(changeRecords(names));
        g_fake.changed.notify_all();
    }
    void failNextRead() {
        std::lock_guard<std::mutex> hold(g_fake.lock);
        g_fake.fail_when_empty = true;
        g_fake.changed.notify_all();
    }
    int calls() {
        std::lock_guard<std::mutex> hold(g_fake.lock);
        return g_fake.calls;
    }
};

// A read that hands out one change at once, every call: the watcher appends
// names as fast as it can.
bool endlessRead(uintptr_t, void* buffer, u32 size, u32* bytes) {
    std::vector<char> record = changeRecords({L"busy.txt"});
    *bytes = (u32)std::min(record.size(), (size_t)size);
    memcpy(buffer, record.data(), *bytes);
    return true;
}

// A watcher busy appending names while the process exits the usual way (its
// static objects destroyed by exit): the report is written first, and the
// exit code tells whether the exit went through.
int exitWhileWatchingRole(std::string& report) {
    alarm(kChildWatchdogSeconds);
    dirWatchSetReadFunction(endlessRead);
    addRecordingCallback();  // starts the working folder's watcher
    report = drainUntil([] { return reloaded("busy.txt"); }) ? "watching" : "no names";
    FILE* f = fopen(getenv("PICKWELL_TEST_REPORT"), "wb");
    if (f) {
        fputs(report.c_str(), f);
        fclose(f);
    }
    exit(0);
}

const bool child_roles = runChildRole({{"exitwhilewatching", exitWhileWatchingRole}});

}  // namespace

// Each UTF-16 unit used to be cut to its low byte ("ä" became the byte 0xE4)
// and the copy went into 260 bytes whatever the record's length.
TEST(DirWatchNextName, ConvertsTheRecordsUTF16NameByItsLength) {
    const std::wstring long_name(300, L'n');
    struct Row {
        std::wstring name;
        std::string expected;
    } rows[] = {
        {L"x.lua", "x.lua"},
        {L"games\\ATITD\\scripts\\x.lua", "games/ATITD/scripts/x.lua"},
        {L"\u00e4\u20ac.txt", "ä€.txt"},
        {L"\U0001F600.png", "😀.png"},
        {long_name, std::string(300, 'n')},
    };
    for (const Row& row : rows) {
        std::vector<char> record = changeRecords({row.name});
        EXPECT_EQ(dirWatchNextName(record.data(), record.size()), row.expected) << row.expected.substr(0, 40);
    }
    // A record whose name runs past the filled bytes is not read beyond them.
    std::vector<char> record = changeRecords({L"abcdef"});
    EXPECT_EQ(dirWatchNextName(record.data(), record.size() - 8), "");
    EXPECT_EQ(dirWatchNextName(record.data(), 4), "");
}

// Every record of a read becomes a pending name, in order, and the next
// frame's drain hands each to the callbacks; a read that fails ends the
// watcher, which says so once and reads no more (it used to read again at
// once, for ever).
TEST_F(FakeWatch, RecordsReachTheCallbacksAndAFailedReadEndsTheWatcher) {
    int running = dirWatchRunningCount();
    int reports = consoleLinesContaining("stopped: reading its changes failed");
    startWatcher();
    EXPECT_EQ(dirWatchRunningCount(), running + 1);
    deliver({L"a.txt", L"sub\\b.txt", L"\u00e4.txt", L"a.txt"});
    ASSERT_TRUE(waitUntil([&] { return calls() == 2; }, 30000));  // the first read is done
    failNextRead();
    ASSERT_TRUE(waitUntil([&] { return dirWatchRunningCount() == running; }, 30000));
    EXPECT_EQ(calls(), 2);
    EXPECT_EQ(consoleLinesContaining("stopped: reading its changes failed"), reports + 1);
    checkReloadCallbacks();
    EXPECT_EQ(g_reloaded, (std::vector<std::string>{"a.txt", "sub/b.txt", "ä.txt", "a.txt"}));
}

// The callbacks run outside the pending names' lock: a watcher that finishes a
// read while they run adds its names at once instead of waiting for them.
TEST_F(FakeWatch, AWatcherAddsNamesWhileTheCallbacksRun) {
    static FakeWatch* self;  // null outside this test
    static bool appended_meanwhile;
    self = this;
    appended_meanwhile = false;
    startWatcher();
    deliver({L"first.txt"});
    ASSERT_TRUE(waitUntil([&] { return calls() == 2; }, 30000));
    struct Inner {
        static void onReload(const char* path) {
            if (!self || strcmp(path, "first.txt") != 0)
                return;
            self->deliver({L"second.txt"});
            // The watcher's third read starts only after it added "second.txt".
            appended_meanwhile = waitUntil([] { return self->calls() == 3; }, 30000);
        }
    };
    static const bool added = [] {
        addReloadCallback("", Inner::onReload);
        return true;
    }();
    (void)added;
    checkReloadCallbacks();
    EXPECT_TRUE(appended_meanwhile);
    checkReloadCallbacks();
    EXPECT_TRUE(reloaded("second.txt"));
    int running = dirWatchRunningCount();
    failNextRead();
    EXPECT_TRUE(waitUntil([&] { return dirWatchRunningCount() == running - 1; }, 30000));
    self = nullptr;
}

// A real watcher on a search folder. wine reports nothing below a folder that
// existed before the watch started (Windows does), so everything here is made
// after the start; and the system records changes only from the watcher's
// first read on, so the test first makes probe files until one is reported.
TEST(FolderWatch, ReportsFoldersAndFilesMadeAfterItStarts) {
    TempDir dir;
    addRecordingCallback();
    g_reloaded.clear();
    fileAddSearchDir(dir.path.c_str(), false);
    int round = 0;
    ASSERT_TRUE(drainUntil([&] {
        if (round++ % 100 == 0)
            writeFile(dir.file("probe" + std::to_string(round) + ".txt"));
        return std::any_of(g_reloaded.begin(), g_reloaded.end(),
                           [](const std::string& n) { return n.compare(0, 5, "probe") == 0; });
    }));
    dir.write("scripts/new.lua", "print(1)");
    writeFile(dir.file("ä€.txt"));
    EXPECT_TRUE(drainUntil([] { return reloaded("scripts") && reloaded("scripts/new.lua") && reloaded("ä€.txt"); }));
    fileSearchDirsClear();
}

// A watcher lives until the process ends and may append a name while the
// process exits: the names it appends to must outlive the static objects
// (the list used to be one, and a watcher woken during the exit wrote into
// it after its destruction, ending a test program that had passed with an
// access violation).
TEST(FolderWatchAtExit, AWatcherBusyAtTheExitDoesNotBreakIt) {
    ASSERT_FALSE(child_roles);
    for (int run = 0; run < 5; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        TempDir dir;
        ChildResult r = startChild("exitwhilewatching", dir.file("report"), DETACHED_PROCESS);
        ASSERT_TRUE(r.ended) << r.report;
        EXPECT_EQ(r.report, "watching");
        EXPECT_EQ(r.exit_code, 0u);
    }
}
