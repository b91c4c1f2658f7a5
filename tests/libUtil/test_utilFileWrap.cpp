#include "fileTestSupport.h"
#include "testSupport.h"
#include "utilFile.h"
#include "utilFileWrap.h"
#include "utilPackFile.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class FileWrapTest : public TempFolderTest {
protected:
    // One global pack and one pack named "fwp", registered once per process.
    static TarnPack* globalPack() {
        static std::vector<u8> image(2048);
        static TarnPack* pack = nullptr;
        if (!pack) {
            TarnPackMem::create(image.data(), (int)image.size(), [](TarnPack* p) { pack = p; });
            EXPECT_TRUE(pumpUntil([] { return pack != nullptr; }));
            pack->bulkStart();
            pack->put("fw/x.txt", "from pack", 9);
            pack->put("fw/ten.bin", "0123456789", 10);
            pack->put("fw/tok.txt", "  ab\nc", 6);
            pack->bulkEnd(nullptr);
            packfileAddGlobal(pack);
        }
        return pack;
    }
    static TarnPack* namedPack() {
        static std::vector<u8> image(512);
        static TarnPack* pack = nullptr;
        if (!pack) {
            TarnPackMem::create(image.data(), (int)image.size(), [](TarnPack* p) { pack = p; });
            EXPECT_TRUE(pumpUntil([] { return pack != nullptr; }));
            pack->put("fw/x.txt", "named", 5);
            packfileAdd("fwp", pack);
        }
        return pack;
    }
    void SetUp() override {
        TempFolderTest::SetUp();
        globalPack();
        namedPack();
    }
    static std::string readAll(const char* name) {
        s64 size = -1;
        FileWrap* fw = fileWrapOpen(name, &size);
        if (!fw)
            return size == 0 ? "<none>" : "<bad size>";
        std::string s((size_t)size, 0);
        unsigned n = fileWrapRead(fw, &s[0], (unsigned)size);
        s.resize(n);
        fileWrapClose(fw);
        return s;
    }
};

TEST_F(FileWrapTest, SourceOrder) {
    put("fw/x.txt", "working folder");
    EXPECT_EQ(readAll("fw/x.txt"), "from pack");  // the global pack wins over the working folder
    put("ov/fw/x.txt", "override");
    fileAddSearchDir("ov", true);
    EXPECT_EQ(readAll("fw/x.txt"), "override");  // an override folder wins over the pack
    EXPECT_EQ(readAll("fw\\x.txt"), "override");
    EXPECT_EQ(readAll("fwp::fw/x.txt"), "named");
    EXPECT_EQ(readAll("fwp::fw/ten.bin"), "<none>");  // only in its own pack, never on disk
    put("fwp::fw", "");                               // a disk file of that name changes nothing
    EXPECT_EQ(readAll("fwp::fw/ten.bin"), "<none>");
    EXPECT_EQ(readAll("nothere.txt"), "<none>");
    std::string abs = root + "/fw/x.txt";
    EXPECT_EQ(readAll(abs.c_str()), "working folder");
    EXPECT_EQ(readAll("./fw/x.txt"), "working folder");
}

TEST_F(FileWrapTest, RecordFields) {
    s64 size = 0;
    FileWrap* fw = fileWrapOpen("fwp::fw/x.txt", &size);
    ASSERT_NE(fw, nullptr);
    EXPECT_EQ(fw->kind, FILEWRAP_PACK);
    EXPECT_STREQ(fw->name, "fwp::fw/x.txt");
    EXPECT_EQ(size, 5);
    fileWrapClose(fw);
    EXPECT_EQ(fw, nullptr);
    fileWrapClose(fw);  // null is ignored

    put("sub/file.txt", "lower");
    fileAllowCaseInsensitiveSearch(true);
    fw = fileWrapOpen("sub/File.TXT", &size);
    ASSERT_NE(fw, nullptr);
    EXPECT_EQ(fw->kind, FILEWRAP_DISK);
    EXPECT_STREQ(fw->name, "sub/File.TXT");  // the name tried, not the one found
    EXPECT_EQ(size, 5);
    fileWrapClose(fw);
}

TEST_F(FileWrapTest, ChunkedReadsOfBothKinds) {
    put("ten.bin", "0123456789");
    for (const char* name : {"fw/ten.bin", "ten.bin"}) {
        FileWrap* fw = fileWrapOpen(name, nullptr);
        ASSERT_NE(fw, nullptr) << name;
        char buf[4];
        EXPECT_EQ(fileWrapRead(fw, buf, 4), 4u);
        EXPECT_EQ(std::string(buf, 4), "0123");
        EXPECT_EQ(fileWrapRead(fw, buf, 4), 4u);
        EXPECT_EQ(fileWrapRead(fw, buf, 4), 2u);
        EXPECT_EQ(std::string(buf, 2), "89");
        EXPECT_TRUE(fileWrapIsEOF(fw)) << name;
        EXPECT_EQ(fileWrapRead(fw, buf, 4), 0u);
        EXPECT_TRUE(fileWrapIsEOF(fw));
        fileWrapClose(fw);
    }
}

