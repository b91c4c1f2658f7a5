#include "appStartup.h"
#include "testSupport.h"
#include "utilFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The options of the arguments args (after the program's name). Each argument
// is parsed from an exact-size heap copy, so that reading past its end shows
// under AddressSanitizer; the engine's arguments are copied out.
struct Parsed {
    AppOptions o;
    std::vector<std::string> engine;
};
Parsed parse(const std::vector<std::string>& args) {
    std::vector<char*> copies = {strdup("PickwellLinux")};
    for (const std::string& a : args)
        copies.push_back(strdup(a.c_str()));
    std::vector<const char*> argv(copies.begin(), copies.end());
    Parsed p;
    appOptionsParse((int)argv.size(), argv.data(), &p.o);
    for (const char* e : p.o.engine_args)
        p.engine.push_back(e);
    for (char* c : copies)
        free(c);
    return p;
}

// The arguments joined for a failure message.
std::string shown(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args)
        s += "[" + a + "]";
    return s;
}

TEST(AppStartup, ThistleOptionTable) {
    const struct {
        std::vector<std::string> args;
        bool thistle;
        const char* game;
    } cases[] = {
        {{}, false, "ATITD"},
        {{"-thistle"}, true, "ATITD"},
        {{"-THISTLE"}, true, "ATITD"},
        {{"-Thistles"}, true, "ATITD"},
        {{"-thistles", "Game"}, true, "Game"},
        {{"-thistle", "Game"}, true, "Game"},
        {{"-thistles", "Foo", "bar"}, true, "Foo"},
        {{"-thistle", "My Game"}, true, "My Game"},  // one argument, blank and all
        {{"-thistleX"}, false, "ATITD"},
        {{"-thistless", "Game"}, false, "ATITD"},
        {{"-fullscreen", "1", "-thistle", "ATITD11", "-console", "1"}, true, "ATITD11"},
        {{"x-thistle", "Other"}, false, "ATITD"},  // not found inside another word
        {{"-thistle", ""}, true, "ATITD"},         // an empty name
        {{"-thistle", "-fullscreen"}, true, "ATITD"},
        {{"-run", "ATITD/a.lua"}, false, "ATITD"},
        // Inside another option's value, in any case.
        {{"-run", "R7/auto-thistle.lua"}, false, "ATITD"},
        {{"-run", "R7/x -THISTLE y.lua"}, false, "ATITD"},
        {{"-run", "-thistle"}, false, "ATITD"},
        {{"-elevate", "-thistles"}, false, "ATITD"},
        {{"-elevatebase", "-thistle"}, false, "ATITD"},
        {{"-echo -thistle Game"}, false, "ATITD"},
    };
    for (const auto& c : cases) {
        AppOptions o = parse(c.args).o;
        EXPECT_EQ(o.thistle, c.thistle) << shown(c.args);
        EXPECT_STREQ(o.thistle_game, c.game) << shown(c.args);
    }
}

