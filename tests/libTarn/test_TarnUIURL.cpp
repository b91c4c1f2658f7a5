// Opening web addresses through a fake "xdg-open" put first on PATH, which
// records its arguments and the descriptors it was started with.
#include "TarnUI.h"
#include "testSupport.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Per start: "fds.<pid>" lists what its descriptors point to, then
// "args.<pid>" appears whole, every argument followed by a 0x1E separator.
const char* const FAKE_XDG_OPEN =
    "#!/bin/sh\n"
    "for f in /proc/$$/fd/*; do readlink \"$f\"; done > \"$URL_RECORD_DIR/fds.$$\"\n"
    "printf '%s\\036' \"$@\" > \"$URL_RECORD_DIR/tmp.$$\"\n"
    "mv \"$URL_RECORD_DIR/tmp.$$\" \"$URL_RECORD_DIR/args.$$\"\n";

class OpenURL : public ::testing::Test {
protected:
    TempDir dir;
    std::string old_path;

    void SetUp() override {
        std::string exe = dir.write("bin/xdg-open", FAKE_XDG_OPEN);
        ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
        old_path = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (dir.file("bin") + ":" + old_path).c_str(), 1);
        setenv("URL_RECORD_DIR", dir.path.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path.c_str(), 1);
        // Every start ends and is reaped: no child is left, zombie or not.
        EXPECT_TRUE(waitUntil([] { return children() == 0; })) << children() << " children left";
    }

    // Names of the files in the record folder that start with prefix.
    std::vector<std::string> recorded(const std::string& prefix) {
        std::vector<std::string> names;
        DIR* d = opendir(dir.path.c_str());
        while (dirent* e = d ? readdir(d) : nullptr)
            if (std::string(e->d_name).rfind(prefix, 0) == 0)
                names.push_back(e->d_name);
        if (d)
            closedir(d);
        return names;
    }
    // The recorded starts, each the list of its arguments after argv[0].
    std::vector<std::vector<std::string>> starts() {
        std::vector<std::vector<std::string>> out;
        for (const std::string& name : recorded("args.")) {
            std::vector<std::string> args;
            std::string arg;
            for (char c : dir.read(name)) {
                if (c == '\036') {
                    args.push_back(arg);
                    arg.clear();
                } else {
                    arg += c;
                }
            }
            out.push_back(args);
        }
        return out;
    }
    bool waitForStarts(size_t n) {
        return waitUntil([&] { return starts().size() >= n; });
    }

    static int children() {
        int count = 0;
        DIR* proc = opendir("/proc");
        while (dirent* e = proc ? readdir(proc) : nullptr) {
            std::string stat = "/proc/" + std::string(e->d_name) + "/stat";
            FILE* f = fopen(stat.c_str(), "r");
            if (!f)
                continue;
            int pid, ppid;
            char state;  // a running child or an unreaped zombie ('Z') both count
            // The command name may hold blanks: read past its closing bracket.
            char buf[512] = {};
            size_t n = fread(buf, 1, sizeof(buf) - 1, f);
            fclose(f);
            const char* close = strrchr(buf, ')');
            if (n && close && sscanf(buf, "%d", &pid) == 1 && sscanf(close + 1, " %c %d", &state, &ppid) == 2 &&
                ppid == getpid())
                count++;
        }
        if (proc)
            closedir(proc);
        return count;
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
    std::vector<std::vector<std::string>> got = starts();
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
    } rows[] = {
        {"a b", false},        {"a\nb", false},           {"a\tb", false},
        {"a\x7f", false},      {"", false},               {"http://x/\x1b[2J", false},
        {too_long, false},     {"http://" + longest, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(tarnUIOpenURL(row.url.c_str()) == 0, row.opened) << row.url.substr(0, 20);
    EXPECT_EQ(tarnUIOpenURL(nullptr), -1);
    ASSERT_TRUE(waitForStarts(1));
    EXPECT_EQ(starts().size(), 1u) << "only the 2,048-byte address was started";
}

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
    std::vector<std::string> fd_files = recorded("fds.");
    EXPECT_EQ(fd_files.size(), (size_t)N);
    for (const std::string& name : fd_files) {
        std::string fds = dir.read(name);
        EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
        EXPECT_NE(fds.find("/dev/null"), std::string::npos) << "standard input is /dev/null";
    }
    close(listener);
}

}  // namespace
