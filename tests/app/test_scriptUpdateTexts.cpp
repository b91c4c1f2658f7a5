// The updater's texts: the confirmation's singular and plural forms, the
// progress line with its 0% for an empty download and its 99% cap, and the
// program update's question with and without a web site.
#include "scriptUpdate.h"

#include "scriptUpdateApply.h"

#include <gtest/gtest.h>

TEST(ScriptUpdateTexts, ConfirmationAndProgressTable) {
    const std::string tail =
        "Any locally modified script files will be backed up first.  Download and apply these updates?  This should "
        "take less than a minute on most connections.";
    struct Case {
        int rows, deletions, size, bytes;
        std::string confirm, progress;
    } cases[] = {
        {1, 0, 10, 5, "1 file needs updating for a download size of 10 bytes. " + tail, "50% (5 bytes)"},
        {2, 0, 20, 0, "2 files need updating for a download size of 20 bytes. " + tail, "0% (0 bytes)"},
        {1, 1, 0, 0, "1 file needs to be removed. " + tail, "0% (0 bytes)"},
        {3, 2, 0, 0, "1 file needs updating for a download size of 0 bytes. 2 files need to be removed. " + tail,
         "0% (0 bytes)"},
        {2, 0, 100, 100, "2 files need updating for a download size of 100 bytes. " + tail, "99% (100 bytes)"},
        {2, 0, 100, 995, "2 files need updating for a download size of 100 bytes. " + tail, "99% (995 bytes)"},
    };
    for (const Case& c : cases) {
        ScriptUpdateTotals t;
        t.download_rows = c.rows;
        t.deletions = c.deletions;
        t.download_size = c.size;
        t.file_bytes = c.bytes;
        EXPECT_EQ(scriptUpdateConfirmText(t), c.confirm);
        EXPECT_EQ(scriptUpdateProgressText(t), c.progress);
    }
}

TEST(ScriptUpdateTexts, ProgramQuestionNamesTheSiteOnlyWhenThereIsOne) {
    const std::string head = "This will automatically download and install a new version of the Pickwell executable.  ";
    struct Case {
        const char* site;
        std::string text;
    } cases[] = {
        {"", head + "Do you wish to continue?"},
        {"https://example.org/pickwell",
         head + "Alternatively, you may visit https://example.org/pickwell to download and install the new version "
                "manually.  Do you wish to continue?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scriptUpdateProgramQuestion(c.site), c.text) << c.site;
}

// What an undo or roll-forward that could not finish asks the user to put
// right: room on the disk when its cause is a full disk, else the other causes
// a recovery meets.
TEST(ScriptUpdateTexts, ThePendingTextNamesAFullDisk) {
    const std::string others =
                          "Put that right (a folder made writable, what stands at the name moved away, a link "
                          "replaced by its folder or file), then press Update",
                      full = "Put that right (room made on the disk, which is full), then press Update";
    struct Case {
        const char* root;
        bool back;
        std::string cause, advice;
    } cases[] = {
        {"games/", true, "Error putting back games/G/a.lua: No space left on device", full},
        {"", false, "Error writing data/manifest.base.txt: No space left on device", full},
        {"games/", true, "Error putting back games/G/a.lua: Is a directory", others},
        {"games/", false, "", others},
    };
    for (const Case& c : cases) {
        std::string text = updatePendingText(c.root, c.back, c.cause);
        EXPECT_NE(text.find(c.advice), std::string::npos) << text;
        EXPECT_NE(text.find(c.cause), std::string::npos) << text;
    }
}
