// Struct file dictionary: one shared record per file and table, defines cleared
// by every call, and rereading in place when the file changes.
#include "parserFixture.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilFileDict.h"
#include "utilParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Sound {
    int volume;
    char* file;
};

ParseInfo parse_Sound[] = {
    {"Volume", PARSER_INT, offsetof(Sound, volume), 0, nullptr, 0, {}},
    {"File", PARSER_STRING, offsetof(Sound, file), 0, nullptr, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

// Same layout, another table: its records are kept apart.
ParseInfo parse_SoundOther[] = {
    {"Volume", PARSER_INT, offsetof(Sound, volume), 0, nullptr, 0, {}},
    {"File", PARSER_STRING, offsetof(Sound, file), 0, nullptr, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

struct Event {
    std::string what;
    void* record;
    void* old;
    int volume;      // volume seen in record at the call
    int old_volume;  // volume seen in old at the call, -1 without old
};
std::vector<Event> events;

void onLoad(const char* path, void* record) {
    (void)path;
    events.push_back({"load", record, nullptr, ((Sound*)record)->volume, -1});
}

void onReload(const char* path, void* record, void* old) {
    (void)path;
    events.push_back({"reload", record, old, ((Sound*)record)->volume, old ? ((Sound*)old)->volume : -1});
}

TEST(FileDict, OneRecordPerFileAndTable) {
    TempDir dir;
    dir.write("a.sound", "Volume LOUD\nFile a.wav\n");
    events.clear();
    parserGlobalDefinesAdd("LOUD", 90);
    Sound* first =
        (Sound*)_parserDictionaryLoad((dir.path + "/a.sound").c_str(), sizeof(Sound), parse_Sound, 0, onLoad, onReload);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->volume, 90);
    EXPECT_STREQ(first->file, "a.wav");
    EXPECT_EQ(parserGlobalDefinesGet(), nullptr);  // cleared by the call

    parserGlobalDefinesAdd("LOUD", 1);
    Sound* again = (Sound*)_parserDictionaryLoad((dir.path + "\\\\a.sound").c_str(), sizeof(Sound), parse_Sound, 0,
                                                 onLoad, onReload);
    EXPECT_EQ(again, first);
    EXPECT_EQ(parserGlobalDefinesGet(), nullptr);  // cleared on a cache hit too
    EXPECT_EQ(events.size(), 1u);                  // read once

    Sound* other = (Sound*)_parserDictionaryLoad((dir.path + "//a.sound").c_str(), sizeof(Sound), parse_SoundOther, 0,
                                                 nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->volume, 0);  // LOUD was not defined for this read
}

TEST(FileDict, MissingFileIsCachedAsNull) {
    TempDir dir;
    std::string path = dir.path + "/missing.sound";
    events.clear();
    EXPECT_EQ(_parserDictionaryLoad(path.c_str(), sizeof(Sound), parse_Sound, 0, onLoad, onReload), nullptr);
    dir.write("missing.sound", "Volume 5\n");
    EXPECT_EQ(_parserDictionaryLoad(path.c_str(), sizeof(Sound), parse_Sound, 0, onLoad, onReload), nullptr);
    EXPECT_TRUE(events.empty());
    // A change notification reads it; the new record becomes the entry's record.
    parserDictionaryFileChanged(path.c_str());
    Sound* now = (Sound*)_parserDictionaryLoad(path.c_str(), sizeof(Sound), parse_Sound, 0, onLoad, onReload);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->volume, 5);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].what, "reload");
    EXPECT_EQ(events[1].record, now);
    EXPECT_EQ(events[1].old, nullptr);
}

TEST(FileDict, ChangeRereadsInPlace) {
    TempDir dir;
    std::string path = dir.write("b.sound", "#define BASE 3\nVolume LEVEL\nFile old.wav\n");
    events.clear();
    parserGlobalDefinesAdd("LEVEL", 40);
    Sound* rec = (Sound*)_parserDictionaryLoad(path.c_str(), sizeof(Sound), parse_Sound, 0, onLoad, onReload);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->volume, 40);

    // The defines in force at the first read are used again for the reread.
    dir.write("b.sound", "Volume LEVEL\nFile new.wav\n");
    parserDictionaryFileChanged(path.c_str());
    EXPECT_EQ(rec->volume, 40);
    EXPECT_STREQ(rec->file, "new.wav");
    EXPECT_EQ(parserGlobalDefinesGet(), nullptr);
    ASSERT_EQ(events.size(), 3u);
    // The load callback sees the new block before the exchange...
    EXPECT_EQ(events[1].what, "load");
    EXPECT_NE(events[1].record, rec);
    // ...the reload callback the shared record with the new values and the old ones.
    EXPECT_EQ(events[2].what, "reload");
    EXPECT_EQ(events[2].record, rec);
    EXPECT_EQ(events[2].old, events[1].record);
    EXPECT_EQ(events[2].old_volume, 40);

    // A reread that fails leaves the record as it was.
    dir.write("b.sound", "Volume\n");
    parserDictionaryFileChanged(path.c_str());
    EXPECT_STREQ(rec->file, "new.wav");
    EXPECT_EQ(events.size(), 3u);
}

TEST(FileDict, OverLongPathIsRefused) {
    std::string path(5000, 'a');
    parserGlobalDefinesAdd("X", 1);
    EXPECT_EQ(_parserDictionaryLoad(path.c_str(), sizeof(Sound), parse_Sound, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(parserGlobalDefinesGet(), nullptr);
}

}  // namespace
