// The Windows updater's reading of reparse points, through the path an update
// takes: the walk of a path, the link checks of its operations and the
// removal of a folder the update made. Wine makes no reparse point, so the
// tag the updater reads comes from the seam: a plain file or folder of the
// test stands for an entry carrying the tag of a cloud-synced file, a
// symbolic link or a junction, or one whose tag cannot be read.
#include "scriptUpdateApply.h"
#include "scriptUpdateApplyWin.h"
#include "updateTestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

const unsigned long CLOUD_FILE = 0x9000001AUL, CLOUD_FOLDER = 0x9000701AUL, ONEDRIVE_FILE = 0x80000021UL,
                    SYMBOLIC_LINK = 0xA000000CUL, JUNCTION = 0xA0000003UL;
const unsigned long UNREADABLE = 0;  // the tag of the entry cannot be read

// The entries the seam makes reparse points, by the path the updater gives,
// with their tag (UNREADABLE: reading it fails).
std::map<std::string, unsigned long> g_tags;

bool taggedRead(const char* path, void*, unsigned long* attributes, unsigned long* tag) {
    std::string name = path;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    auto it = g_tags.find(name);
    *tag = 0;
    if (it == g_tags.end())
        return true;
    *attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    *tag = it->second;
    return it->second != UNREADABLE;
}

std::function<void()> g_between_steps;  // runs after each file operation of an update, when set

// Installs the seam for one test and takes it away again.
struct Tagged {
    explicit Tagged(std::map<std::string, unsigned long> tags) {
        g_tags = std::move(tags);
        updateReparseTagSetFunction(taggedRead);
    }
    ~Tagged() {
        updateReparseTagSetFunction(nullptr);
        g_tags.clear();
    }
};

struct Kind {
    const char* what;
    unsigned long tag;
    bool link;
};
const Kind kinds[] = {
    {"a cloud-synced file", CLOUD_FILE, false},
    {"a cloud-synced folder", CLOUD_FOLDER, false},
    {"a OneDrive file", ONEDRIVE_FILE, false},
    {"a symbolic link", SYMBOLIC_LINK, true},
    {"a junction", JUNCTION, true},
    {"a tag that cannot be read", UNREADABLE, true},
};

// A reparse point on the way to a path of the user's: one that is the entry
// itself (a cloud-synced folder) is walked through and the file below it is
// read; a link stops the walk, naming it.
TEST(ScriptUpdateApplyWin, AReparsePointOnTheWayIsWalkedUnlessItIsALink) {
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        TempDir work(TempDir::ENTER);
        work.write("games/G/scripts/a.lua", "a");
        Tagged tags({{"games/G/scripts", k.tag}});
        UpdatePath at("games/", "games/G/scripts/a.lua", false);
        EXPECT_EQ(at.ok, !k.link) << at.error;
        if (k.link) {
            EXPECT_NE(at.error.find("games/G/scripts is a link"), std::string::npos) << at.error;
            continue;
        }
        std::string text;
        EXPECT_TRUE(updatePathRead(at, &text)) << at.error;
        EXPECT_EQ(text, "a");
    }
}

// A reparse point at the end of a path is an entry of its own: one that is
// the file itself is read, and a write replaces it as a file; a link is
// never read through.
TEST(ScriptUpdateApplyWin, AReparsePointAtTheEndIsTheFileUnlessItIsALink) {
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        TempDir work(TempDir::ENTER);
        work.write("games/G/a.lua", "a");
        Tagged tags({{"games/G/a.lua", k.tag}});
        UpdatePath at("games/", "games/G/a.lua", false);
        ASSERT_TRUE(at.ok) << at.error;
        EXPECT_EQ(updatePathIsLink("games/G/a.lua"), k.link);
        EXPECT_EQ(updatePathEntryIsLink(at), k.link);
        std::string text;
        EXPECT_EQ(updatePathRead(at, &text), !k.link) << at.error;
        if (!k.link) {
            EXPECT_EQ(text, "a");
        }
    }
}

