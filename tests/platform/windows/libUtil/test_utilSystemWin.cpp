// The Windows bodies of the system functions, through their seams: no test
// here reaches a real message box, shell or elevation prompt.
#include "childProcessWin.h"
#include "engineReportCapture.h"
#include "testSupport.h"
#include "utilFile.h"
#include "utilFileSystem.h"
#include "utilAsync.h"
#include "utilSystem.h"
#include "utilWin.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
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

// The executable's names as a copy of this program sees them.
int exePathRole(std::string& report) {
    report = std::string(getExecutableDir()) + "|" + getExecutableName() + "|" + getExecutableFullPath();
    return 0;
}

const bool child_roles = runChildRole({{"exepath", exePathRole}});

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
            if (c == '/')
                c = '\\';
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
    fsListFolder(
        dir.path.c_str(), [](const char* n, bool, void* user) { ((std::vector<std::string>*)user)->push_back(n); },
        &names);
    EXPECT_EQ(names, (std::vector<std::string>{"ü.txt"}));
    EXPECT_TRUE(fsDelete(moved.c_str()));
    EXPECT_EQ(fsKind(moved.c_str()), FS_MISSING);
}

TEST(SystemWindows, ProcessQueries) {
    u64 virt = 0, res = 0;
    getMemoryUsage(&virt, &res);
    EXPECT_GT(res, 0u);
    EXPECT_GT(virt, 0u);
    getMemoryUsage(nullptr, &res);  // either pointer may be null
    EXPECT_EQ(getProcessID(), (unsigned)GetCurrentProcessId());
    EXPECT_EQ(getThreadID(), (u64)GetCurrentThreadId());
    EXPECT_GT(strlen(getUserName()), 0u);
    EXPECT_GT(strlen(getComputerName()), 0u);
    EXPECT_EQ(getExecutableDir(), getExecutableDir());  // cached
    // The module path's folder, with forward slashes, whatever its length.
    EXPECT_EQ(std::string(getExecutableFullPath()), winModulePath());
}

