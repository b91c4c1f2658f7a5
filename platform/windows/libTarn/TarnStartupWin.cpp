// Engine start-up and shutdown, the platform's part on Windows: DPI
// awareness, the fast exit, the developer-layout warning, the pack and a
// library carried as resources, and the display's modes.
#include "TarnStartupWin.h"

#include "TarnDPIWin.h"
#include "TarnStartup.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilWin.h"

#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The module whose resources the engine reads; null until the start-up keeps
// the executable's (FindResourceW reads the executable for null too).
static HMODULE resource_module;

void tarnSetResourceModule(HMODULE module) {
    resource_module = module;
}

HMODULE tarnResourceModule() {
    return resource_module;
}

void tarnPlatformStartup() {
    resource_module = GetModuleHandleW(nullptr);
    makeProcessDPIAware();
}

static HRSRC findPackResource() {
    return FindResourceW(resource_module, L"data.pack", L"PACK");
}

bool tarnHasPackResource() {
    return findPackResource() != nullptr;
}

char* tarnCopyPackResource(int* size) {
    HRSRC hResource = findPackResource();
    assert_util(hResource);
    HGLOBAL loaded = LoadResource(resource_module, hResource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    DWORD length = SizeofResource(resource_module, hResource);
    assert_util(bytes || length == 0);
    // A resource is part of the module's image, read-only: the pack gets a
    // writable copy of its own (one byte more, so an empty one is a real buffer).
    char* copy = (char*)malloc((size_t)length + 1);
    assert_util(copy);
    if (length)
        memcpy(copy, bytes, length);
    *size = (int)length;
    return copy;
}

void tarnFastExit() {
    // TerminateProcess skips stdio's buffers: write out what is still pending first.
    fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), 0);
    // Not reached: the call ends this process.
    ExitProcess(0);
}

static std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return (char)tolower(c); });
    return text;
}

bool sillyProgrammerLayout(const char* image_path) {
    std::string path = image_path ? image_path : "";
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string low = lowered(path);
    if (low.find("debug") != std::string::npos || low.find("release") != std::string::npos)
        return false;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    std::string developer_copy = "./debug/" + path.substr(slash + 1);
    return fileExistsRaw(developer_copy.c_str()) && fileExistsRaw("UpdateForArt.bat");
}

void checkForSillyProgrammers() {
    char image[1024] = {};
    if (!GetProcessImageFileNameA(GetCurrentProcess(), image, sizeof(image)))
        return;
    if (sillyProgrammerLayout(image))
        Errorf(
            "You appear to be running the artist build, but you have a VS build.\r\n  Click OK if this is "
            "desired, otherwise run Debug\\Application.exe.\r\n  The Application.exe in the root is *only* "
            "updated if you run UpdateForArt.bat.");
}

// ---------------------------------------------------------------------------
// A library carried as a resource.

struct ResourceDLL {
    HMODULE module;
    std::wstring file, folder;
    HANDLE hold;  // the file, open without write or delete sharing while loaded
};
static std::vector<ResourceDLL> resource_dlls;
static std::string last_resource_folder;

// Removes the file and the folder; false while the system still holds them.
static bool removeFiles(const ResourceDLL& dll) {
    bool gone = DeleteFileW(dll.file.c_str()) || GetFileAttributesW(dll.file.c_str()) == INVALID_FILE_ATTRIBUTES;
    return RemoveDirectoryW(dll.folder.c_str()) && gone;
}

// A folder of our own in the temporary folder: a name never used before
// (CreateDirectoryW fails for an existing one, so nobody else's folder is
// taken). Empty when none could be made.
static std::wstring makeOwnFolder() {
    wchar_t temp[MAX_PATH + 1];
    DWORD len = GetTempPathW(MAX_PATH + 1, temp);
    if (len == 0 || len > MAX_PATH)
        return L"";
    for (int attempt = 0; attempt < 100; attempt++) {
        wchar_t name[64];
        swprintf(name, 64, L"libTarn-%lu-%lu-%d", GetCurrentProcessId(), GetTickCount(), attempt);
        std::wstring folder = std::wstring(temp) + name;
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
    }
    return L"";
}

