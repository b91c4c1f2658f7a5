// The update channel end to end, as its operator and a user meet it. The
// program is built with a release key made by the signing tool (the keyed
// test program, see tests/CMakeLists.txt); an installation of its release
// 2.73 names the update server in settings.txt. A game's scripts, the shared
// "common" scripts and program release 2.74 are published and verified with
// the tool and served on 127.0.0.1. The real program then updates on its own
// Xvfb display, driven through its start-up options, keys and clicks.
#include "programTestSupport.h"

#include "fakeHttpServer.h"
#include "updateTestSupport.h"

#include <X11/keysym.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

using namespace srtest;

namespace {

const std::string KEYED_DIR = testBinaryPath("/tests/keyedProgram");
const std::string TOOL = testBinaryPath("/tools/pickwell-sign");
// The server paths the program asks for once the question is answered (the
// game's signed list) and once the files are confirmed (a changed script).
const std::string GAME_LIST = "/Pickwell/games/Garden/manifest.sha256";
const std::string GAME_SCRIPT = "/Pickwell/games/Garden/scripts/harvest.lua";

std::string readFile(const std::string& path) {
    std::string data;
    updateReadDiskFile(path.c_str(), &data);
    return data;
}

// Runs the signing tool with args; true when it succeeded (its output goes to
// log).
bool runTool(const std::vector<std::string>& args, const std::string& log) {
    std::string command = "'" + TOOL + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " >> '" + log + "' 2>&1";
    return system(command.c_str()) == 0;
}

// A copy of the keyed program at path whose file says it is version, built
// with the release serial given ("": none, as a build that is no release).
void writeProgram(const std::string& path, const std::string& version, const std::string& serial = "") {
    std::string bytes = readFile(KEYED_DIR + "/PickwellKeyed");
    ASSERT_GT(bytes.size(), 1000u) << "the keyed program is missing";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes << "\npickwell-version " << version << "\n"
                                          << (serial.empty() ? "" : "pickwell-release-serial " + serial + "\n");
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// The program of a release as the test publishes it, and as an installation
// of it starts: its version and the serial it is built and published with.
struct ReleaseOf {
    std::string version, serial;
};

// Copies the program's data (the licence and data/) into folder.
void copyProgramData(const std::string& folder) {
    std::string from = testBinaryPath("/share/pickwell");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(from + "/LICENSE.TXT", folder + "/LICENSE.TXT");
    std::filesystem::copy(from + "/data", folder + "/data", std::filesystem::copy_options::recursive);
}

// The installation 2.73 with the user's files, the operator's key and three
// publications verified by the tool, served on 127.0.0.1.
struct ReleaseFixture {
    TempDir install, publisher;
    FakeHttpServer server;
    std::string site = publisher.file("site"), tool_log = publisher.file("tool.log");
    std::string key = KEYED_DIR + "/release.pem", pub = KEYED_DIR + "/release.pub";

    // The installation of installed (a folder as shipped, never updated) and
    // the publication of published, whose program file is named program;
    // the common scripts are published unless with_common is false.
    explicit ReleaseFixture(const ReleaseOf& installed = {"2.73", ""}, const ReleaseOf& published = {"2.74", "1"},
                            const std::string& program = "PickwellLinux", bool with_common = true) {
        copyProgramData(install.path);
        writeProgram(install.file("PickwellLinux"), installed.version, installed.serial);
        // The server as the release guide tells users to name it.
        install.write("settings.txt", "version 2\nPair\n\tK update_host\n\tV " + server.address() + "\nEndPair\n");
        install.write("games/Garden/scripts/harvest.lua", "-- 1.0, with the user's own change\n");

        publisher.write("game/scripts/harvest.lua", "-- 1.1\nprint('harvest')\n");
        publisher.write("game/scripts/tools/sort.lua", "return function(t) table.sort(t) end\n");
        publisher.write("game/images/flower.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
        publisher.write("common/lib/shared.inc", "shared = 2\n");
        copyProgramData(publisher.file("program"));
        publisher.write("program/data/releaseNotes.txt", published.version + ": the update channel\n");
        writeProgram(publisher.file("program/" + program), published.version, published.serial);

        struct Publication {
            std::string source, folder, serial;
            std::vector<std::string> extra;
        } publications[] = {
            {"program", "/Pickwell/base/" + published.version + "/", published.serial, {}},
            {"game", "/Pickwell/games/Garden/", "1", {"--version", "2026-12-15"}},
            {"common", "/Pickwell/games/common/", "1", {}},
        };
        for (const Publication& p : publications) {
            if (!with_common && p.source == "common")
                continue;
            std::vector<std::string> args = {"publish",  key,     publisher.file(p.source), p.folder, site,
                                             "--serial", p.serial};
            args.insert(args.end(), p.extra.begin(), p.extra.end());
            EXPECT_TRUE(runTool(args, tool_log)) << publisher.read("tool.log");
            EXPECT_TRUE(runTool({"verify", pub, site, p.folder}, tool_log)) << publisher.read("tool.log");
        }
        publisher.write("site/Pickwell/motd.txt", "Release 2.74 is out");
        serveSite();
    }

    // Starts the installed program with args on the screen; its window, or 0.
    Window start(Program& p, ProgramScreen& sc, const std::vector<std::string>& args = {}) const {
        return p.start(install, sc.server.name, args, install.file("PickwellLinux")) ? sc.waitWindow("Pickwell") : 0;
    }

    // Serves every file of the document root at its path.
    void serveSite() {
        for (auto& [name, content] : testTreeSnapshot(site + "/"))
            server.serve("/" + name, content);
    }

    // The installed files of a collection below prefix that differ from the
    // published source (named by the file), without the updater's records.
    std::vector<std::string> differences(const std::string& source, const std::string& prefix) const {
        std::vector<std::string> out;
        for (auto& [name, content] : testTreeSnapshot(publisher.file(source) + "/"))
            if (install.read(prefix + name) != content)
                out.push_back(prefix + name);
        return out;
    }
};

// Presses and lets go key over window w (the focus follows the pointer)
// until done holds, calling before (when given) ahead of each press; false
// when it did not within the deadline.
bool pressUntil(ProgramScreen& sc, Window w, KeySym key, const std::function<bool()>& done,
                const std::function<void()>& before = {}) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(sc.d, w, &a))
        return false;
    XTestFakeMotionEvent(sc.d, -1, a.x + 150, a.y + 200, 0);
    KeyCode code = XKeysymToKeycode(sc.d, key);
    return waitFor(
        [&] {
            if (done())
                return true;
            if (before)
                before();
            XTestFakeKeyEvent(sc.d, code, True, 0);
            XSync(sc.d, False);
            utilSleep(30);
            XTestFakeKeyEvent(sc.d, code, False, 0);
            XSync(sc.d, False);
            utilSleep(30);
            return done();
        },
        30000);
}

// Whether the server was asked for path. (The program's output is a file, so
// its lines arrive only when its buffer is written: the server's log is what
// tells how far the program has come.)
bool requested(const FakeHttpServer& server, const std::string& path) {
    for (const FakeHttpServer::Request& r : server.requests())
        if (r.path == path)
            return true;
    return false;
}

// Red pixels of the "Update failed!" title at the top of the window.
int redTitlePixels(const Scene& s) {
    int n = 0;
    for (int y = 0; y < 30 && y < s.h; y++)
        for (int x = 0; x < 200 && x < s.w; x++) {
            int r = s.at(x, y) >> 16 & 255, g = s.at(x, y) >> 8 & 255, b = s.at(x, y) & 255;
            n += r > 100 && g < 50 && b < 50;
        }
    return n;
}

// The menu's version block: the "Update Pickwell" button (a newer version is
// offered) or the "Other Links:" heading right under "Pickwell v<version> (No
// newer version)" and its empty notice line (the program is the newest).
bool offersUpdate(const Scene& s) {
    return s.w == 300 && brightness(s, 57, 154, 206, 12) > brightness(s, 5, 200, 60, 40) + 40;
}
bool isNewest(const Scene& s) {
    return s.w == 300 && countLilac(s, 15, 146, 90, 16) > 20 && countLilac(s, 15, 108, 90, 16) == 0 && !offersUpdate(s);
}

// The menu's version block of a newer release without this system's program:
// the two version lines and the wrapped notice, then "Other Links:" lower
// than after the newest version's two lines, and no button.
bool noProgramShown(const Scene& s) {
    return s.w == 300 && countLilac(s, 15, 182, 90, 14) > 20 && countLilac(s, 15, 146, 90, 16) == 0 && !offersUpdate(s);
}

// The whole command line of process pid, arguments joined by blanks.
std::string commandLine(pid_t pid) {
    std::string text = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : text)
        if (c == 0)
            c = ' ';
    return text;
}

}  // namespace

