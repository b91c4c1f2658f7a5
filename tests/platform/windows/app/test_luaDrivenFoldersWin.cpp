// The script host's working folder on Windows is read wide: a folder name
// outside the ANSI code page arrives whole, in UTF-8.
#include "luaDrivenFolders.h"
#include "testSupport.h"
#include "utilWin.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(HostFoldersWindows, WorkingFolderIsReadWide) {
    TempDir dir;
    std::string name = dir.path + "/\xC3\xA4\xE2\x82\xAC\xE6\x97\xA5";
    ASSERT_TRUE(CreateDirectoryW(winToWide(name.c_str()).c_str(), nullptr));
    wchar_t old[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, old);
    ASSERT_TRUE(SetCurrentDirectoryW(winToWide(name.c_str()).c_str()));
    std::string got = hostWorkingFolder();
    SetCurrentDirectoryW(old);
    EXPECT_EQ(hostNativePath(got), hostNativePath(name));
    EXPECT_TRUE(hostFolderButtons());
}

}  // namespace
