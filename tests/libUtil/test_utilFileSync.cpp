// fileWriteAtomic must put the new content on disk before the rename makes it
// the file: otherwise a crash right after the rename can leave an empty or
// partial file where the old one was. This program supplies its own fsync (the
// one libUtil calls, as libUtil is linked statically), which notes what was
// synced and what the target held at that moment, and can fail on demand.
// It lives in its own program so that no other test calls this fsync.
#include "fileTestSupport.h"
#include "utilFile.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

namespace {

struct SyncSeen {
    std::string synced_name;     // last component of the synced file's path
    std::string synced_content;  // what that file held when it was synced
    std::string target_content;  // what the target held at the same moment
};

std::vector<SyncSeen> g_syncs;
std::string g_target;  // the file being replaced, relative to the working folder
int g_fail_errno = 0;  // when non-zero, fsync fails with this error

std::string lastComponent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whole content of a file; "<missing>" when it cannot be opened.
std::string contentOf(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return "<missing>";
    std::string s;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

}  // namespace

extern "C" int fsync(int fd) {
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    ssize_t n = readlink(link, path, sizeof(path) - 1);
    SyncSeen seen;
    if (n > 0) {
        path[n] = 0;
        seen.synced_name = lastComponent(path);
        seen.synced_content = contentOf(path);
    }
    seen.target_content = contentOf(g_target);
    g_syncs.push_back(seen);
    if (g_fail_errno) {
        errno = g_fail_errno;
        return -1;
    }
    return (int)syscall(SYS_fsync, fd);
}

namespace {

class FileSync : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        g_syncs.clear();
        g_target = "settings.txt";
        g_fail_errno = 0;
    }
    void TearDown() override {
        g_fail_errno = 0;
        TempFolderTest::TearDown();
    }
};

TEST_F(FileSync, NewContentIsSyncedBeforeItReplacesTheFile) {
    put("settings.txt", "old settings");
    ASSERT_TRUE(fileWriteAtomic("settings.txt", "new settings", 12));
    ASSERT_EQ(g_syncs.size(), 1u);
    // The temporary file held the whole new content, and the target still held
    // the old one: the sync came before the rename.
    EXPECT_NE(g_syncs[0].synced_name, "settings.txt");
    EXPECT_EQ(g_syncs[0].synced_content, "new settings");
    EXPECT_EQ(g_syncs[0].target_content, "old settings");
    EXPECT_EQ(get("settings.txt"), "new settings");
    EXPECT_EQ(listDisk("."), (std::vector<std::string>{"settings.txt"}));
}

TEST_F(FileSync, FdumpSyncsANewFileToo) {
    ASSERT_TRUE(fdump("settings.txt", "wt", "first", 5));
    ASSERT_EQ(g_syncs.size(), 1u);
    EXPECT_EQ(g_syncs[0].synced_content, "first");
    EXPECT_EQ(g_syncs[0].target_content, "<missing>");
    EXPECT_EQ(get("settings.txt"), "first");
}

// A sync that fails with an I/O error leaves the old file; a file system that
// cannot sync at all (EINVAL, EROFS) does not stop the write.
TEST_F(FileSync, SyncErrorsDecideTheResult) {
    struct Row {
        int error;
        bool written;
    };
    const Row rows[] = {{EIO, false}, {ENOSPC, false}, {EINVAL, true}, {EROFS, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        put("settings.txt", "old settings");
        g_fail_errno = row.error;
        EXPECT_EQ(fileWriteAtomic("settings.txt", "new settings", 12), row.written);
        EXPECT_EQ(get("settings.txt"), row.written ? "new settings" : "old settings");
        EXPECT_EQ(listDisk("."), (std::vector<std::string>{"settings.txt"}));
    }
}

}  // namespace
