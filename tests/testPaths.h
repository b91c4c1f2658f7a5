// The checkout's and the build's folders, for tests that read the repository's
// files or start the build's programs. ctest hands them to every test program in
// its environment (PICKWELL_SOURCE_DIR, PICKWELL_BINARY_DIR; tests/CMakeLists.txt
// and tests/windows.cmake) rather than as texts compiled in, so that no object
// file depends on where the checkout lies and a new clone reuses the compile
// cache.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// The value of the environment variable NAME; ends the program with a message
// naming it when it is missing (a test program started by hand without ctest:
// `ctest -R NAME -V` shows the values it sets).
inline std::string testFolderFromEnvironment(const char* name) {
    const char* value = getenv(name);
    if (!value || !*value) {
        fprintf(stderr, "%s is not set: run the test program through ctest\n", name);
        exit(2);
    }
    return value;
}

// The checkout's folder followed by rel ("/games/..."), as one path.
inline std::string testSourcePath(const std::string& rel = "") {
    return testFolderFromEnvironment("PICKWELL_SOURCE_DIR") + rel;
}

// The build's folder followed by rel ("/app/PickwellLinux"), as one path.
inline std::string testBinaryPath(const std::string& rel = "") {
    return testFolderFromEnvironment("PICKWELL_BINARY_DIR") + rel;
}
