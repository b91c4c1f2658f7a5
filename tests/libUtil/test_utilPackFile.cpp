#include "fileTestSupport.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilAsync.h"
#include "utilFile.h"
#include "utilPackFile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

typedef std::map<std::string, std::string> Entries;

// A pack whose writes are recorded and completed when the test says so.
class RecordingPack : public TarnPack {
public:
    std::vector<std::string> writes;
    std::vector<Done> pending;
    bool auto_complete = true;

    void completeOne() {
        ASSERT_FALSE(pending.empty());
        Done done = pending.front();
        pending.erase(pending.begin());
        done();
    }

protected:
    void flushImp(const void* image, int image_size, Done done) override {
        writes.push_back(std::string((const char*)image, (size_t)image_size));
        if (auto_complete)
            done();
        else
            pending.push_back(done);
    }
};

// Every entry of a pack, read back through find over the given top folders and get.
Entries readAll(TarnPack* pack, const std::vector<std::string>& names) {
    Entries out;
    for (const std::string& name : names) {
        int len = -1;
        const char* data = pack->get(name.c_str(), &len);
        if (data) {
            EXPECT_EQ(data[len], 0) << "entry copy ends in a 0 byte";
            out[name] = std::string(data, (size_t)len);
        }
    }
    return out;
}

std::vector<std::string> keysOf(const Entries& e) {
    std::vector<std::string> k;
    for (auto& kv : e)
        k.push_back(kv.first);
    return k;
}

// Builds an image by hand, entries in the given order.
struct ImageBuilder {
    std::vector<u8> bytes;
    explicit ImageBuilder(size_t size) : bytes(size, 0) {}
    void put32(size_t at, u32 v) {
        for (int i = 0; i < 4; i++)
            bytes[at + i] = (u8)(v >> (8 * i));
    }
    // Writes a well-formed image; returns the offsets of each record.
    std::vector<size_t> build(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::vector<size_t> records;
        put32(0, TARNPACK_MAGIC);
        size_t pos = 8;
        u32 start = 0;
        for (auto& e : entries) {
            records.push_back(pos);
            put32(pos, start);
            put32(pos + 4, (u32)e.second.size());
            memcpy(&bytes[pos + 8], e.first.c_str(), e.first.size() + 1);
            pos += 8 + e.first.size() + 1;
            start += (u32)e.second.size() + 1;
        }
        put32(pos, TARNPACK_TERMINATOR);
        pos += 4;
        put32(4, (u32)pos);
        for (auto& e : entries) {
            memcpy(&bytes[pos], e.second.data(), e.second.size());
            pos += e.second.size() + 1;
        }
        return records;
    }
};

// ---------------------------------------------------------------------------
// Image format

TEST(PackImage, GoldenBytesForOneEntry) {
    std::vector<u8> image(40, 0);
    RecordingPack pack;
    ASSERT_TRUE(pack.createWithMem(image.data(), (int)image.size()));
    pack.put("a", "xyz", 3);
    ASSERT_EQ(pack.writes.size(), 1u);
    const u8 expected[] = {0x11, 0xBA, 0xDD, 0x00, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
                           0x00, 0x00, 0x00, 0x61, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x78, 0x79, 0x7A, 0x00};
    std::vector<u8> want(expected, expected + sizeof(expected));
    want.resize(40, 0);
    EXPECT_EQ(image, want);
    EXPECT_EQ(pack.writes[0], std::string((const char*)want.data(), want.size()));
    int used = 0, size = 0;
    pack.getStats(&used, &size);
    EXPECT_EQ(used, 26);
    EXPECT_EQ(size, 40);
}

TEST(PackImage, FirstPutIntoEmptyImage) {
    std::vector<u8> image(64, 0);
    RecordingPack pack;
    ASSERT_TRUE(pack.createWithMem(image.data(), 64));
    int used = -1;
    pack.getStats(&used, nullptr);
    EXPECT_EQ(used, 0);
    pack.put("name.txt", "", 0);
    u32 data_offset = image[4] | (image[5] << 8);
    EXPECT_EQ(data_offset, 21u + 8u);
}

