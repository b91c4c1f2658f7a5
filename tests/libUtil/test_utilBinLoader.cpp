// Bin loaders and the bin cache in real temporary folders: first build, reuse,
// every rebuild reason, damaged cache files, companions, async loads and the
// parser's bin cache.
#include "fileTestSupport.h"
#include "parserFixture.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilAsync.h"
#include "utilBinLoader.h"
#include "utilBitStream.h"
#include "utilParserBin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Loaders live for the rest of the process; keeping them here keeps them reachable.
std::vector<BinLoader*>& allLoaders() {
    static auto* loaders = new std::vector<BinLoader*>();
    return *loaders;
}

struct LoadResult {
    bool called = false;
    bool ok = false;
    std::string payload;  // or the error text
};

class BinLoaderTest : public TempFolderTest {
public:
    int creates = 0;
    std::vector<std::string> seen_sources;  // "name=contents" per source of the last create
    int history_start = 0;

    void SetUp() override {
        TempFolderTest::SetUp();
        history_start = printf_history_idx;
    }

    // A loader whose payload is "P" followed by "|name=contents" per source.
    BinLoader* makeLoader(int user_version, const char* companion = nullptr) {
        BinLoader* loader = binLoaderCreate(user_version, [this](BinFileData** files, BinDoneCallback done) {
            creates++;
            seen_sources.clear();
            std::string payload = "P";
            for (int i = 0; i < _arrayGetSize(&files); i++) {
                std::string entry =
                    std::string(files[i]->filename) + "=" +
                    (files[i]->data ? std::string((char*)files[i]->data, files[i]->data_size) : "<none>");
                seen_sources.push_back(entry);
                payload += "|" + entry;
            }
            if (!files[0]->data) {
                done("no source", nullptr, 0);
                return;
            }
            char* data = strdup(payload.c_str());
            done(nullptr, data, (int)payload.size());
        });
        binLoaderSetCompanionExt(loader, companion);
        allLoaders().push_back(loader);
        return loader;
    }

    static LoadResult load(BinLoader* loader, const char* name) {
        LoadResult r;
        binLoad(loader, name, [&](const char* err, void* data, int size) {
            EXPECT_FALSE(r.called) << "done called twice";
            r.called = true;
            r.ok = err == nullptr;
            if (err) {
                r.payload = err;
                EXPECT_EQ(data, nullptr);
                EXPECT_EQ(size, 0);
            } else {
                r.payload.assign((const char*)data, (size_t)size);
            }
        });
        EXPECT_TRUE(r.called) << "done must have run before binLoad returns";
        return r;
    }

    // Reasons of the "Creating %s (%s)..." lines printed since the last call.
    std::vector<std::string> reasons() {
        std::vector<std::string> out;
        for (int i = history_start; i != printf_history_idx; i = (i + 1) % 128) {
            std::string line = printf_history[i];
            size_t at = line.find("Creating ");
            if (at == std::string::npos)
                continue;
            out.push_back(line.substr(at));
        }
        history_start = printf_history_idx;
        return out;
    }

    static void setTime(const std::string& rel, long long t) { ASSERT_TRUE(setFileTime(rel, t)) << rel; }
};

std::string creatingLine(const char* path, const char* reason) {
    return std::string("Creating ") + path + " (" + reason + ")...";
}

// Reasons are compared by prefix: the line may carry the progress result after it.
#define EXPECT_REBUILT(reasons_vec, path, reason)                            \
    do {                                                                     \
        std::vector<std::string> r_ = (reasons_vec);                         \
        ASSERT_EQ(r_.size(), 1u) << "expected one rebuild for " << (reason); \
        EXPECT_EQ(r_[0].rfind(creatingLine(path, reason), 0), 0u) << r_[0];  \
    } while (0)

