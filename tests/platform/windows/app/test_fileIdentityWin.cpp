// The Windows file questions of the application: whether two paths name one
// file (the C runtime's stat numbers every file 0 there, so it cannot tell),
// and whether an update step's path exists.
#include "fileIdentity.h"
#include "scriptUpdateApply.h"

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

}  // namespace