TEST(UpdateRelease, TheRealProgramUpdatesItsScriptsAndItselfFromTheOperatorsServer) {
    ReleaseFixture f;
    ASSERT_FALSE(HasFailure());
    ProgramScreen sc;
    ASSERT_TRUE(sc.open());

    // The scripts: "-elevate Garden" opens the question; Yes, then Yes to the
    // list of files.
    {
        Program p;
        Window w = f.start(p, sc, {"-elevate", "Garden"});
        ASSERT_NE(w, 0u) << p.output();
        ASSERT_TRUE(pressUntil(sc, w, XK_y, [&] { return requested(f.server, GAME_LIST); })) << p.output();
        ASSERT_TRUE(pressUntil(sc, w, XK_y, [&] { return requested(f.server, GAME_SCRIPT); })) << p.output();
        // The game's and common's records are written in one step, common's
        // serial last, and the staging folder goes after them: the update is
        // over only then.
        ASSERT_TRUE(waitFor(
            [&] {
                return f.install.read("games/Garden/data/version.txt") == "2026-12-15" &&
                       f.install.read("games/common/data/update_serial.txt") != "<missing>" &&
                       !std::filesystem::exists(f.install.file(".pickwell-update"));
            },
            30000))
            << p.output();
        EXPECT_EQ(f.differences("game", "games/Garden/"), std::vector<std::string>()) << p.output();
        EXPECT_EQ(f.differences("common", "games/common/"), std::vector<std::string>()) << p.output();
        EXPECT_EQ(f.install.read("games/Garden/scripts/harvest.lua.000"), "-- 1.0, with the user's own change\n");
        EXPECT_EQ(f.install.read("games/Garden/data/update_serial.txt"), "1");
        EXPECT_EQ(f.install.read("games/common/data/update_serial.txt"), "1");
        kill(p.pid, SIGTERM);
        EXPECT_EQ(p.waitExit(), 0) << p.output();
    }

    // The program: the menu of 2.73 offers 2.74; "Update Pickwell", Yes,
    // and "Restart" starts the new program, which is then the newest.
    Program p;
    Window w = f.start(p, sc);
    ASSERT_NE(w, 0u) << p.output();
    ASSERT_TRUE(waitFor([&] { return offersUpdate(sc.grab(w)); }, 30000)) << p.output();
    // "Update Pickwell" is clicked while the menu shows it (a click that came
    // too early is made again; the question's text lies where the button was).
    ASSERT_TRUE(pressUntil(
        sc, w, XK_y, [&] { return requested(f.server, "/Pickwell/base/2.74/manifest.txt"); },
        [&] {
            if (offersUpdate(sc.grab(w)))
                sc.click(w, 160, 160);
        }))
        << p.output();
    ASSERT_TRUE(waitFor(
        [&] {
            return f.install.read("data/update_serial.base.txt") == "1" &&
                   !std::filesystem::exists(f.install.file(".pickwell-update"));
        },
        30000))
        << p.output();
    EXPECT_EQ(f.differences("program", ""), std::vector<std::string>()) << p.output();
    std::string old_program = readFile(KEYED_DIR + "/PickwellKeyed") + "\npickwell-version 2.73\n";
    EXPECT_TRUE(f.install.read("PickwellLinux.000") == old_program) << "the replaced program is kept";
    ASSERT_TRUE(waitFor(
        [&] {
            sc.click(w, 240, 306);
            return waitFor([&] { return commandLine(p.pid).find("--restart") != std::string::npos; }, 2000);
        },
        30000))
        << p.output();
    ASSERT_TRUE(waitFor(
        [&] {
            Window now = sc.find("Pickwell");
            return now && isNewest(sc.grab(now));
        },
        30000))
        << p.output();
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.waitExit(), 0) << p.output();
}

