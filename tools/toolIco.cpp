// Windows icon files for the data generators.
#include "toolIco.h"

#include <cstdio>

namespace {

void put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back((uint8_t)(v & 0xFF));
    out.push_back((uint8_t)(v >> 8 & 0xFF));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The image's bitmap: the 40-byte header (the height counts the colour rows
// and the mask rows), the BGRA rows bottom first, then the mask rows (a set
// bit is a transparent pixel), each padded to four bytes.
std::vector<uint8_t> bitmapOf(const IcoImage& image) {
    int n = image.size;
    std::vector<uint8_t> out;
    put32(out, 40);
    put32(out, (uint32_t)n);
    put32(out, (uint32_t)n * 2);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, 0);   // BI_RGB
    size_t mask_row = ((size_t)n + 31) / 32 * 4;
    put32(out, (uint32_t)((size_t)n * n * 4 + mask_row * n));
    for (int i = 0; i < 4; i++)
        put32(out, 0);  // resolution and palette: unused
    for (int y = n - 1; y >= 0; y--)
        for (int x = 0; x < n; x++) {
            const uint8_t* p = &image.rgba[((size_t)y * n + x) * 4];
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            out.push_back(p[3]);
        }
    for (int y = n - 1; y >= 0; y--) {
        std::vector<uint8_t> row(mask_row, 0);
        for (int x = 0; x < n; x++)
            if (image.rgba[((size_t)y * n + x) * 4 + 3] == 0)
                row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

bool icoWrite(const std::string& path, const std::vector<IcoImage>& images) {
    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 1);  // an icon, not a cursor
    put16(out, (unsigned)images.size());
    std::vector<std::vector<uint8_t>> bitmaps;
    for (const IcoImage& image : images) {
        if (image.size < 1 || image.size > 256 || image.rgba.size() != (size_t)image.size * image.size * 4) {
            fprintf(stderr, "%s: an icon image does not fit its size\n", path.c_str());
            return false;
        }
        bitmaps.push_back(bitmapOf(image));
    }
    uint32_t offset = 6 + 16 * (uint32_t)images.size();
    for (size_t i = 0; i < images.size(); i++) {
        out.push_back((uint8_t)(images[i].size & 0xFF));  // 256 is written as 0
        out.push_back((uint8_t)(images[i].size & 0xFF));
        out.push_back(0);  // no palette
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, (uint32_t)bitmaps[i].size());
        put32(out, offset);
        offset += (uint32_t)bitmaps[i].size();
    }
    for (const std::vector<uint8_t>& b : bitmaps)
        out.insert(out.end(), b.begin(), b.end());
    FILE* f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(out.data(), 1, out.size(), f) == out.size();
    if (f && fclose(f) != 0)
        ok = false;
    if (!ok)
        fprintf(stderr, "%s: cannot write the icon\n", path.c_str());
    return ok;
}
