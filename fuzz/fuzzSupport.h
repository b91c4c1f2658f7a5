// Start-up shared by the fuzz targets that run with development checks on, and
// their temporary folder: including this header defines the target's
// LLVMFuzzerInitialize, so include it from the target's one source file only.
#pragma once

#include "utilAssert.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// Turns development checks on (the application runs with them, and no input may
// reach one) and sends standard output to /dev/null: every rejected or skipped
// input prints a line, which would slow the run down.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    (void)argc;
    (void)argv;
    g_is_production_mode = 0;
    if (!freopen("/dev/null", "w", stdout)) {
        return 0;
    }
    return 0;
}

// The folder removed when the run ends (empty while none was made).
inline std::string& fuzzTempFolderPath() {
    static std::string path;
    return path;
}

// A new folder "<prefix>XXXXXX" in the system's temporary folder, made on the
// first call and removed with its content when the run ends normally (a crash
// leaves it for the report); later calls return the same path. Stops the run
// when no folder can be made.
inline const std::string& fuzzTempFolder(const char* prefix) {
    std::string& path = fuzzTempFolderPath();
    if (path.empty()) {
        std::error_code ec;
        std::string base = std::filesystem::temp_directory_path(ec).string();
        if (ec)
            base = "/tmp";
        std::string tmpl = base + "/" + prefix + "XXXXXX";
        if (!mkdtemp(&tmpl[0]))
            abort();
        path = tmpl;
        atexit([] {
            std::error_code remove_ec;
            std::filesystem::remove_all(fuzzTempFolderPath(), remove_ec);
        });
    }
    return path;
}
