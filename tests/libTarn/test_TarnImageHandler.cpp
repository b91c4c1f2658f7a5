// Images: PNG decoding of every colour type into the requested format, refusal
// of damaged or oversized PNGs, byte-exact PNG round trips, JPEG output read
// back with libjpeg, and the small helpers. Fixture PNGs are encoded here with
// libpng directly, so a fault in the writer under test cannot hide one in the reader.
#include "TarnImageHandler.h"
#include "engineReportCapture.h"

#include "testSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace {

typedef std::vector<u8> Bytes;

// What a fixture PNG holds: its header fields, palette and transparency, and
// rows of raw PNG samples (already packed for depths below 8, big-endian for 16).
struct PngFixture {
    int width, height, color_type, depth;
    bool interlaced;
    std::vector<png_color> palette;
    Bytes trans;  // palette alpha entries
    std::vector<Bytes> rows;
};

void appendBytes(png_structp png, png_bytep data, png_size_t n) {
    Bytes* out = (Bytes*)png_get_io_ptr(png);
    out->insert(out->end(), data, data + n);
}

Bytes encodeFixture(const PngFixture& f) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, f.width, f.height, f.depth, f.color_type,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!f.palette.empty())
        png_set_PLTE(png, info, f.palette.data(), (int)f.palette.size());
    if (!f.trans.empty())
        png_set_tRNS(png, info, f.trans.data(), (int)f.trans.size(), nullptr);
    png_write_info(png, info);
    int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; pass++) {
        for (const Bytes& row : f.rows)
            png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes imageBytes(const TarnImage* image) {
    return Bytes(image->data, image->data + image->size[0] * image->size[1] * image->bytesPerPixel);
}

const TarnTextureFormat kNone = TextureFormat_None;
const TarnTextureFormat kOne = TextureFormat_OneChannel;
const TarnTextureFormat kRGB = TextureFormat_RGB;
const TarnTextureFormat kRGBA = TextureFormat_RGBA;

PngFixture paletteFixture(bool transparent) {
    PngFixture f{2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {{10, 20, 30}, {40, 50, 60}}, {}, {{0, 1}}};
    if (transparent)
        f.trans = {0};
    return f;
}

struct DecodeCase {
    const char* what;
    PngFixture fixture;
    TarnTextureFormat requested;
    TarnTextureFormat expected_format;
    Bytes expected;
};

TEST(ImageHandler, DecodesEveryColourTypeIntoTheChosenFormat) {
    PngFixture grey8{2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, {{51, 200}}};
    PngFixture rgb{2, 1, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {{1, 2, 3, 4, 5, 6}}};
    PngFixture rgba{2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, {{1, 2, 3, 4, 5, 6, 7, 8}}};
    PngFixture grey_alpha{2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}, {{100, 7, 200, 9}}};
    // 3x3 interlaced: every pass of Adam7 holds part of the image.
    PngFixture interlaced{
        3,
        3,
        PNG_COLOR_TYPE_RGB,
        8,
        true,
        {},
        {},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}, {19, 20, 21, 22, 23, 24, 25, 26, 27}}};
    DecodeCase cases[] = {
        {"palette with a transparent index", paletteFixture(true), kNone, kRGBA, {10, 20, 30, 0, 40, 50, 60, 255}},
        {"opaque palette", paletteFixture(false), kNone, kRGB, {10, 20, 30, 40, 50, 60}},
        {"opaque palette as RGBA", paletteFixture(false), kRGBA, kRGBA, {10, 20, 30, 255, 40, 50, 60, 255}},
        // 4-bit samples 3 and 15, packed into one byte, widen to 0x33 and 0xFF.
        {"4-bit grey", {2, 1, PNG_COLOR_TYPE_GRAY, 4, false, {}, {}, {{0x3F}}}, kNone, kOne, {0x33, 0xFF}},
        {"grey", grey8, kNone, kOne, {51, 200}},
        {"grey as RGB", grey8, kRGB, kRGB, {51, 51, 51, 200, 200, 200}},
        {"grey as RGBA", grey8, kRGBA, kRGBA, {255, 255, 255, 51, 255, 255, 255, 200}},
        {"grey+alpha keeps its alpha", grey_alpha, kNone, kOne, {7, 9}},
        {"grey+alpha as RGBA", grey_alpha, kRGBA, kRGBA, {255, 255, 255, 7, 255, 255, 255, 9}},
        {"16-bit RGB keeps the high bytes",
         {1, 1, PNG_COLOR_TYPE_RGB, 16, false, {}, {}, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}},
         kNone,
         kRGB,
         {0x12, 0x56, 0x9A}},
        {"RGB as one channel takes red", rgb, kOne, kOne, {1, 4}},
        {"RGB as RGBA", rgb, kRGBA, kRGBA, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"RGBA as RGB", rgba, kRGB, kRGB, {1, 2, 3, 5, 6, 7}},
        {"RGBA as one channel takes alpha", rgba, kOne, kOne, {4, 8}},
        {"RGBA", rgba, kNone, kRGBA, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"interlaced RGB", interlaced, kNone, kRGB, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                                     15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes png = encodeFixture(c.fixture);
        TarnTextureFormat format = c.requested;
        TarnImage* image = getImageEx("fixture.PNG", png.data(), (int)png.size(), format);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(format, c.expected_format);
        EXPECT_EQ(image->format, c.expected_format);
        EXPECT_EQ(image->bytesPerPixel, bytesFromFormat(c.expected_format));
        EXPECT_EQ(image->size[0], c.fixture.width);
        EXPECT_EQ(image->size[1], c.fixture.height);
        EXPECT_EQ(imageBytes(image), c.expected);
        tarnImageFree(image);
        EXPECT_EQ(image, nullptr);
    }
}

