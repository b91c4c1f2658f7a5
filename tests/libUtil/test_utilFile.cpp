#include "fileTestSupport.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilFileWrap.h"
#include "utilString.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

// ---------------------------------------------------------------------------
// Names from outside

TEST(FileSafeName, TableOfNames) {
    struct Case {
        const char* name;
        bool safe;
    };
    const Case cases[] = {
        {"a.txt", true},
        {"scripts/sub/x.lua", true},
        {"a..b.txt", true},
        {".hidden", true},
        {"dir/.x", true},
        {"caf\xc3\xa9.txt", true},
        {"with space.txt", true},
        {"", false},
        {"/etc/passwd", false},
        {"\\x", false},
        {"..", false},
        {".", false},
        {"../x", false},
        {"a/../b", false},
        {"a/..", false},
        {"./x", false},
        {"a/./b", false},
        {"a//b", false},
        {"a/", false},
        {"a\\b", false},
        {"C:x", false},
        {"c:/windows", false},
        {"pack::entry", false},
        {"a\nb", false},
        {"a\rb", false},
        {"a\tb", false},
        {"a\x1b[0m", false},
        {"a\x7f", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileIsSafeRelativeName(c.name), c.safe) << "name: \"" << c.name << "\"";
        EXPECT_EQ(fileUnsafeNameReason(c.name) == nullptr, c.safe) << c.name;
    }
    EXPECT_FALSE(fileIsSafeRelativeName(nullptr));
    EXPECT_FALSE(fileIsSafeRelativeName(std::string(FILE_PATH_MAX, 'a').c_str()));
    EXPECT_TRUE(fileIsSafeRelativeName(std::string(FILE_PATH_MAX - 1, 'a').c_str()));
}

TEST(FileSafeName, CheckReportsClearError) {
    last_error[0] = 0;
    EXPECT_TRUE(fileCheckSafeRelativeName("games/x.lua", "manifest"));
    EXPECT_STREQ(last_error, "");
    EXPECT_FALSE(fileCheckSafeRelativeName("../../.bashrc", "manifest"));
    EXPECT_NE(strstr(last_error, "Refusing unsafe file name \"../../.bashrc\" from manifest"), nullptr) << last_error;
    // Control characters are not echoed to the console.
    EXPECT_FALSE(fileCheckSafeRelativeName("a\x1b]0;x\x07", nullptr));
    EXPECT_EQ(strchr(last_error, '\x1b'), nullptr);
}

// ---------------------------------------------------------------------------
// Path parts

TEST(FilePathParts, NameAndExtension) {
    struct Case {
        const char* path;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"", "", ""},
        {"a", "a", ""},
        {".ext", ".ext", "ext"},
        {"dir.d/file", "file", ""},
        {"a/b.c.d", "b.c.d", "d"},
        {"x.ogg", "x.ogg", "ogg"},
        {"a\\b/c\\d.e", "d.e", "e"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(fileGetName(c.path), c.name) << c.path;
        EXPECT_STREQ(fileGetExt(c.path), c.ext) << c.path;
    }
}

TEST(FilePathParts, BaseDirAndChangedExtension) {
    char buf[64];
    EXPECT_STREQ(fileGetBaseName(buf, "dir.d/file"), "dir");
    EXPECT_STREQ(fileGetBaseName(buf, "a/b.c.d"), "a/b.c");
    EXPECT_STREQ(fileGetBaseName(buf, "plain"), "plain");

    EXPECT_STREQ(fileGetDirName(buf, "a\\\\b/c.txt"), "a/b");
    EXPECT_EQ(fileGetDirName(buf, "c.txt"), nullptr);
    EXPECT_STREQ(buf, "");
    strcpy(buf, "x/y/z");
    EXPECT_STREQ(fileGetDirName(buf, buf), "x/y");

    EXPECT_STREQ(fileChangeExtension(buf, "x.ogg", ".sound"), "x.sound");
    EXPECT_EQ(fileChangeExtension(buf, "noext", ".sound"), nullptr);
    EXPECT_STREQ(buf, "noext");
}

TEST(FilePathParts, AbsoluteNames) {
    EXPECT_TRUE(fileIsAbsolutePath("/x"));
    EXPECT_TRUE(fileIsAbsolutePath("./x"));
    EXPECT_TRUE(fileIsAbsolutePath("C:x"));
    EXPECT_FALSE(fileIsAbsolutePath("x/y"));
    EXPECT_FALSE(fileIsAbsolutePath(".x"));
    EXPECT_FALSE(fileIsAbsolutePath(""));
}