TEST_F(BinLoaderTest, FirstLoadBuildsAndTheSecondReuses) {
    put("fonts/x.font", "hello");
    setTime("fonts/x.font", 1000000000);
    BinLoader* loader = makeLoader(3);
    LoadResult first = load(loader, "fonts/x.font");
    ASSERT_TRUE(first.ok) << first.payload;
    EXPECT_EQ(first.payload, "P|fonts/x.font=hello");
    EXPECT_EQ(creates, 1);
    EXPECT_REBUILT(reasons(), "bin/x.font.bin", "does not exist");

    // The cache file: header in byte-stream encodings, then the payload.
    BitStream bs;
    bsInit(&bs, nullptr, 16);
    bsWriteInt(&bs, 1);
    bsWriteInt(&bs, 3);
    bsWriteInt(&bs, 1);
    bsWriteString(&bs, "fonts/x.font");
    bsWriteInt(&bs, 0);
    bsWriteInt64(&bs, 1000000000);
    bsWriteInt(&bs, 5);
    std::string expected((const char*)bs.data, (size_t)bs.offset);
    bsCleanup(&bs);
    expected += first.payload;
    EXPECT_EQ(get("bin/x.font.bin"), expected);
    // Only the cache file is left in bin/ (no temporary file).
    EXPECT_EQ(listDisk("bin"), std::vector<std::string>{"x.font.bin"});

    LoadResult second = load(loader, "fonts/x.font");
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.payload, first.payload);
    EXPECT_EQ(creates, 1);
    EXPECT_TRUE(reasons().empty());
}

TEST_F(BinLoaderTest, EachStaleConditionRebuildsWithItsReason) {
    ProductionModeOff dev;  // time stamps count outside production mode
    struct Case {
        const char* reason;
        std::function<BinLoader*(BinLoaderTest*, BinLoader*)> change;  // returns the loader for the next load
    } cases[] = {
        {"User version mismatch", [](BinLoaderTest* t, BinLoader*) { return t->makeLoader(8); }},
        {"File size mismatch",
         [](BinLoaderTest*, BinLoader* l) {
             put("fonts/x.font", "hello!");
             setTime("fonts/x.font", 1000000000);
             return l;
         }},
        {"File timestamp mismatch",
         [](BinLoaderTest*, BinLoader* l) {
             setTime("fonts/x.font", 1000000001);
             return l;
         }},
        {"File timestamp mismatch",
         [](BinLoaderTest*, BinLoader* l) {
             // An older source counts as well: any difference rebuilds.
             setTime("fonts/x.font", 999999999);
             return l;
         }},
        {"Override bit mismatch",
         [](BinLoaderTest*, BinLoader* l) {
             put("ovr/fonts/x.font", "hello");
             setTime("ovr/fonts/x.font", 1000000000);
             fileAddSearchDir("ovr", true);
             return l;
         }},
        {"File count mismatch", [](BinLoaderTest* t, BinLoader*) { return t->makeLoader(2, "opt"); }},
        {"Bin version mismatch",
         [](BinLoaderTest*, BinLoader* l) {
             std::string c = get("bin/x.font.bin");
             c[0] = 2;
             put("bin/x.font.bin", c);
             return l;
         }},
        {"unexpected end of bin",
         [](BinLoaderTest*, BinLoader* l) {
             put("bin/x.font.bin", get("bin/x.font.bin").substr(0, 10));
             return l;
         }},
        {"unexpected end of bin",
         [](BinLoaderTest*, BinLoader* l) {
             // Cut right after the header: a payload is never empty.
             std::string c = get("bin/x.font.bin");
             put("bin/x.font.bin", c.substr(0, c.size() - strlen("P|fonts/x.font=hello")));
             return l;
         }},
        {"does not exist",
         [](BinLoaderTest*, BinLoader* l) {
             remove("bin/x.font.bin");
             return l;
         }},
    };
    put("fonts/x.font", "hello");
    setTime("fonts/x.font", 1000000000);
    BinLoader* loader = makeLoader(2);
    ASSERT_TRUE(load(loader, "fonts/x.font").ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Start each case from a fresh, matching cache built by the same loader.
        fileSearchDirsClear();
        remove("ovr/fonts/x.font");
        put("fonts/x.font", "hello");
        setTime("fonts/x.font", 1000000000);
        remove("bin/x.font.bin");
        ASSERT_TRUE(load(loader, "fonts/x.font").ok);
        reasons();
        int before = creates;
        BinLoader* next = c.change(this, loader);
        LoadResult r = load(next, "fonts/x.font");
        ASSERT_TRUE(r.ok) << r.payload;
        EXPECT_EQ(creates, before + 1);
        EXPECT_REBUILT(reasons(), "bin/x.font.bin", c.reason);
        // The rebuilt file is complete: the same loader reuses it at once.
        LoadResult again = load(next, "fonts/x.font");
        EXPECT_EQ(again.payload, r.payload);
        EXPECT_EQ(creates, before + 1);
    }
}

