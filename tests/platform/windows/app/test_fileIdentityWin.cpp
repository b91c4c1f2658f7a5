// The Windows file questions of the application: whether two paths name one
// file (the C runtime's stat numbers every file 0 there, so it cannot tell),
// whether an update step's path exists, and which reparse points the updater
// takes for links.
#include "fileIdentity.h"
#include "scriptUpdateApply.h"
#include "scriptUpdateApplyWin.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct Folder {
    std::string path;
    Folder() {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        path = std::string(temp) + "pickwell-identity-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(path.c_str(), nullptr);
    }
    ~Folder() {
        for (const char* name : {"a.txt", "b.txt", "sub/c.txt"})
            DeleteFileA((path + "/" + name).c_str());
        RemoveDirectoryA((path + "/sub").c_str());
        RemoveDirectoryA(path.c_str());
    }
    std::string file(const char* name, const char* text) const {
        std::string p = path + "/" + name;
        FILE* f = fopen(p.c_str(), "wb");
        fputs(text, f);
        fclose(f);
        return p;
    }
};

TEST(FileIdentityWin, SameFileTellsFilesApart) {
    Folder dir;
    std::string a = dir.file("a.txt", "same bytes");
    std::string b = dir.file("b.txt", "same bytes");
    CreateDirectoryA((dir.path + "/sub").c_str(), nullptr);
    std::string a_again = dir.path + "/sub/../a.txt";
    std::string missing = dir.path + "/none.txt";
    struct Case {
        const std::string &x, &y;
        bool same;
    } cases[] = {{a, a, true},
                 {a, a_again, true},
                 {a, b, false},
                 {b, a, false},
                 {a, missing, false},
                 {missing, missing, false},
                 {dir.path, dir.path, true},
                 {dir.path, a, false}};
    for (const Case& c : cases)
        EXPECT_EQ(sameFile(c.x.c_str(), c.y.c_str()), c.same) << c.x << " | " << c.y;
}

TEST(FileIdentityWin, UpdatePathsExist) {
    Folder dir;
    std::string a = dir.file("a.txt", "x");
    EXPECT_TRUE(updatePathExists(a.c_str()));
    EXPECT_TRUE(updatePathExists(dir.path.c_str()));
    EXPECT_FALSE(updatePathExists((dir.path + "/none.txt").c_str()));
}

// One rule for the link check and the walk: a reparse point that stands for
// another name (a symbolic link, a junction) is a link; any other (a file of a
// cloud-synced folder, a deduplicated file) is the entry itself, which an
// update replaces like any file.
TEST(FileIdentityWin, OnlyANameSurrogateReparsePointIsALink) {
    const unsigned long reparse = FILE_ATTRIBUTE_REPARSE_POINT;
    struct Case {
        const char* what;
        unsigned long attributes, tag;
        bool link;
    } cases[] = {
        {"symbolic link", reparse, 0xA000000CUL, true},
        {"junction", reparse | FILE_ATTRIBUTE_DIRECTORY, 0xA0000003UL, true},
        {"cloud file (placeholder)", reparse, 0x9000001AUL, false},
        {"cloud file (sync root kind 6)", reparse, 0x9000601AUL, false},
        {"cloud folder", reparse | FILE_ATTRIBUTE_DIRECTORY, 0x9000701AUL, false},
        {"OneDrive file", reparse, 0x80000021UL, false},
        {"deduplicated file", reparse, 0x80000013UL, false},
        {"a link's tag on an entry that is no reparse point", FILE_ATTRIBUTE_NORMAL, 0xA000000CUL, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(updateReparseIsLink(c.attributes, c.tag), c.link) << c.what;
    // A plain file and folder are no links.
    Folder dir;
    std::string a = dir.file("a.txt", "x");
    EXPECT_FALSE(updatePathIsLink(a.c_str()));
    EXPECT_FALSE(updatePathIsLink(dir.path.c_str()));
}

}  // namespace