TEST_F(FileWrapTest, Tokens) {
    put("tok.txt", "  ab\nc");
    put("zero.txt", std::string("one\0two\n\nthree", 14));
    for (const char* name : {"fw/tok.txt", "tok.txt"}) {
        FileWrap* fw = fileWrapOpen(name, nullptr);
        ASSERT_NE(fw, nullptr);
        char* t = fileWrapTok(fw, " \n");
        EXPECT_STREQ(t, "ab");
        free(t);
        t = fileWrapTok(fw, " \n");
        EXPECT_STREQ(t, "c");
        free(t);
        EXPECT_EQ(fileWrapTok(fw, " \n"), nullptr);
        fileWrapClose(fw);
    }
    FileWrap* fw = fileWrapOpen("zero.txt", nullptr);
    std::vector<std::string> tokens;
    while (char* t = fileWrapTok(fw, "\n")) {
        tokens.push_back(t);
        free(t);
    }
    fileWrapClose(fw);
    EXPECT_EQ(tokens, (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(FileWrapTest, LongTokenIsCutNotOverflowed) {
    std::string longtok(5000, 'q');
    put("long.txt", "short " + longtok + " after");
    FileWrap* fw = fileWrapOpen("long.txt", nullptr);
    ASSERT_NE(fw, nullptr);
    char* t = fileWrapTok(fw, " ");
    EXPECT_STREQ(t, "short");
    free(t);
    testing::internal::CaptureStdout();
    t = fileWrapTok(fw, " ");
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(strlen(t), (size_t)FILEWRAP_TOKEN_MAX);
    EXPECT_EQ(std::string(t), std::string(FILEWRAP_TOKEN_MAX, 'q'));
    EXPECT_NE(out.find("cut in long.txt"), std::string::npos) << out;
    free(t);
    t = fileWrapTok(fw, " ");
    EXPECT_STREQ(t, "after");  // the rest of the long token was consumed
    free(t);
    fileWrapClose(fw);
    // Exactly the longest token comes back whole and silent.
    put("edge.txt", std::string(FILEWRAP_TOKEN_MAX, 'e'));
    fw = fileWrapOpen("edge.txt", nullptr);
    testing::internal::CaptureStdout();
    t = fileWrapTok(fw, " ");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(strlen(t), (size_t)FILEWRAP_TOKEN_MAX);
    free(t);
    fileWrapClose(fw);
}

TEST_F(FileWrapTest, StatAndSize) {
    s64 time = -1, size = -1;
    EXPECT_TRUE(fileWrapStat("fw/ten.bin", &time, &size));
    EXPECT_EQ(time, 1);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(fileWrapSize("fwp::fw/x.txt"), 5);
    put("disk.txt", "123");
    EXPECT_TRUE(fileWrapStat("disk.txt", &time, &size));
    EXPECT_GT(time, 1);
    EXPECT_EQ(size, 3);
    EXPECT_FALSE(fileWrapStat("missing.txt", &time, &size));
    EXPECT_EQ(time, 0);
    EXPECT_EQ(size, 0);
    mkdirs("afolder");
    EXPECT_FALSE(fileWrapStat("afolder", &time, &size));
    EXPECT_EQ(fileWrapSize("afolder"), 0);
    EXPECT_EQ(fileWrapOpen("missing.txt", &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(FileWrapTest, FoldersAreNotOpened) {
    // A folder named like the file, earlier in the search, is passed over.
    mkdirs("ov/fw/x.txt");
    mkdirs("shadow.txt");
    put("core/shadow.txt", "core file");
    mkdirs("onlyfolder");
    fileAddSearchDir("ov", true);
    fileAddSearchDir("core", false);
    struct Case {
        const char* name;
        const char* content;  // null: not found
    } cases[] = {
        {"fw/x.txt", "from pack"},
        {"shadow.txt", "core file"},
        {"onlyfolder", nullptr},
        {"ov", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readAll(c.name), c.content ? c.content : "<none>") << c.name;
        s64 len = -1;
        char* data = fload(c.name, "rb", &len);
        if (c.content) {
            ASSERT_NE(data, nullptr) << c.name;
            EXPECT_STREQ(data, c.content);
        } else {
            EXPECT_EQ(data, nullptr) << c.name;
            EXPECT_EQ(len, 0);
        }
        free(data);
        EXPECT_EQ(fileExists(c.name), c.content != nullptr) << c.name;
    }
    std::string abs = root + "/onlyfolder";
    EXPECT_EQ(fileWrapOpen(abs.c_str(), nullptr), nullptr);
    // With the case-insensitive fallback on, a folder found by it is passed over too.
    fileAllowCaseInsensitiveSearch(true);
    mkdirs("sub/folder.txt");
    EXPECT_EQ(readAll("sub/Folder.TXT"), "<none>");
}

TEST_F(FileWrapTest, WrapOpenFile) {
    put("w.txt", "wrapped");
    FileWrap* fw = fileWrapWrapFile(fopen("w.txt", "rb"));
    ASSERT_NE(fw, nullptr);
    EXPECT_EQ(fw->name, nullptr);
    char* t = fileWrapTok(fw, " ");
    EXPECT_STREQ(t, "wrapped");
    free(t);
    fileWrapClose(fw);
}

TEST(FileWrapDeath, Checks) {
    ProductionModeOff dev;
    char buf[4];
    EXPECT_CHECK_FAILS(fileWrapRead(nullptr, buf, 4), "fw");
    EXPECT_CHECK_FAILS(fileWrapWrapFile(nullptr), "file");
    FileWrap odd = {};
    odd.kind = 7;
    EXPECT_CHECK_FAILS(fileWrapRead(&odd, buf, 4), "0");
    EXPECT_CHECK_FAILS(fileWrapIsEOF(&odd), "0");
    FileWrap* odd_ptr = &odd;
    EXPECT_CHECK_FAILS(fileWrapClose(odd_ptr), "0");
    FileWrap entry = {};
    entry.kind = FILEWRAP_PACK;
    entry.pack_data = "0123456789";
    entry.size = 10;
    EXPECT_CHECK_FAILS(fileWrapRead(&entry, buf, 0x7FFFFFFFu), "buffer_size < INT_MAX");
    EXPECT_EQ(fileWrapRead(&entry, buf, 4), 4u);  // an ordinary count still reads
}

}  // namespace
