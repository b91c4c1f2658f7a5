// The engine's start-up and shutdown pieces on Windows: the fast exit keeps
// what stdio still holds (a child writes, exits fast, the parent reads it
// from a pipe), the pack carried as a resource (this program carries one,
// made from tests/platform/windows/libTarn/resourcePack at build time), the
// developer-layout warning, a library carried as a resource, the display's
// modes, the window's limits in the work area, and the event watch during a
// window move.
#include "TarnGraphics.h"
#include "TarnGraphicsNative.h"
#include "TarnOptions.h"
#include "TarnSettings.h"
#include "TarnStartup.h"
#include "TarnStartupWin.h"
#include "libUtil/childProcessWin.h"
#include "packTestSupport.h"
#include "testSupport.h"
#include "utilAsync.h"
#include "utilFile.h"
#include "utilFileWrap.h"
#include "utilWin.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const CHILD_VARIABLE = "TARN_FAST_EXIT_CHILD";

// The child's part, run before main when the variable is set: a line and an
// unterminated one through stdio's buffer (fully buffered, as a pipe's is by
// default), then the fast exit.
const bool fast_exit_child = [] {
    const char* role = getenv(CHILD_VARIABLE);
    if (!role || !*role)
        return false;
    setvbuf(stdout, nullptr, _IOFBF, 4096);  // held back until the fast exit writes it out
    printf("first line\nlast line without a newline");
    tarnShutdown(false, true);
    printf(" -- returned");
    fflush(nullptr);
    exit(3);
}();

TEST(FastExit, ChildOutputArrivesThroughThePipe) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start = {};
    start.cb = sizeof(start);
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = write_end;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring program = winToWide(winModulePath().c_str());
    std::wstring command = L"\"" + program + L"\" --gtest_filter=None";
    SetEnvironmentVariableW(L"TARN_FAST_EXIT_CHILD", L"1");
    PROCESS_INFORMATION child = {};
    BOOL started =
        CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child);
    SetEnvironmentVariableW(L"TARN_FAST_EXIT_CHILD", nullptr);
    CloseHandle(write_end);
    ASSERT_TRUE(started);
    std::string out;
    char buf[256];
    DWORD got = 0;
    while (ReadFile(read_end, buf, sizeof(buf), &got, nullptr) && got > 0)
        out.append(buf, got);
    CloseHandle(read_end);
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    EXPECT_EQ(code, 0u);
    // stdout is in text mode: its line ends arrive as CR LF.
    EXPECT_EQ(out, "first line\r\nlast line without a newline");
}

// The whole content of a file the search folders (and packs) find; "<none>"
// when none does.
std::string readFound(const char* name) {
    s64 size = 0;
    FileWrap* file = fileWrapOpen(name, &size);
    if (!file)
        return "<none>";
    std::string content((size_t)size, '\0');
    content.resize(fileWrapRead(file, &content[0], (unsigned)size));
    fileWrapClose(file);
    return content;
}

// A child's start-up in the parent's working folder (made by PackResource's
// fixture) with the application folder "app" first, as a program does; the
// report says which of a.txt (in both packs), b.txt (app) and c.txt
// (override) are found, then what a.txt and sub/b.txt hold.
int startupRole(const char* command_line, std::string& report) {
    fileAddSearchDir("app", false);
    tarnSettingsSetFilename("settings.txt");
    tarnGeneralStartup(command_line);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        report += fileExists(name) ? name : "-";
    report += std::string(" ") + (g_pack_only ? g_pack_only : "(null)") + " " + readFound("a.txt") + " " +
              readFound("sub/b.txt");
    return 0;
}
int startupWithTheResource(std::string& report) {
    return startupRole("", report);
}
int startupWithAPackFile(std::string& report) {
    return startupRole("Pickwell.exe -pack_only data.pak", report);
}
const bool child_roles = runChildRole({{"resource", startupWithTheResource}, {"file", startupWithAPackFile}});

