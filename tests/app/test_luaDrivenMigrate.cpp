// The old-layout clean-up over a temporary working folder: which root copies
// of images/ files go, which stay, and the folders they leave.
#include "luaDrivenMigrate.h"
#include "fileTestPlatform.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> progress_texts;
void recordProgress(const char* text) {
    progress_texts.push_back(text);
}

bool printed(const std::string& line) {
    for (int i = 0; i < 128; i++)
        if (printf_history[i] == line)
            return true;
    return false;
}

TEST(Migrate, DeletesOnlyRootFilesThatImagesHoldByteForByte) {
    TempDir work(TempDir::ENTER);
    struct Row {
        const char* name;
        const char* root;  // the root file written with root_text
        const char* root_text;
        const char* copy;  // written with copy_text; null: none
        const char* copy_text;
        bool root_kept;
    } rows[] = {
        {"equal", "a.png", "AAAA", "images/a.png", "AAAA", false},
        {"different", "b.png", "BBBB", "images/b.png", "bbbb", true},
        {"no images copy", "c.png", "CCCC", nullptr, nullptr, true},
        {"empty files", "e.png", "", "images/e.png", "", true},
        {"equal in a sub-folder", "sub/b.png", "SUB", "images/sub/b.png", "SUB", false},
        {"equal beside another file", "keep/f.png", "FFF", "images/keep/f.png", "FFF", false},
        {"a name already under images/", "images/c.png", "NEW", "images/images/c.png", "NEW", true},
    };
    for (const Row& row : rows) {
        work.write(row.root, row.root_text);
        if (row.copy)
            work.write(row.copy, row.copy_text);
    }
    work.write("keep/other.txt", "stays");
    // images/d.png is the root d.png itself: deleting d.png would leave the
    // link dangling. Where the test cannot make links, d.png has no copy.
    work.write("d.png", "DDDD");
    bool links = fileTestMissing(NEED_LINKS) == nullptr;
    if (links)
        fs::create_symlink("../d.png", work.file("images/d.png"));

    progress_texts.clear();
    moveRootFilesWith(recordProgress);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fs::exists(work.file(row.root)), row.root_kept);
        if (row.copy) {
            EXPECT_EQ(work.read(row.copy), row.copy_text);
        }
    }
    EXPECT_FALSE(fs::exists(work.file("sub"))) << "the emptied folder stays";
    EXPECT_EQ(work.read("keep/other.txt"), "stays");
    EXPECT_EQ(work.read("d.png"), "DDDD");
    if (links) {
        EXPECT_EQ(work.read("images/d.png"), "DDDD");
    }
    ASSERT_FALSE(progress_texts.empty());
    EXPECT_EQ(progress_texts[0], "Finalizing installation...");
    // Every pair is reported, also one whose contents differ.
    EXPECT_TRUE(printed("b.png: exists in root and images\n"));
    EXPECT_TRUE(printed("a.png: exists in root and images\n"));
}

}  // namespace
