// The thistle planner's memory figure on Windows: the process's page-file
// usage, which follows the memory the process commits.
#include "thistleState.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(ThistleWindows, MemoryFigureFollowsCommittedMemory) {
    u64 before = getMemUsage();
    EXPECT_GT(before, 0u);
    const SIZE_T size = 64 * 1024 * 1024;
    void* block = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(block, nullptr);
    // Written, so that every page is backed whatever the system counts.
    for (SIZE_T at = 0; at < size; at += 4096)
        ((volatile char*)block)[at] = 1;
    u64 during = getMemUsage();
    VirtualFree(block, 0, MEM_RELEASE);
    EXPECT_GE(during, before + size / 2) << "committed 64 MB: " << before << " -> " << during;
    EXPECT_LT(getMemUsage(), during);
}

}  // namespace