TEST(PackResource, StartupMountsTheCarriedPackUnlessAnOptionNamesAFile) {
    TempDir dir(TempDir::ENTER);
    ASSERT_FALSE(dir.path.empty());
    CreateDirectoryW(L"app", nullptr);
    CreateDirectoryW(L"override", nullptr);
    std::ofstream("app/b.txt") << "app";
    std::ofstream("override/c.txt") << "override";
    std::ofstream("data.pak", std::ios::binary) << packImage("a.txt", "from the file");
    const struct {
        const char* role;
        const char* report;
    } cases[] = {
        // Only the pack and ./override are searched: app/b.txt is gone.
        {"resource", "a.txt-c.txt " TARN_PACK_RESOURCE_MARKER " from the resource nested entry"},
        {"file", "a.txt-c.txt data.pak from the file <none>"},
    };
    for (const auto& c : cases) {
        ChildResult r = startChild(c.role, dir.file(std::string(c.role) + ".report"), DETACHED_PROCESS);
        ASSERT_TRUE(r.ended) << c.role;
        EXPECT_EQ(r.exit_code, 0u) << c.role;
        EXPECT_EQ(r.report, c.report) << c.role;
    }
}

TEST(PackResource, CopyIsTheCarriedBytes) {
    // The resource's bytes through the system, against the copy.
    HRSRC found = FindResourceW(nullptr, L"data.pack", L"PACK");
    ASSERT_NE(found, nullptr);
    const char* carried = (const char*)LockResource(LoadResource(nullptr, found));
    DWORD length = SizeofResource(nullptr, found);
    ASSERT_TRUE(tarnHasPackResource());
    int size = -1;
    char* copy = tarnCopyPackResource(&size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy, (size_t)size), std::string(carried, length));
    EXPECT_NE(copy, carried);
    copy[0] = 'x';  // writable, unlike the resource
    free(copy);
}

// Points the start-up's resource module at a module without the pack (the
// system's kernel32) for the scope.
struct ModuleWithoutPack {
    HMODULE kept = tarnResourceModule();
    ModuleWithoutPack() { tarnSetResourceModule(GetModuleHandleW(L"kernel32.dll")); }
    ~ModuleWithoutPack() { tarnSetResourceModule(kept); }
};

TEST(PackResource, ShortPackMountsEmpty) {
    // The resource library's pack is four bytes long: it mounts as an empty
    // pack, as a file that short does (given as it is, the pack's creation
    // would stop on its size check).
    HMODULE library = tarnLoadDLLFromResource("probe.dll");
    ASSERT_NE(library, nullptr);
    HMODULE kept = tarnResourceModule();
    tarnSetResourceModule(library);
    int size = 0;
    char* copy = tarnCopyPackResource(&size);
    EXPECT_EQ(std::string(copy, (size_t)size), "tiny");
    free(copy);
    free(g_pack_only);
    g_pack_only = strdup(TARN_PACK_RESOURCE_MARKER);
    tarnPackInit();
    tarnSetResourceModule(kept);
    tarnFreeDLLFromResource(library);
}

TEST(PackResourceDeathTest, MissingResourceStopsOnTheCheck) {
    ModuleWithoutPack other;
    EXPECT_FALSE(tarnHasPackResource());
    ASSERT_EQ(g_is_production_mode, 1);
    EXPECT_EXIT(
        {
            fflush(stdout);
            dup2(2, 1);
            g_pack_only = strdup(TARN_PACK_RESOURCE_MARKER);
            tarnPackInit();
        },
        testing::ExitedWithCode((int)EXCEPTION_ACCESS_VIOLATION),
        "ASSERTION FAILED: hResource at .*TarnStartupWin.cpp");
}