TEST(FilePathPartsDeath, NullNameFailsCheck) {
    ProductionModeOff dev;
    EXPECT_CHECK_FAILS(fileIsAbsolutePath(nullptr), "fname");
}

// ---------------------------------------------------------------------------
// Search folders

class FileSearch : public TempFolderTest {};

TEST_F(FileSearch, OverrideDefaultAndCoreOrder) {
    put("ov/a.txt", "override a");
    put("a.txt", "working a");
    put("core/a.txt", "core a");
    put("core/c.txt", "core c");
    put("b.txt", "working b");
    put("def/d.txt", "default d");
    put("core/def/d.txt", "core d");
    fileAddSearchDir("ov", true);
    fileAddSearchDir("core", false);
    fileAddSearchDir("missing", false);  // not a folder: ignored
    EXPECT_EQ(_arrayGetSize(&g_file_override_dirs), 1);
    EXPECT_EQ(_arrayGetSize(&g_file_core_dirs), 1);

    struct Case {
        const char* name;
        const char* path;
        bool is_override;
        const char* content;
    };
    const Case cases[] = {
        {"a.txt", "ov/a.txt", true, "override a"},
        {"b.txt", "b.txt", false, "working b"},
        {"c.txt", "core/c.txt", false, "core c"},
        {"nothing.txt", "nothing.txt", false, nullptr},
    };
    for (const Case& c : cases) {
        char out[FILE_PATH_MAX];
        bool is_override = !c.is_override;
        fileLocate_s(out, c.name, &is_override);
        EXPECT_STREQ(out, c.path) << c.name;
        EXPECT_EQ(is_override, c.is_override) << c.name;
        s64 len = -1;
        char* data = fload(c.name, "rb", &len);
        if (c.content) {
            ASSERT_NE(data, nullptr) << c.name;
            EXPECT_STREQ(data, c.content);
            EXPECT_EQ(len, (s64)strlen(c.content));
        } else {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(len, 0);
        }
        free(data);
    }

    // The default folder comes before the core folders.
    fileSetDefaultDir("def");
    EXPECT_STREQ(fileGetDefaultDir(), "def/");
    char out[FILE_PATH_MAX];
    fileLocate_s(out, "d.txt");
    EXPECT_STREQ(out, "def/d.txt");
    fileLocate_s(out, "c.txt");
    EXPECT_STREQ(out, "core/c.txt");
    fileLocate_s(out, "none.txt");
    EXPECT_STREQ(out, "def/none.txt");
    fileSetDefaultDir("");

    // Once cleared, only the working folder is left.
    fileSearchDirsClear();
    fileLocate_s(out, "a.txt");
    EXPECT_STREQ(out, "a.txt");
    EXPECT_EQ(fsize("c.txt"), 0);
}

TEST_F(FileSearch, BackslashAndAbsoluteNames) {
    put("ov/sub/x.txt", "x");
    put("ov/abs.txt", "x");
    fileAddSearchDir("ov", true);
    char out[FILE_PATH_MAX];
    bool is_override = false;
    fileLocate_s(out, "sub\\x.txt", &is_override);
    EXPECT_STREQ(out, "ov/sub/x.txt");
    EXPECT_TRUE(is_override);
    fileLocate_s(out, "/abs.txt", &is_override);
    EXPECT_STREQ(out, "/abs.txt");
    EXPECT_FALSE(is_override);
    fileLocate_s(out, "./abs.txt", &is_override);
    EXPECT_STREQ(out, "./abs.txt");
    fileLocateCS_s(out, sizeof(out), "sub\\x.txt");
    EXPECT_STREQ(out, "ov/sub/x.txt");
}

