// The Windows file layer: UTF-8 names reach the disk as the same characters
// in UTF-16 through every call, and the exact-case checks that catch names
// which would break on Linux.
#include "testSupport.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilFileWin.h"
#include "utilFileWrap.h"
#include "utilStrSafe.h"
#include "utilWin.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Names in a folder as the system lists them through its UTF-16 call, sorted.
std::vector<std::wstring> wideListing(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((folder + L"/*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring n = found.cFileName;
        if (n != L"." && n != L"..")
            names.push_back(n);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

void collectName(const char* name, bool, bool, void* user) {
    ((std::vector<std::string>*)user)->push_back(name);
}

std::vector<std::string> g_boxes;
int recordBoxIgnore(const char* title, const char* text, int) {
    g_boxes.push_back(std::string(title) + ": " + text);
    return IDIGNORE;  // the failed check's caller goes on
}

// A fresh working folder for each test, with the search folders cleared.
class WinFiles : public ::testing::Test {
protected:
    TempDir dir{TempDir::ENTER};
    void SetUp() override {
        fileSearchDirsClear();
        fileSetDefaultDir("");
        g_boxes.clear();
        msgBoxSetFunction(recordBoxIgnore);
        g_is_production_mode = 0;  // a failed check asks the box
    }
    void TearDown() override {
        g_is_production_mode = 1;
        msgBoxSetFunction(testMsgBox);
        fileCheckCaseEnable(false);
    }
};

}  // namespace

// "ä€" names through create, open, list, rename, back up, lock and delete.
// The narrow C runtime calls read names in the ANSI code page, so each of
// these used to reach another name (or none) on disk.
TEST_F(WinFiles, NonAsciiNamesThroughEveryCall) {
    const std::wstring folder = L"\u00e4\u20ac", file = L"\u00e4\u20ac.txt";
    ASSERT_TRUE(fdump("ä€/ä€.txt", "wb", "abc", 3));
    EXPECT_EQ(wideListing(L"."), std::vector<std::wstring>{folder});
    EXPECT_EQ(wideListing(folder), std::vector<std::wstring>{file});

    EXPECT_TRUE(dirExists("ä€"));
    EXPECT_TRUE(fileExists("ä€/ä€.txt"));
    EXPECT_TRUE(fileExistsRaw("ä€/ä€.txt"));
    EXPECT_TRUE(fileExistsRawCS("ä€/ä€.txt"));
    EXPECT_EQ(fsize("ä€/ä€.txt"), 3);
    EXPECT_GT(fileLastChanged("ä€/ä€.txt"), 0);
    struct stat st;
    ASSERT_EQ(fileStat("ä€/ä€.txt", &st), 0);
    EXPECT_EQ(st.st_size, 3);
    ASSERT_EQ(fileStat("ä€/", &st), 0);  // a folder named with its separator, as on Linux
    EXPECT_EQ(st.st_mode & S_IFMT, S_IFDIR);

    s64 length = 0;
    char* data = fload("ä€/ä€.txt", "rb", &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, (size_t)length), "abc");
    free(data);
    FILE* f = nullptr;
    ASSERT_EQ(fopen_s(&f, "ä€/ä€.txt", "rb"), 0);
    fclose(f);
    f = fileOpen("ä€/ä€.txt", "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    f = fopenCS("ä€/ä€.txt", "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(fsizeCS("ä€/ä€.txt"), 3);

    std::vector<std::string> listed;
    mapDirFiles("ä€", collectName, &listed);
    EXPECT_EQ(listed, std::vector<std::string>{"ä€.txt"});
    ASSERT_TRUE(fdump("ä€/ü/€.txt", "wb", "", 0));
    char** names = enumFileNames("ä€", ".txt");
    ASSERT_EQ(_arrayGetSize(&names), 2);
    std::sort(names, names + 2, [](const char* a, const char* b) { return strcmp(a, b) < 0; });
    EXPECT_STREQ(names[0], "ä€.txt");
    EXPECT_STREQ(names[1], "ü/€.txt");
    _arrayDestroyEx(&names, free);

    EXPECT_TRUE(fileWaitForExclusiceAccess("ä€/ä€.txt"));
    ASSERT_TRUE(fdump("ä€/€ä.txt", "wb", "old", 3));
    EXPECT_TRUE(fileRename("ä€/ä€.txt", "ä€/€ä.txt"));  // replaces the file there
    ASSERT_TRUE(fileBackup("ä€/€ä.txt", 2));
    EXPECT_EQ(wideListing(folder), (std::vector<std::wstring>{L"\u00fc", L"\u20ac\u00e4.txt.000"}));
    EXPECT_TRUE(fileDelete("ä€/€ä.txt.000"));
    EXPECT_EQ(wideListing(folder), std::vector<std::wstring>{L"\u00fc"});
    EXPECT_FALSE(fileExists("ä€/ä€.txt"));
}

// Every component up to "./", "../" or the drive must have the disk's case;
// the names on disk are the folder "data" and its files "x.txt" and "ä.txt".
TEST_F(WinFiles, ExactCaseTable) {
    ASSERT_TRUE(fdump("data/x.txt", "wb", "x", 1));
    ASSERT_TRUE(fdump("data/ä.txt", "wb", "x", 1));
    std::string here = dir.path;
    std::replace(here.begin(), here.end(), '\\', '/');
    std::string parent_relative = "../" + here.substr(here.rfind('/') + 1) + "/data/x.txt";
    struct Row {
        std::string path;
        bool exact;
        // clang-format off
    } rows[] = {
        {"./data/x.txt", true},
        {"./Data/x.txt", false},
        {"data/x.txt", true},
        {"data/X.txt", false},
        {"DATA/X.TXT", false},
        {"data\\x.txt", true},
        {"data\\X.txt", false},
        {"data/ä.txt", true},
        {"data/missing.txt", false},
        {"data", false},  // a folder is not a file
        {parent_relative, true},
        {here + "/data/x.txt", true},
        {here + "/Data/x.txt", false},
    };
    // clang-format on
    for (const Row& row : rows) {
        EXPECT_EQ(fileExistsRawCS(row.path.c_str()), row.exact) << row.path;
        EXPECT_TRUE(fileExistsExactCase(row.path.c_str()) || !row.exact) << row.path;
    }
    // wine folds ASCII case only, Windows every letter: "Ä" is either another
    // name or a mismatch, never an exact match.
    EXPECT_FALSE(fileExistsRawCS("data/Ä.txt"));
    // A path longer than any path buffer is not cut to a shorter name (which
    // could match): it fails.
    std::string long_path;
    while (long_path.size() < FILE_PATH_MAX)
        long_path += "./";
    long_path += "data/x.txt";
    EXPECT_TRUE(fileExistsRaw(long_path.c_str()));  // wine resolves the long name
    EXPECT_FALSE(fileExistsRawCS(long_path.c_str()));
}

// A name in another case: reading gives null quietly, writing reports and
// gives null without touching the file, a new name opens.
TEST_F(WinFiles, FopenCSRefusesAnotherCase) {
    ASSERT_TRUE(fdump("data/x.txt", "wb", "keep", 4));
    EXPECT_EQ(fopenCS("data/X.txt", "rb"), nullptr);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(fopenCS("Data/x.txt", "wb"), nullptr);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("Expression: 0"), std::string::npos) << g_boxes[0];
    EXPECT_EQ(dir.read("data/x.txt"), "keep");
    FILE* f = fopenCS("data/new.txt", "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(fsizeCS("data/X.txt"), 0);
    EXPECT_EQ(fsizeCS("data/x.txt"), 4);
}

// While switched on, a located name in another case fails the check once per
// name; an exact name and a missing one pass.
TEST_F(WinFiles, CaseCheckReportsEachMismatchOnce) {
    ASSERT_TRUE(fdump("data/x.txt", "wb", "x", 1));
    fileCheckCase("data/X.txt");
    EXPECT_TRUE(g_boxes.empty());  // off by default
    fileCheckCaseEnable(true);
    fileCheckCase("data/x.txt");
    fileCheckCase("data/missing.txt");
    EXPECT_TRUE(g_boxes.empty());
    fileCheckCase("Data/x.txt");
    fileCheckCase("Data/x.txt");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("Win32 File error: Mismatched case on disk! (Data/x.txt)"), std::string::npos)
        << g_boxes[0];
    // Opening through the file wrapper checks the name it opened.
    FileWrap* fw = fileWrapOpen("DATA/x.txt", nullptr);
    ASSERT_NE(fw, nullptr);
    fileWrapClose(fw);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_NE(g_boxes[1].find("(DATA/x.txt)"), std::string::npos) << g_boxes[1];
    // So does finding a name in the search folders.
    ASSERT_TRUE(fdump("core/Sub/y.txt", "wb", "y", 1));
    fileAddSearchDir("core", false);
    char out[FILE_PATH_MAX];
    fileLocate_s(out, "sub/y.txt");
    EXPECT_STREQ(out, "core/sub/y.txt");
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_NE(g_boxes[2].find("(core/sub/y.txt)"), std::string::npos) << g_boxes[2];
}
