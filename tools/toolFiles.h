// Small file helpers of the data generators.
#pragma once

#include <filesystem>
#include <string>

// Makes the folder and its parents when missing; false (message on standard
// error) when that fails.
bool toolMakeDir(const std::filesystem::path& dir);
// Reads the whole file into *out; false (message on standard error) when it
// cannot be read.
bool toolReadFile(const std::filesystem::path& path, std::string* out);
// Writes data as the whole file, replacing it; false (message on standard
// error) when it cannot be written.
bool toolWriteFile(const std::filesystem::path& path, const std::string& data);
