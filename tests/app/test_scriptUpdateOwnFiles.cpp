// The updater's own files in the working folder, on both systems: a start
// touches them only when there is something to recover, and clearing the
// staging folder removes everything in it; and the walk every file operation's
// path takes below its root, the same on both systems.
#include "scriptUpdate.h"
#include "scriptUpdateApply.h"

#include "fileTestPlatform.h"
#include "testSupport.h"
#include "updateTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace {
std::function<void()> lock_between;      // runs between the lock's link check and its open, when set
std::function<void(int)> between_steps;  // runs after each file operation of an apply, when set
}  // namespace

void updateApplyTestStep(int step) {
    if (between_steps)
        between_steps(step);
}

void updateLockTestBetween() {
    if (lock_between)
        lock_between();
}

// A start with nothing to recover leaves the working folder as it was, with
// no lock file; one that finds a staging folder or replaced files recovers.
TEST(ScriptUpdateOwnFiles, OnlyAStartWithSomethingToRecoverTakesTheLock) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        bool recovers;
    } cases[] = {
        {"an empty folder", {}, false},
        {"a game's scripts", {{"games/G/scripts/a.lua", "a"}, {"games/G/data/update_serial.txt", "3"}}, false},
        {"a download left in staging", {{"games/.pickwell-update/stage/G/a.lua", "a"}}, true},
        {"a program file left in staging", {{".pickwell-update/stage/PickwellLinux", "p"}}, true},
        {"a replaced file no longer in use", {{".pickwell-replaced/12-0", "old"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work(TempDir::ENTER);
        updateLockRelease();
        for (auto& [name, content] : c.files)
            work.write(name, content);
        auto before = testTreeSnapshot(work.path + "/");
        EXPECT_TRUE(scriptUpdateRecoverAtStart());
        EXPECT_EQ(updatePathExists(UPDATE_LOCK_FILE), c.recovers);
        if (c.recovers) {
            for (const char* left : {".pickwell-update", "games/.pickwell-update", ".pickwell-replaced"})
                EXPECT_FALSE(updatePathExists(left)) << left;
        } else {
            EXPECT_EQ(testTreeSnapshot(work.path + "/"), before);
        }
    }
}

// A staging folder with folders inside, a download that cannot be written,
// and a file without a name part before its dot: a discarded update leaves
// none of it. (Files in old/ are the user's and are never discarded.)
TEST(ScriptUpdateOwnFiles, ADiscardedStagingFolderGoesWithEverythingInIt) {
    for (const char* root : {"", "games/"}) {
        SCOPED_TRACE(root);
        TempDir work(TempDir::ENTER);
        std::string dir = std::string(root) + UPDATE_STAGING_FOLDER;
        work.write(dir + "/stage/G/scripts/deep/a.lua", "a");
        std::string kept = work.write(dir + "/stage/G/ro.lua", "read-only");
        ASSERT_EQ(chmod(kept.c_str(), 0444), 0);
        work.write(dir + "/records/0", "r");
        work.write(dir + "/.hidden", "h");
        work.write("keep.lua", "k");
        updateDiscardStaging(root);
        EXPECT_FALSE(updatePathExists(dir.c_str()));
        std::map<std::string, std::string> expected = {{"keep.lua", "k"}};
        EXPECT_EQ(testTreeSnapshot(work.path + "/"), expected);
    }
}

// A link swapped in at the lock's name between the check for a link and the
// open is not followed: what it leads to is not made, and the lock is not
// taken through it.
TEST(ScriptUpdateOwnFiles, ALinkSwappedInAtTheLocksNameIsNotFollowed) {
    if (const char* missing = fileTestMissing(NEED_LINKS))
        GTEST_SKIP() << missing;
    TempDir work(TempDir::ENTER);
    updateLockRelease();
    TestOutsideFolder outside;
    auto before = outside.contents();
    std::string link = work.file(UPDATE_LOCK_FILE);
    lock_between = [&] { outside.link(link, TEST_LINK_DANGLING); };
    EXPECT_FALSE(updateLockTake());
    lock_between = nullptr;
    EXPECT_FALSE(updatePathExists(outside.dir.file("none.txt").c_str()));
    EXPECT_EQ(outside.contents(), before);
    // The next try removes the link and takes the lock in its own file.
    EXPECT_TRUE(updateLockTake());
    EXPECT_FALSE(updatePathIsLink(link.c_str()));
    updateLockRelease();
    EXPECT_EQ(outside.contents(), before);
}

// A link to a folder outside, holding files named like the update's, swapped
// in inside the updater's folders after each step of an update (where nothing
// of the update is yet): nothing outside changes, and the update installs.
TEST(ScriptUpdateOwnFiles, ALinkSwappedInDuringAnUpdateIsNeverFollowed) {
    if (const char* missing = fileTestMissing(NEED_LINKS))
        GTEST_SKIP() << missing;
    for (const char* name : {"old/G", "old", "records"}) {
        int swaps = 0;
        for (int k = 1; k <= 4; k++) {
            SCOPED_TRACE(std::string(name) + " after step " + std::to_string(k));
            TempDir work(TempDir::ENTER);
            TestOutsideFolder outside;
            for (const char* file : {"a.lua", "G/a.lua", "0"})
                outside.dir.write(file, "outside");
            auto before = outside.contents();
            work.write("games/G/a.lua", "old");
            std::string sha = updateSha256Hex("new", 3);
            ASSERT_EQ(updateStageFile("games/", "G/a.lua", "G/a.lua", "new", 3, 3, sha, testCrc("new"), false), "");
            std::string at = work.file(std::string("games/.pickwell-update/") + name);
            bool swapped = false;
            between_steps = [&](int step) {
                if (step == k && !updatePathExists(at.c_str())) {
                    outside.link(at, TEST_LINK_TO_FOLDER);
                    swapped = true;
                }
            };
            UpdatePlan plan;
            plan.rows.push_back({"G/a.lua", false, true});
            plan.records.push_back({"G/data/manifest.txt", "m"});
            std::string error;
            EXPECT_TRUE(updateApply("games/", plan, &error)) << error;
            between_steps = nullptr;
            swaps += swapped;
            EXPECT_EQ(outside.contents(), before);
            EXPECT_EQ(work.read("games/G/a.lua"), "new");
            EXPECT_EQ(work.read("games/G/a.lua.000"), "old");
            EXPECT_EQ(work.read("games/G/data/manifest.txt"), "m");
            EXPECT_FALSE(updatePathExists("games/.pickwell-update"));
        }
        EXPECT_GT(swaps, 0) << name;
    }
}

// The walk of a path below its root, in the user's tree and in the updater's
// folders alike: each folder on the way is opened as itself (made when asked),
// and a missing folder, a file on the way, a step out of the root or a path
// outside it stops the walk with nothing made.
TEST(ScriptUpdateOwnFiles, EveryPathIsWalkedPartByPartBelowItsRoot) {
    struct Case {
        const char* what;
        const char* root;
        const char* path;
        bool make;
        bool ok;
        bool missing;
        const char* error;   // a part of the error text; "" for any
        const char* folder;  // an entry whose presence afterwards is checked
        bool folder_there;
    } cases[] = {
        {"folders that are there", "games/", "games/G/scripts/a.lua", false, true, false, "", "games/G/scripts", true},
        {"a missing folder of the user's", "games/", "games/G/new/a.lua", false, false, true, "", "games/G/new", false},
        {"the user's missing folders made", "games/", "games/G/new/deep/a.lua", true, true, false, "",
         "games/G/new/deep", true},
        {"the updater's missing folders made", "games/", "games/.pickwell-update/stage/G/a.lua", true, true, false, "",
         "games/.pickwell-update/stage/G", true},
        {"a file on the way", "games/", "games/G/file.txt/a.lua", true, false, false, "", "games/G/file.txt/a.lua",
         false},
        {"a step out of the root makes nothing outside", "games/", "games/G/../../x/a.lua", true, false, false,
         "leads out of games/", "x", false},
        {"a path outside the root makes nothing", "games/", "other/a.lua", true, false, false, "is not below games/",
         "other", false},
        {"a root that is not there", "none/", "none/G/a.lua", false, false, true, "", "none", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work(TempDir::ENTER);
        work.write("games/G/scripts/a.lua", "a");
        work.write("games/G/file.txt", "f");
        {
            UpdatePath at(c.root, c.path, c.make);
            EXPECT_EQ(at.ok, c.ok) << at.error;
            EXPECT_EQ(at.missing, c.missing) << at.error;
            EXPECT_EQ(at.error.empty(), c.ok) << at.error;
            EXPECT_NE(at.error.find(c.error), std::string::npos) << at.error;
            EXPECT_EQ(at.leaf, "a.lua");
        }
        EXPECT_EQ(updatePathExists(c.folder), c.folder_there) << c.folder;
        EXPECT_EQ(work.read("games/G/file.txt"), "f");
    }
}

// The removal of a folder the apply made: only an empty folder goes, never a
// folder with entries or a file in its place.
TEST(ScriptUpdateOwnFiles, OnlyAnEmptyFolderIsRemovedAsAMadeFolder) {
    struct Case {
        const char* what;
        const char* name;
        bool removed;
    } cases[] = {
        {"an empty folder", "games/G/empty", true},
        {"a folder with a file", "games/G/full", false},
        {"a file", "games/G/file.txt", false},
        {"nothing", "games/G/none", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work(TempDir::ENTER);
        work.write("games/G/full/a.lua", "a");
        work.write("games/G/file.txt", "f");
        std::error_code ec;
        ASSERT_TRUE(std::filesystem::create_directory("games/G/empty", ec)) << ec.message();
        auto before = testTreeSnapshot(work.path + "/");
        UpdatePath at("games/", c.name, false);
        ASSERT_TRUE(at.ok) << at.error;
        EXPECT_FALSE(updatePathEntryIsLink(at));
        EXPECT_EQ(updatePathRemoveEmptyFolder(at), c.removed) << at.error;
        EXPECT_EQ(updatePathExists(c.name), !c.removed && std::string(c.name) != "games/G/none");
        EXPECT_EQ(testTreeSnapshot(work.path + "/"), before);
    }
}

// A link at the end of a walked path is an entry of its own, whatever it
// leads to: it is there (a dangling one too, so its name is never taken for
// free), it is a link, and it is never removed as a made folder, nor is what
// it leads to.
TEST(ScriptUpdateOwnFiles, ALinkAtTheEndOfAPathIsAnEntryOfItsOwn) {
    if (const char* missing = fileTestMissing(NEED_LINKS))
        GTEST_SKIP() << missing;
    for (TestLinkKind kind : {TEST_LINK_DANGLING, TEST_LINK_TO_FILE, TEST_LINK_TO_FOLDER}) {
        TestOutsideFolder outside;
        SCOPED_TRACE(outside.kindName(kind));
        auto outside_before = outside.contents();
        TempDir work(TempDir::ENTER);
        work.write("games/G/a.lua", "a");
        outside.link(work.file("games/G/link"), kind);
        UpdatePath at("games/", "games/G/link", false);
        ASSERT_TRUE(at.ok) << at.error;
        EXPECT_TRUE(updatePathEntryExists(at));
        EXPECT_TRUE(updatePathEntryIsLink(at));
        EXPECT_FALSE(updatePathRemoveEmptyFolder(at));
        EXPECT_TRUE(updatePathIsLink(work.file("games/G/link").c_str()));
        EXPECT_EQ(outside.contents(), outside_before);
    }
}
