// Administrator rights on Windows: whether the process has them, and starting
// a second copy of the program with them through the system's elevation
// prompt; and the two debugging commands of the Windows build. The parameters of that copy are built only from checked values, each
// quoted, so nothing from a folder name or the update server reaches its
// command line as an option or a command.
#include "utilElevateWin.h"

#include "utilAssert.h"
#include "utilAsync.h"
#include "utilCmd.h"
#include "utilCmdPlatform.h"
#include "utilFile.h"
#include "utilString.h"
#include "utilSystem.h"
#include "utilWin.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

unsigned realElevatedStart(const char* program, const char* params) {
    std::wstring wprogram = winToWide(program), wparams = winToWide(params);
    SHELLEXECUTEINFOW info;
    memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_NO_CONSOLE;
    info.lpVerb = L"runas";
    info.lpFile = wprogram.c_str();
    info.lpParameters = wparams.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        return 0;
    unsigned pid = info.hProcess ? (unsigned)GetProcessId(info.hProcess) : 0;
    if (info.hProcess)
        CloseHandle(info.hProcess);
    return pid ? pid : 1;
}

// Before Windows Vista (6.0) there are no raised rights to ask for.
bool windowsVistaOrLater() {
    OSVERSIONINFOEXW version;
    memset(&version, 0, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    version.dwMajorVersion = 6;
    DWORDLONG condition = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&version, VER_MAJORVERSION, condition) != 0;
}

bool realElevationState() {
    return windowsVistaOrLater() && (IsRunAsAdmin() || IsProcessElevated());
}

ElevatedStartFunction elevated_start_fn = realElevatedStart;
ElevationStateFunction elevation_state_fn = realElevationState;

// A game name: one folder name, not empty, not an option, no quote, slash or
// control character.
bool gameNameAcceptable(const char* name) {
    if (!name || !*name || name[0] == '-' || strlen(name) > 255)
        return false;
    for (const unsigned char* p = (const unsigned char*)name; *p; p++) {
        // A blank is refused too: the elevated copy's option parse cuts the
        // value at the first blank, so "My Game" would update the game "My".
        if (*p <= 0x20 || *p == 0x7F || *p == '"' || *p == '/' || *p == '\\')
            return false;
    }
    return fileIsSafeRelativeName(name);
}

// A version text: digits and dots, starting with a digit.
bool versionAcceptable(const char* version) {
    if (!version || !(*version >= '0' && *version <= '9') || strlen(version) > 64)
        return false;
    for (const char* p = version; *p; p++) {
        if (!((*p >= '0' && *p <= '9') || *p == '.'))
            return false;
    }
    return true;
}

}  // namespace

void elevatedStartSetFunction(ElevatedStartFunction fn) {
    elevated_start_fn = fn ? fn : realElevatedStart;
}
void elevationStateSetFunction(ElevationStateFunction fn) {
    elevation_state_fn = fn ? fn : realElevationState;
}

bool IsRunAsAdmin() {
    SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    if (!AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                  0, &admins)) {
        printf_wrapped("Error detecting IsRunAsAdmin (%d)\n", (int)GetLastError());
        return false;
    }
    BOOL member = FALSE;
    bool ok = CheckTokenMembership(nullptr, admins, &member) != 0;
    DWORD err = GetLastError();
    FreeSid(admins);
    if (!ok) {
        printf_wrapped("Error detecting IsRunAsAdmin (%d)\n", (int)err);
        return false;
    }
    return member != FALSE;
}

bool IsProcessElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        printf_wrapped("Error detecting IsProcessElevated (%d)\n", (int)GetLastError());
        return false;
    }
    TOKEN_ELEVATION elevation;
    DWORD size = 0;
    bool ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) != 0;
    DWORD err = GetLastError();
    CloseHandle(token);
    if (!ok) {
        printf_wrapped("Error detecting IsProcessElevated (%d)\n", (int)err);
        return false;
    }
    return elevation.TokenIsElevated != 0;
}

// Starts this program elevated with the parameters (already checked).
static bool startElevated(const char* parameters) {
    std::string program = winModulePath();
    if (program.empty())
        return false;
    unsigned pid = elevated_start_fn(program.c_str(), parameters);
    if (!pid)
        return false;
    printf_wrapped("Re-launched with privileges, child pid %d\n", (int)pid);
    return true;
}

bool isElevated() {
    return elevation_state_fn();
}

bool canElevate() {
    return !isElevated();
}

bool elevate(const char* parameters) {
    if (!canElevate() || !parameters)
        return false;
    // Only an option and a value elevateParameters accepts reach the elevated
    // copy's command line, whatever text the caller passes.
    int count = 0;
    std::wstring wide = L"program " + winToWide(parameters);
    wchar_t** argv = CommandLineToArgvW(wide.c_str(), &count);
    std::string checked;
    if (argv && count == 3)
        checked = elevateParameters(winToUTF8(argv[1]).c_str(), winToUTF8(argv[2]).c_str());
    LocalFree(argv);
    if (checked.empty())
        return false;
    return startElevated(checked.c_str());
}

bool elevateRelaunch() {
    return canElevate() && startElevated("");
}

std::string elevateParameters(const char* option, const char* value) {
    if (!option || !value)
        return std::string();
    if (!strcmp(option, "-elevate")) {
        if (!gameNameAcceptable(value))
            return std::string();
    } else if (!strcmp(option, "-elevatebase")) {
        if (!versionAcceptable(value))
            return std::string();
    } else {
        return std::string();
    }
    return std::string(option) + " " + winQuoteArgument(value);
}

// ---------------------------------------------------------------------------
// Debugging commands

void debuggerDetachWatcher() {
    while (isDebuggerPresent())
        utilSleep(100);
    fflush(nullptr);
    ExitProcess((UINT)-1);
}

void cmdWaitForDebugger() {
    while (!isDebuggerPresent())
        utilSleep(1);
    asyncInNewThread([] { debuggerDetachWatcher(); });
}

void memlogDump() {
    HANDLE file = CreateFileW(L"memlog.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

void cmdAddPlatformBuiltins(int priority) {
    // Filled on the first call: the table registers from a static
    // initializer in another file.
    static Cmd debug_commands[] = {
        {"waitfordebugger", CMDTYPE_COMMAND, CMDFLAG_COMMAND_LINE_ONLY, 0, CMD_FN(cmdWaitForDebugger), 0, nullptr},
        {"memlog_dump", CMDTYPE_COMMAND, 0, 0, CMD_FN(memlogDump), 0, nullptr},
    };
    cmdAddList(debug_commands, ARRAY_SIZE(debug_commands), priority);
}
