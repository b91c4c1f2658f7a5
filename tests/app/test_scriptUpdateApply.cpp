// Staged installation: the checks before staging, the journalled apply with its
// backups, and recovery after a kill at every file operation.
#include "scriptUpdateApply.h"

#include "childWaitSupport.h"
#include "scriptUpdateManifest.h"
#include "testSupport.h"
#include "updateTestSupport.h"
#include "utilFileSystem.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

namespace {

int crash_at = -1;                   // the child dies after this file operation
int steps_seen = 0;                  // the highest operation number reported
std::function<void(int)> step_hook;  // runs after each operation, when set
int last_temporary = -1;             // the number of the last temporary file written

// The installation before the update.
void writeOldTree(const TempDir& dir) {
    dir.write("a/keep.lua", "k");
    dir.write("a/change.lua", "old");
    dir.write("a/change.lua.000", "older");
    dir.write("a/remove.lua", "r");
    dir.write("a/data/manifest.txt", "m1");
}

UpdatePlan testPlan() {
    UpdatePlan plan;
    plan.rows.push_back({"a/remove.lua", true, false});
    plan.rows.push_back({"a/change.lua", false, true});
    plan.rows.push_back({"a/sub/new.lua", false, true});
    plan.records.push_back({"a/data/manifest.txt", "m2"});
    plan.records.push_back({"a/data/last_updated.bin", "abcd"});
    return plan;
}

void stage(const std::string& root, const std::string& name, const std::string& content) {
    std::string sha = updateSha256Hex(content.data(), content.size());
    EXPECT_EQ(updateStageFile(root.c_str(), name.c_str(), name.c_str(), content.data(), content.size(),
                              (int)content.size(), sha, testCrc(content), false),
              "");
}

void stageAll(const std::string& root) {
    stage(root, "a/change.lua", "new");
    stage(root, "a/sub/new.lua", "n");
}

// Every folder below root outside the updater's staging folder, relative to
// root: an undone apply leaves no folder it made.
std::set<std::string> foldersOf(const std::string& root) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::string name = it->path().string().substr(root.size());
        if (it->is_directory() && name.compare(0, 16, ".pickwell-update") != 0)
            out.insert(name);
    }
    return out;
}

}  // namespace

// The file layer's room seam, used here only to learn the number in the
// temporary names of the updater's writes ("<name>.<pid>-<n>.tmp"): the next
// write takes the number after the last one seen.
size_t fsTestDiskRoom(const char* path, size_t size) {
    std::string name = path, tail = "." + std::to_string(getpid()) + "-";
    size_t at = name.rfind(tail);
    if (at != std::string::npos && name.size() > 4 && !name.compare(name.size() - 4, 4, ".tmp"))
        last_temporary = atoi(name.c_str() + at + tail.size());
    return size;
}

// The test seam of the apply: counts the operations and dies on request.
void updateApplyTestStep(int step) {
    steps_seen = step;
    if (step_hook)
        step_hook(step);
    if (step == crash_at)
        _exit(9);
}

namespace {

// Applies plan to root in a child process that dies after operation k, as a
// kill would end the program there; the child's wait status, -1 when no
// child could be made or it did not end in time (a failure of the test).
int applyKilledAt(const std::string& root, const UpdatePlan& plan, int k) {
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        crash_at = k;
        updateApply(root.c_str(), plan, nullptr);
        _exit(0);
    }
    return testWaitChild(pid, "the apply killed after operation " + std::to_string(k));
}

}  // namespace

// The wait for a child of the updater's tests: a child that ends gives its
// status; one that never ends fails the test within the deadline, naming
// the task and where the child stood, and is killed and reaped; a process
// that is no child of the test's fails the test and is left alone. (The
// children here only pause, fork and end: nothing in them waits on a lock
// another thread of the test may hold.)
TEST(ChildWait, AChildThatNeverEndsFailsTheTestInTimeAndIsKilled) {
    pid_t ends = fork();
    ASSERT_GE(ends, 0);
    if (ends == 0)
        _exit(7);
    int status = testWaitChild(ends, "the ending child");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;

    pid_t hangs = fork();
    ASSERT_GE(hangs, 0);
    if (hangs == 0)
        for (;;)
            pause();
    EXPECT_NONFATAL_FAILURE(status = testWaitChild(hangs, "the hanging child", 300),
                            "the hanging child: the child did not end within 300 ms and was killed (State:");
    EXPECT_EQ(status, -1);
    EXPECT_EQ(waitpid(hangs, nullptr, WNOHANG), -1) << "reaped";

    // A grandchild, handed to another parent once its parent ends.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        pid_t grandchild = fork();
        if (grandchild == 0)
            for (;;)
                pause();
        _exit(write(fds[1], &grandchild, sizeof(grandchild)) == sizeof(grandchild) ? 0 : 1);
    }
    close(fds[1]);
    pid_t grandchild = -1;
    ASSERT_EQ(read(fds[0], &grandchild, sizeof(grandchild)), (ssize_t)sizeof(grandchild));
    close(fds[0]);
    testWaitChild(parent, "the grandchild's parent");
    EXPECT_NONFATAL_FAILURE(status = testWaitChild(grandchild, "the grandchild", 300),
                            "the grandchild: the child cannot be waited for: No child processes");
    EXPECT_EQ(status, -1);
    EXPECT_EQ(kill(grandchild, 0), 0) << "left alone";
    kill(grandchild, SIGKILL);
}

