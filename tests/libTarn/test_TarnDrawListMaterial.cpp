// Materials loaded from fixture files with real textures (OpenGL 3.1 lane):
// names in any form find one material, a missing file or texture, several
// materials in one file, and the limits on texture names and counts.
#include "TarnDrawList.h"
#include "TarnImageHandler.h"
#include "TarnTextures.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct MaterialFiles : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        ASSERT_TRUE(renderHarnessOpen());
        fileSearchDirsClear();
        fileAddSearchDir(dir.path.c_str(), false);
        writePng("red.png");
        writePng("tex/blue.png");
        last_error[0] = '\0';
    }
    void TearDown() override { fileSearchDirsClear(); }
    void writePng(const char* rel) {
        std::vector<u8> pixels(4 * 4 * 4, 200);
        TarnImage image = {pixels.data(), {4, 4}, 4, TextureFormat_RGBA};
        ASSERT_TRUE(pngWrite(dir.write(rel, "").c_str(), &image));
    }
    static std::vector<std::string> textureFiles(const Material* m) {
        std::vector<std::string> names;
        for (int i = 0; i < _arrayGetSize(&m->textures); i++)
            names.push_back(m->textures[i]->m_fn);
        return names;
    }
};

TEST_F(MaterialFiles, NamesInAnyFormFindOneMaterialReadOnce) {
    dir.write("mats/stone.txt",
              "Material\nTexture red.png\nTexture tex/blue\nShaderParam 1 2 3 4\n"
              "TextureScroll\nTexture red.png\nrate 0.5 0\nscale 2 0\nEndTextureScroll\nEndMaterial\n");
    Material* m = materialFind("mats/stone.png");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "mats/stone");
    EXPECT_EQ(textureFiles(m), (std::vector<std::string>{"red.png", "tex/blue.png"}));
    EXPECT_EQ(m->shader_param[3], 4);
    ASSERT_EQ(_arrayGetSize(&m->scrolls), 1);
    EXPECT_STREQ(m->scrolls[0]->texture, "red.png");
    EXPECT_EQ(m->scrolls[0]->rate[0], 0.5f);
    EXPECT_EQ(m->scrolls[0]->offset[0], 0);
    // The file is gone: the other spellings must not need it.
    std::remove(dir.file("mats/stone.txt").c_str());
    EXPECT_EQ(materialFind("MATS\\Stone.jpg"), m);
    EXPECT_EQ(materialFind("mats/STONE"), m);
    EXPECT_EQ(materialFind("mats/stone.txt"), m);
}

TEST_F(MaterialFiles, LoadTable) {
    dir.write("two.txt", "Material\nTexture red.png\nEndMaterial\nMaterial\nTexture tex/blue.png\nEndMaterial\n");
    dir.write("holes.txt", "Material\nTexture nothere.png\nTexture red.txt\nEndMaterial\n");
    std::string nine = "Material\n";
    for (int i = 0; i < 9; i++)
        nine += "Texture red.png\n";
    dir.write("nine.txt", nine + "EndMaterial\n");
    dir.write("long.txt", "Material\nTexture " + std::string(5000, 'a') + "\nTexture red.png\nEndMaterial\n");
    // Fits the buffer, but not once ".png" is added.
    dir.write("nearly.txt", "Material\nTexture " + std::string(4093, 'a') + "\nTexture red.png\nEndMaterial\n");
    struct Row {
        const char* name;
        std::vector<std::string> textures;
        const char* error;  // substring of the last error, "" for none
    } rows[] = {
        {"red.png", {"red.png"}, ""},  // no material file: the name is the texture
        {"tex/blue.png", {"tex/blue.png"}, ""},
        {"missing.png", {}, "Material missing refers to non-existent texture missing.png"},
        {"two", {"red.png"}, "Too many Materials (2) in one file (two)!"},
        {"holes", {"red.png"}, "Material holes refers to non-existent texture nothere.png"},
        {"nine", std::vector<std::string>(8, "red.png"), "more than 8 textures"},
        {"long", {"red.png"}, "texture name of 5000 characters"},
        {"nearly", {"red.png"}, "texture name of 4093 characters"},
    };
    for (const Row& row : rows) {
        last_error[0] = '\0';
        Material* m = materialFind(row.name);
        ASSERT_NE(m, nullptr) << row.name;
        EXPECT_EQ(textureFiles(m), row.textures) << row.name;
        if (*row.error)
            EXPECT_NE(std::string(last_error).find(row.error), std::string::npos) << row.name << ": " << last_error;
        else
            EXPECT_STREQ(last_error, "") << row.name;
    }
}

TEST_F(MaterialFiles, ReloadReplacesTheContentInPlace) {
    dir.write("live.txt", "Material\nTexture red.png\nEndMaterial\n");
    Material* m = materialFind("live");
    ASSERT_EQ(textureFiles(m), std::vector<std::string>{"red.png"});
    dir.write("live.txt", "Material\nTexture tex/blue.png\nTexture red.png\nEndMaterial\n");
    materialReloadCallback("live.txt");
    EXPECT_EQ(materialFind("live"), m);
    EXPECT_STREQ(m->name, "live");
    EXPECT_EQ(textureFiles(m), (std::vector<std::string>{"tex/blue.png", "red.png"}));
    EXPECT_EQ(lastConsoleLine(), "reloading live.txt\n");
    // Other files and other extensions leave it alone.
    materialReloadCallback("live.png");
    materialReloadCallback("other.txt");
    EXPECT_EQ(_arrayGetSize(&m->textures), 2);
}

}  // namespace
