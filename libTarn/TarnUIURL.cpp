// Opening web addresses with the desktop's handler. The address may come from
// the network (the message of the day), so it is checked before it reaches
// the handler, and the handler is started without a shell, with nothing of
// this process's open files but standard output and error.
#include "TarnUI.h"
#include "utilAssert.h"
#include "utilString.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace {

const size_t URL_MAX = 2048;

// Whether the address can be handed over: not too long, and without control
// characters or blanks, which the handler and the browser would take apart.
bool urlAcceptable(const char* url) {
    size_t len = strlen(url);
    if (len == 0 || len > URL_MAX)
        return false;
    for (size_t i = 0; i < len; i++) {
        unsigned char c = (unsigned char)url[i];
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

bool hasKnownScheme(const char* url) {
    return strStartsWith(url, "http://") || strStartsWith(url, "https://") || strStartsWith(url, "steam://");
}

}  // namespace

int tarnUILaunchURL(const char* url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Sockets and files this process holds (the scripts' server among them)
    // must not stay open in the browser.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    char* argv[] = {(char*)"xdg-open", (char*)url, nullptr};
    pid_t pid = 0;
    int result = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result == 0) {
        // Reaped in the background: the handler may run for a while.
        std::thread([pid] {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return result;
}

int tarnUIOpenURL(const char* url) {
    if (!url || !urlAcceptable(url)) {
        printf_wrapped("Refused to open a web address that is empty, too long or holds blanks or control characters\n");
        return -1;
    }
    if (hasKnownScheme(url))
        return tarnUILaunchURL(url);
    std::string prefixed = std::string("http://") + url;
    return tarnUILaunchURL(prefixed.c_str());
}
