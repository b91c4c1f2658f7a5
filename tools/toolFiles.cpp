#include "toolFiles.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

bool toolMakeDir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        fprintf(stderr, "%s: %s\n", dir.string().c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

bool toolReadFile(const std::filesystem::path& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    if (in.is_open())
        data << in.rdbuf();
    if (!in.is_open() || in.bad()) {
        fprintf(stderr, "%s: cannot be read\n", path.string().c_str());
        return false;
    }
    *out = data.str();
    return true;
}

bool toolWriteFile(const std::filesystem::path& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), (std::streamsize)data.size());
    out.close();
    if (!out) {
        fprintf(stderr, "%s: cannot be written\n", path.string().c_str());
        return false;
    }
    return true;
}