TEST_F(BinLoaderTest, ProductionModeComparesTimesOnlyForOverrideFiles) {
    ASSERT_EQ(g_is_production_mode, 1);
    put("fonts/x.font", "hello");
    setTime("fonts/x.font", 1000000000);
    BinLoader* loader = makeLoader(0);
    ASSERT_TRUE(load(loader, "fonts/x.font").ok);
    setTime("fonts/x.font", 1000000500);
    ASSERT_TRUE(load(loader, "fonts/x.font").ok);
    EXPECT_EQ(creates, 1);
    // A size change still counts.
    put("fonts/x.font", "hello world");
    ASSERT_TRUE(load(loader, "fonts/x.font").ok);
    EXPECT_EQ(creates, 2);

    // An override file is compared by time in production mode too.
    put("ovr/fonts/y.font", "over");
    setTime("ovr/fonts/y.font", 1000000000);
    fileAddSearchDir("ovr", true);
    ASSERT_EQ(load(loader, "fonts/y.font").payload, "P|fonts/y.font=over");
    setTime("ovr/fonts/y.font", 1000000001);
    reasons();
    ASSERT_TRUE(load(loader, "fonts/y.font").ok);
    EXPECT_REBUILT(reasons(), "bin/y.font.bin", "File timestamp mismatch");
}

TEST_F(BinLoaderTest, ConsoleModeSkipsSizeAndTimeInProduction) {
    ASSERT_EQ(g_is_production_mode, 1);
    put("fonts/x.font", "hello");
    BinLoader* loader = makeLoader(0);
    ASSERT_TRUE(load(loader, "fonts/x.font").ok);
    binLoaderSetConsoleMode(true);
    // The sources are not examined, so a changed size goes unnoticed.
    put("fonts/x.font", "hello there");
    EXPECT_EQ(load(loader, "fonts/x.font").payload, "P|fonts/x.font=hello");
    EXPECT_EQ(creates, 1);
    // Without a cache file the create step gets no contents.
    LoadResult r = load(loader, "fonts/y.font");
    EXPECT_FALSE(r.ok);
    {
        // Outside production mode console mode does not apply.
        ProductionModeOff dev;
        EXPECT_EQ(load(loader, "fonts/x.font").payload, "P|fonts/x.font=hello there");
    }
    binLoaderSetConsoleMode(false);
}

TEST_F(BinLoaderTest, SameFileNameInTwoFoldersSharesOneCacheFile) {
    put("a/x.font", "from a");
    put("b/x.font", "from b");
    BinLoader* loader = makeLoader(0);
    EXPECT_EQ(load(loader, "a/x.font").payload, "P|a/x.font=from a");
    reasons();
    EXPECT_EQ(load(loader, "b/x.font").payload, "P|b/x.font=from b");
    EXPECT_REBUILT(reasons(), "bin/x.font.bin", "Filename mismatch");
    // A backslash separates folders in the cache name as well.
    put("c/x.font", "from c");
    EXPECT_EQ(load(loader, "c\\x.font").payload, "P|c\\x.font=from c");
    EXPECT_REBUILT(reasons(), "bin/x.font.bin", "Filename mismatch");
    EXPECT_EQ(creates, 3);
}

