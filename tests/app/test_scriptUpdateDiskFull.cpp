// A full disk during an update. The file layer's room seam (fsTestDiskRoom)
// stands in for a disk with a given number of free bytes: every write takes
// its bytes from that room, and the write that does not fit fails part-way
// with ENOSPC, as on a full disk. A whole update is first run with room to
// spare to learn its writes; then, for every one of them, the same update runs
// with room that ends inside that write. Each must leave the old installation
// exactly, show the first cause with the system's reason, and install the new
// one exactly once the room is back.
#include "scriptUpdate.h"

#include "Settings.h"
#include "fakeHttpServer.h"
#include "scriptUpdateApply.h"
#include "testSigningKey.h"
#include "testSupport.h"
#include "updateServeSupport.h"
#include "updateTestSupport.h"
#include "utilFile.h"
#include "utilFileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>

namespace {

// The disk's room: unlimited, or the bytes still free. Every write is logged.
// With a mark to fail, the room is unlimited but for that line of the
// journal (counting from 0), which finds the disk full half-way.
struct DiskRoom {
    std::mutex mutex;
    bool limited = false;
    size_t left = 0;
    std::vector<std::pair<std::string, size_t>> writes;
    int fail_mark = -1, marks = 0;
    bool mark_failed = false;
} disk;

void setRoom(bool limited, size_t left = 0) {
    std::lock_guard<std::mutex> lock(disk.mutex);
    disk.limited = limited;
    disk.left = left;
    disk.writes.clear();
    disk.fail_mark = -1;
}

void failMark(int mark) {
    setRoom(false);
    std::lock_guard<std::mutex> lock(disk.mutex);
    disk.fail_mark = mark;
    disk.marks = 0;
    disk.mark_failed = false;
}

// Whether path is the journal itself, which only its marks append to (the
// journal's whole writes go to a temporary file beside it).
bool isJournal(const std::string& path) {
    return path.size() > 8 && !path.compare(path.size() - 8, 8, "/journal");
}

std::vector<std::pair<std::string, size_t>> writesSeen() {
    std::lock_guard<std::mutex> lock(disk.mutex);
    return disk.writes;
}

std::string running_program;  // what the program-path seam below reports

}  // namespace

size_t fsTestDiskRoom(const char* path, size_t size) {
    std::lock_guard<std::mutex> lock(disk.mutex);
    disk.writes.push_back({path, size});
    if (disk.fail_mark >= 0 && isJournal(path) && disk.marks++ == disk.fail_mark) {
        disk.mark_failed = true;
        return size / 2;
    }
    if (!disk.limited)
        return size;
    size_t fits = std::min(size, disk.left);
    disk.left -= fits;
    return fits;
}

const char* scriptUpdateTestExePath() {
    return running_program.c_str();
}

namespace {
std::function<void()> step_hook;  // runs after each file operation of an apply, when set
}  // namespace

void updateApplyTestStep(int) {
    if (step_hook)
        step_hook();
}

namespace {

// One installed state: the server's files of each collection.
struct Release {
    long long serial;
    std::map<std::string, std::vector<TestRow>> collections;  // server folder -> rows
};

// The server, a trusted key and the working folder (the install folder) of one case.
struct DiskFixture {
    TempDir work{TempDir::ENTER};
    FakeHttpServer server;
    TestSigningKey key;

    DiskFixture() {
        setRoom(false);
        testTrustNoKeys();
        testTrustKey(key);
        free(settings.update_host);
        settings.update_host = strdup(server.address().c_str());
        updateLockRelease();
        scriptUpdateSetHost({nullptr, nullptr});
        running_program = work.file("PickwellLinux");
    }
    ~DiskFixture() {
        setRoom(false);
        testTrustNoKeys();
        free(settings.update_host);
        settings.update_host = nullptr;
    }