HMODULE tarnLoadDLLFromResource(const char* name) {
    std::wstring wide_name = winToWide(name);
    HRSRC resource = FindResourceW(nullptr, wide_name.c_str(), L"DLL");
    if (!resource)
        return nullptr;
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    DWORD size = SizeofResource(nullptr, resource);
    if (!bytes || size == 0)
        return nullptr;

    ResourceDLL dll = {};
    dll.folder = makeOwnFolder();
    if (dll.folder.empty()) {
        Errorf("Error opening %s for creation.", name);
        return nullptr;
    }
    last_resource_folder = winToUTF8(dll.folder.c_str());
    dll.file = dll.folder + L"\\" + wide_name;
    std::string file_utf8 = winToUTF8(dll.file.c_str());
    HANDLE out = CreateFileW(dll.file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        Errorf("Error opening %s for creation.", file_utf8.c_str());
        removeFiles(dll);
        return nullptr;
    }
    DWORD written = 0;
    BOOL ok = WriteFile(out, bytes, size, &written, nullptr);
    CloseHandle(out);
    if (!ok || written != size) {
        Errorf(ok ? "Wrote wrong number of bytes to %s." : "Error writing to %s.", file_utf8.c_str());
        removeFiles(dll);
        return nullptr;
    }
    // Held read-only, sharing only reading, while the system loads it: nobody
    // can change or swap the file between the write and the load.
    dll.hold = CreateFileW(dll.file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (dll.hold != INVALID_HANDLE_VALUE)
        dll.module =
            LoadLibraryExW(dll.file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (dll.hold != INVALID_HANDLE_VALUE)
        CloseHandle(dll.hold);
    dll.hold = nullptr;
    if (!dll.module) {
        removeFiles(dll);
        Errorf("Wrote %s successfully, but failed to load.", file_utf8.c_str());
        return nullptr;
    }
    // Gone at once where the system allows removing a loaded library's file;
    // otherwise when the library is freed.
    if (!removeFiles(dll))
        resource_dlls.push_back(dll);
    return dll.module;
}

void tarnFreeDLLFromResource(HMODULE module) {
    for (size_t i = 0; i < resource_dlls.size(); i++) {
        if (resource_dlls[i].module != module)
            continue;
        FreeLibrary(module);
        removeFiles(resource_dlls[i]);
        resource_dlls.erase(resource_dlls.begin() + (long)i);
        return;
    }
}

const char* tarnResourceDLLFolder() {
    return last_resource_folder.c_str();
}

// ---------------------------------------------------------------------------
// Display modes.

static bool systemDisplaySettings(DWORD index, DEVMODEA* mode) {
    return EnumDisplaySettingsExA(nullptr, index, mode, 0) != 0;
}

std::vector<TarnDisplayMode> tarnGraphicsGetDisplayModes(TarnDisplayMode* current, DisplaySettingsFunction enumerate) {
    if (!enumerate)
        enumerate = systemDisplaySettings;
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    if (current) {
        *current = TarnDisplayMode{0, 0, {}};
        if (enumerate(ENUM_REGISTRY_SETTINGS, &mode) && mode.dmBitsPerPel == 32)
            *current = TarnDisplayMode{(int)mode.dmPelsWidth, (int)mode.dmPelsHeight, {}};
    }
    std::vector<TarnDisplayMode> modes;
    for (DWORD index = 0;; index++) {
        mode = DEVMODEA{};
        mode.dmSize = sizeof(mode);
        if (!enumerate(index, &mode))
            break;
        if (mode.dmBitsPerPel != 32)
            continue;
        auto same = std::find_if(modes.begin(), modes.end(), [&](const TarnDisplayMode& m) {
            return m.width == (int)mode.dmPelsWidth && m.height == (int)mode.dmPelsHeight;
        });
        if (same != modes.end())
            same->refresh_rates.push_back((int)mode.dmDisplayFrequency);
        else
            modes.push_back(
                TarnDisplayMode{(int)mode.dmPelsWidth, (int)mode.dmPelsHeight, {(int)mode.dmDisplayFrequency}});
    }
    if (modes.empty())
        modes = {{800, 600, {}}, {1024, 768, {}}, {1280, 1024, {}}, {1600, 1200, {}}};
    return modes;
}