// A path that does not fit the caller's buffer comes back empty, never cut:
// "ov/sub/x.txt" cut to ten bytes is "ov/sub/x.", which names another file.
TEST_F(FileSearch, ResultsThatDoNotFitAreEmpty) {
    put("ov/sub/x.txt", "x");
    put("ov/sub/x.", "another file");
    fileAddSearchDir("ov", true);
    struct Case {
        size_t size;
        const char* expected;
    };
    const Case cases[] = {{13, "ov/sub/x.txt"}, {12, ""}, {10, ""}, {1, ""}};
    for (const Case& c : cases) {
        char out[16];
        memset(out, 'z', sizeof(out));
        fileLocate_s(out, c.size, "sub/x.txt");
        EXPECT_STREQ(out, c.expected) << c.size;
        memset(out, 'z', sizeof(out));
        fileLocateCS_s(out, c.size, "sub/x.txt");
        EXPECT_STREQ(out, c.expected) << c.size;
    }
    // Names longer than any path act on nothing rather than on their cut
    // start: "ov/./././..." cut would still name the folder ov.
    std::string long_ov = "ov";
    while (long_ov.size() < FILE_PATH_MAX)
        long_ov += "/.";
    EXPECT_EQ(enumFileNames(long_ov.c_str(), nullptr), nullptr);
    std::string long_new = "ov/new";
    while (long_new.size() < FILE_PATH_MAX)
        long_new += "/d";
    makeDirsForFile((long_new + "/f.txt").c_str());
    EXPECT_EQ(listDisk("ov"), (std::vector<std::string>{"sub"}));
}