    // Serves every collection of the release, signed.
    void serve(const Release& release) { testServeRelease(server, key, release.serial, release.collections); }
};

// Queues the records of mode (the game "G" and "common", or the program
// "2.74"), runs them to their end, answering the confirmation, and frees
// them. Returns the shown status, with "failed: " before it on failure.
std::string runUpdate(int mode) {
    if (mode == UpdateModeBase) {
        EXPECT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeBase, "2.74")));
    } else {
        EXPECT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "G")));
        EXPECT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "common")));
    }
    EXPECT_TRUE(testRunQueuedUpdates());
    std::string out;
    {
        std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
        ScriptUpdate* shown = scriptUpdateShown();
        out = shown ? (shown->error ? "failed: " : "") + shown->status : "<none>";
        for (ScriptUpdate* u : updates)
            scriptUpdateDestroy(&u);
        updates.clear();
    }
    updateLockRelease();
    return out;
}

// The installation below the working folder, without the stamp of the last
// update (a clock reading) when without_stamps.
std::map<std::string, std::string> installed(const TempDir& work, bool without_stamps) {
    auto tree = testTreeSnapshot(work.path + "/");
    if (without_stamps)
        for (auto it = tree.begin(); it != tree.end();)
            it = it->first.find("last_updated.bin") != std::string::npos ? tree.erase(it) : std::next(it);
    return tree;
}

const std::string OLD_PROGRAM = "#!/bin/sh\n# 2.73\n", NEW_PROGRAM = "#!/bin/sh\n# 2.74, a little longer\n";

// The releases of each mode: the first is installed before the case, the
// second is the update the full disk meets. The second changes files,
// removes one and adds one.
Release firstRelease(int mode) {
    if (mode == UpdateModeBase)
        return {1, {{"/Pickwell/base/2.74/", {{"PickwellLinux", OLD_PROGRAM}, {"data/readme.txt", "r1"}}}}};
    return {1,
            {{"/Pickwell/games/G/", {{"scripts/a.lua", "a1"}, {"scripts/b.lua", "b1"}, {"scripts/c.lua", "c1"}}},
             {"/Pickwell/games/common/", {{"lib/u.inc", "u1"}}}}};
}

Release secondRelease(int mode) {
    if (mode == UpdateModeBase)
        return {2,
                {{"/Pickwell/base/2.74/",
                  {{"PickwellLinux", NEW_PROGRAM}, {"data/readme.txt", "r2 longer"}, {"data/new.txt", "n2"}}}}};
    return {2,
            {{"/Pickwell/games/G/",
              {{"scripts/a.lua", "a2 longer"},
               {"scripts/b.lua", "", true},
               {"scripts/c.lua", "c1"},
               {"scripts/d.lua", "d2"}}},
             {"/Pickwell/games/common/", {{"lib/u.inc", "u2 longer"}}}}};
}

// Makes the installation of the first release in the fixture's folder.
void installFirst(DiskFixture& f, int mode) {
    if (mode == UpdateModeBase) {
        f.work.write("PickwellLinux", OLD_PROGRAM);
        f.work.write("data/readme.txt", "r0");
    }
    f.serve(firstRelease(mode));
    ASSERT_EQ(runUpdate(mode), "");
    // The user's own change to a file the next release replaces: it goes to a backup.
    f.work.write(mode == UpdateModeBase ? "data/readme.txt" : "games/G/scripts/a.lua", "mine");
    f.serve(secondRelease(mode));
}

// What a write is, by its path, for the case's name.
std::string writeKind(const std::string& path) {
    if (path.find("/stage/") != std::string::npos)
        return "a staged download";
    if (path.find("/records/") != std::string::npos)
        return "a record";
    if (isJournal(path))
        return "a journal mark";
    if (path.find("/journal") != std::string::npos)
        return "the journal";
    return "another file";
}

}  // namespace

