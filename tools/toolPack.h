// Pack images made from a folder of files, for programs that carry their data
// as one pack (the image layout is libUtil/utilPackFile.h's).
#pragma once

#include <filesystem>
#include <string>

// Fills *image with a pack image that holds every regular file below folder,
// each under its path relative to folder with '/' between the parts, and
// nothing more: the image is exactly as large as its entries need. The same
// files give the same bytes. False (message on standard error, *image
// unchanged) when the folder or a file cannot be read or the pack would pass
// 2 GB.
bool toolPackFolder(const std::filesystem::path& folder, std::string* image);