TEST(SystemWindows, ClockIsMonotonicOnEveryThread) {
    // The first call sets the clock up: four threads race for it.
    std::atomic<bool> backwards{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&] {
            u64 last = timeGetMS();
            for (int i = 0; i < 20000; i++) {
                u64 now = timeGetMS();
                if (now < last)
                    backwards = true;
                last = now;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(backwards);
}

TEST(SystemWindows, MessageBoxAndDebuggerThroughTheirSeams) {
    Seams seams;
    g_box_answer = IDCANCEL;
    EXPECT_EQ(msgBox("Title", "text", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"box Title " + std::to_string(MB_OKCANCEL) + " text"}));
    EXPECT_TRUE(async_deadlock_watcher_enabled);  // set again after the box

    static int checks;
    checks = 0;
    debuggerPresentSetFunction([] { return ++checks >= 3; });
    testing::internal::CaptureStdout();
    waitForDebugger();
    std::string out = testing::internal::GetCapturedStdout();
    debuggerPresentSetFunction(nullptr);
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(out, "Waiting for debugger attach...\nDebugger attached.\n");
    EXPECT_FALSE(isDebuggerPresent());
}

TEST(SystemWindows, PrintfDebuggerReachesOnlyTheDebugger) {
    DebuggerTextCapture debugger;
    int history = printf_history_idx;
    std::string long_text(5000, 'x');
    testing::internal::CaptureStdout();
    printf_debugger("SDL Check Failed on %s: %s\n", "window", "no GL");
    printf_debugger("%s|end", long_text.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(printf_history_idx, history);
    EXPECT_EQ(debugger.stop(), (std::vector<std::string>{"SDL Check Failed on window: no GL\n", long_text + "|end"}));
}

std::vector<std::string> g_explored;
long g_explore_answer;
long recordExplore(const void* list, bool itself) {
    wchar_t path[MAX_PATH * 4] = {};
    SHGetPathFromIDListW((PCIDLIST_ABSOLUTE)list, path);
    g_explored.push_back(winToUTF8(path) + (itself ? " itself" : " selected"));
    return g_explore_answer;
}

TEST(ExploreToFile, FoldersOpenThemselvesFilesAreSelected) {
    exploreOpenSetFunction(recordExplore);
    TempDir dir;
    std::string folder = dir.file("games/ATITD");
    std::filesystem::create_directories(folder);
    std::string file = dir.write("games/ATITD/x.lua", "-- script");
    std::string native_folder = folder, native_file = file;
    for (std::string* s : {&native_folder, &native_file})
        for (char& c : *s)
            if (c == '/')
                c = '\\';
    g_explore_answer = S_OK;
    g_explored.clear();
    exploreToFile((folder + "/").c_str());
    exploreToFile(file.c_str());
    EXPECT_EQ(g_explored, (std::vector<std::string>{native_folder + " itself", native_file + " selected"}));

    g_explored.clear();
    exploreToFile(dir.file("missing").c_str());
    EXPECT_TRUE(g_explored.empty());
    EXPECT_EQ(lastConsoleLine(), "Failed to explore to file \"" + dir.file("missing") + "\": Does not exist\n");

    g_explore_answer = E_FAIL;
    exploreToFile(file.c_str());
    EXPECT_EQ(lastConsoleLine(), "Failed to explore to file " + file + "\n");
    exploreOpenSetFunction(nullptr);
}

TEST(ExploreToFile, LeavesTheThreadsApartmentAsItFoundIt) {
    exploreOpenSetFunction(recordExplore);
    g_explore_answer = S_OK;
    TempDir dir;
    std::string file = dir.write("x.txt", "x");
    HRESULT after_fresh = E_FAIL, after_mta = E_FAIL;
    size_t explored_on_mta = 0;
    // A thread without COM: the shell's initialisation is undone again.
    std::thread([&] {
        exploreToFile(file.c_str());
        after_fresh = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(after_fresh))
            CoUninitialize();
    }).join();
    // A thread already in the multithreaded apartment keeps it: the failed
    // initialisation is not undone, and the browser is still asked.
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        g_explored.clear();
        exploreToFile(file.c_str());
        explored_on_mta = g_explored.size();
        after_mta = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(after_mta))
            CoUninitialize();
        CoUninitialize();
    }).join();
    exploreOpenSetFunction(nullptr);
    EXPECT_EQ(after_fresh, S_OK);   // S_OK: nothing was left initialised
    EXPECT_EQ(after_mta, S_FALSE);  // S_FALSE: still in the apartment it entered
    EXPECT_EQ(explored_on_mta, 1u);
}

TEST(SystemWindows, ExecutableNamesOfANonAsciiFolder) {
    ASSERT_FALSE(child_roles);
    // A copy of this program in a folder with non-ASCII names: the module
    // path arrives in UTF-8 (not the ANSI code page). Wine cannot start a
    // program whose path is longer than MAX_PATH (error 2, with or without
    // the \\?\ prefix), so the longer paths the growing buffer is for are
    // not tried here.
    TempDir dir;
    std::string folder = dir.path;
    while (folder.size() < 150)
        folder += "/Pickwell ä€ " + std::string(20, 'x');
    std::wstring wfolder = winToWide(folder.c_str());
    ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(wfolder)));
    std::string exe = folder + "/Pickwell ü.exe";
    ASSERT_TRUE(CopyFileW(winToWide(winModulePath().c_str()).c_str(), winToWide(exe.c_str()).c_str(), TRUE));
    std::wstring command = L"\"" + winToWide(exe.c_str()) + L"\"";
    setChildEnvironment("exepath", dir.file("report"));
    STARTUPINFOW si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    memset(&pi, 0, sizeof(pi));
    BOOL started = CreateProcessW(winToWide(exe.c_str()).c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, &si, &pi);
    setChildEnvironment("", "");
    ASSERT_TRUE(started) << GetLastError();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::string slashed = folder;
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    EXPECT_EQ(readChildReport(dir.file("report")), slashed + "|Pickwell ü.exe|" + slashed + "/Pickwell ü.exe");
}