// A folder as shipped, which has never updated, is offered an older program
// release that is validly signed (a replay of the server's files): the program
// knows the serial of the release it is and refuses it, changing nothing.
TEST(UpdateRelease, AFreshReleaseFolderRefusesAnOlderSignedProgramRelease) {
    ReleaseFixture f({"2.74", "2"}, {"2.73", "1"});
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(f.install.read("data/update_serial.base.txt"), "<missing>");
    const std::string program = f.install.read("PickwellLinux");
    ProgramScreen sc;
    ASSERT_TRUE(sc.open());
    Program p;
    Window w = f.start(p, sc);
    ASSERT_NE(w, 0u) << p.output();
    ASSERT_TRUE(waitFor([&] { return offersUpdate(sc.grab(w)); }, 30000)) << p.output();
    ASSERT_TRUE(pressUntil(
        sc, w, XK_y, [&] { return requested(f.server, "/Pickwell/base/2.73/manifest.txt"); },
        [&] {
            if (offersUpdate(sc.grab(w)))
                sc.click(w, 160, 160);
        }))
        << p.output();
    EXPECT_TRUE(waitFor([&] { return redTitlePixels(sc.grab(w)) > 20; }, 30000)) << p.output();
    EXPECT_FALSE(requested(f.server, "/Pickwell/base/2.73/PickwellLinux"));
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.waitExit(), 0) << p.output();
    EXPECT_NE(p.output().find("Refusing an older update"), std::string::npos) << p.output();
    EXPECT_TRUE(f.install.read("PickwellLinux") == program) << "the program file is unchanged";
    EXPECT_EQ(f.install.read("data/update_serial.base.txt"), "<missing>");
    EXPECT_EQ(f.install.read("data/releaseNotes.txt"), "<missing>");
}

