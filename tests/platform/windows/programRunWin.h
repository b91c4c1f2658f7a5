// Starts one of the Windows build's programs (Pickwell.exe, Greenlaunch.exe)
// as a user would and watches it: in a working folder of the test's choice,
// its output and errors into a file there, its input from an empty file.
// While a test waits on it, a message box of the program (an assertion or
// error box, which would otherwise block until the deadline) fails the wait
// at once with the box's text.
#pragma once

#include "testPaths.h"
#include "utilWin.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace programrun {

// The laid-out folder of the build (Pickwell.exe, Greenlaunch.exe and the data).
inline std::string folder() {
    return testBinaryPath("/Pickwell");
}

// Adds the text of window w, when it has one, as a line to the std::string
// at out. A window enumeration callback: on i686 it must be CALLBACK
// (stdcall), which a lambda cannot be.
inline BOOL CALLBACK addWindowText(HWND w, LPARAM out) {
    wchar_t buf[1024] = {};
    GetWindowTextW(w, buf, 1024);
    if (buf[0])
        *(std::string*)out += winToUTF8(buf) + "\n";
    return TRUE;
}

// The text of a window and of its child windows, one per line.
inline std::string windowTexts(HWND hwnd) {
    std::string text;
    addWindowText(hwnd, (LPARAM)&text);
    EnumChildWindows(hwnd, addWindowText, (LPARAM)&text);
    return text;
}

struct WindowSearch {
    DWORD pid;
    const wchar_t* cls;    // null: any class
    const wchar_t* title;  // null: any title
    HWND found;
};

// Stops the enumeration at window w when it matches the WindowSearch at p.
inline BOOL CALLBACK matchWindow(HWND w, LPARAM p) {
    WindowSearch* search = (WindowSearch*)p;
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner != search->pid || !IsWindowVisible(w))
        return TRUE;
    wchar_t buf[256] = {};
    if (search->cls && (!GetClassNameW(w, buf, 256) || wcscmp(buf, search->cls) != 0))
        return TRUE;
    if (search->title && (!GetWindowTextW(w, buf, 256) || wcscmp(buf, search->title) != 0))
        return TRUE;
    search->found = w;
    return FALSE;
}

// A visible top-level window of the process with the class and title; null
// when there is none.
inline HWND findWindow(DWORD pid, const wchar_t* cls, const wchar_t* title) {
    WindowSearch s = {pid, cls, title, nullptr};
    EnumWindows(matchWindow, (LPARAM)&s);
    return s.found;
}

// A started program; ended (and killed if need be) when the object goes.
class Program {
public:
    // Starts exe (an absolute path) with the arguments text in the folder
    // work; its output goes to work/output.txt.
    Program(const std::string& exe, const std::string& args, const std::string& work) : work_(work) {
        SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
        HANDLE out = CreateFileW(winToWide((work + "/output.txt").c_str()).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS, 0, nullptr);
        HANDLE in =
            CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
        STARTUPINFOW si;
        memset(&si, 0, sizeof(si));
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = in;
        si.hStdOutput = out;
        si.hStdError = out;
        std::wstring wexe = winToWide(exe.c_str());
        std::wstring command = L"\"" + wexe + L"\"";
        if (!args.empty()) {
            command += L" " + winToWide(args.c_str());
        }
        PROCESS_INFORMATION pi;
        memset(&pi, 0, sizeof(pi));
        if (CreateProcessW(wexe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                           winToWide(work.c_str()).c_str(), &si, &pi)) {
            process_ = pi.hProcess;
            pid_ = pi.dwProcessId;
            CloseHandle(pi.hThread);
        }
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
        if (in != INVALID_HANDLE_VALUE)
            CloseHandle(in);
    }
    ~Program() {
        if (!process_)
            return;
        if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
            TerminateProcess(process_, 99);
            WaitForSingleObject(process_, 30000);
        }
        CloseHandle(process_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return process_ != nullptr; }
    DWORD pid() const { return pid_; }
    HANDLE handle() const { return process_; }

    // What the program wrote to its output so far.
    std::string output() const {
        std::string text;
        FILE* f = _wfopen(winToWide((work_ + "/output.txt").c_str()).c_str(), L"rb");
        if (f) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
                text.append(buf, n);
            fclose(f);
        }
        return text;
    }

    // Waits up to ms for done(), pumping this thread's messages. Fails the
    // test (and returns false) at once when the program shows a message box,
    // naming its text, and when done() does not hold by the deadline.
    bool waitFor(const std::function<bool()>& done, DWORD ms, const char* what) {
        DWORD start = GetTickCount();
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            if (done())
                return true;
            if (HWND box = findWindow(pid_, L"#32770", nullptr)) {
                ADD_FAILURE() << "the program shows a message box while waiting for " << what << ":\n"
                              << windowTexts(box) << "output:\n"
                              << output();
                return false;
            }
            if (GetTickCount() - start > ms) {
                ADD_FAILURE() << "timed out waiting for " << what << "; output:\n" << output();
                return false;
            }
            Sleep(10);
        }
    }

    // Waits up to ms for the program to end; its exit code, or -1 when it did
    // not end (or showed a message box).
    long waitExit(DWORD ms) {
        bool ended = waitFor([this] { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }, ms, "the end");
        DWORD code = 0;
        if (!ended || !GetExitCodeProcess(process_, &code))
            return -1;
        return (long)code;
    }

private:
    std::string work_;
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
};

}  // namespace programrun