TEST(AppStartup, ValueOptionTable) {
    const struct {
        std::vector<std::string> args;
        bool run;
        const char* run_value;
        bool elevate;
        const char* elevate_game;
        bool refused;
        bool base;
        const char* version;
        std::vector<std::string> engine;  // what the engine's options read
    } cases[] = {
        {{}, false, "", false, "", false, false, "", {}},
        {{"-THISTLE"}, false, "", false, "", false, false, "", {}},
        {{"-run", "ATITD/a.lua"}, true, "ATITD/a.lua", false, "", false, false, "", {}},
        {{"-RUN", "G/s.lua", "-x"}, true, "G/s.lua", false, "", false, false, "", {"-x"}},
        {{"-run"}, true, "", false, "", false, false, "", {}},
        {{"-run", ""}, true, "", false, "", false, false, "", {}},
        {{"-runtime", "A/b"}, false, "", false, "", false, false, "", {"-runtime", "A/b"}},
        // A value is one argument: blanks, dashes and other options' names stay in it.
        {{"-run", "R7/flax farm.lua"}, true, "R7/flax farm.lua", false, "", false, false, "", {}},
        {{"-run", "R7/auto-thistle.lua"}, true, "R7/auto-thistle.lua", false, "", false, false, "", {}},
        {{"-run", "G/a -elevate x.lua"}, true, "G/a -elevate x.lua", false, "", false, false, "", {}},
        {{"-run", "G/a -fullscreen.lua", "-vsync", "0"},
         true,
         "G/a -fullscreen.lua",
         false,
         "",
         false,
         false,
         "",
         {"-vsync", "0"}},
        {{"-run", "-elevatebase"}, true, "-elevatebase", false, "", false, false, "", {}},
        {{"-run", "G/first.lua", "-run", "G/second.lua"}, true, "G/first.lua", false, "", false, false, "", {}},
        {{"-elevatebase", "2.74"}, false, "", false, "", false, true, "2.74", {}},
        {{"-elevate", "common", "-x"}, false, "", true, "common", false, false, "", {"-x"}},
        {{"-elevate", "ATITD11"}, false, "", true, "ATITD11", false, false, "", {}},
        {{"-elevate"}, false, "", false, "", false, false, "", {}},
        {{"-elevate", ""}, false, "", false, "", true, false, "", {}},
        {{"-elevate", "../x"}, false, "", false, "", true, false, "", {}},
        {{"-elevate", "a/b"}, false, "", false, "", true, false, "", {}},
        {{"-elevate", "/etc"}, false, "", false, "", true, false, "", {}},
        {{"-elevate", ".."}, false, "", false, "", true, false, "", {}},
        {{"-elevate", "My Game"}, false, "", true, "My Game", false, false, "", {}},
        {{"-elevatebase"}, false, "", false, "", false, false, "", {}},
        {{"-fullscreen", "-run", "G/a.lua", "-screen", "800", "600"},
         true,
         "G/a.lua",
         false,
         "",
         false,
         false,
         "",
         {"-fullscreen", "-screen", "800", "600"}},
    };
    for (const auto& c : cases) {
        Parsed p = parse(c.args);
        const AppOptions& o = p.o;
        EXPECT_EQ(o.run, c.run) << shown(c.args);
        EXPECT_STREQ(o.run_value, c.run_value) << shown(c.args);
        EXPECT_EQ(o.elevate, c.elevate) << shown(c.args);
        EXPECT_STREQ(o.elevate_game, c.elevate_game) << shown(c.args);
        EXPECT_EQ(o.elevate_refused, c.refused) << shown(c.args);
        EXPECT_EQ(o.elevate_base, c.base) << shown(c.args);
        EXPECT_STREQ(o.elevate_version, c.version) << shown(c.args);
        EXPECT_EQ(p.engine, c.engine) << shown(c.args);
    }
    // Values are cut at 254 characters.
    EXPECT_EQ(strlen(parse({"-run", std::string(300, 'r')}).o.run_value), 254u);
}

TEST(AppStartup, LongGameNameIsCut) {
    EXPECT_EQ(strlen(parse({"-thistle", std::string(400, 'g')}).o.thistle_game), 254u);
}

// Where a name resolves through the search folders.
std::string located(const char* name) {
    char out[4096];
    fileLocate_s(out, name);
    return out;
}

// The data root for a tree below a temporary folder T: the working folder is
// T/work, the executable's folder T/1/2/3/4/5 (so "/../.." is T/1/2/3, the
// program's data folder "../share/pickwell" is T/1/2/3/4/share/pickwell and
// five levels up is T). files lists the files to make, relative to T.
struct DataRootCase {
    const char* name;
    std::vector<std::string> files;
    const char* root;  // relative to T; "" for an empty root
};

const char* const data_dir = "1/2/3/4/5/../share/pickwell";