// A release holding only the Windows program reaches no Linux installation:
// the menu does not offer it, and an update asked for it all the same (the
// "-elevatebase" start) fails with the cause before any file is fetched,
// changing nothing.
TEST(UpdateRelease, AReleaseForTheOtherSystemIsNeitherOfferedNorInstalled) {
    ReleaseFixture f({"2.73", ""}, {"2.74", "1"}, "Pickwell.exe");
    ASSERT_FALSE(HasFailure()) << f.publisher.read("tool.log");
    EXPECT_NE(f.publisher.read("tool.log").find("It serves Windows (Pickwell.exe) only"), std::string::npos)
        << f.publisher.read("tool.log");
    auto before = testTreeSnapshot(f.install.path + "/");
    ProgramScreen sc;
    ASSERT_TRUE(sc.open());
    {
        Program p;
        Window w = f.start(p, sc);
        ASSERT_NE(w, 0u) << p.output();
        ASSERT_TRUE(waitFor([&] { return requested(f.server, "/Pickwell/base/2.74/manifest.sha256"); }, 30000))
            << p.output();
        ASSERT_TRUE(waitFor([&] { return noProgramShown(sc.grab(w)); }, 30000)) << p.output();
        EXPECT_FALSE(offersUpdate(sc.grab(w)));
        kill(p.pid, SIGTERM);
        EXPECT_EQ(p.waitExit(), 0) << p.output();
    }
    Program p;
    Window w = f.start(p, sc, {"-elevatebase", "2.74"});
    ASSERT_NE(w, 0u) << p.output();
    ASSERT_TRUE(pressUntil(sc, w, XK_y, [&] { return requested(f.server, "/Pickwell/base/2.74/manifest.txt"); }))
        << p.output();
    EXPECT_TRUE(waitFor([&] { return redTitlePixels(sc.grab(w)) > 20; }, 30000)) << p.output();
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.waitExit(), 0) << p.output();
    EXPECT_NE(p.output().find("The latest release holds no program for this system (PickwellLinux)"), std::string::npos)
        << p.output();
    EXPECT_FALSE(requested(f.server, "/Pickwell/base/2.74/Pickwell.exe"));
    auto now = testTreeSnapshot(f.install.path + "/");
    for (const char* own : {"program_output.txt", "settings.txt"})
        before.erase(own), now.erase(own);
    EXPECT_TRUE(now == before) << "the installation is unchanged";
}

