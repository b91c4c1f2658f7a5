// The Linux recorder of handler starts: a fake "xdg-open" first on PATH that
// writes its arguments, and what its descriptors point to, into the folder.
#include "urlLaunchRecorder.h"
#include "urlLaunchRecorderLinux.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Per start: "fds.<pid>" lists what its descriptors point to, "sig.<pid>"
// holds its line of ignored signals ("SigIgn:" and the mask in hex), then
// "args.<pid>" appears whole, every argument followed by a 0x1E separator.
const char* const FAKE_XDG_OPEN =
    "#!/bin/sh\n"
    "for f in /proc/$$/fd/*; do readlink \"$f\"; done > \"$URL_RECORD_DIR/fds.$$\"\n"
    "grep SigIgn /proc/$$/status > \"$URL_RECORD_DIR/sig.$$\"\n"
    "printf '%s\\036' \"$@\" > \"$URL_RECORD_DIR/tmp.$$\"\n"
    "mv \"$URL_RECORD_DIR/tmp.$$\" \"$URL_RECORD_DIR/args.$$\"\n";

const TempDir* g_dir = nullptr;
std::string g_old_path;

// Child processes of this process, running or unreaped ('Z').
int children() {
    int count = 0;
    DIR* proc = opendir("/proc");
    while (dirent* e = proc ? readdir(proc) : nullptr) {
        std::string stat = "/proc/" + std::string(e->d_name) + "/stat";
        FILE* f = fopen(stat.c_str(), "r");
        if (!f)
            continue;
        int pid, ppid;
        char state;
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

}  // namespace

void urlRecorderStart(const TempDir& dir) {
    g_dir = &dir;
    std::string exe = dir.write("bin/xdg-open", FAKE_XDG_OPEN);
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
    g_old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir.file("bin") + ":" + g_old_path).c_str(), 1);
    setenv("URL_RECORD_DIR", dir.path.c_str(), 1);
}

void urlRecorderStop() {
    setenv("PATH", g_old_path.c_str(), 1);
    // Every start ends and is reaped: no child is left, zombie or not.
    EXPECT_TRUE(waitUntil([] { return children() == 0; })) << children() << " children left";
    g_dir = nullptr;
}

std::vector<std::string> urlRecordedFiles(const std::string& prefix) {
    std::vector<std::string> names;
    DIR* d = opendir(g_dir->path.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        if (std::string(e->d_name).rfind(prefix, 0) == 0)
            names.push_back(e->d_name);
    if (d)
        closedir(d);
    return names;
}

std::string urlRecordedFile(const std::string& name) {
    return g_dir->read(name);
}

std::vector<std::vector<std::string>> urlRecorderStarts() {
    std::vector<std::vector<std::string>> out;
    for (const std::string& name : urlRecordedFiles("args.")) {
        std::vector<std::string> args;
        std::string arg;
        for (char c : g_dir->read(name)) {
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