TEST(PackImage, RoundTripTable) {
    std::string blob;
    for (int i = 0; i < 300; i++)
        blob.push_back((char)(i * 7));
    const std::vector<Entries> sets = {
        {},
        {{"empty", ""}},
        {{"a", "xyz"}, {"dir/b.bin", std::string("\0\1\2\0", 4)}, {"dir/sub/c.txt", "hello"}, {"blob", blob}},
    };
    for (const Entries& set : sets) {
        // The image exactly as large as the entries need: a full image must reload.
        int need = 12;
        for (auto& kv : set)
            need += (int)(kv.first.size() + kv.second.size()) + 10;
        for (int size : {need, need + 5, 4096}) {
            std::vector<u8> image((size_t)size, 0);
            RecordingPack writer;
            ASSERT_TRUE(writer.createWithMem(image.data(), size));
            writer.bulkStart();
            for (auto& kv : set)
                writer.put(kv.first.c_str(), kv.second.data(), (int)kv.second.size());
            writer.put("gone", "x", 1);
            writer.remove("gone");
            writer.bulkEnd(nullptr);
            int used = 0;
            writer.getStats(&used, nullptr);
            if (!set.empty()) {
                EXPECT_EQ(used, need);
            }

            RecordingPack reader;
            std::vector<u8> copy = image;
            ASSERT_TRUE(reader.createWithMem(copy.data(), size)) << "size " << size;
            EXPECT_EQ(readAll(&reader, keysOf(set)), set) << "size " << size;
            EXPECT_FALSE(reader.exists("gone"));
            int reader_used = 0;
            reader.getStats(&reader_used, nullptr);
            if (!set.empty()) {
                EXPECT_EQ(reader_used, need);
            }
        }
    }
}

struct MalformedCase {
    const char* what;
    std::vector<u8> image;
    const char* message;
    std::vector<std::string> kept;
};

std::vector<MalformedCase> malformedCases() {
    std::vector<MalformedCase> cases;
    const std::vector<std::pair<std::string, std::string>> two = {{"first", "1111"}, {"second", "22"}};
    {
        ImageBuilder b(64);
        b.build(two);
        b.put32(0, 0x12345678);
        cases.push_back({"bad magic", b.bytes, "Found unexpected TarnPack version 12345678", {}});
    }
    {
        ImageBuilder b(64);
        b.build(two);
        b.put32(4, 65);
        cases.push_back({"data_offset past end", b.bytes, "Found invalid data_offset 65 in TarnPack header", {}});
    }
    {
        ImageBuilder b(64);
        b.build(two);
        // Cut behind the first entry's data: the second entry's data is gone.
        std::vector<u8> cut(b.bytes.begin(), b.bytes.begin() + 8 + 14 + 15 + 4 + 5 + 1);
        cases.push_back(
            {"truncated image", cut, "Found invalid data_start+data_size 5+2 in TarnPack header", {"first"}});
    }
    {
        ImageBuilder b(64);
        b.build(two);
        // Every data byte is there, only the 0 byte that ends the last entry is cut.
        std::vector<u8> cut(b.bytes.begin(), b.bytes.begin() + 8 + 14 + 15 + 4 + 5 + 2);
        cases.push_back({"cut before the last 0 byte",
                         cut,
                         "Found invalid data_start+data_size 5+2 in TarnPack header",
                         {"first"}});
    }
    {
        ImageBuilder b(64);
        std::vector<size_t> rec = b.build(two);
        b.put32(rec[1], 0x7FFFFF00);
        cases.push_back(
            {"start out of range", b.bytes, "Found invalid data_start 2147483392 in TarnPack header", {"first"}});
    }
    {
        ImageBuilder b(64);
        std::vector<size_t> rec = b.build(two);
        b.put32(rec[1], 0xFFFFFFF0);
        cases.push_back({"start wraps", b.bytes, "Found invalid data_start -16 in TarnPack header", {"first"}});
    }
    {
        ImageBuilder b(64);
        std::vector<size_t> rec = b.build(two);
        b.put32(rec[1] + 4, 0x7FFFFFFF);
        cases.push_back({"length overflows", b.bytes, "Found invalid data_start+data_size 5+2147483647", {"first"}});
        b.put32(rec[1] + 4, 0x80000000);
        cases.push_back({"negative length", b.bytes, "Found invalid data_start+data_size 5+-2147483648", {"first"}});
    }
    {
        // Index running to the image end without a terminator.
        ImageBuilder b(8 + 10 + 2);
        b.put32(0, TARNPACK_MAGIC);
        b.put32(4, 8);
        b.put32(8, 0);
        b.put32(12, 1);
        b.bytes[16] = 'a';
        cases.push_back({"index past end", b.bytes, "Header went past end of data in TarnPack", {"a"}});
    }
    {
        ImageBuilder b(8 + 8 + 6);
        b.put32(0, TARNPACK_MAGIC);
        b.put32(4, 8);
        b.put32(8, 0);
        b.put32(12, 1);
        memcpy(&b.bytes[16], "abcdef", 6);
        cases.push_back({"unterminated name", b.bytes, "Found non-terminated filename in TarnPack header", {}});
    }
    {
        ImageBuilder b(64);
        b.build({{"dup", "1"}, {"dup", "2"}, {"after", "3"}});
        cases.push_back({"duplicate name", b.bytes, "Duplicate file in TarnPack header: \"dup\"", {"dup", "after"}});
    }
    {
        ImageBuilder b(8);
        b.put32(0, TARNPACK_MAGIC);
        cases.push_back({"too small", b.bytes, "TarnPack image too small (8 bytes)", {}});
    }
    return cases;
}

