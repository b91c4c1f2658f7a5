// Helpers of the data generator tests: whole-file reads and a PNG reader that
// reports the file's own colour type and bit depth (no conversions).
#pragma once

#include "testSupport.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The whole file as bytes; empty when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

// A PNG as stored: IHDR fields and the raw rows (bytes per pixel follow from the
// colour type and bit depth).
struct PngFile {
    bool ok = false;
    int width = 0;
    int height = 0;
    int colour_type = -1;
    int bit_depth = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;  // width * height * channels bytes for 8-bit images
    // Byte c of pixel (x, y) of an 8-bit image.
    uint8_t at(int x, int y, int c = 0) const { return pixels[((size_t)y * width + x) * channels + c]; }
};

// Reads the PNG file without transforms; ok is false when libpng cannot read it.
PngFile readPng(const std::filesystem::path& path);