TEST(ScriptUpdateDiskFull, AWriteThatMeetsAFullDiskFailsWithENOSPCAndLeavesTheOldFile) {
    TempDir dir;
    std::string path = dir.write("f.txt", "old content");
    for (size_t room : {(size_t)0, (size_t)5}) {
        setRoom(true, room);
        errno = 0;
        EXPECT_FALSE(fileWriteAtomic(path.c_str(), "new content, longer", 19)) << room;
        EXPECT_EQ(errno, ENOSPC) << room;
        EXPECT_EQ(dir.read("f.txt"), "old content") << room;
        EXPECT_EQ(testTreeSnapshot(dir.path + "/").size(), 1u) << "the temporary file is gone";
    }
    setRoom(true, 19);
    EXPECT_TRUE(fileWriteAtomic(path.c_str(), "new content, longer", 19));
    EXPECT_EQ(dir.read("f.txt"), "new content, longer");
    setRoom(false);
}

TEST(ScriptUpdateDiskFull, EveryWriteOfAScriptOrProgramUpdateMeetingAFullDiskLeavesTheOldTree) {
    for (int mode : {UpdateModeScripts, UpdateModeBase}) {
        SCOPED_TRACE(mode == UpdateModeBase ? "program update" : "script update");
        // With room to spare: the update's writes and the new tree.
        std::vector<std::pair<std::string, size_t>> writes;
        std::map<std::string, std::string> new_tree;
        {
            DiskFixture f;
            installFirst(f, mode);
            if (HasFatalFailure())
                return;
            setRoom(false);
            ASSERT_EQ(runUpdate(mode), "");
            writes = writesSeen();
            new_tree = installed(f.work, true);
        }
        // The update writes its staged downloads, the journal and its records,
        // marks in the journal each row before it changes it, and commits by
        // writing the journal again: each is a fail point.
        std::map<std::string, int> kinds;
        for (auto& [path, size] : writes)
            kinds[writeKind(path)]++;
        EXPECT_EQ(kinds["a staged download"], 3);
        EXPECT_EQ(kinds["the journal"], 2);
        EXPECT_EQ(kinds["a journal mark"], mode == UpdateModeBase ? 3 : 4);
        EXPECT_GE(kinds["a record"], 2);
        EXPECT_EQ(kinds["another file"], 0);

        size_t before = 0;
        for (size_t k = 0; k < writes.size(); before += writes[k].second, k++) {
            if (writes[k].second == 0)
                continue;  // a write of nothing cannot meet a full disk
            SCOPED_TRACE("room ends inside write " + std::to_string(k) + ", " + writeKind(writes[k].first) + " (" +
                         writes[k].first + ")");
            DiskFixture f;
            installFirst(f, mode);
            if (HasFatalFailure())
                return;
            auto old_tree = installed(f.work, false);
            setRoom(true, before + writes[k].second / 2);
            std::string shown = runUpdate(mode);
            // The first cause, with the system's reason, is what the screen shows.
            EXPECT_EQ(shown.rfind("failed: Error writing ", 0), 0u) << shown;
            EXPECT_NE(shown.find(": No space left on device"), std::string::npos) << shown;
            EXPECT_EQ(shown.find(UPDATE_TEXT_OTHER_FAILED), std::string::npos) << shown;
            EXPECT_EQ(installed(f.work, false), old_tree);
            EXPECT_FALSE(std::filesystem::exists(
                f.work.file(mode == UpdateModeBase ? ".pickwell-update" : "games/.pickwell-update")));
            // Room again: the same update installs the new tree.
            setRoom(false);
            EXPECT_EQ(runUpdate(mode), "");
            EXPECT_EQ(installed(f.work, true), new_tree);
        }
    }
}