TEST(AppStartup, DataRootAndSearchFolders) {
    const DataRootCase cases[] = {
        {"licence in the working folder",
         {"work/LICENSE.TXT", "1/2/3/4/5/LICENSE.TXT", "1/2/3/4/share/pickwell/LICENSE.TXT"},
         ""},
        {"licence in the working folder only", {"work/LICENSE.TXT", "1/2/3/4/5/LICENSE.TXT"}, ""},
        {"licence beside the executable",
         {"1/2/3/4/5/LICENSE.TXT", "1/2/3/4/share/pickwell/LICENSE.TXT", "1/2/3/LICENSE.TXT"},
         "1/2/3/4/5"},
        {"program data folder", {"1/2/3/4/share/pickwell/LICENSE.TXT", "1/2/3/LICENSE.TXT"}, data_dir},
        {"licence two levels up", {"1/2/3/LICENSE.TXT"}, "1/2/3/4/5/../.."},
        {"no licence anywhere", {}, "1/2/3/4/5/../.."},
    };
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof(old_cwd)), nullptr);
    for (const DataRootCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string t = dir.path + "/";
        dir.write("work/images/work_pic.png", "w");
        dir.write("1/2/3/4/5/images/exe_pic.png", "e");
        dir.write("1/2/3/4/5/exe_only.txt", "e");
        dir.write("1/2/3/images/up_pic.png", "u");
        dir.write("1/2/3/up_only.txt", "u");
        dir.write("1/2/3/4/share/pickwell/data_only.txt", "d");
        dir.write("TARN/libTarn/data/shaders/font.fp", "f");
        for (const std::string& f : c.files)
            dir.write(f, "x");
        std::string exe_dir = t + "1/2/3/4/5";
        ASSERT_EQ(chdir((t + "work").c_str()), 0);
        fileSearchDirsClear();
        strcpy(app_root, ".");

        char root[4096] = "unset";
        appFindDataRootFrom(exe_dir.c_str(), root, sizeof(root));
        std::string want_root = c.root[0] ? t + c.root : "";
        EXPECT_EQ(root, want_root);
        EXPECT_STREQ(app_root, c.root[0] ? want_root.c_str() : ".");
        // The working folder's images folder is always searched.
        EXPECT_EQ(located("work_pic.png"), "images/work_pic.png");
        // The engine's data five levels above the executable.
        EXPECT_EQ(located("data/shaders/font.fp"), exe_dir + "/../../../../../TARN/libTarn/data/shaders/font.fp");
        // The program's data folder, when it holds the licence, is searched
        // unless the executable's own folder is the root.
        bool data_dir_has_licence =
            std::find(c.files.begin(), c.files.end(), "1/2/3/4/share/pickwell/LICENSE.TXT") != c.files.end();
        bool data_dir_searched = data_dir_has_licence && want_root != exe_dir;
        EXPECT_EQ(located("data_only.txt"), data_dir_searched ? t + data_dir + "/data_only.txt" : "data_only.txt");
        // The root's own folder is searched only when it holds the licence; its
        // images folder whenever the root is not empty.
        bool root_has_licence = std::string(c.name) != "no licence anywhere" && c.root[0];
        if (want_root == exe_dir) {
            EXPECT_EQ(located("exe_only.txt"), exe_dir + "/exe_only.txt");
            EXPECT_EQ(located("exe_pic.png"), exe_dir + "/images/exe_pic.png");
        } else if (c.root[0]) {
            bool up = want_root == t + "1/2/3/4/5/../..";
            EXPECT_EQ(located("up_only.txt"), up && root_has_licence ? want_root + "/up_only.txt" : "up_only.txt");
            EXPECT_EQ(located("up_pic.png"), up ? want_root + "/images/up_pic.png" : "up_pic.png");
        } else {
            EXPECT_EQ(located("exe_only.txt"), "exe_only.txt");
            EXPECT_EQ(located("up_pic.png"), "up_pic.png");
        }
        fileSearchDirsClear();
        strcpy(app_root, ".");
        ASSERT_EQ(chdir(old_cwd), 0);
    }
}

