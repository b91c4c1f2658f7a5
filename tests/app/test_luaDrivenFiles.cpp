// The finders of a script's files: the order of the game's and the common
// folders, and what they answer when nothing exists.
#include "luaDriven.h"
#include "luaDrivenFiles.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ScriptFiles, GameFileSearchOrder) {
    TempDir work(TempDir::ENTER);
    luaDrivenInitGame("G");
    struct Row {
        const char* name;
        std::vector<const char*> files;  // made before the lookup
        const char* found;               // null: not found
    } rows[] = {
        {"a.wav",
         {"games/G/sounds/a.wav", "games/common/sounds/a.wav", "games/G/a.wav", "games/common/a.wav"},
         "games/G/sounds/a.wav"},
        {"b.wav", {"games/common/sounds/b.wav", "games/G/b.wav", "games/common/b.wav"}, "games/common/sounds/b.wav"},
        {"c.wav", {"games/G/c.wav", "games/common/c.wav"}, "games/G/c.wav"},
        {"d.wav", {"games/common/d.wav"}, "games/common/d.wav"},
        {"e.wav", {"games/other/sounds/e.wav"}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* f : row.files)
            work.write(f, "x");
        char out[1024];
        const char* result = findGameFile(out, sizeof(out), "sounds", row.name);
        if (row.found) {
            EXPECT_EQ(result, out);
            EXPECT_EQ(std::string(out), row.found);
        } else {
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(std::string(out),
                      std::string("Could not find ") + row.name + " in either games/G/sounds or games/common/sounds");
        }
    }
}

TEST(ScriptFiles, ScriptFileFallsBackToCommonThenToTheGamesName) {
    TempDir work(TempDir::ENTER);
    luaDrivenInitGame("G");
    work.write("games/G/both.txt", "game");
    work.write("games/common/both.txt", "common");
    work.write("games/common/shared.txt", "common");
    char out[1024];
    EXPECT_STREQ(findScriptFile(out, sizeof(out), "both.txt"), "games/G/both.txt");
    EXPECT_STREQ(findScriptFile(out, sizeof(out), "shared.txt"), "games/common/shared.txt");
    EXPECT_STREQ(findScriptFile(out, sizeof(out), "none.txt"), "games/G/none.txt");
}

}  // namespace