TEST_F(FileSearch, FoldersAndExistence) {
    put("core/only/f.txt", "f");
    mkdirs("here");
    fileAddSearchDir("core", false);
    EXPECT_TRUE(dirExists("here"));
    EXPECT_FALSE(dirExists("only"));  // folders are seen only in their default-folder form
    EXPECT_TRUE(fileExists("only/f.txt"));
    EXPECT_FALSE(fileExists("only"));
    EXPECT_FALSE(fileExists("missing.txt"));
    EXPECT_EQ(fsize("only/f.txt"), 1);
    EXPECT_GT(fileLastChanged("only/f.txt"), 1);
    EXPECT_EQ(fileLastChanged("missing.txt"), -1);
    EXPECT_EQ(fsizeCS("core/only/f.txt"), 1);
    EXPECT_EQ(fsizeCS("only/f.txt"), 0);
    struct stat st;
    EXPECT_EQ(fileStat("only/f.txt", &st), 0);
    EXPECT_EQ(fileStat("missing.txt", &st), -1);
    FILE* f = fileOpen("only/f.txt", "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(fileExistsRaw("core/only/f.txt"));
    EXPECT_FALSE(fileExistsRaw("core/only"));
}

TEST_F(FileSearch, ExistsCacheRemembersAnswers) {
    fileExistsCacheEnable(true);
    EXPECT_FALSE(fileExists("late.txt"));
    put("late.txt", "now here");
    EXPECT_FALSE(fileExists("late.txt"));  // cached answer
    fileExistsCacheEnable(false);
    EXPECT_TRUE(fileExists("late.txt"));
}

TEST_F(FileSearch, CaseInsensitiveFallback) {
    SKIP_WITHOUT(NEED_EXACT_CASE);
    put("sub/file.txt", "lower");
    EXPECT_EQ(fload("sub/File.TXT", "rb", nullptr), nullptr);
    char out[FILE_PATH_MAX];
    EXPECT_FALSE(fileCaseInsensitiveSearch(out, sizeof(out), "sub/File.TXT"));
    fileAllowCaseInsensitiveSearch(true);
    ASSERT_TRUE(fileCaseInsensitiveSearch(out, sizeof(out), "sub/File.TXT"));
    EXPECT_STREQ(out, "sub/file.txt");
    char* data = fload("sub/File.TXT", "rb", nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data, "lower");
    free(data);
    EXPECT_TRUE(fileExists("SUB/file.txt") == false);                       // only the last component folds
    EXPECT_FALSE(fileCaseInsensitiveSearch(out, sizeof(out), "File.TXT"));  // no folder part
}

// ---------------------------------------------------------------------------
// Loading

class FileLoad : public TempFolderTest {};

TEST_F(FileLoad, TextModeConvertsLineEnds) {
    put("t.txt", std::string("a\r\nb\rc", 6));
    s64 len = 0;
    char* text = fload("t.txt", "rt", &len);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(std::string(text, 6), std::string("a\nb\nc\0", 6));
    free(text);
    char* raw = fload("t.txt", "rb", &len);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(len, 6);
    EXPECT_EQ(std::string(raw, 6), std::string("a\r\nb\rc", 6));
    free(raw);
    // Binary data keeps its zero bytes.
    put("z.bin", std::string("a\0b", 3));
    raw = fload("z.bin", "rb", &len);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(std::string(raw, 3), std::string("a\0b", 3));
    free(raw);
    text = fload("z.bin", "t", &len);
    EXPECT_EQ(len, 1);
    free(text);
}

// A file too large to hold in memory is refused before anything is allocated,
// with its size, so that callers can tell it from a missing file; on a 32-bit
// system that is every file of 2 GiB or more, whose size a 32-bit size_t would
// cut (4 GiB + 1 byte to 1) before the read of the whole file into it. The
// sizes this build refuses are made as sparse files and loaded.
TEST_F(FileLoad, AFileTooLargeToHoldIsRefusedWithItsSize) {
    const bool narrow = sizeof(size_t) == 4;
    const s64 GiB = (s64)1 << 30;
    struct Case {
        const char* what;
        s64 size;
        bool loadable;
    } cases[] = {
        {"empty", 0, true},
        {"a size that could not be read", -1, false},
        {"1 GiB", GiB, true},
        {"2 GiB less two bytes", 2 * GiB - 2, true},
        {"2 GiB less a byte", 2 * GiB - 1, !narrow},
        {"3 GiB", 3 * GiB, !narrow},
        {"4 GiB less a byte", 4 * GiB - 1, !narrow},
        {"4 GiB", 4 * GiB, !narrow},
        {"4 GiB and a byte", 4 * GiB + 1, !narrow},
        {"the largest size", INT64_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fileSizeLoadable(c.size), c.loadable);
        if (c.loadable || c.size < 0 || c.size > 64 * GiB)
            continue;
        put("big.bin", "");
        std::error_code ec;
        std::filesystem::resize_file("big.bin", (std::uintmax_t)c.size, ec);
        ASSERT_FALSE(ec) << "cannot make a sparse file: " << ec.message();
        for (const char* mode : {"rb", "rt"}) {
            s64 len = -5;
            EXPECT_EQ(fload("big.bin", mode, &len), nullptr) << mode;
            EXPECT_EQ(len, c.size) << mode;
        }
        s64 len = -5;
        EXPECT_EQ(fload_commented("big.bin", "rt", &len, false, true), nullptr);
        EXPECT_EQ(len, c.size);
        std::filesystem::remove("big.bin", ec);
    }
    // A missing file is told by length 0.
    s64 len = -5;
    EXPECT_EQ(fload("none.bin", "rb", &len), nullptr);
    EXPECT_EQ(len, 0);
}

TEST_F(FileLoad, CommentStrippingTable) {
    struct Case {
        const char* input;
        bool hash;
        bool keep;
        const char* output;
    };
    const Case cases[] = {
        {"value 1 // note\nnext", false, false, "value 1 \nnext"},
        {"a /* one\ntwo */ b", false, false, "a \n b"},
        {"a/*/b", false, false, "ab"},
        {"a /*/ b */ c", false, false, "a  b */ c"},
        {"s \"x // y\" z // c", false, false, "s \"x // y\" z "},
        {"q \"open // x\nw // c", false, false, "q \"open // x\nw "},
        {"# comment\nvalue // kept", true, false, "\nvalue // kept"},
        {"a /* b */ # c", true, false, "a /* b */ "},
        {"x # y", false, false, "x # y"},
        {"<<raw // kept\n/* kept */>> // gone", false, true, "<<raw // kept\n/* kept */>> "},
        {"<<raw // gone", false, false, "<<raw "},
        {"\"a\" /* x */ \"b\"", false, false, "\"a\"  \"b\""},
        {"line1 // a\nline2 /* b\nc */\nline3", false, false, "line1 \nline2 \n\nline3"},
        {"no comments", false, false, "no comments"},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string name = "c" + std::to_string(i++) + ".txt";
        put(name, c.input);
        s64 len = -1;
        char* out = fload_commented(name.c_str(), "rt", &len, c.hash, c.keep);
        ASSERT_NE(out, nullptr) << c.input;
        EXPECT_STREQ(out, c.output) << "input: " << c.input;
        EXPECT_EQ(len, (s64)strlen(c.output)) << c.input;
        free(out);
    }
}

TEST_F(FileLoad, CommentStrippingDropsSignature) {
    put("bom.txt", "\xEF\xBB\xBFkey 1 // c\n");
    s64 len = 0;
    char* out = fload_commented("bom.txt", "rt", &len, false, false);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "key 1 \n");
    EXPECT_EQ(len, 7);
    free(out);
    put("short.txt", "\xEF\xBB");  // too short to be a signature: kept
    out = fload_commented("short.txt", "rb", &len, false, false);
    EXPECT_EQ(len, 2);
    free(out);
    EXPECT_EQ(fload_commented("missing.txt", "rt", &len, false, false), nullptr);
    EXPECT_EQ(len, 0);
}