TEST_F(BinLoaderTest, CompanionFileIsASecondSource) {
    ProductionModeOff dev;
    put("img/t.png", "pixels");
    put("img/t.png.texopt", "opts");
    BinLoader* loader = makeLoader(1, "texopt");
    LoadResult r = load(loader, "img/t.png");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.payload, "P|img/t.png=pixels|img/t.png.texopt=opts");
    put("img/t.png.texopt", "options");
    reasons();
    EXPECT_EQ(load(loader, "img/t.png").payload, "P|img/t.png=pixels|img/t.png.texopt=options");
    EXPECT_REBUILT(reasons(), "bin/t.png.bin", "File size mismatch");
    // An absent companion has no contents and a zero size.
    remove("img/t.png.texopt");
    EXPECT_EQ(load(loader, "img/t.png").payload, "P|img/t.png=pixels|img/t.png.texopt=<none>");
    EXPECT_EQ(load(loader, "img/t.png").payload, "P|img/t.png=pixels|img/t.png.texopt=<none>");
    EXPECT_EQ(creates, 3);
}

TEST_F(BinLoaderTest, FailedCreateReportsTheErrorAndWritesNoCache) {
    BinLoader* loader = makeLoader(0);
    LoadResult r = load(loader, "fonts/missing.font");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.payload, "no source");
    EXPECT_EQ(seen_sources, std::vector<std::string>{"fonts/missing.font=<none>"});
    EXPECT_EQ(get("bin/missing.font.bin"), "<missing>");
    bool found = false;
    for (int i = 0; i < 128; i++) {
        if (strstr(printf_history[i], "Error creating bin: no source"))
            found = true;
    }
    EXPECT_TRUE(found);
}

TEST_F(BinLoaderTest, CacheThatCannotBeWrittenCostsOnlyTheNextLoad) {
    SKIP_WITHOUT(NEED_SIZE_LIMIT);
    put("fonts/x.font", "hello");
    BinLoader* loader = makeLoader(0);
    ASSERT_TRUE(load(loader, "fonts/x.font").ok);
    std::string old_cache = get("bin/x.font.bin");
    put("fonts/x.font", "hello, a longer source");
    reasons();
    {
        // As on a full disk: the new cache file cannot be written whole.
        FileSizeLimit limit(8);
        LoadResult r = load(loader, "fonts/x.font");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.payload, "P|fonts/x.font=hello, a longer source");
    }
    // The old file is left whole, and no temporary file remains.
    EXPECT_EQ(get("bin/x.font.bin"), old_cache);
    EXPECT_EQ(listDisk("bin"), std::vector<std::string>{"x.font.bin"});
    EXPECT_REBUILT(reasons(), "bin/x.font.bin", "File size mismatch");
    // The next load rebuilds again and this time the file is written.
    ASSERT_TRUE(load(loader, "fonts/x.font").ok);
    EXPECT_REBUILT(reasons(), "bin/x.font.bin", "File size mismatch");
    ASSERT_TRUE(load(loader, "fonts/x.font").ok);
    EXPECT_TRUE(reasons().empty());
    EXPECT_EQ(creates, 3);
}

TEST_F(BinLoaderTest, ForcedRebuildRewritesTheCache) {
    put("fonts/x.font", "hello");
    BinLoader* loader = makeLoader(0);
    ASSERT_TRUE(load(loader, "fonts/x.font").ok);
    reasons();
    LoadResult r;
    binLoadRebuild(loader, "fonts/x.font", "damaged bin", [&](const char* err, void* data, int size) {
        r.called = true;
        r.ok = !err;
        r.payload.assign((const char*)data, (size_t)size);
    });
    ASSERT_TRUE(r.called && r.ok);
    EXPECT_EQ(r.payload, "P|fonts/x.font=hello");
    EXPECT_REBUILT(reasons(), "bin/x.font.bin", "damaged bin");
    EXPECT_EQ(creates, 2);
}

