// A temporary folder under /tmp for tests that read real files: made with
// mkdtemp, and removed with the files written through it at the end of the scope.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct TempDir {
    std::string path;
    std::vector<std::string> files;
    TempDir() {
        char tmpl[] = "/tmp/pickwell_testXXXXXX";
        path = mkdtemp(tmpl);
    }
    // Writes content to the file name inside the folder; returns its full path.
    std::string write(const char* name, const std::string& content) {
        std::string p = path + "/" + name;
        FILE* f = fopen(p.c_str(), "wb");
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
        files.push_back(p);
        return p;
    }
    ~TempDir() {
        for (const std::string& f : files) {
            unlink(f.c_str());
        }
        rmdir(path.c_str());
    }
};