// An operator who publishes a game but no common scripts: publish warns with
// the command that fixes it, and until it is run every game update fails,
// saying that the server publishes no common scripts and to tell its
// operator, with the game's files as they were. The command run as printed,
// the game updates.
TEST(UpdateRelease, AServerWithoutCommonScriptsFailsGameUpdatesUntilTheWarningsCommandIsRun) {
    ReleaseFixture f({"2.73", ""}, {"2.74", "1"}, "PickwellLinux", false);
    ASSERT_FALSE(HasFailure()) << f.publisher.read("tool.log");
    const std::string log = f.publisher.read("tool.log");
    size_t at = log.find("\n  mkdir -p games-src/common && ");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string command = log.substr(at + 3, log.find('\n', at + 1) - at - 3);
    const std::string user_script = f.install.read("games/Garden/scripts/harvest.lua");
    ProgramScreen sc;
    ASSERT_TRUE(sc.open());
    {
        Program p;
        Window w = f.start(p, sc, {"-elevate", "Garden"});
        ASSERT_NE(w, 0u) << p.output();
        ASSERT_TRUE(pressUntil(sc, w, XK_y, [&] { return requested(f.server, GAME_LIST); })) << p.output();
        EXPECT_TRUE(waitFor([&] { return redTitlePixels(sc.grab(w)) > 20; }, 30000)) << p.output();
        kill(p.pid, SIGTERM);
        EXPECT_EQ(p.waitExit(), 0) << p.output();
        EXPECT_NE(p.output().find("The update server publishes no common scripts, which every game's update needs "
                                  "(/Pickwell/games/common/manifest.sha256: 404 Not Found): tell the operator of the "
                                  "server"),
                  std::string::npos)
            << p.output();
        EXPECT_FALSE(requested(f.server, GAME_SCRIPT));
        EXPECT_EQ(f.install.read("games/Garden/scripts/harvest.lua"), user_script);
    }
    ASSERT_EQ(system(("cd '" + f.publisher.path + "' && " + command + " >> '" + f.tool_log + "' 2>&1").c_str()), 0)
        << command;
    f.serveSite();
    Program p;
    Window w = f.start(p, sc, {"-elevate", "Garden"});
    ASSERT_NE(w, 0u) << p.output();
    ASSERT_TRUE(pressUntil(sc, w, XK_y, [&] { return requested(f.server, GAME_SCRIPT); })) << p.output();
    ASSERT_TRUE(waitFor(
        [&] {
            return f.install.read("games/common/data/update_serial.txt") == "1" &&
                   !std::filesystem::exists(f.install.file("games/.pickwell-update"));
        },
        30000))
        << p.output();
    EXPECT_EQ(f.differences("game", "games/Garden/"), std::vector<std::string>()) << p.output();
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.waitExit(), 0) << p.output();
}

TEST(UpdateRelease, ATamperedFileOnTheServerIsRefusedAndTheInstallationStaysAsItWas) {
    ReleaseFixture f;
    ASSERT_FALSE(HasFailure());
    // The server's copy of a script changed after signing, its size kept.
    std::string path = "/Pickwell/games/Garden/scripts/harvest.lua";
    std::string tampered = f.publisher.read("site" + path);
    tampered[3] = 'X';
    f.server.serve(path, tampered);
    auto before = testTreeSnapshot(f.install.path + "/");

    ProgramScreen sc;
    ASSERT_TRUE(sc.open());
    Program p;
    Window w = f.start(p, sc, {"-elevate", "Garden"});
    ASSERT_NE(w, 0u) << p.output();
    ASSERT_TRUE(pressUntil(sc, w, XK_y, [&] { return requested(f.server, GAME_LIST); })) << p.output();
    ASSERT_TRUE(pressUntil(sc, w, XK_y, [&] { return requested(f.server, GAME_SCRIPT); })) << p.output();
    // "Update failed!" on the screen, and nothing of the update on disk.
    EXPECT_TRUE(waitFor([&] { return redTitlePixels(sc.grab(w)) > 20; }, 30000)) << p.output();
    // (Compared by name: the trees hold the program, too large to print. The
    // program's output and its settings, which it writes itself, are no part
    // of the update.)
    before.erase("settings.txt");
    auto changed = [&] {
        auto now = testTreeSnapshot(f.install.path + "/");
        now.erase("program_output.txt");
        now.erase("settings.txt");
        std::vector<std::string> names;
        for (auto& [name, content] : now)
            if (!before.count(name) || before.at(name) != content)
                names.push_back(name);
        for (auto& [name, content] : before)
            if (!now.count(name))
                names.push_back(name);
        return names;
    };
    EXPECT_TRUE(waitFor([&] { return changed().empty(); })) << p.output();
    EXPECT_EQ(changed(), std::vector<std::string>());
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.waitExit(), 0) << p.output();
    // The cause, as the program printed it.
    EXPECT_NE(p.output().find("Error downloading games/Garden/scripts/harvest.lua: SHA-256 mismatch"),
              std::string::npos)
        << p.output();
}