// ---------------------------------------------------------------------------
// Writing

class FileWrite : public TempFolderTest {};

TEST_F(FileWrite, DumpMakesFoldersAndReplaces) {
    const char data[] = "first";
    ASSERT_TRUE(fdump("x/y/z.txt", "wb", data, 5));
    EXPECT_EQ(get("x/y/z.txt"), "first");
    ASSERT_TRUE(fdump("x/y/z.txt", "wt", "second!", 7));
    EXPECT_EQ(get("x/y/z.txt"), "second!");
    EXPECT_TRUE(fdump("x/y/empty.txt", "wb", nullptr, 0));
    EXPECT_EQ(get("x/y/empty.txt"), "");
    // No temporary file is left behind.
    EXPECT_EQ(listDisk("x/y"), (std::vector<std::string>{"empty.txt", "z.txt"}));
    // Appending adds to the end.
    ASSERT_TRUE(fdump("x/y/z.txt", "ab", "+", 1));
    EXPECT_EQ(get("x/y/z.txt"), "second!+");
}

TEST_F(FileWrite, DumpWritesWhereTheFileWasFound) {
    put("ov/s.txt", "old");
    fileAddSearchDir("ov", true);
    ASSERT_TRUE(fdump("s.txt", "wb", "new", 3));
    EXPECT_EQ(get("ov/s.txt"), "new");
    EXPECT_EQ(get("s.txt"), "<missing>");
}

// Core folders hold the program's own data: a file found only there is read
// from there, but every write of its name lands in the default folder and the
// core copy stays as it was.
TEST_F(FileWrite, WritesNeverGoIntoACoreFolder) {
    enum Way { DUMP, DUMP_APPEND, OPEN_WRITE, OPEN_APPEND, OPEN_UPDATE };
    for (Way way : {DUMP, DUMP_APPEND, OPEN_WRITE, OPEN_APPEND, OPEN_UPDATE}) {
        SCOPED_TRACE(way);
        put("core/games/G/settings.txt", "core");
        fileAddSearchDir("core", false);
        char* before = fload("games/G/settings.txt", "rb", nullptr);
        ASSERT_NE(before, nullptr);
        EXPECT_STREQ(before, "core");
        free(before);
        if (way == DUMP || way == DUMP_APPEND) {
            ASSERT_TRUE(fdump("games/G/settings.txt", way == DUMP ? "wt" : "at", "new", 3));
        } else {
            // The open does not make folders: the game's folder exists in the
            // working folder as it does when a user has one.
            put("games/G/other.txt", "");
            const char* mode = way == OPEN_WRITE ? "wb" : way == OPEN_APPEND ? "ab" : "r+b";
            FILE* f = fileOpen("games/G/settings.txt", mode);
            if (way == OPEN_UPDATE) {
                // Updating in place needs a copy in the working folder.
                EXPECT_EQ(f, nullptr);
                if (f)
                    fclose(f);
                put("games/G/settings.txt", "new");
            } else {
                ASSERT_NE(f, nullptr);
                fputs("new", f);
                fclose(f);
            }
        }
        EXPECT_EQ(get("core/games/G/settings.txt"), "core");
        EXPECT_EQ(get("games/G/settings.txt"), "new");
        // A read now finds the working folder's copy first.
        char* after = fload("games/G/settings.txt", "rb", nullptr);
        EXPECT_STREQ(after, "new");
        free(after);
        fileSearchDirsClear();
        std::filesystem::remove_all("games");
        std::filesystem::remove_all("core");
    }
}

