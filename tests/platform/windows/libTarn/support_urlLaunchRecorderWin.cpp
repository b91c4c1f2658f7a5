// The Windows recorder of handler starts: the shell-start seam, which every
// start of the web address handler goes through ("open" on the address).
#include "urlLaunchRecorder.h"

#include "utilWin.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::vector<std::vector<std::string>> g_starts;

bool recordShellRun(const char* verb, const char* file, const char* params) {
    EXPECT_STREQ(verb, "open");
    EXPECT_EQ(params, nullptr) << params;
    std::lock_guard<std::mutex> hold(g_lock);
    g_starts.push_back({file});
    return true;
}

}  // namespace

void urlRecorderStart(const TempDir&) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_starts.clear();
    shellRunSetFunction(recordShellRun);
}

// The shell starts the handler before shellRun returns: nothing is left to reap.
void urlRecorderStop() {
    shellRunSetFunction(nullptr);
}

std::vector<std::vector<std::string>> urlRecorderStarts() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_starts;
}
