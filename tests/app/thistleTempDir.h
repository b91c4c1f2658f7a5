// A temporary working folder for the thistle tests: made with mkdtemp under
// /tmp, entered, and left and removed again at the end of the scope.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

struct ThistleTempDir {
    std::string path;
    std::string old_cwd;
    explicit ThistleTempDir(bool enter = true)
    {
        char tmpl[] = "/tmp/thistle_test_XXXXXX";
        char* made = mkdtemp(tmpl);
        EXPECT_NE(made, nullptr);
        path = made ? made : "";
        if (enter) {
            char buf[4096];
            if (getcwd(buf, sizeof(buf)))
                old_cwd = buf;
            EXPECT_EQ(chdir(path.c_str()), 0);
        }
    }
    ~ThistleTempDir()
    {
        if (!old_cwd.empty()) {
            EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        }
        std::string cmd = "rm -rf '" + path + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    // Writes text to a file below the folder, creating its folders.
    void write(const std::string& rel, const std::string& text) const
    {
        std::string full = path + "/" + rel;
        for (size_t at = full.find('/', path.size() + 1); at != std::string::npos;
             at = full.find('/', at + 1))
            mkdir(full.substr(0, at).c_str(), 0777);
        std::ofstream f(full, std::ios::binary);
        f << text;
    }
    // The whole file, or "<missing>".
    std::string read(const std::string& rel) const
    {
        std::ifstream f(path + "/" + rel, std::ios::binary);
        if (!f)
            return "<missing>";
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};