TEST_F(FileWrite, ReplacedFileKeepsPermissions) {
    SKIP_WITHOUT(NEED_PERMISSIONS);
    put("p.sh", "#!/bin/sh\n");
    chmod("p.sh", 0751);
    ASSERT_TRUE(fdump("p.sh", "wb", "#!/bin/sh\n:\n", 12));
    struct stat st;
    ASSERT_EQ(stat("p.sh", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
}

TEST_F(FileWrite, LinkedFileIsWrittenThrough) {
    SKIP_WITHOUT(NEED_LINKS);
    put("real/settings.txt", "old");
    ASSERT_EQ(symlink("real/settings.txt", "settings.txt"), 0);
    ASSERT_TRUE(fdump("settings.txt", "wt", "new", 3));
    struct stat st;
    ASSERT_EQ(lstat("settings.txt", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(get("real/settings.txt"), "new");
}

TEST_F(FileWrite, WriteFailingMidwayKeepsOldContent) {
    SKIP_WITHOUT(NEED_SIZE_LIMIT);
    put("keep/settings.txt", "old settings");
    std::string big(64 * 1024, 'n');
    {
        FileSizeLimit limit(1000);  // writes past 1,000 bytes fail as on a full disk
        EXPECT_FALSE(fdump("keep/settings.txt", "wt", big.data(), (s64)big.size()));
        EXPECT_FALSE(fileWriteAtomic("keep/settings.txt", big.data(), big.size()));
    }
    EXPECT_EQ(get("keep/settings.txt"), "old settings");
    EXPECT_EQ(listDisk("keep"), (std::vector<std::string>{"settings.txt"}));
}

TEST_F(FileWrite, FullDeviceReportsFailure) {
    SKIP_WITHOUT(NEED_DEVICES);
    const char data[] = "does not fit";
    EXPECT_FALSE(fdump("/dev/full", "wb", data, 12));
    EXPECT_FALSE(fileWriteAtomic("/dev/full", data, 12));
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));  // written in place, never replaced
    EXPECT_TRUE(fdump("/dev/null", "wb", data, 12));
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(FileWrite, WriteBlockedByFileOrFolderInTheWay) {
    put("blocker", "a file where a folder should be");
    EXPECT_FALSE(fdump("blocker/sub/x.txt", "wb", "x", 1));
    EXPECT_EQ(get("blocker"), "a file where a folder should be");
    // The target itself is a folder: nothing replaces it.
    put("adir/inside.txt", "inside");
    EXPECT_FALSE(fdump("adir", "wb", "x", 1));
    EXPECT_EQ(get("adir/inside.txt"), "inside");
    EXPECT_EQ(listDisk("."), (std::vector<std::string>{"adir", "blocker"}));
}

TEST_F(FileWrite, MakeDirsDeleteRename) {
    makeDirsForFile("m\\n/o/file.txt");
    EXPECT_TRUE(dirExists("m/n/o"));
    EXPECT_FALSE(fileExists("m/n/o/file.txt"));
    put("m/f.txt", "f");
    EXPECT_TRUE(fileRename("m/f.txt", "m/g.txt"));
    EXPECT_EQ(get("m/g.txt"), "f");
    EXPECT_FALSE(fileRename("m/f.txt", "m/h.txt"));
    EXPECT_TRUE(fileDelete("m/g.txt"));
    EXPECT_FALSE(fileDelete("m/g.txt"));
}

TEST_F(FileWrite, NumberedBackups) {
    EXPECT_TRUE(fileBackup("none.txt", 5));
    EXPECT_EQ(listDisk("."), std::vector<std::string>{});

    put("f.txt", "v1");
    ASSERT_TRUE(fileBackup("f.txt", 5));
    EXPECT_EQ(get("f.txt"), "<missing>");
    EXPECT_EQ(get("f.txt.000"), "v1");
    put("f.txt", "v2");
    ASSERT_TRUE(fileBackup("f.txt", 5));
    EXPECT_EQ(get("f.txt.000"), "v2");
    EXPECT_EQ(get("f.txt.001"), "v1");

    // With .000 to .005 present, the oldest is dropped.
    for (int i = 0; i <= 5; i++)
        put("g.txt." + std::string("00") + std::to_string(i), "b" + std::to_string(i));
    put("g.txt", "current");
    ASSERT_TRUE(fileBackup("g.txt", 5));
    EXPECT_EQ(get("g.txt.000"), "current");
    EXPECT_EQ(get("g.txt.001"), "b0");
    EXPECT_EQ(get("g.txt.005"), "b4");
    EXPECT_EQ(get("g.txt.006"), "<missing>");

    // n = 0 places no bound.
    put("h.txt", "h1");
    ASSERT_TRUE(fileBackup("h.txt", 0));
    put("h.txt", "h2");
    ASSERT_TRUE(fileBackup("h.txt", 0));
    put("h.txt", "h3");
    ASSERT_TRUE(fileBackup("h.txt", 0));
    EXPECT_EQ(get("h.txt.002"), "h1");
}

TEST_F(FileWrite, FailedBackupMoveKeepsEveryFile) {
    put("k.txt", "current");
    put("k.txt.000", "older");
    put("k.txt.001/blocker", "a folder where backup .001 would go");
    EXPECT_FALSE(fileBackup("k.txt", 5));
    EXPECT_EQ(get("k.txt"), "current");
    EXPECT_EQ(get("k.txt.000"), "older");
}

// ---------------------------------------------------------------------------
// Listing

class FileList : public TempFolderTest {};

void collectNames(const char* name, bool dot, bool folder, void* user) {
    auto* seen = (std::vector<std::string>*)user;
    seen->push_back(std::string(name) + (dot ? " dot" : "") + (folder ? " dir" : ""));
}

TEST_F(FileList, MapDirFilesMergesSearchFolders) {
    put("ov/data/a.txt", "override");
    put("data/a.txt", "working");
    put("data/.h", "");
    put("data/sub/x", "");
    put("core/data/c.txt", "");
    fileAddSearchDir("ov", true);
    fileAddSearchDir("core", false);
    std::vector<std::string> seen;
    mapDirFiles("data", collectNames, &seen);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{".h dot", "a.txt", "c.txt", "sub dir"}));

    seen.clear();
    MapDirFilesParam param = {true, "data", collectNames, &seen};
    mapDirFiles(&param);
    EXPECT_EQ(seen.size(), 4u);
    seen.clear();
    mapDirFiles("nowhere", collectNames, &seen);
    EXPECT_TRUE(seen.empty());
}

std::vector<std::string> takeNames(char** names) {
    std::vector<std::string> out;
    for (int i = 0; i < _arrayGetSize(&names); i++)
        out.push_back(names[i]);
    _arrayDestroyEx(&names, free);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(FileList, EnumFileNamesRecursesAndFilters) {
    put("data/a.txt", "");
    put("data/b.TXT", "");
    put("data/.hidden.txt", "");
    put("data/sub/c.txt", "");
    put("data/.hid/d.txt", "");
    put("data/e.png", "");
    put("ov/data/a.txt", "");
    put("core/data/a.txt", "");  // in the override and a core folder: listed once
    put("core/data/sub/f.txt", "");
    fileAddSearchDir("ov", true);
    fileAddSearchDir("core", false);
    EXPECT_EQ(takeNames(enumFileNames("data", ".txt")),
              (std::vector<std::string>{"a.txt", "b.TXT", "sub/c.txt", "sub/f.txt"}));
    EXPECT_EQ(takeNames(enumFileNames("data/", nullptr)),
              (std::vector<std::string>{"a.txt", "b.TXT", "e.png", "sub/c.txt", "sub/f.txt"}));
    EXPECT_EQ(enumFileNames("data", ".wav"), nullptr);
    EXPECT_EQ(enumFileNames("nowhere", nullptr), nullptr);
}

TEST_F(FileList, EnumFileNamesEndsOnFolderLoop) {
    SKIP_WITHOUT(NEED_LINKS);
    put("loop/a.txt", "");
    mkdirs("loop/sub");
    ASSERT_EQ(symlink("..", "loop/sub/back"), 0);
    std::vector<std::string> names = takeNames(enumFileNames("loop", ".txt"));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "a.txt");
    EXPECT_LT(names.size(), 64u);
}

TEST_F(FileList, RandomFromFolder) {
    put("pick/one.ogg", "");
    put("pick/two.OGG", "");
    put("pick/sub/three.wav", "");
    put("pick/skip.txt", "");
    const char** exts = nullptr;
    _arrayAdd(&exts, ".ogg");
    _arrayAdd(&exts, ".wav");
    char first[FILE_PATH_MAX];
    ASSERT_TRUE(fileRandomFromFolder(first, sizeof(first), "pick", exts, 1234));
    std::set<std::string> allowed = {"pick/one.ogg", "pick/two.OGG", "pick/sub/three.wav"};
    EXPECT_TRUE(allowed.count(first)) << first;
    for (int i = 0; i < 5; i++) {
        char again[FILE_PATH_MAX];
        ASSERT_TRUE(fileRandomFromFolder(again, sizeof(again), "pick", exts, 1234));
        EXPECT_STREQ(again, first);
    }
    // Over many seeds every matching file turns up, and nothing else.
    std::set<std::string> picked;
    for (u32 seed = 1; seed < 200; seed++) {
        char out[FILE_PATH_MAX];
        ASSERT_TRUE(fileRandomFromFolder(out, sizeof(out), "PICK", exts, seed));
        picked.insert(out + 5);
    }
    EXPECT_EQ(picked, (std::set<std::string>{"one.ogg", "two.OGG", "sub/three.wav"}));
    const char** none = nullptr;
    _arrayAdd(&none, ".mid");
    char out[FILE_PATH_MAX];
    EXPECT_FALSE(fileRandomFromFolder(out, sizeof(out), "pick_other", none, 5));
    char tiny[8];
    EXPECT_FALSE(fileRandomFromFolder(tiny, sizeof(tiny), "pick", exts, 1234));  // never a cut path
    EXPECT_STREQ(tiny, "");
    _arrayDestroy(&exts);
    _arrayDestroy(&none);
}

// ---------------------------------------------------------------------------
// Reload callbacks and the rest

std::vector<std::string> g_reloaded;
void onReloadA(const char* path) {
    g_reloaded.push_back(std::string("A ") + path);
}
void onReloadB(const char* path) {
    g_reloaded.push_back(std::string("B ") + path);
}

TEST(FileReload, CallbacksMatchPrefixWithoutCase) {
    g_reloaded.clear();
    addReloadCallback("Data\\Shaders", onReloadA);
    addReloadCallback("data", onReloadB);
    // Linux has no folder watchers, so nothing arrives here; on Windows the
    // watchers report what earlier tests wrote in their folders, each name
    // only to the callbacks whose prefix begins it.
    checkReloadCallbacks();
    for (const std::string& seen : g_reloaded) {
        bool a = seen.compare(0, 2, "A ") == 0 && strStartsWith(seen.c_str() + 2, "data/shaders");
        bool b = seen.compare(0, 2, "B ") == 0 && strStartsWith(seen.c_str() + 2, "data");
        EXPECT_TRUE(a || b) << seen;
    }
    g_reloaded.clear();
    fireReloadCallbacks("data/shaders/x.fp");
    fireReloadCallbacks("DATA/other.txt");
    fireReloadCallbacks("images/y.png");
    EXPECT_EQ(g_reloaded, (std::vector<std::string>{"A data/shaders/x.fp", "B data/shaders/x.fp", "B DATA/other.txt"}));
    fileDisableReloadCallbacks();
}

class FileMisc : public TempFolderTest {};

TEST_F(FileMisc, ExclusiveAccessWait) {
    put("lock.txt", "x");
    EXPECT_TRUE(fileWaitForExclusiceAccess("lock.txt"));
    EXPECT_FALSE(fileWaitForExclusiceAccess("absent.txt"));
}

TEST_F(FileMisc, DetachedCommandRunsWithoutShell) {
    SKIP_WITHOUT(NEED_TOOLS);
    system_detatch("touch \"with space.txt\" plain;semicolon");
    EXPECT_TRUE(pumpUntil([] { return fileExistsRaw("plain;semicolon") && fileExistsRaw("with space.txt"); }));
    EXPECT_FALSE(fileExistsRaw("with"));
}

#ifndef _WIN32
// Linux: the program ignores SIGPIPE for its own connections; a command it
// starts begins with SIGPIPE at its default all the same.
TEST_F(FileMisc, DetachedCommandBeginsWithSigpipeAtItsDefault) {
    SKIP_WITHOUT(NEED_TOOLS);
    struct sigaction ignore = {}, before;
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &before), 0);
    system_detatch("sh -c \"grep SigIgn /proc/$$/status > sig.tmp && mv sig.tmp sig.txt\"");
    bool ran = pumpUntil([] { return fileExistsRaw("sig.txt"); });
    sigaction(SIGPIPE, &before, nullptr);
    ASSERT_TRUE(ran);
    std::string line = get("sig.txt");
    unsigned long long ignored = ~0ULL;
    ASSERT_EQ(sscanf(line.c_str(), "SigIgn: %llx", &ignored), 1) << line;
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << line;
}
#endif

}  // namespace
