// The pack maker: a folder's files (nested, empty, binary) come back from the
// image under their relative names with their bytes, the image holds nothing
// more, the same files give the same bytes, and an unreadable folder fails.
#include "toolPack.h"
#include "toolsTestSupport.h"
#include "utilPackFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace {

// Reads an image the way the engine does, without a file or the main-thread queue.
class ImageReader : public TarnPack {
public:
    explicit ImageReader(std::string bytes) : image(std::move(bytes)) {
        parsed = createWithMem(&image[0], (int)image.size());
    }
    // The entries of the names the pack has (name to content).
    std::map<std::string, std::string> entries(const std::map<std::string, std::string>& names) {
        std::map<std::string, std::string> found;
        for (const auto& n : names) {
            int len = 0;
            if (const char* data = get(n.first.c_str(), &len))
                found[n.first] = std::string(data, (size_t)len);
        }
        return found;
    }
    std::string image;
    bool parsed = false;

private:
    void flushImp(const void*, int, Done done) override { done(); }
};

void write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Packgen, FolderFilesComeBackUnderTheirRelativeNames) {
    TempDir dir;
    const std::map<std::string, std::string> files = {
        {"a.txt", "first"},
        {"empty.txt", ""},
        {"sub/b.bin", std::string("\0\x01\xff zero inside", 16)},
        {"sub/deeper/c.txt", "third"},
    };
    for (const auto& f : files)
        write(dir.file("in/" + f.first), f.second);
    std::string image;
    ASSERT_TRUE(toolPackFolder(dir.file("in"), &image));
    size_t needed = 12;
    for (const auto& f : files)
        needed += f.first.size() + f.second.size() + 10;
    EXPECT_EQ(image.size(), needed);

    ImageReader pack(image);
    ASSERT_TRUE(pack.parsed);
    EXPECT_EQ(pack.entries(files), files);
    // Names are relative to the folder (and the image holds nothing more: its size above).
    EXPECT_FALSE(pack.exists("in/a.txt"));

    // The same files written in another order give the same bytes.
    for (auto f = files.rbegin(); f != files.rend(); ++f)
        write(dir.file("again/" + f->first), f->second);
    std::string again;
    ASSERT_TRUE(toolPackFolder(dir.file("again"), &again));
    EXPECT_EQ(again, image);
}

TEST(Packgen, EmptyAndMissingFolders) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("empty"));
    std::string image = "unchanged";
    ASSERT_TRUE(toolPackFolder(dir.file("empty"), &image));
    ImageReader pack(image);
    EXPECT_TRUE(pack.parsed);
    EXPECT_EQ(image.size(), 12u);
    EXPECT_TRUE(pack.entries({{"a.txt", ""}}).empty());

    image = "unchanged";
    EXPECT_FALSE(toolPackFolder(dir.file("missing"), &image));
    EXPECT_EQ(image, "unchanged");
}

}  // namespace