// Rewrites the IHDR width and height of a PNG and its CRC.
Bytes withHeaderSize(Bytes png, u32 w, u32 h) {
    auto put32 = [&](size_t at, u32 v) {
        png[at] = (u8)(v >> 24);
        png[at + 1] = (u8)(v >> 16);
        png[at + 2] = (u8)(v >> 8);
        png[at + 3] = (u8)v;
    };
    put32(16, w);
    put32(20, h);
    put32(29, (u32)crc32(0, png.data() + 12, 17));  // over "IHDR" and its 13 bytes
    return png;
}

struct RefusalCase {
    const char* what;
    const char* name;
    Bytes bytes;
    const char* report;       // the engine report (engineReportCapture.h)
    const char* stderr_text;  // libpng's own report ("Invalid IHDR data": refused at the header), or ""
};

TEST(ImageHandler, RefusesDamagedOrOversizedInputWithNothingAllocated) {
    PngFixture rgb{4, 4, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}};
    for (int y = 0; y < 4; y++)
        rgb.rows.push_back(Bytes(12, (u8)(y * 40)));
    Bytes good = encodeFixture(rgb);
    Bytes truncated(good.begin(), good.begin() + good.size() / 2);
    Bytes bad_signature = good;
    bad_signature[1] = 'Q';
    RefusalCase cases[] = {
        {"truncated", "a.png", truncated, "Error reading file\n", "EOF"},
        {"bad signature", "a.png", bad_signature, "Error reading file\n", ""},
        {"seven bytes", "a.png", Bytes(good.begin(), good.begin() + 7), "Error reading file\n", ""},
        {"huge header", "a.png", withHeaderSize(good, 100000, 100000), "Error reading file\n", "Invalid IHDR data"},
        {"one past the side limit", "a.png", withHeaderSize(good, TARN_IMAGE_MAX_SIDE + 1, 1), "Error reading file\n",
         "Invalid IHDR data"},
        {"other extension", "a.bmp", good, "Error: unsupported image extension", ""},
        {"no extension", "png", good, "Error: image has no extension", ""},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        TarnTextureFormat format = kRGBA;
        EngineReportCapture reports;
        testing::internal::CaptureStderr();
        TarnImage* image = getImageEx(c.name, c.bytes.data(), (int)c.bytes.size(), format);
        std::string err = testing::internal::GetCapturedStderr();
        std::string out = reports.finish();
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(format, kRGBA);
        EXPECT_NE(out.find(c.report), std::string::npos) << out;
        EXPECT_NE(err.find(c.stderr_text), std::string::npos) << err;
        tarnImageFree(image);
    }
    EXPECT_EQ(pngReadFromMem(nullptr, 100), nullptr);
}