TEST(DeveloperLayout, WarnsOnlyBesideABuild) {
    TempDir dir(TempDir::ENTER);
    ASSERT_FALSE(dir.path.empty());
    CreateDirectoryW(L"debug", nullptr);
    std::ofstream("debug/Pickwell.exe") << "x";
    const struct {
        const char* image;
        bool marker;
        bool warns;
    } cases[] = {
        {"\\Device\\HarddiskVolume2\\Games\\Pickwell.exe", true, true},
        {"C:/Games/Pickwell.exe", true, true},
        {"\\Device\\HarddiskVolume2\\Games\\Pickwell.exe", false, false},
        {"\\Device\\HarddiskVolume2\\build-Release\\Pickwell.exe", true, false},
        {"\\Device\\HarddiskVolume2\\DEBUG\\Pickwell.exe", true, false},
        {"\\Device\\HarddiskVolume2\\Games\\Other.exe", true, false},
        {"Pickwell.exe", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        if (c.marker)
            std::ofstream("UpdateForArt.bat") << "x";
        else
            DeleteFileW(L"UpdateForArt.bat");
        EXPECT_EQ(sillyProgrammerLayout(c.image), c.warns);
    }
}

TEST(ResourceLibrary, LoadsFromAFolderOfItsOwn) {
    HMODULE module = tarnLoadDLLFromResource("probe.dll");
    ASSERT_NE(module, nullptr);
    std::string folder = tarnResourceDLLFolder();
    EXPECT_NE(folder.find("libTarn-"), std::string::npos) << folder;
    using Answer = int (*)();
    auto answer = reinterpret_cast<Answer>(reinterpret_cast<void (*)()>(GetProcAddress(module, "resourceProbeAnswer")));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 4242);
    // A second load makes a second folder of its own; nothing is reused.
    HMODULE again = tarnLoadDLLFromResource("probe.dll");
    EXPECT_NE(again, nullptr);
    std::string second_folder = tarnResourceDLLFolder();
    EXPECT_NE(second_folder, folder);
    tarnFreeDLLFromResource(again);
    tarnFreeDLLFromResource(module);
    EXPECT_EQ(GetFileAttributesW(winToWide(folder.c_str()).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(winToWide(second_folder.c_str()).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(tarnLoadDLLFromResource("missing.dll"), nullptr);
}

// A scripted display enumerator: mode i of the list, the stored setting at
// ENUM_REGISTRY_SETTINGS.
std::vector<DEVMODEA> g_modes;
DEVMODEA g_stored;
bool scriptedModes(DWORD index, DEVMODEA* mode) {
    if (index == ENUM_REGISTRY_SETTINGS) {
        *mode = g_stored;
        return true;
    }
    if (index >= g_modes.size())
        return false;
    *mode = g_modes[index];
    return true;
}
DEVMODEA devmode(int w, int h, int bits, int hz) {
    DEVMODEA m = {};
    m.dmSize = sizeof(m);
    m.dmPelsWidth = (DWORD)w;
    m.dmPelsHeight = (DWORD)h;
    m.dmBitsPerPel = (DWORD)bits;
    m.dmDisplayFrequency = (DWORD)hz;
    return m;
}

TEST(DisplayModes, GroupsRefreshRatesBySize) {
    g_modes = {devmode(1920, 1080, 32, 60), devmode(1920, 1080, 16, 75), devmode(1280, 720, 32, 60),
               devmode(1920, 1080, 32, 144)};
    g_stored = devmode(1920, 1080, 32, 60);
    TarnDisplayMode current;
    std::vector<TarnDisplayMode> modes = tarnGraphicsGetDisplayModes(&current, scriptedModes);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].width, 1920);
    EXPECT_EQ(modes[0].refresh_rates, (std::vector<int>{60, 144}));
    EXPECT_EQ(modes[1].height, 720);
    EXPECT_EQ(modes[1].refresh_rates, (std::vector<int>{60}));
    EXPECT_EQ(current.width, 1920);
    EXPECT_EQ(current.height, 1080);

    // No 32-bit mode: the four defaults, and no current mode.
    g_modes = {devmode(640, 480, 16, 60)};
    g_stored = devmode(640, 480, 16, 60);
    modes = tarnGraphicsGetDisplayModes(&current, scriptedModes);
    ASSERT_EQ(modes.size(), 4u);
    EXPECT_EQ(modes[0].width, 800);
    EXPECT_EQ(modes[3].height, 1200);
    EXPECT_TRUE(modes[3].refresh_rates.empty());
    EXPECT_EQ(current.width, 0);
    // The system's own list is never empty.
    EXPECT_FALSE(tarnGraphicsGetDisplayModes(nullptr).empty());
}

TEST(WindowLimits, TableAndTheWorkArea) {
    TarnWindowLimits limits = {1000, 700, 1270, true, 4};
    const struct {
        const char* name;
        int want_w, want_h;
        float scale;
        int center_mode;
        TarnWindowRect expected;
    } cases[] = {
        {"shrunk to the limits",
         1200,
         900,
         1,
         0,
         {(int)SDL_WINDOWPOS_UNDEFINED, (int)SDL_WINDOWPOS_UNDEFINED, 1000, 700, 32}},
        {"scaled, then shrunk",
         800,
         600,
         1.5f,
         0,
         {(int)SDL_WINDOWPOS_UNDEFINED, (int)SDL_WINDOWPOS_UNDEFINED, 1000, 700, 32}},
        {"right edge for a positive mode", 300, 200, 1, 1, {970, (int)SDL_WINDOWPOS_UNDEFINED, 300, 200, 32}},
        {"left edge for a negative mode", 300, 200, 1, -1, {4, (int)SDL_WINDOWPOS_UNDEFINED, 300, 200, 32}},
        {"mode 2 also 275 above the bottom", 300, 200, 1, 2, {970, 1024 - 200 - 275, 300, 200, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TarnWindowRectRequest r = {true,    {0, 0, 1280, 1024},   false, c.want_w, c.want_h,     c.scale != 1, c.scale,
                                   c.scale, SDL_WINDOW_RESIZABLE, 0,     0,        c.center_mode};
        TarnWindowRect got = tarnGraphicsComputeWindowRect(r, &limits);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.w, c.expected.w);
        EXPECT_EQ(got.h, c.expected.h);
    }
    // The system's limits: a window of the largest size fits the work area
    // with its frame and caption (wine: the work area is the whole X screen).
    const int display[4] = {0, 0, 1280, 1024};
    ASSERT_TRUE(tarnGraphicsNativeWindowLimits(display, &limits));
    RECT work;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    RECT outer = {0, 0, limits.max_w, limits.max_h};
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
    EXPECT_LE(outer.right - outer.left, work.right - work.left);
    EXPECT_LE(outer.bottom - outer.top, work.bottom - work.top);
    EXPECT_GT(limits.max_w, 0);
    EXPECT_GT(limits.max_h, 0);
}

TEST(EventWatch, MovingTheWindowPausesTheDeadlockWatcher) {
    SDL_Event event = {};
    SDL_SysWMmsg msg = {};
    SDL_VERSION(&msg.version);
    msg.subsystem = SDL_SYSWM_WINDOWS;
    event.type = SDL_SYSWMEVENT;
    event.syswm.msg = &msg;
    async_deadlock_watcher_enabled = true;
    const struct {
        UINT message;
        bool enabled;
    } steps[] = {{WM_ENTERSIZEMOVE, false}, {WM_MOVE, false}, {WM_EXITSIZEMOVE, true}, {WM_SIZE, true}};
    for (const auto& s : steps) {
        msg.msg.win.msg = s.message;
        EXPECT_EQ(eventWatch(nullptr, &event), 0);
        EXPECT_EQ((bool)async_deadlock_watcher_enabled, s.enabled) << s.message;
    }
}

}  // namespace
