// Helpers shared by the test suites.
#pragma once

#include "utilAssert.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

// Turns production mode off for one scope (development checks run, failed
// checks print the long form), and back on at its end.
struct ProductionModeOff {
    int saved;
    ProductionModeOff() : saved(g_is_production_mode) { g_is_production_mode = 0; }
    ~ProductionModeOff() { g_is_production_mode = saved; }
};

// In a death test's child, a crash ends the process at once, as it does
// without the address checker: its report of a deliberate crash runs a
// symbolizer over the whole stack, which costs more than most cases.
inline void deathTestPlainCrash() {
    signal(SIGSEGV, SIG_DFL);
}

// Checks print to standard output; death tests read standard error. Sends the
// child's standard output to standard error before running the statement.
#define EXPECT_CHECK_FAILS(statement, regex) \
    EXPECT_DEATH(                            \
        {                                    \
            fflush(stdout);                  \
            dup2(2, 1);                      \
            deathTestPlainCrash();           \
            statement;                       \
        },                                   \
        regex)

// Runs body in a fresh copy of the test program (re-executed with only this
// test selected), for cases that need process-wide state no other test has
// touched yet. The child exits 0 when body's expectations held and 1 otherwise;
// its failures show in the parent's report.
#define IN_FRESH_PROCESS(body)                                \
    do {                                                      \
        GTEST_FLAG_SET(death_test_style, "threadsafe");       \
        EXPECT_EXIT(                                          \
            {                                                 \
                dup2(2, 1);                                   \
                body;                                         \
                fflush(stdout);                               \
                _exit(::testing::Test::HasFailure() ? 1 : 0); \
            },                                                \
            ::testing::ExitedWithCode(0), "");                \
    } while (0)

// Calls done() until it returns true or timeout_ms pass, pausing briefly
// between calls. Returns the last answer of done(), so a false result means the
// condition was not reached in time.
inline bool waitUntil(const std::function<bool()>& done, int timeout_ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The last line the console printed (the newest entry of printf_history).
inline std::string lastConsoleLine() {
    return printf_history[(printf_history_idx + 127) % 128];
}

// A fresh folder in the system's temporary folder, removed with everything in
// it at the end of the scope. Made with ENTER, it is also the working folder for the scope and the
// previous working folder comes back at the end. A folder that cannot be made
// or entered is a test failure; path is then empty.
class TempDir {
public:
    enum Mode { STAY, ENTER };
    std::string path;

    explicit TempDir(Mode mode = STAY) {
        path = makeFreshFolder();
        EXPECT_FALSE(path.empty()) << "cannot make a temporary folder";
        if (mode == ENTER && !path.empty()) {
            std::error_code ec;
            old_cwd = std::filesystem::current_path(ec).string();
            EXPECT_FALSE(ec) << "cannot read the working folder";
            std::filesystem::current_path(path, ec);
            EXPECT_FALSE(ec) << "cannot enter " << path;
        }
    }
    ~TempDir() {
        std::error_code cwd_ec;
        if (!old_cwd.empty())
            std::filesystem::current_path(old_cwd, cwd_ec);
        if (cwd_ec)
            ADD_FAILURE() << "cannot return to " << old_cwd;
        if (!path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The full path of rel below the folder.
    std::string file(const std::string& rel) const { return path + "/" + rel; }
    // Writes content to rel below the folder, making the folders on its way;
    // returns the file's full path. A file that cannot be written is a failure.
    std::string write(const std::string& rel, const std::string& content) const {
        std::filesystem::path full = file(rel);
        std::error_code ec;
        std::filesystem::create_directories(full.parent_path(), ec);
        std::ofstream out(full, std::ios::binary);
        out << content;
        out.close();
        EXPECT_TRUE(out.good()) << "cannot write " << full.string();
        return full.string();
    }
    // The whole content of rel below the folder, or "<missing>" when it
    // cannot be read.
    std::string read(const std::string& rel) const {
        std::ifstream in(file(rel), std::ios::binary);
        if (!in)
            return "<missing>";
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    std::string old_cwd;

    // A new folder "pickwell_test" + 8 random hex digits in the system's
    // temporary folder (with '/' separators); "" when none could be made.
    static std::string makeFreshFolder() {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec)
            return "";
        std::random_device rd;
        for (int attempt = 0; attempt < 100; attempt++) {
            char name[32];
            snprintf(name, sizeof(name), "pickwell_test%08x", (unsigned)rd());
            std::filesystem::path candidate = base / name;
            if (std::filesystem::create_directory(candidate, ec))
                return candidate.generic_string();
        }
        return "";
    }
};