// An installation that took the whole release 2.74 once holds its manifest.
// Release 2.75 is the program alone, published and signed by hand (publish
// refuses it): its update would delete the licence and the data the program
// needs to start. "Update Pickwell" ends with "Update failed!", naming them,
// and no file is fetched or changed.
TEST(UpdateRelease, AProgramReleaseThatWouldDeleteWhatTheProgramNeedsToStartInstallsNothing) {
    ReleaseFixture f;
    ASSERT_FALSE(HasFailure()) << f.publisher.read("tool.log");
    // The record the update to 2.74 left.
    f.install.write("data/manifest.base.txt", f.publisher.read("site/Pickwell/base/2.74/manifest.txt"));
    f.install.write("data/update_serial.base.txt", "1");
    writeProgram(f.publisher.file("site/Pickwell/base/2.75/PickwellLinux"), "2.75", "2");
    const std::string program = f.publisher.read("site/Pickwell/base/2.75/PickwellLinux");
    const std::string folder = "/Pickwell/base/2.75/", manifest = testManifestText({{"PickwellLinux", program}});
    const std::map<std::string, std::string> signed_files = {
        {folder + "manifest.txt", manifest},
        {folder + "manifest.sha256", testHashListText(2, {{"PickwellLinux", program}}, manifest)},
        {"/Pickwell/base/version.txt", "2.75"}};
    for (auto& [path, body] : signed_files) {
        f.publisher.write("site" + path, body);
        ASSERT_TRUE(runTool({"sign", f.key, path, f.site + path}, f.tool_log)) << f.publisher.read("tool.log");
    }
    f.serveSite();
    auto before = testTreeSnapshot(f.install.path + "/");
    before.erase("settings.txt");

    ProgramScreen sc;
    ASSERT_TRUE(sc.open());
    Program p;
    Window w = f.start(p, sc);
    ASSERT_NE(w, 0u) << p.output();
    ASSERT_TRUE(waitFor([&] { return offersUpdate(sc.grab(w)); }, 30000)) << p.output();
    ASSERT_TRUE(pressUntil(
        sc, w, XK_y, [&] { return requested(f.server, folder + "manifest.txt"); },
        [&] {
            if (offersUpdate(sc.grab(w)))
                sc.click(w, 160, 160);
        }))
        << p.output();
    EXPECT_TRUE(waitFor([&] { return redTitlePixels(sc.grab(w)) > 20; }, 30000)) << p.output();
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.waitExit(), 0) << p.output();
    EXPECT_NE(p.output().find("The update would delete LICENSE.TXT, data/shaders/sprite.vp, "), std::string::npos)
        << p.output();
    EXPECT_NE(p.output().find(", which Pickwell needs to start: the release lacks them, and nothing was installed. "
                              "Tell the operator of the update server\n"),
              std::string::npos)
        << p.output();
    EXPECT_FALSE(requested(f.server, folder + "PickwellLinux"));
    auto now = testTreeSnapshot(f.install.path + "/");
    now.erase("program_output.txt");
    now.erase("settings.txt");
    EXPECT_TRUE(now == before) << "the installation is unchanged";
}