TEST(PackImage, MalformedImagesAreRefusedCleanly) {
    for (bool production : {true, false}) {
        int saved = g_is_production_mode;
        g_is_production_mode = production ? 1 : 0;  // a bad file never stops the program
        for (MalformedCase& c : malformedCases()) {
            RecordingPack pack;
            testing::internal::CaptureStdout();
            bool ok = pack.createWithMem(c.image.data(), (int)c.image.size());
            std::string out = testing::internal::GetCapturedStdout();
            EXPECT_FALSE(ok) << c.what;
            EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
            for (const std::string& name : c.kept)
                EXPECT_TRUE(pack.exists(name.c_str())) << c.what << " " << name;
            int count = 0;
            for (const char* n : {"first", "second", "a", "dup", "after"})
                count += pack.exists(n);
            EXPECT_EQ(count, (int)c.kept.size()) << c.what;
        }
        g_is_production_mode = saved;
    }
}

TEST(PackImage, DuplicateKeepsFirstData) {
    ImageBuilder b(64);
    b.build({{"dup", "1"}, {"dup", "2"}});
    RecordingPack pack;
    testing::internal::CaptureStdout();
    pack.createWithMem(b.bytes.data(), 64);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(pack.get("dup", nullptr), "1");
}

TEST(PackImage, FullImageLeavesLaterEntriesOutOfTheWrite) {
    std::vector<u8> image(12 + 2 * (1 + 5 + 10), 0);  // room for two of three entries
    RecordingPack pack;
    ASSERT_TRUE(pack.createWithMem(image.data(), (int)image.size()));
    pack.bulkStart();
    pack.put("a", "11111", 5);
    pack.put("b", "22222", 5);
    pack.put("c", "33333", 5);
    pack.bulkEnd(nullptr);                                                  // production mode: no check
    EXPECT_TRUE(pack.exists("a") && pack.exists("b") && pack.exists("c"));  // all kept in memory
    RecordingPack reader;
    ASSERT_TRUE(reader.createWithMem(image.data(), (int)image.size()));
    int found = reader.exists("a") + reader.exists("b") + reader.exists("c");
    EXPECT_EQ(found, 2);
}

TEST(PackImageDeath, FullImageFailsCheckOutsideProductionMode) {
    ProductionModeOff dev;
    std::vector<u8> image(20, 0);
    RecordingPack pack;
    pack.createWithMem(image.data(), 20);
    EXPECT_CHECK_FAILS(pack.put("toolong", "0123456789", 10), "new_total_size < mem_size");
}

