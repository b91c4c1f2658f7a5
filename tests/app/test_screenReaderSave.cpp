// Debug saves and image scaling: name checks and folders made only under the
// game's folder, search images left untouched, and the scaling kernels.
#include "ScreenReaderCapture.h"
#include "ScreenReaderSave.h"
#include "ScreenReaderScale.h"

#include "TarnImageHandler.h"
#include "libUtil/fileTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TarnImage* gradient(int w, int h) {
    TarnImage* img = tarnImageCreate(w, h, TextureFormat_RGBA);
    for (int i = 0; i < w * h; i++) {
        img->data[i * 4] = (u8)(i * 7);
        img->data[i * 4 + 1] = (u8)(i * 3);
        img->data[i * 4 + 2] = (u8)i;
        img->data[i * 4 + 3] = (u8)(255 - i);
    }
    return img;
}

class Save : public TempFolderTest {};

TEST_F(Save, NamesAreCheckedAndFoldersMadeUnderTheGameFolderOnly) {
    TarnImage* img = gradient(3, 2);
    char error[256];
    struct Case {
        const char* name;
        ScriptSaveResult result;
        const char* error;  // null: written
    };
    const Case cases[] = {
        {"c:shot.png", SCRIPT_SAVE_PATH_REFUSED, "Attempt to write to invalid path games/E2E/c:shot.png"},
        {"a..b/x.png", SCRIPT_SAVE_PATH_REFUSED, "Attempt to write to invalid path games/E2E/a..b/x.png"},
        {"../../escape.png", SCRIPT_SAVE_PATH_REFUSED, "Attempt to write to invalid path games/E2E/../../escape.png"},
        {"a\\\\b.png", SCRIPT_SAVE_PATH_REFUSED, "Attempt to write to invalid path games/E2E/a\\\\b.png"},
        {"ok/deep/x.png", SCRIPT_SAVED, nullptr},
        {"/abs.png", SCRIPT_SAVED, nullptr},
        {"", SCRIPT_SAVE_WRITE_FAILED, "Error writing to file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writePNGInFolder("games/E2E", c.name, img, error, sizeof(error)), c.result);
        EXPECT_STREQ(error, c.error ? c.error : "");
    }
    EXPECT_TRUE(exists("games/E2E/ok/deep/x.png"));
    EXPECT_TRUE(exists("games/E2E/abs.png")) << "a leading slash stays under the game folder";
    EXPECT_FALSE(exists("escape.png"));
    EXPECT_FALSE(exists("games/E2E/a..b"));
    TarnImage* back = pngRead("games/E2E/ok/deep/x.png");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(memcmp(back->data, img->data, 3 * 2 * 4), 0);
    tarnImageFree(back);
    std::string long_name(4100, 'x');
    EXPECT_EQ(writePNGInFolder("games/E2E", long_name.c_str(), img, error, sizeof(error)), SCRIPT_SAVE_PATH_REFUSED);
    EXPECT_EQ(std::string(error).rfind("Attempt to write to invalid path games/E2E/xxx", 0), 0u);
    tarnImageFree(img);
}

TEST_F(Save, WithoutAChosenGameNothingIsWrittenAndImagesStayAsTheyWere) {
    TarnImage* img = gradient(4, 3);
    std::vector<u8> before(img->data, img->data + 4 * 3 * 4);
    char error[256];
    EXPECT_EQ(saveImageDebug("x.png", img, error, sizeof(error)), SCRIPT_SAVE_PATH_REFUSED);
    EXPECT_STREQ(error, "Attempt to write to invalid path /x.png");
    EXPECT_EQ(saveImageDebug("a..b.png", img, error, sizeof(error)), SCRIPT_SAVE_PATH_REFUSED);
    EXPECT_EQ(std::vector<u8>(img->data, img->data + before.size()), before);
    EXPECT_FALSE(exists("x.png"));
    resetScreenReaderGlobals();
    EXPECT_EQ(saveLastReadScreen("shot.png", error, sizeof(error)), SCRIPT_SAVE_WRITE_FAILED) << "no capture";
    EXPECT_STREQ(error, "Error writing to file");
    tarnImageFree(img);
}

TEST(Scale, KernelWeightsAndIdentityScales) {
    EXPECT_DOUBLE_EQ(bicubicWeight(0, -0.5), 1.0);
    EXPECT_DOUBLE_EQ(bicubicWeight(1, -0.5), 0.0);
    EXPECT_DOUBLE_EQ(bicubicWeight(2, -0.5), 0.0);
    EXPECT_DOUBLE_EQ(bicubicWeight(0.5, -0.5), 1 - 2.5 * 0.25 + 1.5 * 0.125);
    EXPECT_DOUBLE_EQ(bicubicWeight(1.5, -0.5), -0.5 * 3.375 + 2.5 * 2.25 - 4 * 1.5 + 2);
    double w[16];
    bicubicCoeffMatrix(3.25, 7.5, w);
    double sum = 0;
    for (double v : w)
        sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-12) << "the weights of a partition of unity";
    bicubicCoeffMatrix(2.0, 5.0, w);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(w[i], i == 5 ? 1.0 : 0.0, 1e-12) << i;

    TarnImage* src = gradient(5, 4);
    TarnImage* dst = tarnImageCreate(5, 4, TextureFormat_RGBA);
    scaleBicubic(src, dst);
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(dst->data[i * 4], src->data[i * 4]) << i;
        EXPECT_EQ(dst->data[i * 4 + 3], 255);
    }
    scaleBilinear(src, dst);
    EXPECT_EQ(memcmp(dst->data, src->data, 5 * 4 * 4), 0);
    // Doubling: (1, 0) of the result lies halfway between source (0, 0) and (1, 0).
    TarnImage* big = tarnImageCreate(10, 8, TextureFormat_RGBA);
    scaleBilinear(src, big);
    EXPECT_EQ(big->data[4], (u8)((src->data[0] + src->data[4]) / 2));
    EXPECT_EQ(memcmp(big->data + (10 * 8 - 1) * 4, src->data + 19 * 4, 4), 0) << "the final pixel";
    EXPECT_EQ(matchScaling(src), src);
    tarnImageFree(big);
    tarnImageFree(dst);
    tarnImageFree(src);
}

}  // namespace
