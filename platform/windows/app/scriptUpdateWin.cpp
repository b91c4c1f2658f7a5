// The program-update steps that depend on the system (the Windows bodies):
// whether the working folder holds the running program, the permission check
// before an update (its step with the check's answer given in
// scriptUpdateWin.h), and the restart.
#include "scriptUpdate.h"

#include "TarnFrame.h"
#include "TarnUIModalDialogs.h"
#include "fileIdentity.h"
#include "scriptUpdateWin.h"
#include "utilSystem.h"
#include "utilWin.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

const char UPDATE_PROGRAM_FILE[] = "Pickwell.exe";

bool runsFromInstallFolder() {
    const char* exe = scriptUpdateTestExePath ? scriptUpdateTestExePath() : getExecutableFullPath();
    return exe && sameFile("Pickwell.exe", exe);
}

// The modal box's buttons "Yes" and "No".
enum { MODAL_YES = 2, MODAL_NO = 4 };

bool scriptUpdateMayProceed(const char* option, const char* value, const char* title) {
    return scriptUpdatePermissionStep(testHasAccess(), option, value, title);
}

bool scriptUpdatePermissionStep(bool writable, const char* option, const char* value, const char* title) {
    if (writable)
        return true;
    // elevate checks the option and value again and refuses what the
    // elevated copy would read otherwise (a game name with a blank).
    std::string parameters = std::string(option) + " " + value;
    if (canElevate() && elevate(parameters.c_str())) {
        tarnNotifyShouldQuit();  // the elevated copy goes on with the update
        return false;
    }
    return tarnUIModalMessageBox(title,
                                 "It looks like Pickwell may not have sufficient permissions to update its files, due "
                                 "to installation location or other operating system restrictions, and we are unable "
                                 "to obtain elevated permissions for the update.  You can try to update anyway, but it "
                                 "does not appear it will be able to finish successfully.  Continue?",
                                 MODAL_YES | MODAL_NO, 1) == MODAL_YES;
}

std::string scriptUpdateRestart() {
    // The program's own path: after the update it holds the new program (the
    // running image was renamed aside). Never a name looked up in the working
    // folder.
    std::wstring program = winToWide(winModulePath().c_str());
    for (wchar_t& c : program)
        if (c == L'/')
            c = L'\\';
    std::wstring command = L"\"" + program + L"\" --restart";
    STARTUPINFOW si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    memset(&pi, 0, sizeof(pi));
    fflush(nullptr);
    if (!CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        char text[64];
        snprintf(text, sizeof(text), ": error %lu", GetLastError());
        std::string message = "Cannot restart " + winToUTF8(program.c_str()) + text;
        printf("%s\n", message.c_str());
        return message;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    fflush(nullptr);
    ExitProcess(0);
}
