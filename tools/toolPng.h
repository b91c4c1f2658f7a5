// PNG writing for the data generators: 8-bit grey or RGBA images written with
// fixed settings and no ancillary chunks (no time stamp, no text), so that
// equal pixels always give byte-equal files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes a w x h image with 8 bits per channel to path (its folder must exist).
// channels is 1 (grey, colour type 0) or 4 (RGBA, colour type 6); pixels holds
// w * h * channels bytes, rows top first. False, with a message on standard
// error, when the arguments do not fit or the file cannot be written.
bool pngWrite(const std::string& path, int w, int h, int channels, const std::vector<uint8_t>& pixels);