// A line of the journal that marks a row before the row changes and that
// cannot reach the disk (the disk full for that one write, with room again
// after it, as when another program frees some) stops the update before the
// row it announces: the update fails with the cause and leaves the old tree
// with the user's edited file, and installs once it runs again.
TEST(ScriptUpdateDiskFull, AJournalMarkThatCannotReachTheDiskStopsTheStepItAnnounces) {
    for (int mode : {UpdateModeScripts, UpdateModeBase}) {
        const std::string staging = mode == UpdateModeBase ? ".pickwell-update/" : "games/.pickwell-update/";
        for (int mark = 0; mark < (mode == UpdateModeBase ? 3 : 4); mark++) {
            SCOPED_TRACE(std::string(mode == UpdateModeBase ? "program update" : "script update") + ", mark " +
                         std::to_string(mark));
            DiskFixture f;
            installFirst(f, mode);
            if (HasFatalFailure())
                return;
            auto old_tree = installed(f.work, false);
            failMark(mark);
            EXPECT_EQ(runUpdate(mode), "failed: Error writing " + staging + "journal: No space left on device");
            EXPECT_TRUE(disk.mark_failed);
            EXPECT_EQ(installed(f.work, false), old_tree);
            EXPECT_FALSE(std::filesystem::exists(f.work.file(staging)));
            setRoom(false);
            EXPECT_EQ(runUpdate(mode), "");
            EXPECT_EQ(f.work.read(mode == UpdateModeBase ? "data/readme.txt.000" : "games/G/scripts/a.lua.000"),
                      "mine");
        }
    }
}

namespace {

// What the window was told outside the update's screens (the host's tell).
std::vector<std::string> told;

// What the user takes after the failed update: the records of mode queued
// again and driven to the user's answer (freed afterwards), or a start. The
// refusal's text, or "" when the update was queued.
enum NextStep { NEXT_NO, NEXT_CANCEL, NEXT_FAILED_FETCH, NEXT_UPDATE, NEXT_START };
const char* nextName(NextStep step) {
    const char* names[] = {"then No", "then Cancel", "then a failed fetch", "then a successful update",
                           "then a second start"};
    return names[step];
}

std::string tryNext(DiskFixture& f, int mode, NextStep step) {
    if (step == NEXT_START) {
        EXPECT_TRUE(scriptUpdateRecoverAtStart());
        return "";
    }
    bool base = mode == UpdateModeBase;
    if (step == NEXT_FAILED_FETCH)
        f.server.serve(base ? "/Pickwell/base/2.74/manifest.txt.sig" : "/Pickwell/games/G/manifest.txt.sig",
                       "not a signature");
    std::string refused;
    if (!scriptUpdateQueue(scriptUpdateCreate(mode, base ? "2.74" : "G"), &refused))
        return refused;
    if (!base) {
        EXPECT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "common")));
    }
    if (step == NEXT_NO) {
        EXPECT_TRUE(waitUntil(
            [] {
                scriptUpdateTick();
                std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
                for (ScriptUpdate* u : updates)
                    if ((u->state != StateConfirm && u->state != StateDone && u->state != StateOrphansCheck) ||
                        u->in_flight > 0)
                        return false;
                return true;
            },
            20000));
        scriptUpdateConfirm(false);
    } else {
        if (step == NEXT_CANCEL) {
            scriptUpdateTick();
            scriptUpdateCancel();
        }
        EXPECT_TRUE(testRunQueuedUpdates());
        std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
        for (ScriptUpdate* u : updates)
            scriptUpdateDestroy(&u);
        updates.clear();
    }
    updateLockRelease();
    return "";
}

}  // namespace