// ---------------------------------------------------------------------------
// Flushing

TEST(PackFlush, UnchangedPutWritesNothing) {
    std::vector<u8> image(256, 0);
    RecordingPack pack;
    pack.createWithMem(image.data(), 256);
    pack.put("a", "x", 1);
    pack.put("a", "x", 1);
    EXPECT_EQ(pack.writes.size(), 1u);
    pack.put("a", "y", 1);
    EXPECT_EQ(pack.writes.size(), 2u);
    pack.remove("absent");
    EXPECT_EQ(pack.writes.size(), 2u);
    pack.remove("a");
    EXPECT_EQ(pack.writes.size(), 3u);
    EXPECT_FALSE(pack.exists("a"));
}

TEST(PackFlush, ChangesDuringAWriteCauseExactlyOneMore) {
    std::vector<u8> image(256, 0);
    RecordingPack pack;
    pack.createWithMem(image.data(), 256);
    pack.auto_complete = false;
    pack.put("a", "1", 1);
    pack.put("b", "2", 1);
    pack.put("c", "3", 1);
    EXPECT_EQ(pack.writes.size(), 1u);
    pack.completeOne();
    EXPECT_EQ(pack.writes.size(), 2u);
    pack.completeOne();
    EXPECT_EQ(pack.writes.size(), 2u);
    EXPECT_TRUE(pack.pending.empty());
    RecordingPack reader;
    std::vector<u8> last(pack.writes.back().begin(), pack.writes.back().end());
    reader.createWithMem(last.data(), (int)last.size());
    EXPECT_EQ(readAll(&reader, {"a", "b", "c"}), (Entries{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
}

TEST(PackFlush, BulkWritesOnceAndRunsDoneAfterTheWrite) {
    std::vector<u8> image(256, 0);
    RecordingPack pack;
    pack.createWithMem(image.data(), 256);
    pack.auto_complete = false;
    pack.bulkStart();
    pack.put("a", "1", 1);
    pack.put("b", "2", 1);
    EXPECT_TRUE(pack.writes.empty());
    int done_runs = 0;
    pack.bulkEnd([&] { done_runs++; });
    EXPECT_EQ(pack.writes.size(), 1u);
    EXPECT_EQ(done_runs, 0);
    pack.completeOne();
    EXPECT_EQ(done_runs, 1);
    // A clean pack runs done at once.
    pack.bulkStart();
    pack.bulkEnd([&] { done_runs++; });
    EXPECT_EQ(done_runs, 2);
    EXPECT_EQ(pack.writes.size(), 1u);
}

TEST(PackFlushDeath, MisuseFailsItsChecks) {
    ProductionModeOff dev;
    std::vector<u8> image(256, 0);
    RecordingPack pack;
    pack.createWithMem(image.data(), 256);
    EXPECT_CHECK_FAILS(
        {
            pack.bulkStart();
            pack.bulkStart();
        },
        "!in_bulk");
    EXPECT_CHECK_FAILS(pack.bulkEnd(nullptr), "in_bulk");
    EXPECT_CHECK_FAILS(pack.find("data", [](const char*) {}), "strEndsWith\\(dirname, \"/\"\\)");
    EXPECT_CHECK_FAILS(
        {
            pack.auto_complete = false;
            pack.put("a", "1", 1);
            pack.put("b", "2", 1);
            pack.bulkStart();
            pack.bulkEnd([] {});
        },
        "done == nullptr");
}

TEST(PackFind, PrefixWithoutCase) {
    std::vector<u8> image(512, 0);
    RecordingPack pack;
    pack.createWithMem(image.data(), 512);
    pack.bulkStart();
    for (const char* n : {"Data/a.png", "data/sub/b.PNG", "other/c.png", "datafile"})
        pack.put(n, "x", 1);
    pack.bulkEnd(nullptr);
    std::vector<std::string> found;
    pack.find("DATA/", [&](const char* n) { found.push_back(n); });
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Data/a.png", "data/sub/b.PNG"}));
    EXPECT_FALSE(pack.exists("data/a.png"));  // get and exists match case
}

// ---------------------------------------------------------------------------
// Memory and disk packs

TarnPack* waitForPack(const std::function<void(std::function<void(TarnPack*)>)>& start) {
    TarnPack* got = nullptr;
    start([&](TarnPack* p) { got = p; });
    EXPECT_TRUE(pumpUntil([&] { return got != nullptr; }));
    return got;
}

TEST(PackMem, CreateParsesAndPostsToMainThread) {
    ImageBuilder b(128);
    b.build({{"m/one.txt", "1"}, {"m/two.txt", "22"}});
    bool called = false;
    TarnPack* pack = nullptr;
    TarnPackMem::create(b.bytes.data(), 128, [&](TarnPack* p) {
        called = true;
        pack = p;
    });
    EXPECT_FALSE(called);  // only on the next pump
    asyncPumpEvents(0);
    ASSERT_TRUE(called);
    EXPECT_EQ(readAll(pack, {"m/one.txt", "m/two.txt"}), (Entries{{"m/one.txt", "1"}, {"m/two.txt", "22"}}));
    pack->put("m/three.txt", "333", 3);  // written into the caller's memory at once
    RecordingPack reader;
    reader.createWithMem(b.bytes.data(), 128);
    EXPECT_STREQ(reader.get("m/three.txt", nullptr), "333");
    delete static_cast<TarnPackMem*>(pack);
}

class PackDisk : public TempFolderTest {};

TEST_F(PackDisk, BuildFlushOnWorkerAndReadBack) {
    TarnPack* pack =
        waitForPack([](std::function<void(TarnPack*)> cb) { TarnPackDisk::create("packs/p.pack", 4096, cb); });
    ASSERT_NE(pack, nullptr);
    TarnPackDisk* disk = static_cast<TarnPackDisk*>(pack);
    EXPECT_STREQ(disk->getPath(), "packs/p.pack");
    EXPECT_FALSE(pack->exists("x"));
    EXPECT_EQ(get("packs/p.pack"), "<missing>");

    std::string blob;
    for (int i = 0; i < 1000; i++)
        blob.push_back((char)(i * 31 + 7));
    Entries want = {{"a.txt", "hello"}, {"bin/zeros", std::string("\0\0x\0", 4)}, {"blob", blob}, {"empty", ""}};
    bool written = false;
    pack->bulkStart();
    for (auto& kv : want)
        pack->put(kv.first.c_str(), kv.second.data(), (int)kv.second.size());
    pack->bulkEnd([&] { written = true; });
    EXPECT_FALSE(written);
    ASSERT_TRUE(pumpUntil([&] { return written; }));
    EXPECT_EQ(get("packs/p.pack").size(), 4096u);
    EXPECT_EQ(listDisk("packs"), std::vector<std::string>{"p.pack"});

    TarnPack* again =
        waitForPack([](std::function<void(TarnPack*)> cb) { TarnPackDisk::create("packs/p.pack", 4096, cb); });
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(readAll(again, keysOf(want)), want);

    // A larger file than asked for is used whole.
    TarnPack* whole =
        waitForPack([](std::function<void(TarnPack*)> cb) { TarnPackDisk::create("packs/p.pack", 64, cb); });
    int size = 0;
    whole->getStats(nullptr, &size);
    EXPECT_EQ(size, 4096);
    EXPECT_EQ(readAll(whole, keysOf(want)), want);
    delete static_cast<TarnPackDisk*>(pack);
    delete static_cast<TarnPackDisk*>(again);
    delete static_cast<TarnPackDisk*>(whole);
}

TEST_F(PackDisk, ShortFileIsExtendedAndRewrittenInFull) {
    ImageBuilder b(40);
    b.build({{"k", "v"}});
    put("short.pack", std::string((const char*)b.bytes.data(), 40));
    TarnPack* pack =
        waitForPack([](std::function<void(TarnPack*)> cb) { TarnPackDisk::create("short.pack", 256, cb); });
    EXPECT_STREQ(pack->get("k", nullptr), "v");
    bool written = false;
    pack->bulkStart();
    pack->put("k2", "v2", 2);
    pack->bulkEnd([&] { written = true; });
    ASSERT_TRUE(pumpUntil([&] { return written; }));
    EXPECT_EQ(get("short.pack").size(), 256u);
    delete static_cast<TarnPackDisk*>(pack);
}

TEST_F(PackDisk, FailedWriteKeepsOldFileAndRetries) {
    SKIP_WITHOUT(NEED_SIZE_LIMIT);
    TarnPack* pack = waitForPack([](std::function<void(TarnPack*)> cb) { TarnPackDisk::create("f.pack", 4096, cb); });
    TarnPackDisk* disk = static_cast<TarnPackDisk*>(pack);
    bool written = false;
    pack->bulkStart();
    pack->put("old", "kept", 4);
    pack->bulkEnd([&] { written = true; });
    ASSERT_TRUE(pumpUntil([&] { return written; }));
    std::string before = get("f.pack");
    {
        FileSizeLimit limit(1000);  // the 4,096-byte image cannot be written
        written = false;
        pack->bulkStart();
        pack->put("new", "lost?", 5);
        pack->bulkEnd([&] { written = true; });
        ASSERT_TRUE(pumpUntil([&] { return written; }));
    }
    EXPECT_EQ(disk->getWriteFailures(), 1);
    EXPECT_EQ(get("f.pack"), before);
    EXPECT_EQ(listDisk("."), std::vector<std::string>{"f.pack"});
    EXPECT_STREQ(pack->get("new", nullptr), "lost?");
    // The pack stayed dirty: the next flush writes both entries.
    written = false;
    pack->bulkStart();
    pack->bulkEnd([&] { written = true; });
    ASSERT_TRUE(pumpUntil([&] { return written; }));
    TarnPack* again = waitForPack([](std::function<void(TarnPack*)> cb) { TarnPackDisk::create("f.pack", 4096, cb); });
    EXPECT_EQ(readAll(again, {"old", "new"}), (Entries{{"old", "kept"}, {"new", "lost?"}}));
    delete disk;
    delete static_cast<TarnPackDisk*>(again);
}

TEST_F(PackDisk, CorruptedFileGivesEmptyOrPartialPack) {
    put("bad.pack", std::string("\x11\xBA\xDD\x00\xFF\xFF\x00\x00garbage", 15));
    testing::internal::CaptureStdout();
    TarnPack* pack = waitForPack([](std::function<void(TarnPack*)> cb) { TarnPackDisk::create("bad.pack", 64, cb); });
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(pack, nullptr);
    EXPECT_NE(out.find("Found invalid data_offset"), std::string::npos) << out;
    EXPECT_FALSE(pack->exists("garbage"));
    delete static_cast<TarnPackDisk*>(pack);
}

// ---------------------------------------------------------------------------
// Registry

TarnPack* memPack(std::vector<u8>& image, const Entries& entries) {
    TarnPack* pack = waitForPack(
        [&](std::function<void(TarnPack*)> cb) { TarnPackMem::create(image.data(), (int)image.size(), cb); });
    pack->bulkStart();
    for (auto& kv : entries)
        pack->put(kv.first.c_str(), kv.second.data(), (int)kv.second.size());
    pack->bulkEnd(nullptr);
    return pack;
}

// Packs and registrations live for the process, like the system's own.
std::vector<u8> g_image_g1(1024), g_image_g2(1024), g_image_p(1024);

TEST(PackRegistry, SelectionByPackName) {
    TarnPack* g1 = memPack(g_image_g1, {{"reg/x.txt", "g1"}, {"reg/only1.txt", "1"}});
    TarnPack* g2 = memPack(g_image_g2, {{"reg/x.txt", "g2"}, {"reg/only2.txt", "2"}});
    TarnPack* p = memPack(g_image_p, {{"reg/x.txt", "p"}});
    packfileAddGlobal(g1);
    packfileAddGlobal(g2);
    packfileAdd("regp", p);

    EXPECT_TRUE(packfileIsPackFile("regp::reg/x.txt"));
    EXPECT_FALSE(packfileIsPackFile("reg/x.txt"));
    EXPECT_STREQ(packfileGet("reg/x.txt", nullptr), "g1");
    EXPECT_STREQ(packfileGet("reg/only2.txt", nullptr), "2");
    int len = -1;
    EXPECT_STREQ(packfileGet("regp::reg/x.txt", &len), "p");
    EXPECT_EQ(len, 1);
    EXPECT_EQ(packfileGet("regp::reg/only1.txt", &len), nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(packfileGet("nope::reg/x.txt", nullptr), nullptr);
    EXPECT_TRUE(packfileExists("regp::reg/x.txt"));
    EXPECT_FALSE(packfileExists("REGP::reg/x.txt"));
    std::string long_name = std::string(300, 'p') + "::reg/x.txt";
    EXPECT_FALSE(packfileExists(long_name.c_str()));
    packfilePut(long_name.c_str(), "z", 1);  // selects no pack: dropped

    packfilePut("regp::put.txt", "put", 3);
    EXPECT_STREQ(p->get("put.txt", nullptr), "put");
    EXPECT_TRUE(fdump("regp::dump.txt", "wb", "dumped", 6));
    EXPECT_STREQ(p->get("dump.txt", nullptr), "dumped");
    packfilePut("reg/global.txt", "g", 1);
    EXPECT_TRUE(g1->exists("reg/global.txt"));
    EXPECT_FALSE(g2->exists("reg/global.txt"));
    packfileRelease("reg/x.txt", packfileGet("reg/x.txt", nullptr));
}

std::vector<u8> g_image_enum(1024), g_image_enum2(1024);

TEST(PackRegistry, EnumerateEntriesBelowAFolder) {
    TarnPack* pack = memPack(g_image_enum, {{"enum1/a.png", ""},
                                            {"enum1/sub/b.PNG", ""},
                                            {"other1/c.png", ""},
                                            {"enum1/d.txt", ""},
                                            {"enum1x/e.png", ""}});
    packfileAdd("enump", pack);
    packfileAddGlobal(pack);
    char** names = nullptr;
    packfileEnumFilenames(nullptr, &names, "enum1", ".png");
    std::vector<std::string> got;
    for (int i = 0; i < _arrayGetSize(&names); i++)
        got.push_back(names[i]);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"a.png", "sub/b.PNG"}));
    // Names already present are not added again.
    packfileEnumFilenames("enump", &names, "enum1/", nullptr);
    got.clear();
    for (int i = 0; i < _arrayGetSize(&names); i++)
        got.push_back(names[i]);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"a.png", "d.txt", "sub/b.PNG"}));
    _arrayDestroyEx(&names, free);
}

class PackAndFiles : public TempFolderTest {};

TEST_F(PackAndFiles, EnumFileNamesAddsGlobalPackEntriesOnce) {
    TarnPack* pack = memPack(g_image_enum2, {{"enum2/a.txt", "pack"}, {"enum2/p.txt", "pack"}});
    packfileAddGlobal(pack);
    put("enum2/a.txt", "disk");
    put("enum2/disk.txt", "disk");
    char** names = enumFileNames("enum2", ".txt");
    std::vector<std::string> got;
    for (int i = 0; i < _arrayGetSize(&names); i++)
        got.push_back(names[i]);
    _arrayDestroyEx(&names, free);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"a.txt", "disk.txt", "p.txt"}));
    // Reads find pack entries between the override folders and the working folder.
    char* data = fload("enum2/p.txt", "rb", nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data, "pack");
    free(data);
    data = fload("enum2/a.txt", "rb", nullptr);
    EXPECT_STREQ(data, "pack");
    free(data);
    EXPECT_TRUE(fileExists("enum2/p.txt"));
    EXPECT_EQ(fileLastChanged("enum2/p.txt"), 1);
    EXPECT_EQ(fsize("enum2/p.txt"), 4);
}

}  // namespace
