// A pack image written byte by byte (the layout of libUtil/utilPackFile.h),
// independent of the pack code the tests check.
#pragma once

#include <cstdint>
#include <string>

// An image holding one entry.
inline std::string packImage(const std::string& name, const std::string& content) {
    std::string image;
    auto u32le = [&image](uint32_t v) {
        for (int i = 0; i < 4; i++)
            image += (char)((v >> (8 * i)) & 0xFF);
    };
    u32le(0x00DDBA11u);
    u32le((uint32_t)(8 + 8 + name.size() + 1 + 4));
    u32le(0);
    u32le((uint32_t)content.size());
    image += name;
    image += '\0';
    u32le(0xFFFFFFFFu);
    image += content;
    image += '\0';
    return image;
}