namespace {

// One row of the table below: the update of mode whose undo (or, after_commit,
// whose steps after the commit) cannot finish, then next.
void pendingRow(int mode, bool after_commit, NextStep next) {
    bool base = mode == UpdateModeBase;
    const std::string user_file = base ? "data/readme.txt" : "games/G/scripts/a.lua",
                      new_text = base ? "r2 longer" : "a2 longer", folder = base ? "data" : "games/G/scripts",
                      staging = base ? ".pickwell-update/" : "games/.pickwell-update/",
                      kept = staging + "old/" + (base ? "data/readme.txt" : "G/scripts/a.lua"),
                      where = base ? "the install folder" : "games/";
    DiskFixture f;
    // However the row ends: no hook, room or record is left to the next.
    struct Cleanup {
        ~Cleanup() {
            step_hook = nullptr;
            setRoom(false);
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            for (ScriptUpdate* u : updates)
                scriptUpdateDestroy(&u);
            updates.clear();
            updateLockRelease();
        }
    } cleanup;
    installFirst(f, mode);
    auto old_tree = installed(f.work, false);
    told.clear();
    scriptUpdateSetHost({nullptr, nullptr, [](const char* title, const char* text) {
                             told.push_back(std::string(title) + ": " + text);
                         }});
    std::string folder_path = f.work.file(folder);
    bool blocked = false;
    step_hook = [&] {
        if (blocked)
            return;
        std::error_code ec;
        if (!after_commit && updatePathExists(f.work.file(kept).c_str()) && f.work.read(user_file) == new_text) {
            // The new file is in: a folder takes its name, and the disk is full.
            std::filesystem::remove(f.work.file(user_file));
            f.work.write(user_file + "/blocker.txt", "b");
            setRoom(true, 0);
            blocked = true;
        } else if (after_commit && f.work.read(staging + "journal").find("\nCOMMITTED\n") != std::string::npos) {
            std::filesystem::rename(folder_path, folder_path + "-real", ec);
            std::filesystem::create_directory_symlink(std::filesystem::path(folder_path + "-real").filename(),
                                                      folder_path, ec);
            blocked = !ec;
        }
    };
    std::string pending;
    {
        ASSERT_TRUE(scriptUpdateQueue(scriptUpdateCreate(mode, base ? "2.74" : "G")));
        if (!base) {
            ASSERT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "common")));
        }
        EXPECT_TRUE(testRunQueuedUpdates());
        step_hook = nullptr;
        setRoom(false);
        std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
        ScriptUpdate* shown = scriptUpdateShown();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->error, !after_commit) << shown->status;
        pending = shown->pending;
        for (ScriptUpdate* u : updates)
            scriptUpdateDestroy(&u);
        updates.clear();
    }
    updateLockRelease();
    ASSERT_TRUE(blocked);
    // The screen names what is pending, its cause and where the file waits.
    EXPECT_NE(pending.find(after_commit ? "was installed but could not be finished: Error keeping the "
                                          "replaced " +
                                              user_file + " as " + user_file + ".000: " + folder + " is a link"
                                        : "could not be undone: Error putting back " + user_file + ": Is a directory"),
              std::string::npos)
        << pending;
    EXPECT_NE(pending.find("kept in " + staging), std::string::npos) << pending;
    EXPECT_EQ(f.work.read(kept), "mine");

    std::string refused = tryNext(f, mode, next);
    EXPECT_EQ(f.work.read(kept), "mine");
    if (next == NEXT_START) {
        // The start tells in the window what is pending and why.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind(std::string(UPDATE_TEXT_PENDING_TITLE) + ": An update of " + where, 0), 0u) << told[0];
        EXPECT_NE(told[0].find(after_commit ? folder + " is a link" : "Is a directory"), std::string::npos) << told[0];
    } else {
        // No update of the folder starts, and the refusal says why.
        EXPECT_NE(refused.find(staging), std::string::npos) << refused;
    }
    // The refusal gave the update lock back: a second copy (its own open of
    // the lock file) can take it.
    int other = open(f.work.file(UPDATE_LOCK_FILE).c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(other, 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "the update lock is still held";
    close(other);

    // The cause is put right: the next start, or the next Update after a
    // refused one, finishes.
    std::error_code ec;
    if (after_commit) {
        std::filesystem::remove(folder_path, ec);
        std::filesystem::rename(folder_path + "-real", folder_path, ec);
    } else {
        std::filesystem::remove_all(f.work.file(user_file), ec);
    }
    told.clear();
    if (next == NEXT_UPDATE) {
        f.serve(secondRelease(mode));
        EXPECT_EQ(runUpdate(mode), after_commit ? "All files up to date" : "");
        EXPECT_FALSE(std::filesystem::exists(f.work.file(staging)));
    } else {
        EXPECT_TRUE(scriptUpdateRecoverAtStart());
        EXPECT_TRUE(told.empty()) << told[0];
        EXPECT_FALSE(std::filesystem::exists(f.work.file(staging)));
        if (!after_commit) {
            EXPECT_EQ(installed(f.work, false), old_tree);
            f.serve(secondRelease(mode));
            EXPECT_EQ(runUpdate(mode), "");
        }
    }
    EXPECT_EQ(f.work.read(user_file), new_text);
    EXPECT_EQ(f.work.read(user_file + ".000"), "mine");
}

}  // namespace

