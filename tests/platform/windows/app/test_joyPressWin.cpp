// srJoyPress's outside program: vJoyClient.exe is started from the
// executable's own folder with the button number, minimised and not activated;
// one planted in the working folder is never started.
#include "ScreenReaderInput.h"
#include "libUtil/childProcessWin.h"
#include "testSupport.h"
#include "utilWin.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The fake vJoyClient.exe (this test program): writes its command line and
// how it was asked to show its window.
int joyClientRole(std::string& report) {
    STARTUPINFOW si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    GetStartupInfoW(&si);
    bool minimised = (si.dwFlags & STARTF_USESHOWWINDOW) && si.wShowWindow == SW_SHOWMINNOACTIVE;
    report = winToUTF8(GetCommandLineW()) + (minimised ? "|minimised, not activated" : "|shown");
    return 0;
}

const bool child_roles = runChildRole({{"joyclient", joyClientRole}});

std::string ownFolder() {
    std::string path = winModulePath();
    return path.substr(0, path.find_last_of('/'));
}

std::string backslashes(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// The executable's folder holds vJoyClient.exe (a copy of this program) for
// the life of the object.
struct ClientBesideTheProgram {
    std::wstring path = winToWide((ownFolder() + "/vJoyClient.exe").c_str());
    bool placed = CopyFileW(winToWide(winModulePath().c_str()).c_str(), path.c_str(), FALSE) != 0;
    // A client started last may still be running, which holds its file.
    ~ClientBesideTheProgram() {
        EXPECT_TRUE(
            waitUntil([&] { return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; }, 60000));
    }
};

TEST(JoyPressWindows, StartsTheClientOfTheProgramsFolder) {
    ASSERT_FALSE(child_roles);
    TempDir work(TempDir::ENTER);
    ClientBesideTheProgram client;
    ASSERT_TRUE(client.placed);
    const int buttons[] = {1, 7, 32};
    for (int button : buttons) {
        std::string report = work.file("report" + std::to_string(button));
        setChildEnvironment("joyclient", report);
        bool started = joyPress(button);
        setChildEnvironment("", "");
        ASSERT_TRUE(started) << button;
        std::string got;
        ASSERT_TRUE(waitUntil([&] { return !(got = readChildReport(report)).empty(); }, 60000)) << button;
        EXPECT_EQ(got, "\"" + backslashes(ownFolder()) + "\\vJoyClient.exe\" " + std::to_string(button) +
                           "|minimised, not activated");
    }
}

TEST(JoyPressWindows, AClientInTheWorkingFolderIsNotStarted) {
    TempDir work(TempDir::ENTER);
    ASSERT_TRUE(CopyFileW(winToWide(winModulePath().c_str()).c_str(), L"vJoyClient.exe", FALSE));
    std::string report = work.file("report");
    setChildEnvironment("joyclient", report);
    bool started = joyPress(3);
    setChildEnvironment("", "");
    EXPECT_FALSE(started);
    EXPECT_EQ(readChildReport(report), "");
}

}  // namespace
