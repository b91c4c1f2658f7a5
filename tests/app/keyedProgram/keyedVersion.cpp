// The keyed test program is the program built with a release key of its own;
// its version is the last line of its program file, "pickwell-version <text>",
// which the end-to-end update test appends to copies of the one build to make
// an installed release and a newer published one. An ELF program runs
// unchanged with bytes after its end, and after a program update the restarted
// program reads the version of the file that replaced it.
#include "keyedVersion.h"

#include <fstream>
#include <string>

// The text after the last "pickwell-version " of the file's final bytes, up to
// its line end; empty when there is none.
static std::string versionOfFile(const char* path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f)
        return "";
    std::streamoff size = f.tellg(), tail = size < 128 ? size : 128;
    std::string bytes((size_t)tail, '\0');
    f.seekg(size - tail);
    if (!f.read(&bytes[0], tail))
        return "";
    static const char mark[] = "\npickwell-version ";
    size_t at = bytes.rfind(mark);
    if (at == std::string::npos)
        return "";
    size_t start = at + sizeof(mark) - 1, end = bytes.find('\n', start);
    return end == std::string::npos ? "" : bytes.substr(start, end - start);
}

const char* keyedProgramVersion() {
    static const std::string version = [] {
        std::string v = versionOfFile("/proc/self/exe");
        return v.empty() ? std::string("unversioned") : v;
    }();
    return version.c_str();
}

// The program's own copies of six application units stand in for the
// library's: in a tree with shared libraries the program's definitions
// interpose the library's, which AddressSanitizer would report as a one
// definition rule violation. Its other checks stay on. (Read only where
// AddressSanitizer is linked in.)
extern "C" const char* __asan_default_options() {
    return "detect_odr_violation=0";
}