TEST_F(BinLoaderTest, SourceThatChangesSizeWhileReadIsNotAFault) {
    SKIP_WITHOUT(NEED_LINKS);
    // A file in /sys reports 4,096 bytes but reads as a few: the size that was
    // examined and the size read differ, as with a source changed in between.
    const char* sys_file = "/sys/devices/system/cpu/online";
    struct stat st;
    if (stat(sys_file, &st) != 0 || st.st_size != 4096)
        GTEST_SKIP() << "no suitable /sys file";
    mkdirs("src");
    ASSERT_EQ(symlink(sys_file, "src/online"), 0);
    ProductionModeOff dev;
    BinLoader* loader = makeLoader(0);
    LoadResult r = load(loader, "src/online");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(seen_sources.size(), 1u);
    EXPECT_LT(seen_sources[0].size(), 4096u);
}

TEST_F(BinLoaderTest, AsyncLoadsRunCreateAndDoneOnTheMainThread) {
    put("fonts/a.font", "async");
    std::thread::id main_id = std::this_thread::get_id();
    std::thread::id create_id, done_id;
    BinLoader* loader = binLoaderCreate(5, [&](BinFileData** files, BinDoneCallback done) {
        create_id = std::this_thread::get_id();
        creates++;
        std::string s = std::string("A:") + (char*)files[0]->data;
        done(nullptr, strdup(s.c_str()), (int)s.size());
    });
    allLoaders().push_back(loader);
    binLoaderSetAsync(loader, true);
    for (int round = 0; round < 2; round++) {
        std::string name = "fonts/a.font";
        LoadResult r;
        binLoad(loader, name.c_str(), [&](const char* err, void* data, int size) {
            done_id = std::this_thread::get_id();
            r.ok = !err;
            r.payload.assign((const char*)data, (size_t)size);
            r.called = true;
        });
        name = "overwritten";  // the request keeps its own copy of the name
        ASSERT_TRUE(pumpUntil([&] { return r.called; }));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.payload, "A:async");
        EXPECT_EQ(done_id, main_id);
    }
    EXPECT_EQ(create_id, main_id);
    EXPECT_EQ(creates, 1);
}

// ---------------------------------------------------------------------------
// The parser's bin cache

const char* const FIXTURE_FILE =
    "Fixture\n"
    "\tInt 42\n"
    "\tStr \"two words\"\n"
    "\tFloat 0.5\n"
    "\tLeaf\n"
    "\t\tId 7\n"
    "\t\tWeight 1.5\n"
    "\tEndLeaf\n"
    "End\n";

class ParserBinCacheTest : public BinLoaderTest {
protected:
    // The record that parserLoad gives for the same file, as text.
    static std::string expectedText(const char* path) {
        FixtureRecord* rec = fixtureNew();
        EXPECT_TRUE(parserLoad(path, rec, parse_FixtureRecord, 0));
        std::string text = fixtureText(rec, parse_FixtureRecord);
        parserDestroy(rec, parse_FixtureRecord, true);
        return text;
    }
    // parserLoadBin into a fresh record; its text form, or "<failed>".
    static std::string loadBin(const char* path, int flags = 0, bool* zero = nullptr) {
        FixtureRecord* rec = fixtureNew();
        bool ok = parserLoadBin(path, rec, parse_FixtureRecord, flags);
        std::string text = ok ? fixtureText(rec, parse_FixtureRecord) : "<failed>";
        if (zero) {
            FixtureRecord empty = {};
            *zero = memcmp(rec, &empty, sizeof(empty)) == 0;
        }
        parserDestroy(rec, parse_FixtureRecord, true);
        return text;
    }
};

