// The script host's folder paths: what its "o", "e" and "Open Folder" buttons
// hand to the desktop.
#include "luaDrivenFolders.h"

#include <gtest/gtest.h>

namespace {

TEST(HostFolders, NativePaths) {
    struct Case {
        const char* path;
        const char* native;
    };
    const Case cases[] = {
        {"C:\\Pickwell/games/ATITD/scripts/", "C:\\Pickwell\\games\\ATITD\\scripts\\"},
        {"C:\\\\Pickwell//games\\/x", "C:\\Pickwell\\games\\x"},
        {"C:\\/games", "C:\\games"},
        // A network path keeps its leading pair; runs after it collapse.
        {"\\\\server\\share//games", "\\\\server\\share\\games"},
        {"//server/share", "\\\\server\\share"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostNativePath(c.path), c.native) << c.path;
}

TEST(HostFolders, GameAndScriptPaths) {
    EXPECT_EQ(hostGameFolder("C:\\Program Files\\Pickwell", "ATITD"), "C:\\Program Files\\Pickwell\\games\\ATITD");
    // The root of a drive ends with its separator already.
    EXPECT_EQ(hostGameFolder("D:\\", "My Game"), "D:\\games\\My Game");
    EXPECT_EQ(hostScriptPath("C:\\P", "games/ATITD/scripts", "farming/flax.lua"),
              "C:\\P\\games\\ATITD\\scripts\\farming\\flax.lua");
    EXPECT_EQ(hostScriptPath("C:\\P", "games/ATITD/scripts", "farming"), "C:\\P\\games\\ATITD\\scripts\\farming");
    // "Open Folder": the scripts folder itself, with its separator.
    EXPECT_EQ(hostScriptPath("C:\\P", "games/ATITD/scripts", ""), "C:\\P\\games\\ATITD\\scripts\\");
    EXPECT_EQ(hostScriptPath("C:\\\xC3\xA4\xE2\x82\xAC", "games/G/scripts", "a.lua"),
              "C:\\\xC3\xA4\xE2\x82\xAC\\games\\G\\scripts\\a.lua");
}

}  // namespace
