// The Windows test programs' end (tests/platform/windows/
// threadStartsBeforeExitWin.cpp): a program that ends while a thread it
// started has not begun running waits for that thread first, since ending a
// thread still being set up can crash the process under the emulator after
// all of its output; a thread that never begins delays the end only by the
// wait's deadline. Each case ends a child process through exit(), the path
// that main's return takes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

DWORD WINAPI idle(LPVOID) {
    Sleep(INFINITE);
    return 0;
}

// Resumes the given suspended thread a moment after the program has begun
// to end, saying so first.
DWORD WINAPI resumeLater(LPVOID thread) {
    Sleep(200);
    fputs("resuming the late thread\n", stderr);
    ResumeThread((HANDLE)thread);
    return 0;
}

TEST(ProgramEndDeathTest, WaitsForAThreadResumedWhileItEnds) {
    EXPECT_EXIT(
        {
            HANDLE late = CreateThread(nullptr, 0, idle, nullptr, CREATE_SUSPENDED, nullptr);
            CloseHandle(CreateThread(nullptr, 0, resumeLater, late, 0, nullptr));
            exit(0);
        },
        testing::ExitedWithCode(0), "resuming the late thread");
}

TEST(ProgramEndDeathTest, AThreadThatNeverBeginsDoesNotHoldTheEndForEver) {
    EXPECT_EXIT(
        {
            CloseHandle(CreateThread(nullptr, 0, idle, nullptr, CREATE_SUSPENDED, nullptr));
            exit(0);
        },
        testing::ExitedWithCode(0), "ends with a thread that has not begun within 5000 ms");
}

}  // namespace
