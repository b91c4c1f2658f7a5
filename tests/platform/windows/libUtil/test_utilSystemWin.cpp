// The Windows bodies of the system functions, through their seams: no test
// here reaches a real message box, shell or elevation prompt.
#include "testSupport.h"
#include "utilFile.h"
#include "utilFileSystem.h"
#include "utilSystem.h"
#include "utilWin.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_calls;
bool g_shell_answer;
bool g_process_answer;
int g_box_answer;

bool recordShell(const char* verb, const char* file, const char* params) {
    g_calls.push_back(std::string("shell ") + verb + " " + file + (params ? std::string(" ") + params : ""));
    return g_shell_answer;
}
bool recordProcess(const char* program, const char* command_line) {
    g_calls.push_back(std::string("process ") + program + " | " + command_line);
    return g_process_answer;
}
int recordBox(const char* title, const char* text, int type) {
    g_calls.push_back(std::string("box ") + title + " " + std::to_string(type) + " " + text);
    return g_box_answer;
}

struct Seams {
    Seams() {
        g_calls.clear();
        shellRunSetFunction(recordShell);
        processStartSetFunction(recordProcess);
        msgBoxSetFunction(recordBox);
    }
    ~Seams() {
        shellRunSetFunction(nullptr);
        processStartSetFunction(nullptr);
        msgBoxSetFunction(testMsgBox);  // the test process's box, never a real one
    }
};

}  // namespace

TEST(FileOpenWithEditor, AsksOnlyForTheEditVerbThenNotepadWithoutAShell) {
    Seams seams;
    for (const char* name : {"games/ATITD/x.lua", "notes.TXT", "setup.exe", "run.bat", "noext"}) {
        g_calls.clear();
        g_shell_answer = false;
        g_process_answer = true;
        fileOpenWithEditor(name);
        ASSERT_EQ(g_calls.size(), 2u) << name;
        std::string native = name;
        for (char& c : native)
            if (c == '/') c = '\\';
        EXPECT_EQ(g_calls[0], "shell edit " + native);
        wchar_t windir[MAX_PATH];
        GetWindowsDirectoryW(windir, MAX_PATH);
        std::string notepad = winToUTF8(windir) + "\\notepad.exe";
        EXPECT_EQ(g_calls[1], "process " + notepad + " | \"" + notepad + "\" \"" + native + "\"");
    }
    // A registered editor ends it there.
    g_calls.clear();
    g_shell_answer = true;
    fileOpenWithEditor("x.lua");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"shell edit x.lua"}));
}

TEST(UtilAssertWindows, TheBoxDecidesWhetherTheCallerGoesOn) {
    Seams seams;
    ProductionModeOff dev;
    g_box_answer = IDIGNORE;
    EXPECT_TRUE(utilAssert("a == b", "file.cpp", 12));
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_NE(g_calls[0].find("Error"), std::string::npos);
    EXPECT_NE(g_calls[0].find("Expression: a == b\r\nLocation: file.cpp(12)"), std::string::npos);
    g_box_answer = IDRETRY;
    EXPECT_FALSE(utilAssert("a == b", "file.cpp", 12));
    // Production mode shows no box.
    g_calls.clear();
    g_is_production_mode = 1;
    EXPECT_FALSE(utilAssert("a == b", "file.cpp", 12));
    EXPECT_TRUE(g_calls.empty());
}

TEST(SystemWindows, NamesAndClockFromTheSystem) {
    std::string dir = getExecutableDir();
    EXPECT_EQ(dir.find('\\'), std::string::npos);
    EXPECT_EQ(std::string(getExecutableFullPath()), dir + "/" + getExecutableName());
    EXPECT_EQ(std::string(getExecutableName()), "test_utilSystemWin.exe");
    EXPECT_GE(getNumCPUs(), 1);
    u64 a = timeGetMS();
    utilSleep(20);
    EXPECT_GE(timeGetMS() - a, 15u);
}

TEST(FileSystemWindows, NonAsciiNamesRoundTrip) {
    TempDir dir;
    std::string name = dir.file("ä€😀.txt");
    ASSERT_TRUE(fsWriteAtomic(name.c_str(), "abc", 3));
    EXPECT_EQ(fsKind(name.c_str()), FS_FILE);
    std::string moved = dir.file("ü.txt");
    ASSERT_TRUE(fsWriteAtomic(moved.c_str(), "old", 3));
    EXPECT_TRUE(fsRename(name.c_str(), moved.c_str()));  // replaces the file there
    FILE* f = fsOpen(moved.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(fread(buf, 1, sizeof(buf), f), 3u);
    fclose(f);
    EXPECT_STREQ(buf, "abc");
    std::vector<std::string> names;
    fsListFolder(dir.path.c_str(), [](const char* n, bool, void* user) { ((std::vector<std::string>*)user)->push_back(n); },
                 &names);
    EXPECT_EQ(names, (std::vector<std::string>{"ü.txt"}));
    EXPECT_TRUE(fsDelete(moved.c_str()));
    EXPECT_EQ(fsKind(moved.c_str()), FS_MISSING);
}