// The program's data folder holds no user files: with a settings file and a
// game in the working folder and copies of both in the program's folder, the
// working folder's are read, and writes of any of them land in the working
// folder, also for a name that only the program's folder holds.
TEST(AppStartup, UserFilesStayInTheWorkingFolder) {
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof(old_cwd)), nullptr);
    TempDir dir;
    const std::string t = dir.path + "/";
    dir.write("prefix/share/pickwell/LICENSE.TXT", "x");
    dir.write("prefix/share/pickwell/data/shaders/font.fp", "f");
    dir.write("prefix/share/pickwell/settings.txt", "program's");
    dir.write("prefix/share/pickwell/games/Examples/scripts/first.lua", "program's");
    dir.write("work/settings.txt", "user's");
    std::filesystem::create_directories(t + "prefix/bin");
    ASSERT_EQ(chdir((t + "work").c_str()), 0);
    fileSearchDirsClear();
    char root[4096];
    appFindDataRootFrom((t + "prefix/bin").c_str(), root, sizeof(root));
    EXPECT_EQ(located("data/shaders/font.fp"), t + "prefix/bin/../share/pickwell/data/shaders/font.fp");
    EXPECT_EQ(located("settings.txt"), "settings.txt");
    EXPECT_TRUE(fdump("settings.txt", "wt", "saved", 5));
    EXPECT_TRUE(fdump("games/Examples/scripts/first.lua", "wt", "edited", 6));
    EXPECT_EQ(dir.read("work/settings.txt"), "saved");
    EXPECT_EQ(dir.read("work/games/Examples/scripts/first.lua"), "edited");
    EXPECT_EQ(dir.read("prefix/share/pickwell/settings.txt"), "program's");
    EXPECT_EQ(dir.read("prefix/share/pickwell/games/Examples/scripts/first.lua"), "program's");
    fileSearchDirsClear();
    strcpy(app_root, ".");
    ASSERT_EQ(chdir(old_cwd), 0);
}

// Missing data files are named, under one header, with every folder looked
// in; a complete set passes silently.
TEST(AppStartup, MissingProgramDataIsNamed) {
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof(old_cwd)), nullptr);
    const std::vector<std::string> missing_sets[] = {
        {},
        {"data/graphics/TarnTiles.png"},
        {"data/graphics/TarnTiles.png", "data/graphics/Crest.png"},
    };
    for (const std::vector<std::string>& missing : missing_sets) {
        const bool complete = missing.empty();
        SCOPED_TRACE(std::to_string(missing.size()) + " missing");
        TempDir dir;
        const std::string t = dir.path + "/";
        for (const char* f :
             {"data/shaders/sprite.vp", "data/shaders/sprite.fp", "data/shaders/font.fp", "data/graphics/TarnTiles.png",
              "data/fonts/palanquin32.txt", "data/fonts/palanquin32.png", "data/graphics/ui/ButtonMid.png",
              "data/graphics/Crest.png", "data/graphics/discord.png", "data/graphics/pickwell_64.png"})
            if (std::find(missing.begin(), missing.end(), f) == missing.end())
                dir.write(std::string("p/share/pickwell/") + f, "x");
        dir.write("p/share/pickwell/LICENSE.TXT", "x");
        std::filesystem::create_directories(t + "p/bin");
        std::filesystem::create_directories(t + "work");
        ASSERT_EQ(chdir((t + "work").c_str()), 0);
        fileSearchDirsClear();
        char root[4096];
        appFindDataRootFrom((t + "p/bin").c_str(), root, sizeof(root));
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(appCheckProgramData(out), complete);
        fclose(out);
        std::string message(text, size);
        free(text);
        if (complete) {
            EXPECT_EQ(message, "");
        } else {
            for (const std::string& f : missing)
                EXPECT_NE(message.find("Missing: " + f + "\n"), std::string::npos) << message;
            EXPECT_EQ(message.find("Missing: data/shaders"), std::string::npos) << message;
            const std::string header = "Pickwell cannot start: the program's data is incomplete.\n";
            EXPECT_EQ(message.find(header), 0u) << message;
            EXPECT_EQ(message.find(header, 1), std::string::npos) << message;
            EXPECT_NE(message.find("the working folder (" + t + "work)"), std::string::npos) << message;
            EXPECT_NE(message.find(t + "p/bin/../share/pickwell"), std::string::npos) << message;
        }
        fileSearchDirsClear();
        strcpy(app_root, ".");
        ASSERT_EQ(chdir(old_cwd), 0);
    }
}

}  // namespace
