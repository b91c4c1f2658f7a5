// The Windows test programs' runner (cmake/wine-run.sh), run here with a
// stand-in for wine's loader that plays each way a run under wine can end:
// a program wine never started is started once more, one that wine killed as
// it ended after every test passed counts as passed, and every other ending
// keeps its exit code.
#include "testPaths.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// What the stand-in loader does, chosen by the program name it is given. The
// file "started" beside it makes "silent-once" print nothing on its first
// start only, and counts the starts of "silent-always".
const char FAKE_LOADER[] = R"(#!/bin/sh
mark="$(dirname "$0")/started"
case "$1" in
  passed-killed) printf '[==========] 3 tests ran.\r\n[  PASSED  ] 3 tests.\r\n'; kill -9 $$ ;;
  passed-one-killed) printf '[  PASSED  ] 1 test.\n'; kill -9 $$ ;;
  failed-killed) printf '[  PASSED  ] 2 tests.\n[  FAILED  ] 1 test, listed below:\n[  FAILED  ] A.B\n'; kill -9 $$ ;;
  killed-midway) echo '[ RUN      ] A.B'; kill -9 $$ ;;
  passed-then-1) echo '[  PASSED  ] 1 test.'; exit 1 ;;
  silent-once) if [ -e "$mark" ]; then echo '[  PASSED  ] 1 test.'; exit 0; fi; : > "$mark"; exit 1 ;;
  silent-always) echo x >> "$mark"; exit 1 ;;
  printed-then-1) echo 'Running main()'; exit 1 ;;
  passed) echo '[  PASSED  ] 1 test.'; exit 0 ;;
esac
)";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(WineRun, EachEndingOfARunUnderWine) {
    TempDir dir;
    std::string loader = dir.write("loader", FAKE_LOADER);
    ASSERT_EQ(chmod(loader.c_str(), 0755), 0);
    // The runner with the stand-in in place of wine's loader.
    std::string script = readAll(testSourcePath("/cmake/wine-run.sh"));
    ASSERT_NE(script.find("/usr/lib/wine/wine64"), std::string::npos);
    for (size_t at; (at = script.find("/usr/lib/wine/wine64")) != std::string::npos;)
        script.replace(at, strlen("/usr/lib/wine/wine64"), loader);
    std::string runner = dir.write("wine-run.sh", script);

    struct Row {
        const char* program;
        int status;
        const char* says;  // a line the runner prints, or ""
        int starts;        // for the silent cases: how often it was started
    } rows[] = {
        {"passed-killed", 0, "every test of passed-killed passed; wine then killed the ending process (137)", 0},
        {"passed-one-killed", 0, "wine then killed the ending process (137), which counts as passed", 0},
        {"failed-killed", 137, "wine-run: failed-killed exited with 137", 0},
        {"killed-midway", 137, "wine-run: killed-midway exited with 137", 0},
        {"passed-then-1", 1, "wine-run: passed-then-1 exited with 1", 0},
        {"silent-once", 0,
         "silent-once ended with 1 before it printed anything: wine did not start it; starting it again", 0},
        {"silent-always", 1, "wine-run: silent-always exited with 1", 2},
        {"printed-then-1", 1, "wine-run: printed-then-1 exited with 1", 0},
        {"passed", 0, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        remove(dir.file("started").c_str());
        std::string command = "sh '" + runner + "' " + row.program + " > '" + dir.file("out.txt") + "' 2>&1";
        int status = system(command.c_str());
        std::string out = readAll(dir.file("out.txt"));
        ASSERT_TRUE(WIFEXITED(status)) << out;
        EXPECT_EQ(WEXITSTATUS(status), row.status) << out;
        if (*row.says)
            EXPECT_NE(out.find(row.says), std::string::npos) << out;
        else
            EXPECT_EQ(out.find("wine-run:"), std::string::npos) << out;
        if (row.starts) {
            std::string starts = readAll(dir.file("started"));
            EXPECT_EQ(std::count(starts.begin(), starts.end(), 'x'), row.starts) << out;
        }
    }
}