TEST_F(ParserBinCacheTest, BuildsReusesAndRebuilds) {
    ProductionModeOff dev;
    put("fonts/f.font", FIXTURE_FILE);
    std::string expected = expectedText("fonts/f.font");
    EXPECT_EQ(loadBin("fonts/f.font"), expected);
    EXPECT_REBUILT(reasons(), "bin/f.font.bin", "does not exist");
    EXPECT_EQ(loadBin("fonts/f.font"), expected);
    EXPECT_TRUE(reasons().empty());
    // The payload is the binary struct form of the record.
    FixtureRecord* rec = fixtureNew();
    ASSERT_TRUE(parserLoad("fonts/f.font", rec, parse_FixtureRecord, 0));
    int len = 0;
    u8* bytes = parserSerialize2(rec, parse_FixtureRecord, 0, len);
    std::string cache = get("bin/f.font.bin");
    EXPECT_EQ(cache.substr(cache.size() - (size_t)len), std::string((char*)bytes, (size_t)len));
    free(bytes);
    parserDestroy(rec, parse_FixtureRecord, true);

    put("fonts/f.font", std::string(FIXTURE_FILE) + "\n");
    EXPECT_EQ(loadBin("fonts/f.font"), expected);
    EXPECT_REBUILT(reasons(), "bin/f.font.bin", "File size mismatch");
}

TEST_F(ParserBinCacheTest, DamagedPayloadIsRebuiltOnceAndHealed) {
    put("fonts/f.font", FIXTURE_FILE);
    std::string expected = expectedText("fonts/f.font");
    ASSERT_EQ(loadBin("fonts/f.font"), expected);
    std::string good = get("bin/f.font.bin");
    struct Damage {
        const char* what;
        std::function<std::string(std::string)> apply;
    } damages[] = {
        {"cut inside the payload", [](std::string c) { return c.substr(0, c.size() - 3); }},
        {"cut to the last byte", [](std::string c) { return c.substr(0, c.size() - 1); }},
        {"end marker lost",
         [](std::string c) {
             c[c.size() - 1] = 0x05;
             return c;
         }},
        {"delta past the table",
         [](std::string c) {
             c[c.size() - 1] = 0x7F;
             c += '\0';
             return c;
         }},
    };
    for (int production = 0; production < 2; production++) {
        int saved = g_is_production_mode;
        g_is_production_mode = production;
        for (const Damage& d : damages) {
            SCOPED_TRACE(std::string(d.what) + (production ? " (production)" : ""));
            std::string bad = d.apply(good);
            put("bin/f.font.bin", bad);
            reasons();
            // The damaged payload is never handed out: the record comes from the source.
            EXPECT_EQ(loadBin("fonts/f.font"), expected);
            EXPECT_REBUILT(reasons(), "bin/f.font.bin", "damaged bin");
            EXPECT_EQ(get("bin/f.font.bin"), good);
            // Healed: the next load reads the cache without rebuilding.
            EXPECT_EQ(loadBin("fonts/f.font"), expected);
            EXPECT_TRUE(reasons().empty());
        }
        g_is_production_mode = saved;
    }
}

TEST_F(ParserBinCacheTest, EnsureOnlyMissingSourceAndComments) {
    put("fonts/f.font", FIXTURE_FILE);
    bool zero = false;
    EXPECT_NE(loadBin("fonts/f.font", PARSER_BIN_ENSURE_ONLY, &zero), "<failed>");
    EXPECT_TRUE(zero);
    EXPECT_NE(get("bin/f.font.bin"), "<missing>");
    EXPECT_NE(loadBin("fonts/f.font", PARSER_BIN_ENSURE_ONLY, &zero), "<failed>");
    EXPECT_TRUE(zero);
    EXPECT_EQ(reasons().size(), 1u);

    EXPECT_EQ(loadBin("fonts/none.font", 0, &zero), "<failed>");
    EXPECT_TRUE(zero);
    EXPECT_EQ(get("bin/none.font.bin"), "<missing>");
    bool found = false;
    for (int i = 0; i < 128; i++) {
        if (strstr(printf_history[i], "Error loading from bin: Parser load failure"))
            found = true;
    }
    EXPECT_TRUE(found);

    // The raw text is read: a comment's words reach the reader as keywords.
    put("fonts/c.font", "Fixture\n\tInt 3 // note here\nEnd\n");
    ErrorCapture errors;
    EXPECT_NE(loadBin("fonts/c.font"), "<failed>");
    bool invalid = false;
    for (const std::string& m : errors.messages()) {
        if (m.find("note") != std::string::npos)
            invalid = true;
    }
    EXPECT_TRUE(invalid);
}

}  // namespace