TEST(ImageHandler, ExtensionIsComparedWithoutCase) {
    EXPECT_TRUE(isValidType("a.png"));
    EXPECT_TRUE(isValidType("dir.x/a.PnG"));
    EXPECT_FALSE(isValidType("a.png.bmp"));
    EXPECT_FALSE(isValidType("png"));
    EXPECT_FALSE(isValidType(nullptr));
}

// A w x h image of the format whose bytes follow a simple varied pattern.
TarnImage* patternImage(int w, int h, TarnTextureFormat format) {
    TarnImage* image = tarnImageCreate(w, h, format);
    int n = w * h * image->bytesPerPixel;
    for (int i = 0; i < n; i++)
        image->data[i] = (u8)(i * 37 + i / 5);
    return image;
}

TEST(ImageHandler, PngRoundTripsAreByteExactInMemoryAndOnDisk) {
    TempDir dir;
    for (TarnTextureFormat format : {kOne, kRGB, kRGBA}) {
        SCOPED_TRACE(format);
        TarnImage* image = patternImage(7, 5, format);

        u8* png = nullptr;
        int png_size = 0;
        ASSERT_TRUE(pngWriteToMem(png, png_size, image));
        TarnImage* from_mem = pngReadFromMem(png, png_size);
        free(png);
        ASSERT_NE(from_mem, nullptr);
        EXPECT_EQ(from_mem->format, format);
        EXPECT_EQ(imageBytes(from_mem), imageBytes(image));

        std::string path = dir.file("round.png");
        ASSERT_TRUE(pngWrite(path.c_str(), image));
        TarnImage* from_file = pngRead(path.c_str());
        ASSERT_NE(from_file, nullptr);
        EXPECT_EQ(from_file->size[0], 7);
        EXPECT_EQ(from_file->size[1], 5);
        EXPECT_EQ(imageBytes(from_file), imageBytes(image));

        tarnImageFree(from_mem);
        tarnImageFree(from_file);
        tarnImageFree(image);
    }
}

TEST(ImageHandler, TruncatedPngFileFailsWithEof) {
    TempDir dir;
    TarnImage* image = patternImage(16, 16, kRGB);
    u8* png;
    int size;
    ASSERT_TRUE(pngWriteToMem(png, size, image));
    std::string path = dir.write("cut.png", std::string((const char*)png, size - 20));
    free(png);
    tarnImageFree(image);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pngRead(path.c_str()), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("EOF"), std::string::npos);
    EXPECT_EQ(pngRead((dir.file("missing.png")).c_str()), nullptr);
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(ImageHandler, WritersRefuseEmptyOrUnknownImagesAndLeaveNoFile) {
    TempDir dir;
    TarnImage* image = patternImage(4, 4, kRGB);
    std::string png_path = dir.file("empty.png");
    std::string jpg_path = dir.file("empty.jpg");
    image->size[0] = 0;
    EXPECT_FALSE(pngWrite(png_path.c_str(), image));
    EXPECT_FALSE(WriteJPEG(jpg_path.c_str(), image, 90));
    image->size[0] = 4;
    image->format = (TarnTextureFormat)1234;
    EXPECT_FALSE(pngWrite(png_path.c_str(), image));
    EXPECT_FALSE(WriteJPEG(jpg_path.c_str(), image, 90));
    u8* out = (u8*)1;
    int out_size = 5;
    EXPECT_FALSE(pngWriteToMem(out, out_size, image));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(out_size, 0);
    EXPECT_FALSE(fileExists(png_path));
    EXPECT_FALSE(fileExists(jpg_path));
    EXPECT_FALSE(pngWrite(png_path.c_str(), nullptr));
    tarnImageFree(image);
}