// The roll-back removes the folders an update made once they are empty: a
// folder carrying a link's tag is not one it made and stays, and so does one
// whose tag cannot be read; a cloud-synced empty folder goes.
TEST(ScriptUpdateApplyWin, AMadeFolderCarryingALinksTagIsNeverRemoved) {
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        TempDir work(TempDir::ENTER);
        work.write("games/G/a.lua", "a");
        ASSERT_TRUE(CreateDirectoryA("games/G/made", nullptr));
        Tagged tags({{"games/G/made", k.tag}});
        UpdatePath at("games/", "games/G/made", false);
        ASSERT_TRUE(at.ok) << at.error;
        EXPECT_EQ(updatePathRemoveEmptyFolder(at), !k.link) << at.error;
        EXPECT_EQ(updatePathExists("games/G/made"), k.link);
        EXPECT_EQ(work.read("games/G/a.lua"), "a");
    }
}

// A whole update of a game whose scripts folder and file carry a tag: in a
// cloud-synced folder the file is replaced (the old one kept as .000); a link
// on the way or at the file's name refuses the update with nothing changed.
TEST(ScriptUpdateApplyWin, AnUpdateGoesThroughACloudSyncedFolderAndStopsAtALink) {
    for (const char* tagged : {"games/G/scripts", "games/G/scripts/a.lua"}) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(k.what) + " at " + tagged);
            TempDir work(TempDir::ENTER);
            updateLockRelease();
            work.write("games/G/scripts/a.lua", "old");
            std::string sha = updateSha256Hex("new", 3);
            ASSERT_EQ(updateStageFile("games/", "G/scripts/a.lua", "G/scripts/a.lua", "new", 3, 3, sha, testCrc("new"),
                                      false),
                      "");
            Tagged tags({{tagged, k.tag}});
            UpdatePlan plan;
            plan.rows.push_back({"G/scripts/a.lua", false, true});
            plan.records.push_back({"G/data/manifest.txt", "m"});
            std::string error;
            ASSERT_TRUE(updateLockTake());
            EXPECT_EQ(updateApply("games/", plan, &error), !k.link) << error;
            updateLockRelease();
            if (k.link) {
                EXPECT_NE(error.find(tagged), std::string::npos) << error;
                EXPECT_EQ(work.read("games/G/scripts/a.lua"), "old");
                EXPECT_FALSE(updatePathExists("games/G/scripts/a.lua.000"));
            } else {
                EXPECT_EQ(work.read("games/G/scripts/a.lua"), "new");
                EXPECT_EQ(work.read("games/G/scripts/a.lua.000"), "old");
                EXPECT_EQ(work.read("games/G/data/manifest.txt"), "m");
            }
        }
    }
}

// An update that fails at its second file (held open by another program) is
// undone: the new file in a folder the update made goes back to the staging
// folder, and the made folder goes once empty, unless it carries a link's tag
// by then (or one that cannot be read): that is not the folder the update
// made, and it stays.
TEST(ScriptUpdateApplyWin, TheUndoNeverRemovesAFolderCarryingALinksTagAsAMadeFolder) {
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        TempDir work(TempDir::ENTER);
        updateLockRelease();
        work.write("games/G/held.lua", "held");
        for (const char* name : {"G/new/b.lua", "G/held.lua"}) {
            std::string sha = updateSha256Hex("new", 3);
            ASSERT_EQ(updateStageFile("games/", name, name, "new", 3, 3, sha, testCrc("new"), false), "");
        }
        HANDLE held = CreateFileA("games/G/held.lua", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        Tagged tags({});
        bool tagged = false;
        // Once the new file has gone back out of the made folder, the folder
        // carries the tag.
        g_between_steps = [&] {
            if (!tagged && updatePathExists("games/G/new") && !updatePathExists("games/G/new/b.lua")) {
                g_tags["games/G/new"] = k.tag;
                tagged = true;
            }
        };
        UpdatePlan plan;
        plan.rows.push_back({"G/new/b.lua", false, true});
        plan.rows.push_back({"G/held.lua", false, true});
        std::string error;
        ASSERT_TRUE(updateLockTake());
        EXPECT_FALSE(updateApply("games/", plan, &error));
        g_between_steps = nullptr;
        updateLockRelease();
        CloseHandle(held);
        EXPECT_NE(error.find("games/G/held.lua"), std::string::npos) << error;
        EXPECT_TRUE(tagged) << "the new file never went back out of the made folder";
        EXPECT_EQ(updatePathExists("games/G/new"), k.link) << error;
        EXPECT_FALSE(updatePathExists("games/G/new/b.lua"));
        EXPECT_EQ(work.read("games/G/held.lua"), "held");
    }
}

}  // namespace

void updateApplyTestStep(int) {
    if (g_between_steps)
        g_between_steps();
}
