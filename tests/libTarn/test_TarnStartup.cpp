// Engine start-up and shutdown. Start-up runs once per process, so every case
// runs in a forked child inside a fresh temporary folder and reports back
// through a pipe: settings load before the command-line options, pack_only
// leaves only ./override and the pack, a missing pack ends the process, and
// the fast exit keeps the last unterminated line of output.
#include "TarnStartup.h"

#include "TarnOptions.h"
#include "TarnSettings.h"
#include "libUtil/fileTestSupport.h"
#include "packTestSupport.h"
#include "utilFile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

struct ChildResult {
    int status;          // exit status, or -1 when the child did not exit
    std::string report;  // what the child wrote to the report pipe
    std::string out;     // its standard output
};

std::string readAll(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0)
        text.append(buf, (size_t)n);
    close(fd);
    return text;
}

// Runs body in a forked child with standard output on a pipe; body returns
// the report, after which the child exits with status 0.
ChildResult runChild(const std::function<std::string()>& body) {
    int report_pipe[2], out_pipe[2];
    EXPECT_EQ(pipe(report_pipe), 0);
    EXPECT_EQ(pipe(out_pipe), 0);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(report_pipe[0]);
        close(out_pipe[0]);
        dup2(out_pipe[1], 1);
        std::string report = body();
        if (write(report_pipe[1], report.data(), report.size()) != (ssize_t)report.size())
            _exit(3);
        fflush(nullptr);
        _exit(0);
    }
    close(report_pipe[1]);
    close(out_pipe[1]);
    ChildResult result;
    result.out = readAll(out_pipe[0]);
    result.report = readAll(report_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class Startup : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        put("settings.txt",
            "version 2\n"
            "Pair\n\tK tarn_settings.version\n\tV 3\nEndPair\n"
            "Pair\n\tK tarn_settings.vsync\n\tV 0\nEndPair\n"
            "Pair\n\tK tarn_settings.safe_area\n\tV 0.8\nEndPair\n");
        put("app/b.txt", "app");
        put("override/c.txt", "override");
        put("data.pak", packImage("a.txt", "packed"));
    }

    // Starts the engine in a child with the application's folder "app" set up
    // first; reports the settings and which files the search folders find.
    static ChildResult start(const char* command_line) {
        return runChild([command_line] {
            fileAddSearchDir("app", false);
            tarnSettingsSetFilename("settings.txt");
            tarnGeneralStartup(command_line);
            std::string found;
            for (const char* name : {"a.txt", "b.txt", "c.txt"})
                found += fileExists(name) ? name : "-";
            return "vsync " + std::to_string(tarn_settings->vsync) + " safe " +
                   std::to_string(tarn_settings->safe_area) + " " + found;
        });
    }
};

TEST_F(Startup, SettingsFirstThenOptionsThenPack) {
    const struct {
        const char* line;
        const char* report;
    } cases[] = {
        {"", "vsync 0 safe 0.800000 -b.txt-"},
        {"PickwellLinux -vsync 1", "vsync 1 safe 0.800000 -b.txt-"},
        {"-pack_only 0", "vsync 0 safe 0.800000 -b.txt-"},
        {"-pack_only data.pak", "vsync 0 safe 0.800000 a.txt-c.txt"},
    };
    for (const auto& c : cases) {
        ChildResult r = start(c.line);
        EXPECT_EQ(r.status, 0) << c.line << "\n" << r.out;
        EXPECT_EQ(r.report, c.report) << c.line;
    }
}

TEST_F(Startup, MissingPackEndsTheProcess) {
    // A Linux executable carries no pack: the resource marker is a missing file.
    for (const char* name : {"nowhere.pak", TARN_PACK_RESOURCE_MARKER}) {
        ChildResult r = start((std::string("-pack_only ") + name).c_str());
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.report, "") << name;
        EXPECT_NE(r.out.find("Unable to find " + std::string(name) + "\n"), std::string::npos) << r.out;
    }
}

TEST_F(Startup, ArgvIsReadAsWholeArguments) {
    // An unknown option longer than any fixed buffer, then a real one; an
    // option inside another option's value is not run.
    std::string long_arg = "-" + std::string(3000, 'x');
    const struct {
        std::vector<const char*> argv;
        const char* max_fps;
    } cases[] = {
        {{"PickwellLinux", long_arg.c_str(), "-max_fps", "42"}, "42"},
        {{"PickwellLinux", "-run", "G/tune -max_fps 42"}, "0"},
        {{"PickwellLinux", "-max_fps", "42", "-run", "G/b -max_fps 7"}, "42"},
    };
    for (const auto& c : cases) {
        ChildResult r = runChild([&c] {
            tarnSettingsSetFilename("settings.txt");
            g_max_fps = 0;
            tarnGeneralStartupArgv((int)c.argv.size(), c.argv.data());
            return std::to_string(g_max_fps);
        });
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.report, c.max_fps) << c.argv.back() << "\n" << r.out;
    }
}

TEST(Shutdown, FastExitKeepsTheLastUnterminatedLine) {
    ChildResult r = runChild([] {
        printf("first line\nlast line without a newline");
        tarnShutdown(false, true);
        return std::string("returned");
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(r.out, "first line\nlast line without a newline");
}

}  // namespace
