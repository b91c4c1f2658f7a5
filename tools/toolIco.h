// Windows icon files for the data generators: each image is stored as a 32-bit
// bottom-up device-independent bitmap with its alpha channel and a 1-bit mask,
// the form every Windows version and resource compiler reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One square image of an icon: size x size RGBA pixels (straight alpha), rows
// top first. size is 1 to 256.
struct IcoImage {
    int size;
    std::vector<uint8_t> rgba;
};

// Writes the images, in the given order, as one icon file at path. False, with
// a message on standard error, when an image does not fit its size or the file
// cannot be written.
bool icoWrite(const std::string& path, const std::vector<IcoImage>& images);