TEST(ScriptUpdateApply, StagingChecksSizeHashAndCrc) {
    TempDir dir;
    std::string root = dir.path + "/";
    std::string good = "hello", sha = updateSha256Hex(good.data(), good.size());
    struct Case {
        const char* what;
        std::string data, sha;
        int size, crc;
        std::string error;
    } cases[] = {
        {"good", good, sha, 5, testCrc(good), ""},
        {"cut short", "hell", sha, 5, testCrc(good), "Error downloading x.lua: Size mismatch"},
        {"same size, other bytes", "jello", sha, 5, testCrc(good), "Error downloading x.lua: SHA-256 mismatch"},
        {"crc differs", good, sha, 5, testCrc(good) ^ 1, "Error downloading x.lua: CRC Failure"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(updateStageFile(root.c_str(), "s/x.lua", "x.lua", c.data.data(), c.data.size(), c.size, c.sha, c.crc,
                                  false),
                  c.error)
            << c.what;
    }
    EXPECT_EQ(dir.read(".pickwell-update/stage/s/x.lua"), good);
    // The program file is staged executable for its owner only to write.
    ASSERT_EQ(
        updateStageFile(root.c_str(), "PickwellLinux", "PickwellLinux", good.data(), 5, 5, sha, testCrc(good), true),
        "");
    struct stat st;
    ASSERT_EQ(stat(dir.file(".pickwell-update/stage/PickwellLinux").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    updateDiscardStaging(root.c_str());
    EXPECT_FALSE(std::filesystem::exists(dir.file(".pickwell-update")));
}

TEST(ScriptUpdateApply, ApplyInstallsKeepsBackupsAndLeavesNothingStaged) {
    TempDir dir;
    std::string root = dir.path + "/";
    writeOldTree(dir);
    stageAll(root);
    std::string error;
    ASSERT_TRUE(updateApply(root.c_str(), testPlan(), &error)) << error;
    std::map<std::string, std::string> expected = {
        {"a/keep.lua", "k"},
        {"a/change.lua", "new"},
        {"a/change.lua.000", "old"},
        {"a/change.lua.001", "older"},
        {"a/sub/new.lua", "n"},
        {"a/data/manifest.txt", "m2"},
        {"a/data/last_updated.bin", "abcd"},
    };
    EXPECT_EQ(testTreeSnapshot(root), expected);
}

TEST(ScriptUpdateApply, AFullBackupSetDropsTheOldest) {
    TempDir dir;
    std::string root = dir.path + "/";
    dir.write("f.lua", "cur");
    for (int k = 0; k <= 5; k++)
        dir.write("f.lua.00" + std::to_string(k), "b" + std::to_string(k));
    stage(root, "f.lua", "next");
    UpdatePlan plan;
    plan.rows.push_back({"f.lua", false, true});
    ASSERT_TRUE(updateApply(root.c_str(), plan, nullptr));
    std::map<std::string, std::string> expected = {{"f.lua", "next"},   {"f.lua.000", "cur"}, {"f.lua.001", "b0"},
                                                   {"f.lua.002", "b1"}, {"f.lua.003", "b2"},  {"f.lua.004", "b3"},
                                                   {"f.lua.005", "b4"}};
    EXPECT_EQ(testTreeSnapshot(root), expected);
}

TEST(ScriptUpdateApply, AFailedOperationRollsEverythingBack) {
    TempDir dir;
    std::string root = dir.path + "/";
    writeOldTree(dir);
    auto before = testTreeSnapshot(root);
    // The new file is not staged: moving it in fails after the changed file
    // was already moved in.
    stage(root, "a/change.lua", "new");
    std::string error;
    EXPECT_FALSE(updateApply(root.c_str(), testPlan(), &error));
    EXPECT_EQ(error, "Error writing " + root + "a/sub/new.lua: No such file or directory");
    EXPECT_EQ(testTreeSnapshot(root), before);
}

TEST(ScriptUpdateApply, AFailedApplyRemovesTheFoldersItMade) {
    TempDir dir;
    std::string root = dir.path + "/";
    writeOldTree(dir);
    auto before = testTreeSnapshot(root);
    auto folders = foldersOf(root);
    stageAll(root);
    // The new file's folders a/sub, c/d and b are made; installing b/x.lua
    // fails, as it was not staged.
    stage(root, "c/d/y.lua", "y");
    UpdatePlan plan;
    plan.rows = {{"a/sub/new.lua", false, true}, {"c/d/y.lua", false, true}, {"b/x.lua", false, true}};
    std::string error;
    EXPECT_FALSE(updateApply(root.c_str(), plan, &error));
    EXPECT_EQ(testTreeSnapshot(root), before) << error;
    EXPECT_EQ(foldersOf(root), folders) << error;
}

TEST(ScriptUpdateApply, AFailedApplyTouchesNoRowItDidNotReach) {
    // Nothing staged: the apply fails at its first row. The rows after it,
    // and a first row whose staged file is missing, keep their files.
    struct Case {
        const char* what;
        std::vector<UpdatePlanRow> rows;
    } cases[] = {
        {"change then keep", {{"a/change.lua", false, true}, {"a/keep.lua", false, true}}},
        {"keep then change", {{"a/keep.lua", false, true}, {"a/change.lua", false, false}}},
        {"remove then missing new", {{"a/remove.lua", true, false}, {"a/new.lua", false, true}}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string root = dir.path + "/";
        writeOldTree(dir);
        auto before = testTreeSnapshot(root);
        UpdatePlan plan;
        plan.rows = c.rows;
        std::string error;
        EXPECT_FALSE(updateApply(root.c_str(), plan, &error)) << c.what;
        EXPECT_EQ(testTreeSnapshot(root), before) << c.what << ": " << error;
    }
}

TEST(ScriptUpdateApply, AFailedStepAfterTheCommitIsFinishedByRecovery) {
    TempDir dir;
    std::string root = dir.path + "/";
    writeOldTree(dir);
    stageAll(root);
    // A folder where a record must go: moving the record in fails after the
    // commit, when the new files are already in place.
    dir.write("a/data/last_updated.bin/in-the-way", "x");
    std::string error;
    ASSERT_TRUE(updateApply(root.c_str(), testPlan(), &error)) << error;
    EXPECT_EQ(dir.read("a/change.lua"), "new");
    // The journal and what it still has to move are kept for the recovery.
    EXPECT_TRUE(std::filesystem::exists(dir.file(".pickwell-update/journal")));
    std::filesystem::remove_all(dir.file("a/data/last_updated.bin"));
    EXPECT_EQ(updateRecover(root.c_str()), UPDATE_RECOVERED_FORWARD);
    std::map<std::string, std::string> expected = {
        {"a/keep.lua", "k"},
        {"a/change.lua", "new"},
        {"a/change.lua.000", "old"},
        {"a/change.lua.001", "older"},
        {"a/sub/new.lua", "n"},
        {"a/data/manifest.txt", "m2"},
        {"a/data/last_updated.bin", "abcd"},
    };
    EXPECT_EQ(testTreeSnapshot(root), expected);
}

namespace {

// A file as installed, and an edit of it with the same CRC-32 and another size.
const char INSTALLED[] = "tool 1", SAME_CRC_AS_INSTALLED[] = "my tool 36 f9$Z";

// An update of a tree for the kill-point table: the tree before, its staged
// downloads and its plan, and the tree it must give.
struct KillCase {
    const char* what;
    void (*write_old)(const TempDir& dir);
    void (*stage_new)(const std::string& root);
    UpdatePlan (*plan)();
    std::map<std::string, std::string> new_tree;
};

const KillCase kill_cases[] = {
    // The new files include one in a folder the apply makes (a/sub).
    {"changes, a removal and a new folder",
     writeOldTree,
     stageAll,
     testPlan,
     {{"a/keep.lua", "k"},
      {"a/change.lua", "new"},
      {"a/change.lua.000", "old"},
      {"a/change.lua.001", "older"},
      {"a/sub/new.lua", "n"},
      {"a/data/manifest.txt", "m2"},
      {"a/data/last_updated.bin", "abcd"}}},
    // A folder of the release becomes a file: the folder, with a file of the
    // user's the release never listed, is kept whole as the backup.
    {"a folder becomes a file",
     [](const TempDir& dir) {
         dir.write("a/keep.lua", "k");
         dir.write("a/tools/x.lua", "x");
         dir.write("a/tools/y.lua", "y");
         dir.write("a/tools/mine.txt", "user's");
     },
     [](const std::string& root) { stage(root, "a/tools", "tool file"); },
     [] {
         UpdatePlan plan;
         plan.rows = {{"a/tools/x.lua", true, true}, {"a/tools", false, true}, {"a/tools/y.lua", true, false}};
         plan.records.push_back({"a/data/manifest.txt", "m2"});
         return plan;
     },
     {{"a/keep.lua", "k"},
      {"a/tools", "tool file"},
      {"a/tools.000/x.lua", "x"},
      {"a/tools.000/y.lua", "y"},
      {"a/tools.000/mine.txt", "user's"},
      {"a/data/manifest.txt", "m2"}}},
    // A file of the release becomes a folder, with and without the removal
    // of the file listed.
    {"a file becomes a folder",
     [](const TempDir& dir) {
         dir.write("a/keep.lua", "k");
         dir.write("a/tools", "old tool");
         dir.write("a/tools.000", "older tool");
     },
     [](const std::string& root) {
         stage(root, "a/tools/x.lua", "x");
         stage(root, "a/tools/deep/y.lua", "y");
     },
     [] {
         UpdatePlan plan;
         plan.rows = {{"a/tools/x.lua", false, true}, {"a/tools", true, true}, {"a/tools/deep/y.lua", false, true}};
         plan.records.push_back({"a/data/manifest.txt", "m2"});
         return plan;
     },
     {{"a/keep.lua", "k"},
      {"a/tools/x.lua", "x"},
      {"a/tools/deep/y.lua", "y"},
      {"a/tools.000", "old tool"},
      {"a/tools.001", "older tool"},
      {"a/data/manifest.txt", "m2"}}},
    // Rows without a backup while their file is as installed: the apply
    // looks at each file as it moves it aside. Edited (another size with the
    // same CRC-32, or the same size with another): kept as the backup, also a
    // file moved aside whole to make way for a folder; as installed: no
    // backup. A row without a backup at all takes none even when edited.
    {"files replaced or removed as installed, some edited",
     [](const TempDir& dir) {
         dir.write("a/keep.lua", "k");
         dir.write("a/change.lua", "old");
         dir.write("a/change.lua.000", "older");
         dir.write("a/remove.lua", SAME_CRC_AS_INSTALLED);
         dir.write("a/gone.lua", "g");
         dir.write("a/plain.lua", "edited");
         dir.write("a/tools", "my tool!");
     },
     [](const std::string& root) {
         stage(root, "a/change.lua", "new");
         stage(root, "a/tools/x.lua", "x");
     },
     [] {
         UpdatePlan plan;
         auto installed = [](const char* name, bool remove, const std::string& content) {
             return UpdatePlanRow{name, remove, false, true, (long long)content.size(), (unsigned)testCrc(content)};
         };
         plan.rows = {installed("a/remove.lua", true, INSTALLED),
                      installed("a/gone.lua", true, "g"),
                      {"a/plain.lua", true, false},
                      installed("a/change.lua", false, "old"),
                      {"a/tools/x.lua", false, true},
                      installed("a/tools", true, "old tool")};
         plan.records.push_back({"a/data/manifest.txt", "m2"});
         return plan;
     },
     {{"a/keep.lua", "k"},
      {"a/change.lua", "new"},
      {"a/change.lua.000", "older"},
      {"a/remove.lua.000", SAME_CRC_AS_INSTALLED},
      {"a/tools/x.lua", "x"},
      {"a/tools.000", "my tool!"},
      {"a/data/manifest.txt", "m2"}}},
    {"a file becomes a folder, its removal not listed",
     [](const TempDir& dir) { dir.write("a/tools", "old tool"); },
     [](const std::string& root) { stage(root, "a/tools/x.lua", "x"); },
     [] {
         UpdatePlan plan;
         plan.rows = {{"a/tools/x.lua", false, true}};
         return plan;
     },
     {{"a/tools/x.lua", "x"}, {"a/tools.000", "old tool"}}},
};

}  // namespace

TEST(ScriptUpdateApply, AKillAtEveryOperationLeavesTheOldOrTheNewTree) {
    ASSERT_EQ(testCrc(INSTALLED), testCrc(SAME_CRC_AS_INSTALLED));
    for (const KillCase& c : kill_cases) {
        SCOPED_TRACE(c.what);
        // A run without a kill gives the new tree and the number of
        // operations.
        std::map<std::string, std::string> old_tree;
        std::set<std::string> old_folders, new_folders;
        int total = 0;
        {
            TempDir dir;
            std::string root = dir.path + "/";
            c.write_old(dir);
            old_tree = testTreeSnapshot(root);
            old_folders = foldersOf(root);
            c.stage_new(root);
            steps_seen = 0;
            std::string error;
            ASSERT_TRUE(updateApply(root.c_str(), c.plan(), &error)) << error;
            total = steps_seen;
            ASSERT_EQ(testTreeSnapshot(root), c.new_tree);
            EXPECT_FALSE(std::filesystem::exists(dir.file(".pickwell-update")));
            new_folders = foldersOf(root);
        }
        if (c.plan == testPlan) {
            ASSERT_EQ(old_folders.count("a/sub"), 0u);
            ASSERT_EQ(new_folders.count("a/sub"), 1u);
            ASSERT_GT(total, 8);
        }
        int old_seen = 0, new_seen = 0;
        for (int k = 0; k <= total; k++) {
            TempDir dir;
            std::string root = dir.path + "/";
            c.write_old(dir);
            c.stage_new(root);
            if (k > 0) {
                int status = applyKilledAt(root, c.plan(), k);
                ASSERT_TRUE(WIFEXITED(status));
                EXPECT_EQ(WEXITSTATUS(status), 9) << "k=" << k;
            }
            updateRecover(root.c_str());
            auto tree = testTreeSnapshot(root);
            if (tree == old_tree) {
                old_seen++;
                EXPECT_EQ(foldersOf(root), old_folders) << "k=" << k;
            } else if (tree == c.new_tree) {
                new_seen++;
                EXPECT_EQ(foldersOf(root), new_folders) << "k=" << k;
            } else {
                ADD_FAILURE() << "a mixed tree after a kill at operation " << k;
            }
            // Recovery twice changes nothing.
            updateRecover(root.c_str());
            EXPECT_EQ(testTreeSnapshot(root), tree) << "k=" << k;
        }
        EXPECT_GT(old_seen, 0);
        EXPECT_GT(new_seen, 0);
    }
}

namespace {

// Puts a folder holding a file of its own at every name the journal under root
// lists whose entry waits in old/ while nothing is in its place, so that
// moving it back fails (a file cannot be renamed over a folder with entries).
// The names blocked.
std::vector<std::string> blockMovesBack(const TempDir& dir) {
    std::vector<std::string> blocked;
    std::string journal = dir.read(".pickwell-update/journal");
    if (journal.rfind("pickwell-update-journal\nAPPLYING\n", 0) != 0)
        return blocked;
    for (size_t pos = 0, end; (end = journal.find('\n', pos)) != std::string::npos; pos = end + 1) {
        std::string line = journal.substr(pos, end - pos);
        if (line.size() < 8 || line[5] != '1' ||
            (line.compare(0, 4, "put ") && line.compare(0, 4, "del ") && line.compare(0, 4, "off ")))
            continue;
        std::string name = line.substr(7);
        if (updatePathExists(dir.file(".pickwell-update/old/" + name).c_str()) &&
            !updatePathExists(dir.file(name).c_str())) {
            dir.write(name + "/blocker.txt", "b");
            blocked.push_back(name);
        }
    }
    return blocked;
}

void unblock(const TempDir& dir, const std::vector<std::string>& blocked) {
    for (const std::string& name : blocked)
        std::filesystem::remove_all(dir.file(name));
}

}  // namespace

// A move back from old/ that fails, in the apply's own undo or in the undo a
// start does after a kill: the staging folder keeps what could not be put
// back, the failure is named, and the next start finishes the undo.
TEST(ScriptUpdateApply, AMoveBackThatFailsKeepsTheFileForTheNextStart) {
    {
        SCOPED_TRACE("the apply's own undo");
        TempDir dir;
        std::string root = dir.path + "/";
        writeOldTree(dir);
        auto old_tree = testTreeSnapshot(root);
        // a/sub/new.lua is not staged: its move fails after a/remove.lua went
        // to old/ and the folder is put in its place.
        stage(root, "a/change.lua", "new");
        std::vector<std::string> blocked;
        step_hook = [&](int) {
            if (blocked.empty())
                blocked = blockMovesBack(dir);
        };
        std::string error;
        EXPECT_FALSE(updateApply(root.c_str(), testPlan(), &error));
        step_hook = nullptr;
        ASSERT_EQ(blocked, std::vector<std::string>{"a/remove.lua"});
        EXPECT_EQ(error, "Error writing " + root + "a/sub/new.lua: No such file or directory; Error putting back " +
                             root + "a/remove.lua: Is a directory");
        EXPECT_EQ(dir.read(".pickwell-update/old/a/remove.lua"), "r");
        // Pending: named with its cause, and kept from a discard and from a
        // new apply, which would write over the journal and old/.
        std::string pending = updatePending(root.c_str());
        EXPECT_NE(pending.find("could not be undone: Error putting back " + root + "a/remove.lua: Is a directory"),
                  std::string::npos)
            << pending;
        EXPECT_NE(pending.find("kept in " + root + ".pickwell-update/"), std::string::npos) << pending;
        EXPECT_FALSE(updateDiscardStaging(root.c_str()));
        stageAll(root);
        std::string refused;
        EXPECT_FALSE(updateApply(root.c_str(), testPlan(), &refused));
        EXPECT_EQ(refused, pending);
        EXPECT_EQ(dir.read(".pickwell-update/old/a/remove.lua"), "r");
        // Still in the way at the next start: kept again.
        EXPECT_EQ(updateRecover(root.c_str()), UPDATE_RECOVERED_BACK);
        EXPECT_EQ(dir.read(".pickwell-update/old/a/remove.lua"), "r");
        unblock(dir, blocked);
        EXPECT_EQ(updateRecover(root.c_str()), UPDATE_RECOVERED_BACK);
        EXPECT_EQ(testTreeSnapshot(root), old_tree);
        EXPECT_FALSE(updatePathExists(dir.file(".pickwell-update").c_str()));
    }
    for (const KillCase& c : kill_cases) {
        SCOPED_TRACE(c.what);
        int total = 0, blocked_seen = 0;
        {
            TempDir dir;
            c.write_old(dir);
            c.stage_new(dir.path + "/");
            steps_seen = 0;
            ASSERT_TRUE(updateApply((dir.path + "/").c_str(), c.plan(), nullptr));
            total = steps_seen;
        }
        for (int k = 1; k <= total; k++) {
            TempDir dir;
            std::string root = dir.path + "/";
            c.write_old(dir);
            auto old_tree = testTreeSnapshot(root);
            c.stage_new(root);
            ASSERT_NE(applyKilledAt(root, c.plan(), k), -1);
            std::vector<std::string> blocked = blockMovesBack(dir);
            if (blocked.empty())
                continue;
            blocked_seen++;
            auto kept = testTreeSnapshot(dir.file(".pickwell-update/old/"));
            EXPECT_EQ(updateRecover(root.c_str()), UPDATE_RECOVERED_BACK) << "k=" << k;
            // What could not go back is still there, with the journal.
            auto still = testTreeSnapshot(dir.file(".pickwell-update/old/"));
            for (const std::string& name : blocked) {
                for (const auto& [file, content] : kept) {
                    if (file == name || !file.compare(0, name.size() + 1, name + "/")) {
                        EXPECT_EQ(still[file], content) << "k=" << k << ": " << file;
                    }
                }
            }
            EXPECT_TRUE(updatePathExists(dir.file(".pickwell-update/journal").c_str())) << "k=" << k;
            unblock(dir, blocked);
            EXPECT_EQ(updateRecover(root.c_str()), UPDATE_RECOVERED_BACK) << "k=" << k;
            EXPECT_EQ(testTreeSnapshot(root), old_tree) << "k=" << k;
            EXPECT_FALSE(updatePathExists(dir.file(".pickwell-update").c_str())) << "k=" << k;
        }
        EXPECT_GT(blocked_seen, 0);
    }
}

TEST(ScriptUpdateApply, ATornMarkAtTheJournalsEndIsIgnored) {
    // A kill while a mark was being appended leaves part of its line, without
    // a line feed. For every kill before the commit, the journal gets such a
    // torn last line; the recovery ignores it and gives back the old tree.
    std::map<std::string, std::string> old_tree;
    int total = 0;
    {
        TempDir dir;
        std::string root = dir.path + "/";
        writeOldTree(dir);
        old_tree = testTreeSnapshot(root);
        stageAll(root);
        steps_seen = 0;
        ASSERT_TRUE(updateApply(root.c_str(), testPlan(), nullptr));
        total = steps_seen;
    }
    int torn_seen = 0;
    for (int k = 1; k <= total; k++) {
        TempDir dir;
        std::string root = dir.path + "/";
        writeOldTree(dir);
        stageAll(root);
        ASSERT_NE(applyKilledAt(root, testPlan(), k), -1);
        std::string journal = dir.read(".pickwell-update/journal");
        if (journal.rfind("pickwell-update-journal\nAPPLYING\n", 0) != 0)
            continue;  // not begun, or past the commit
        dir.write(".pickwell-update/journal", journal + "a");
        torn_seen++;
        EXPECT_EQ(updateRecover(root.c_str()), UPDATE_RECOVERED_BACK) << "k=" << k;
        EXPECT_EQ(testTreeSnapshot(root), old_tree) << "k=" << k;
    }
    EXPECT_GT(torn_seen, 4);
}

TEST(ScriptUpdateApply, TheProgramFileIsInPlaceAtEveryKill) {
    const std::string old_program = "#!/bin/sh\n# old\n", new_program = "#!/bin/sh\n# new\n";
    auto prepare = [&](const TempDir& dir) {
        dir.write("PickwellLinux", old_program);
        dir.write("data/manifest.base.txt", "m1");
        stage(dir.path + "/", "PickwellLinux", new_program);
        stage(dir.path + "/", "data/readme.txt", "r");
    };
    UpdatePlan plan;
    plan.rows.push_back({"PickwellLinux", false, true});
    plan.rows.push_back({"data/readme.txt", false, true});
    plan.records.push_back({"data/manifest.base.txt", "m2"});
    int total = 0;
    {
        TempDir dir;
        prepare(dir);
        steps_seen = 0;
        ASSERT_TRUE(updateApply((dir.path + "/").c_str(), plan, nullptr));
        total = steps_seen;
    }
    for (int k = 1; k <= total; k++) {
        TempDir dir;
        std::string root = dir.path + "/";
        prepare(dir);
        ASSERT_NE(applyKilledAt(root, plan, k), -1);
        // Before any recovery: a whole program, old or new, is in place.
        std::string program = dir.read("PickwellLinux");
        EXPECT_TRUE(program == old_program || program == new_program) << "k=" << k << ": " << program;
        // The recovery's answer says whether the program may have changed,
        // and what is in place then matches the journal's outcome.
        UpdateRecovery r = updateRecover(root.c_str());
        program = dir.read("PickwellLinux");
        if (r == UPDATE_RECOVERED_BACK)
            EXPECT_EQ(program, old_program) << "k=" << k;
        else
            EXPECT_EQ(program, new_program) << "k=" << k;
    }
}

// Links at the updater's own names under a root, leading to a folder outside:
// a recovery, a staged and applied update and a discarded staging folder each
// remove the link as a link, and what it leads to stays as it was.
TEST(ScriptUpdateApply, LinksAtTheUpdatersOwnNamesAreRemovedNeverFollowed) {
    const char* rollback = "pickwell-update-journal\nAPPLYING\nput 11 keep.txt\nat 0\n";
    const char* rollforward = "pickwell-update-journal\nCOMMITTED\nput 11 keep.txt\n";
    struct Case {
        const char* name;     // where the link is made
        const char* journal;  // a journal of an interrupted update beside it, or null
    } cases[] = {
        {".pickwell-update", nullptr},
        {".pickwell-replaced", nullptr},
        {".pickwell-update/journal", nullptr},
        {".pickwell-update/stage", nullptr},
        // An interrupted update would bring the replaced file back from old/,
        // or keep it as a backup: not from outside.
        {".pickwell-update/old", rollback},
        {".pickwell-update/old", rollforward},
        {".pickwell-update/records", "pickwell-update-journal\nCOMMITTED\nrec 0 data/manifest.txt\n"},
    };
    for (const Case& c : cases) {
        for (TestLinkKind kind : {TEST_LINK_TO_FOLDER, TEST_LINK_TO_FILE, TEST_LINK_DANGLING}) {
            SCOPED_TRACE(std::string(c.name) + " " + TestOutsideFolder::kindName(kind) +
                         (c.journal ? " beside a journal" : ""));
            TestOutsideFolder outside;
            auto outside_before = outside.contents();
            TempDir dir;
            std::string root = dir.path + "/", link = dir.file(c.name);
            dir.write("keep.txt", "mine");
            auto mine = testTreeSnapshot(root);
            if (c.journal)
                dir.write(".pickwell-update/journal", c.journal);
            outside.link(link, kind);

            updateRecover(root.c_str());
            EXPECT_EQ(outside.contents(), outside_before) << "after a recovery";
            EXPECT_FALSE(updatePathExists(link.c_str()));
            EXPECT_EQ(testTreeSnapshot(root), mine);

            if (!updatePathExists(link.c_str()))
                outside.link(link, kind);
            stage(root, "a.lua", "new");
            UpdatePlan plan;
            plan.rows.push_back({"a.lua", false, true});
            plan.records.push_back({"data/manifest.txt", "m"});
            std::string error;
            EXPECT_TRUE(updateApply(root.c_str(), plan, &error)) << error;
            EXPECT_EQ(outside.contents(), outside_before) << "after an update";
            EXPECT_EQ(dir.read("a.lua"), "new");
            EXPECT_EQ(dir.read("data/manifest.txt"), "m");
            EXPECT_EQ(dir.read("keep.txt"), "mine");

            if (!updatePathExists(link.c_str()))
                outside.link(link, kind);
            updateDiscardStaging(root.c_str());
            EXPECT_EQ(outside.contents(), outside_before) << "after a discard";
            EXPECT_FALSE(updatePathExists(dir.file(".pickwell-update").c_str()));
        }
    }
}

namespace {

// What a hook swaps in between two steps of an update: a symbolic link to the
// outside folder or to its file, or a hard link to its file.
enum SwapKind { SWAP_LINK_TO_FOLDER, SWAP_LINK_TO_FILE, SWAP_HARD_LINK };

// Swaps a link of kind in at path: where nothing is or an empty folder is
// (over_file false), or where a file of the update is (over_file true). True
// when it swapped.
bool swapIn(const std::string& path, const TestOutsideFolder& outside, SwapKind kind, bool over_file) {
    std::error_code ec;
    auto type = std::filesystem::symlink_status(path, ec).type();
    bool missing = type == std::filesystem::file_type::not_found;
    bool empty_folder = type == std::filesystem::file_type::directory && std::filesystem::is_empty(path, ec);
    if (over_file ? type != std::filesystem::file_type::regular : !(missing || empty_folder))
        return false;
    std::filesystem::remove(path, ec);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (kind == SWAP_LINK_TO_FOLDER)
        std::filesystem::create_directory_symlink(outside.dir.path, path, ec);
    else if (kind == SWAP_LINK_TO_FILE)
        std::filesystem::create_symlink(outside.dir.file("keep.txt"), path, ec);
    else
        std::filesystem::create_hard_link(outside.dir.file("keep.txt"), path, ec);
    EXPECT_FALSE(ec) << "cannot swap a link in at " << path;
    return !ec;
}

// Makes folder one whose entries cannot be removed (read-only, or for the
// superuser immutable), or undoes it; false when the system does not allow it.
bool lockFolder(const std::string& folder, bool locked) {
    if (geteuid() != 0)
        return chmod(folder.c_str(), locked ? 0555 : 0755) == 0;
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = locked ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
}

// Files in the outside folder named like the update's files and records,
// where a followed link would lead the updater.
void withTheUpdatesNames(const TestOutsideFolder& outside) {
    for (const char* name :
         {"change.lua", "remove.lua", "sub/new.lua", "a/change.lua", "a/remove.lua", "a/sub/new.lua", "0", "1"})
        outside.dir.write(name, "outside");
}

}  // namespace

// A link at a path of the user's that the update changes, or on the way to
// one: the user's entry, which the update neither follows nor moves. The
// update is refused before anything moves, naming the link; the link, what it
// leads to and the tree stay as they were.
TEST(ScriptUpdateApply, ALinkAtAUsersPathRefusesTheUpdateBeforeAnythingMoves) {
    enum Target { INSIDE_FILE, OUTSIDE_FILE, OUTSIDE_FOLDER, DANGLING };
    struct Case {
        const char* what;
        const char* link;  // in the tree of writeOldTree
        Target target;
    } cases[] = {
        {"a replaced file linked to a file inside the game", "a/change.lua", INSIDE_FILE},
        {"a replaced file linked to a file outside", "a/change.lua", OUTSIDE_FILE},
        {"a replaced file's dangling link", "a/change.lua", DANGLING},
        {"a removed file linked outside", "a/remove.lua", OUTSIDE_FILE},
        {"a new file's dangling link", "a/sub/new.lua", DANGLING},
        {"a new file's folder linked outside", "a/sub", OUTSIDE_FOLDER},
        {"a record's folder linked outside", "a/data", OUTSIDE_FOLDER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestOutsideFolder outside;
        withTheUpdatesNames(outside);
        auto outside_before = outside.contents();
        TempDir dir;
        std::string root = dir.path + "/", link = dir.file(c.link);
        writeOldTree(dir);
        std::error_code ec;
        std::filesystem::remove_all(link, ec);
        std::filesystem::create_directories(std::filesystem::path(link).parent_path(), ec);
        if (c.target == INSIDE_FILE)
            std::filesystem::create_symlink("keep.lua", link, ec);
        else if (c.target == OUTSIDE_FOLDER)
            std::filesystem::create_directory_symlink(outside.dir.path, link, ec);
        else
            outside.link(link, c.target == DANGLING ? TEST_LINK_DANGLING : TEST_LINK_TO_FILE);
        ASSERT_FALSE(ec);
        std::string target = std::filesystem::read_symlink(link, ec).string();
        auto before = testTreeSnapshot(root);
        stageAll(root);
        std::string error;
        EXPECT_FALSE(updateApply(root.c_str(), testPlan(), &error));
        EXPECT_EQ(error, "Cannot update " + link +
                             ": it is a link, which the update neither follows nor replaces. Replace the link by the "
                             "folder or file it leads to (move that into its place), then update again; a link at " +
                             root + " as a whole is fine");
        EXPECT_EQ(std::filesystem::read_symlink(link, ec).string(), target);
        EXPECT_EQ(testTreeSnapshot(root), before);
        EXPECT_EQ(outside.contents(), outside_before);
        EXPECT_FALSE(updatePathExists(dir.file(".pickwell-update").c_str()));
        EXPECT_EQ(updateRecover(root.c_str()), UPDATE_RECOVERED_NOTHING);
        EXPECT_EQ(testTreeSnapshot(root), before);
    }
}

// A link swapped in inside the updater's own folders between two steps of an
// update, at every step: nothing outside changes, and the update either
// installs or stops with its cause, leaving the old or the new tree.
TEST(ScriptUpdateApply, LinksMadeInsideTheUpdatersFoldersDuringAnUpdateAreNeverFollowed) {
    struct Case {
        const char* name;  // below the staging folder
        SwapKind kind;
        bool over_file;
        bool temporary = false;      // at the name the next write to name takes for its new file
        const char* lost = nullptr;  // a backup the swap takes the place of, lost with it
    } cases[] = {
        {"old/a", SWAP_LINK_TO_FOLDER, false},
        {"old", SWAP_LINK_TO_FOLDER, false},
        {"records", SWAP_LINK_TO_FOLDER, false},
        {"records/1", SWAP_LINK_TO_FILE, false},
        {"records/0", SWAP_HARD_LINK, false},
        {"stage/a/sub", SWAP_LINK_TO_FOLDER, false},
        {"stage/a/change.lua", SWAP_LINK_TO_FILE, true},
        {"stage/a/change.lua", SWAP_HARD_LINK, true},
        // The replaced file kept in old/ swapped for a link: the link never
        // reaches the user's tree as its backup.
        {"old/a/change.lua", SWAP_LINK_TO_FILE, true, false, "a/change.lua.000"},
        // The journal swapped for a link: a mark is never appended through it.
        {"journal", SWAP_LINK_TO_FILE, true},
        // A link waiting at the temporary name of the next write.
        {"journal", SWAP_LINK_TO_FILE, false, true},
        {"records/0", SWAP_LINK_TO_FILE, false, true},
        {"records/1", SWAP_LINK_TO_FILE, false, true},
    };
    const std::map<std::string, std::string>& new_tree = kill_cases[0].new_tree;
    int total = 0;
    {
        TempDir dir;
        writeOldTree(dir);
        stageAll(dir.path + "/");
        steps_seen = 0;
        ASSERT_TRUE(updateApply((dir.path + "/").c_str(), testPlan(), nullptr));
        total = steps_seen;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.kind == SWAP_HARD_LINK      ? " hard link"
                                            : c.kind == SWAP_LINK_TO_FILE ? " link to a file"
                                                                          : " link to a folder"));
        int swaps = 0;
        for (int k = 1; k <= total; k++) {
            TestOutsideFolder outside;
            withTheUpdatesNames(outside);
            auto outside_before = outside.contents();
            TempDir dir;
            std::string root = dir.path + "/";
            writeOldTree(dir);
            auto old_tree = testTreeSnapshot(root);
            stageAll(root);
            bool swapped = false;
            step_hook = [&](int step) {
                std::string at = dir.file(std::string(".pickwell-update/") + c.name);
                if (c.temporary)
                    at += "." + std::to_string(getpid()) + "-" + std::to_string(last_temporary + 1) + ".tmp";
                if (step == k)
                    swapped = swapIn(at, outside, c.kind, c.over_file);
            };
            std::string error;
            bool installed = updateApply(root.c_str(), testPlan(), &error);
            step_hook = nullptr;
            swaps += swapped;
            EXPECT_EQ(outside.contents(), outside_before) << "k=" << k;
            updateRecover(root.c_str());
            EXPECT_EQ(outside.contents(), outside_before) << "k=" << k;
            auto tree = testTreeSnapshot(root);
            auto new_tree_lost = new_tree;
            if (c.lost)
                new_tree_lost.erase(c.lost);
            if (installed)
                EXPECT_TRUE(tree == new_tree || (swapped && tree == new_tree_lost))
                    << "k=" << k << ": " << testing::PrintToString(tree);
            else
                EXPECT_EQ(tree, old_tree) << "k=" << k << ": " << error;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
                EXPECT_FALSE(entry.is_symlink()) << "k=" << k << ": " << entry.path();
            EXPECT_TRUE(installed || !error.empty()) << "k=" << k;
            EXPECT_FALSE(updatePathExists(dir.file(".pickwell-update").c_str())) << "k=" << k;
        }
        EXPECT_GT(swaps, 0);
    }
}

// A folder of the user's tree (or one the apply made for new files) swapped
// for a link to a folder outside at any step of an update that then fails
// (its last file was not staged), the undo's own steps included: no step
// reads, moves or writes through the link, so nothing outside changes; what
// the undo could not put back or take back waits in the staging folder, and
// once the folder is back the next start finishes.
TEST(ScriptUpdateApply, AFolderOfTheUsersSwappedForALinkIsNeverFollowed) {
    auto write_old = [](const TempDir& dir) {
        dir.write("G/keep.lua", "k");
        dir.write("G/scripts/a.lua", "old a");
        dir.write("G/scripts/b.lua", "old b");
    };
    auto stage_new = [](const std::string& root) {
        stage(root, "G/scripts/a.lua", "new a");
        stage(root, "G/scripts/c.lua", "new c");
        stage(root, "G/extra/n.lua", "new n");
    };
    // G/extra is a folder the apply makes, holding only a new file.
    UpdatePlan plan;
    plan.rows = {{"G/scripts/a.lua", false, true},
                 {"G/scripts/c.lua", false, true},
                 {"G/scripts/b.lua", true, true},
                 {"G/extra/n.lua", false, true},
                 {"G/z.lua", false, true}};
    plan.records.push_back({"G/data/manifest.txt", "m"});
    int total = 0;
    {
        TempDir dir;
        write_old(dir);
        stage_new(dir.path + "/");
        steps_seen = 0;
        ASSERT_FALSE(updateApply((dir.path + "/").c_str(), plan, nullptr));
        total = steps_seen;
    }
    for (const char* folder : {"G/scripts", "G", "G/extra"}) {
        SCOPED_TRACE(folder);
        int swaps = 0;
        for (int k = 1; k <= total; k++) {
            TestOutsideFolder outside;
            for (const char* name :
                 {"a.lua", "b.lua", "c.lua", "n.lua", "scripts/a.lua", "scripts/b.lua", "scripts/c.lua", "extra/n.lua"})
                outside.dir.write(name, "outside");
            auto outside_before = outside.contents();
            TempDir dir;
            std::string root = dir.path + "/", at = dir.file(folder), real = at + "-real";
            write_old(dir);
            auto old_tree = testTreeSnapshot(root);
            stage_new(root);
            bool swapped = false;
            step_hook = [&](int step) {
                std::error_code ec;
                if (step != k || !std::filesystem::is_directory(std::filesystem::symlink_status(at, ec)))
                    return;
                std::filesystem::rename(at, real, ec);
                std::filesystem::create_directory_symlink(outside.dir.path, at, ec);
                swapped = !ec;
            };
            std::string error;
            EXPECT_FALSE(updateApply(root.c_str(), plan, &error)) << "k=" << k;
            step_hook = nullptr;
            EXPECT_EQ(outside.contents(), outside_before) << "k=" << k << ": " << error;
            updateRecover(root.c_str());
            EXPECT_EQ(outside.contents(), outside_before) << "k=" << k;
            if (swapped) {
                swaps++;
                std::filesystem::remove(at);
                std::filesystem::rename(real, at);
                updateRecover(root.c_str());
            }
            EXPECT_EQ(testTreeSnapshot(root), old_tree) << "k=" << k << ": " << error;
            EXPECT_FALSE(updatePathExists(dir.file(".pickwell-update").c_str())) << "k=" << k;
        }
        EXPECT_GT(swaps, 0);
    }
}

// A link swapped in that cannot be removed stops the update with its cause;
// nothing outside changes and the old tree stays.
TEST(ScriptUpdateApply, ALinkThatCannotBeRemovedStopsTheUpdateWithItsCause) {
    TestOutsideFolder outside;
    withTheUpdatesNames(outside);
    auto outside_before = outside.contents();
    TempDir dir;
    std::string root = dir.path + "/";
    writeOldTree(dir);
    auto old_tree = testTreeSnapshot(root);
    stageAll(root);
    std::string old_folder = dir.file(".pickwell-update/old");
    bool locked = false;
    // After the journal is written, before the first file is moved aside.
    step_hook = [&](int step) {
        if (step == 1 && swapIn(old_folder + "/a", outside, SWAP_LINK_TO_FOLDER, false))
            locked = lockFolder(old_folder, true);
    };
    std::string error;
    bool installed = updateApply(root.c_str(), testPlan(), &error);
    step_hook = nullptr;
    if (!locked)
        GTEST_SKIP() << "this system lets every entry of a folder be removed";
    EXPECT_FALSE(installed);
    std::string cause = "Error backing up " + root + "a/remove.lua: Cannot remove the link " + root +
                        ".pickwell-update/old/a: " + strerror(geteuid() == 0 ? EPERM : EACCES);
    EXPECT_EQ(error, cause);
    EXPECT_EQ(outside.contents(), outside_before);
    EXPECT_EQ(testTreeSnapshot(root), old_tree);
    ASSERT_TRUE(lockFolder(old_folder, false));
    updateRecover(root.c_str());
    EXPECT_EQ(outside.contents(), outside_before);
    EXPECT_EQ(testTreeSnapshot(root), old_tree);
    EXPECT_FALSE(updatePathExists(dir.file(".pickwell-update").c_str()));
}

// A crafted journal of an interrupted update whose rows name files outside
// the root: the recovery refuses the journal and leaves those files as they
// were.
TEST(ScriptUpdateApply, AJournalNamingFilesOutsideTheRootIsRefused) {
    const char* rows[] = {
        "put 00 ../outside.txt", "del 11 ../outside.txt", "put 11 a/../../outside.txt",
        "off 11 ../outside.txt", "put 00 /outside.txt",
    };
    for (const char* state : {"APPLYING", "COMMITTED"}) {
        for (const char* row : rows) {
            SCOPED_TRACE(std::string(state) + ": " + row);
            TempDir dir;
            std::string root = dir.file("root") + "/";
            dir.write("outside.txt", "mine");
            dir.write("root/keep.txt", "k");
            dir.write("root/.pickwell-update/stage/outside.txt", "staged");
            dir.write("root/.pickwell-update/journal",
                      std::string("pickwell-update-journal\n") + state + "\n" + row + "\nat 0\n");
            auto before = testTreeSnapshot(dir.path + "/");
            before.erase("root/.pickwell-update/journal");
            before.erase("root/.pickwell-update/stage/outside.txt");
            EXPECT_EQ(updateRecover(root.c_str()), UPDATE_RECOVERED_NOTHING);
            EXPECT_EQ(testTreeSnapshot(dir.path + "/"), before);
        }
    }
}
