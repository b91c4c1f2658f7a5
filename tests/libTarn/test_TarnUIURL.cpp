// Opening web addresses: what reaches the desktop's handler (recorded by
// urlLaunchRecorder.h: a fake "xdg-open" on Linux, the shell seam on Windows).
#include "TarnUI.h"
#include "testSupport.h"
#include "urlLaunchRecorder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "urlLaunchRecorderLinux.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class OpenURL : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override { urlRecorderStart(dir); }
    void TearDown() override { urlRecorderStop(); }

    bool waitForStarts(size_t n) {
        return waitUntil([&] { return urlRecorderStarts().size() >= n; });
    }
};

TEST_F(OpenURL, AddressesReachTheHandlerAsOneArgumentWithTheWebPrefixWhenMissing) {
    struct Row {
        const char* url;
        const char* opened;
    } rows[] = {
        {"example.com/x", "http://example.com/x"},
        {"HTTPS://A.B", "HTTPS://A.B"},
        {"Http://a.b/c", "Http://a.b/c"},
        {"steam://run/42", "steam://run/42"},
        {"https://a.b/\"q\";rm${IFS}-rf", "https://a.b/\"q\";rm${IFS}-rf"},
        {"-help", "http://-help"},
        {"x/\xc3\xa9", "http://x/\xc3\xa9"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(tarnUIOpenURL(row.url), 0) << row.url;
    ASSERT_TRUE(waitForStarts(ARRAY_SIZE(rows)));
    std::vector<std::vector<std::string>> got = urlRecorderStarts();
    std::vector<std::string> opened;
    for (const auto& args : got) {
        ASSERT_EQ(args.size(), 1u) << "exactly one argument per start";
        opened.push_back(args[0]);
    }
    std::sort(opened.begin(), opened.end());
    std::vector<std::string> expected;
    for (const Row& row : rows)
        expected.push_back(row.opened);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opened, expected);
}

TEST_F(OpenURL, RefusesBlanksControlCharactersAndLongAddresses) {
    std::string longest(2048 - 7, 'a'), too_long(2049, 'a');
    struct Row {
        std::string url;
        bool opened;
        // clang-format off
    } rows[] = {
        {"a b", false},        {"a\nb", false},           {"a\tb", false},
        {"a\x7f", false},      {"", false},               {"http://x/\x1b[2J", false},
        {too_long, false},     {"http://" + longest, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(tarnUIOpenURL(row.url.c_str()) == 0, row.opened) << row.url.substr(0, 20);
    EXPECT_EQ(tarnUIOpenURL(nullptr), -1);
    ASSERT_TRUE(waitForStarts(1));
    EXPECT_EQ(urlRecorderStarts().size(), 1u) << "only the 2,048-byte address was started";
}

#ifndef _WIN32
// Linux: the handler is a child process, started with standard input on
// /dev/null and none of this process's sockets. (Windows sockets are made not
// inheritable where they are made: see test_TarnNetWin.)
TEST_F(OpenURL, ManyStartsLeaveNoZombieAndNoInheritedSocket) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, (sockaddr*)&addr, sizeof(addr)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    const int N = 20;
    for (int i = 0; i < N; i++)
        ASSERT_EQ(tarnUIOpenURL("example.com"), 0);
    ASSERT_TRUE(waitForStarts(N));
    std::vector<std::string> fd_files = urlRecordedFiles("fds.");
    EXPECT_EQ(fd_files.size(), (size_t)N);
    for (const std::string& name : fd_files) {
        std::string fds = urlRecordedFile(name);
        EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
        EXPECT_NE(fds.find("/dev/null"), std::string::npos) << "standard input is /dev/null";
    }
    close(listener);
}

// The program ignores SIGPIPE for its own connections; an ignored signal stays
// ignored across exec, but the handler begins with SIGPIPE at its default, as
// any program does (a pipeline in a handler's script would otherwise never end
// at its reader's close).
TEST_F(OpenURL, TheHandlerBeginsWithSigpipeAtItsDefault) {
    struct sigaction ignore = {}, before;
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &before), 0);
    EXPECT_EQ(tarnUIOpenURL("example.com"), 0);
    bool started = waitForStarts(1);
    sigaction(SIGPIPE, &before, nullptr);
    ASSERT_TRUE(started);
    std::vector<std::string> sig_files = urlRecordedFiles("sig.");
    ASSERT_EQ(sig_files.size(), 1u);
    std::string line = urlRecordedFile(sig_files[0]);
    unsigned long long ignored = ~0ULL;
    ASSERT_EQ(sscanf(line.c_str(), "SigIgn: %llx", &ignored), 1) << line;
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << line;
}
#endif

}  // namespace
// clang-format on