// Decodes a JPEG file with libjpeg into RGB bytes; sets w and h.
Bytes decodeJpeg(const std::string& path, int& w, int& h) {
    FILE* f = fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (!f)
        return {};
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    w = (int)cinfo.output_width;
    h = (int)cinfo.output_height;
    Bytes out((size_t)w * h * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.data() + (size_t)cinfo.output_scanline * w * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    fclose(f);
    return out;
}

TEST(ImageHandler, JpegOfEveryFormatDecodesCloseToItsRgb) {
    TempDir dir;
    for (TarnTextureFormat format : {kRGB, kRGBA, kOne}) {
        SCOPED_TRACE(format);
        const int w = 24, h = 16;
        TarnImage* image = tarnImageCreate(w, h, format);
        int bpp = image->bytesPerPixel;
        // Smooth gradients: JPEG keeps them within a few levels at quality 95.
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                u8* p = image->data + (y * w + x) * bpp;
                for (int c = 0; c < bpp; c++)
                    p[c] = (u8)(40 + x * 5 + y * 3 + c * 20);
            }
        }
        std::string path = dir.file("out.jpg");
        ASSERT_TRUE(WriteJPEG(path.c_str(), image, 95));
        int dw = 0, dh = 0;
        Bytes decoded = decodeJpeg(path, dw, dh);
        ASSERT_EQ(dw, w);
        ASSERT_EQ(dh, h);
        double error = 0;
        for (int i = 0; i < w * h; i++) {
            for (int c = 0; c < 3; c++) {
                int want = image->data[i * bpp + (bpp == 1 ? 0 : c)];
                error += abs(decoded[i * 3 + c] - want);
            }
        }
        EXPECT_LT(error / (w * h * 3), 3.0);
        tarnImageFree(image);
    }
}

TEST(ImageHandler, FlipDupAndSizeHelpers) {
    TarnImage* one_row = patternImage(3, 1, kRGB);
    Bytes before = imageBytes(one_row);
    flipImage(one_row);
    EXPECT_EQ(imageBytes(one_row), before);

    // Odd and even heights: the middle row of an odd height stays put.
    const struct {
        const char* before;
        const char* after;
    } flips[] = {{"aabbcc", "ccbbaa"}, {"aabbccdd", "ddccbbaa"}};
    for (const auto& f : flips) {
        const int height = (int)strlen(f.before) / 2;
        TarnImage* two_wide = tarnImageCreate(2, height, kOne);
        memcpy(two_wide->data, f.before, (size_t)height * 2);
        flipImage(two_wide);
        EXPECT_EQ(std::string((const char*)two_wide->data, (size_t)height * 2), f.after);
        tarnImageFree(two_wide);
    }

    TarnImage* three = tarnImageCreate(2, 3, kOne);
    memcpy(three->data, "ccbbaa", 6);

    TarnImage* copy = tarnImageDup(three);
    EXPECT_NE(copy->data, three->data);
    EXPECT_EQ(imageBytes(copy), imageBytes(three));
    EXPECT_EQ(copy->format, kOne);
    EXPECT_EQ(tarnImageDup(nullptr), nullptr);
    tarnImageFree(copy);
    tarnImageFree(three);
    tarnImageFree(one_row);
    TarnImage* none = nullptr;
    tarnImageFree(none);

    EXPECT_EQ(bytesFromFormat(kOne), 1);
    EXPECT_EQ(bytesFromFormat(kRGB), 3);
    EXPECT_EQ(bytesFromFormat(kRGBA), 4);

    struct {
        int n, max, expected;
    } rounds[] = {{1, 2048, 1}, {5, 2048, 8}, {8, 2048, 8}, {3000, 2048, 2048}, {3000, -1, 4096}, {2048, 2048, 2048}};
    for (const auto& r : rounds)
        EXPECT_EQ(roundUpToAPowerOf2(r.n, r.max), r.expected) << r.n << " " << r.max;
    testing::internal::CaptureStdout();
    EXPECT_EQ(roundUpToAPowerOf2(0, 2048), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("error: invalid image width or height found (0)\n"),
              std::string::npos);
}

TEST(ImageHandlerDeath, UnknownFormatFailsItsCheck) {
    ProductionModeOff dev;
    EXPECT_CHECK_FAILS(bytesFromFormat((TarnTextureFormat)7), "0");
}

}  // namespace
