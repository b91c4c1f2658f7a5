// The keyed test program is the program built with a release key of its own;
// its version is the line "pickwell-version <text>" at the end of its program
// file, and its release serial the line "pickwell-release-serial <N>" after it
// (the line a release build carries), which the end-to-end update test appends
// to copies of the one build to make an installed release and a newer
// published one. An ELF program runs
// unchanged with bytes after its end, and after a program update the restarted
// program reads the version of the file that replaced it.
#include "keyedVersion.h"

#include <cstring>
#include <fstream>
#include <string>

// The text after the last mark (a line start and a word) of the file's final
// bytes, up to its line end; empty when there is none.
static std::string lineOfFile(const char* path, const char* mark) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f)
        return "";
    std::streamoff size = f.tellg(), tail = size < 128 ? size : 128;
    std::string bytes((size_t)tail, '\0');
    f.seekg(size - tail);
    if (!f.read(&bytes[0], tail))
        return "";
    size_t at = bytes.rfind(mark);
    if (at == std::string::npos)
        return "";
    size_t start = at + strlen(mark), end = bytes.find('\n', start);
    return end == std::string::npos ? "" : bytes.substr(start, end - start);
}

const char* keyedProgramVersion() {
    static const std::string version = [] {
        std::string v = lineOfFile("/proc/self/exe", "\npickwell-version ");
        return v.empty() ? std::string("unversioned") : v;
    }();
    return version.c_str();
}

const char* keyedProgramSerial() {
    static const std::string serial = [] {
        std::string s = lineOfFile("/proc/self/exe", "\npickwell-release-serial ");
        return s.empty() ? std::string("0") : s;
    }();
    return serial.c_str();
}

// The program's own copies of six application units stand in for the
// library's: in a tree with shared libraries the program's definitions
// interpose the library's, which AddressSanitizer would report as a one
// definition rule violation. Its other checks stay on. (Read only where
// AddressSanitizer is linked in.)
extern "C" const char* __asan_default_options() {
    return "detect_odr_violation=0";
}