// A script or program update whose undo cannot finish (a folder put at the
// name of the user's edited file once the new file is in, then the disk
// full), and one whose steps after the commit cannot finish (the file's folder
// swapped for a link to it): the user's edited file waits in the staging
// folder. The screen tells what is pending; no later No (a script update's
// question), Cancel, failed fetch, update or start removes it; once the cause
// is gone the next start puts it back (or makes it the backup), and the update
// then installs.
TEST(ScriptUpdateDiskFull, AnUndoOrRollForwardThatCannotFinishKeepsTheUsersFileThroughEveryNextStep) {
    for (int mode : {UpdateModeScripts, UpdateModeBase}) {
        for (bool after_commit : {false, true}) {
            for (NextStep next : {NEXT_NO, NEXT_CANCEL, NEXT_FAILED_FETCH, NEXT_UPDATE, NEXT_START}) {
                if (mode == UpdateModeBase && next == NEXT_NO)
                    continue;  // a program update asks before it starts
                SCOPED_TRACE(std::string(mode == UpdateModeBase ? "program update: " : "script update: ") +
                             (after_commit ? "a roll-forward that fails, " : "an undo that fails, ") + nextName(next));
                pendingRow(mode, after_commit, next);
            }
        }
    }
    scriptUpdateSetHost({nullptr, nullptr});
}

// Seven script updates in a row each change one file the user edited once,
// before the first, and another file the user never touched. Only the edit is
// backed up: the files replaced as they were installed take no backup place,
// so the edit is still there after the seventh. A second edit, before the
// fourth update (as long as the file it replaces), is backed up too, before the
// first.
TEST(ScriptUpdateDiskFull, SevenUpdatesOfAnEditedFileKeepTheUsersEdit) {
    DiskFixture f;
    auto release = [&](int n) {
        std::string v = std::to_string(n);
        f.serve({n,
                 {{"/Pickwell/games/G/", {{"scripts/hello.lua", "hello " + v}, {"scripts/other.lua", "other " + v}}},
                  {"/Pickwell/games/common/", {{"lib/u.inc", "u" + v}}}}});
    };
    release(1);
    ASSERT_EQ(runUpdate(UpdateModeScripts), "");
    f.work.write("games/G/scripts/hello.lua", "mine");
    for (int n = 2; n <= 8; n++) {
        SCOPED_TRACE("update " + std::to_string(n - 1));
        if (n == 5)
            f.work.write("games/G/scripts/hello.lua", "edit 4!");  // as long as "hello 4"
        release(n);
        ASSERT_EQ(runUpdate(UpdateModeScripts), "");
        EXPECT_EQ(f.work.read("games/G/scripts/hello.lua"), "hello " + std::to_string(n));
    }
    auto tree = installed(f.work, true);
    std::map<std::string, std::string> backups;
    for (auto& [name, content] : tree)
        if (name.find(".lua.0") != std::string::npos || name.find(".inc.0") != std::string::npos)
            backups[name] = content;
    std::map<std::string, std::string> expected = {{"games/G/scripts/hello.lua.000", "edit 4!"},
                                                   {"games/G/scripts/hello.lua.001", "mine"}};
    EXPECT_EQ(backups, expected);
}
