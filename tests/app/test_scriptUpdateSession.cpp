// Whole updates against the fake update server: collections published with the
// signing tool and a throw-away key, installed through the updater's records,
// and refused, with the installation left as it was, when anything served is
// altered, cut, unsigned or names a path outside the collection.
#include "testPaths.h"
#include "scriptUpdate.h"

#include "Settings.h"
#include "TarnInput.h"
#include "appState.h"
#include "childWaitSupport.h"
#include "fakeHttpServer.h"
#include "scriptUpdateApply.h"
#include "testSigningKey.h"
#include "testSupport.h"
#include "updateCheck.h"
#include "updateTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <memory>

namespace {

// The signing tool that publishes the fixtures: this build's, or the native
// build's whose generators this build runs (tests/CMakeLists.txt).
const std::string TOOL = testFolderFromEnvironment("PICKWELL_SIGN_TOOL");

// Runs the signing tool with args, its output thrown away; true when it
// succeeded. posix_spawn does not copy the test process's memory map, which
// under the sanitizers is most of the time a fork takes.
bool runTool(const std::vector<std::string>& args) {
    EXPECT_EQ(access(TOOL.c_str(), X_OK), 0) << "no signing tool at " << TOOL;
    std::vector<char*> argv = {(char*)TOOL.c_str()};
    for (const std::string& a : args)
        argv.push_back((char*)a.c_str());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int failed = posix_spawn(&pid, TOOL.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return false;
    int status = testWaitChild(pid, "the signing tool's " + args[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int init_game_calls = 0;
int update_state_calls = 0;

// The server, a signing key made by the tool, and the folders of one test,
// which runs inside its own working folder.
struct UpdateFixture {
    TempDir work{TempDir::ENTER};
    TempDir publisher;
    std::unique_ptr<FakeHttpServer> owned_server = std::make_unique<FakeHttpServer>();
    FakeHttpServer& server = *owned_server;  // valid until owned_server is reset
    TestSigningKey spare;                    // also trusted: signs hand-made variants

    UpdateFixture() {
        EXPECT_TRUE(runTool({"keygen", publisher.file("key.pem"), publisher.file("key.pub")}));
        testTrustNoKeys();
        testTrustPublicKey(publisher.read("key.pub"));
        testTrustKey(spare);
        free(settings.update_host);
        settings.update_host = strdup(server.address().c_str());
        init_game_calls = update_state_calls = 0;
        g_AppState = APP_STATE_UPDATER;
        // Each test is a program of its own in its own folder.
        updateLockRelease();
        scriptUpdateSetHost({[](const char*) { init_game_calls++; }, [] { update_state_calls++; }});
    }
    ~UpdateFixture() {
        testTrustNoKeys();
        free(settings.update_host);
        settings.update_host = nullptr;
    }

    // Publishes files as the collection at server folder (e.g. "/Pickwell/games/G/")
    // with the tool and serves everything it wrote. Returns the published manifest.
    std::string publish(const std::string& folder, const std::map<std::string, std::string>& files) {
        std::string tag = std::to_string(published++);
        std::string src = "src" + tag, out = "out" + folder;
        for (auto& [name, content] : files)
            publisher.write(src + "/" + name, content);
        std::vector<std::string> args = {"publish", publisher.file("key.pem"), publisher.file(src), folder,
                                         publisher.file("out")};
        if (!std::filesystem::exists(publisher.file(out + "manifest.sha256")))
            args.insert(args.end(), {"--serial", "1"});  // a first publication names its serial
        EXPECT_TRUE(runTool(args));
        for (auto& [name, content] : testTreeSnapshot(publisher.file(out) + "/")) {
            // The client sends blanks as "%20".
            std::string path = folder + name;
            for (size_t at; (at = path.find(' ')) != std::string::npos;)
                path.replace(at, 1, "%20");
            server.serve(path, content);
        }
        return publisher.read(out + "/manifest.txt");
    }

    // Serves the game's version text with its signature.
    void serveVersion(const std::string& game, const std::string& text) {
        std::string path = "/Pickwell/games/" + game + "/version.txt";
        server.serve(path, text);
        server.serve(path + ".sig", spare.sign(path, text));
    }

    // The paths requested since the count given, without manifests, lists,
    // signatures and version files.
    std::vector<std::string> fileRequests(size_t since = 0) const {
        std::vector<std::string> out;
        auto log = server.requests();
        for (size_t i = since; i < log.size(); i++) {
            const std::string& p = log[i].path;
            auto ends = [&](const char* tail) {
                return p.size() >= strlen(tail) && p.compare(p.size() - strlen(tail), strlen(tail), tail) == 0;
            };
            if (!ends("manifest.txt") && !ends("manifest.sha256") && !ends(".sig") && !ends("version.txt"))
                out.push_back(p);
        }
        return out;
    }

    int published = 0;
};

// Updates game from the server to its end and leaves the updater empty again.
// Returns the shown record's status, prefixed with "failed: " when it failed.
std::string updateGame(const std::string& game, bool with_common = false) {
    EXPECT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, game.c_str())));
    if (with_common) {
        EXPECT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "common")));
    }
    EXPECT_TRUE(testRunQueuedUpdates());
    std::string out;
    {
        std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
        ScriptUpdate* shown = scriptUpdateShown();
        out = shown ? (shown->error ? "failed: " : "") + shown->status : "<none>";
    }
    scriptUpdateOrphansOkay();
    scriptUpdateBack();
    return out;
}

const std::map<std::string, std::string> V1 = {
    {"scripts/a.lua", "a1"}, {"scripts/b.lua", "b1"}, {"scripts/c.lua", "c1"},
    {"scripts/d.lua", "d1"}, {"scripts/e.lua", "e1"}, {"images/x.png", "x1"},
};

}  // namespace

TEST(ScriptUpdateSession, AnUpdateInstallsChangesRemovalsAndRecordsAndListsOrphans) {
    UpdateFixture f;
    f.publish("/Pickwell/games/G1/", V1);
    f.publish("/Pickwell/games/common/", {{"lib/util.inc", "u1"}});
    ASSERT_EQ(updateGame("G1", true), "");
    EXPECT_EQ(f.work.read("games/G1/scripts/a.lua"), "a1");
    EXPECT_EQ(f.work.read("games/common/lib/util.inc"), "u1");
    EXPECT_EQ(f.work.read("games/G1/data/update_serial.txt"), "1");

    // The user changes a file the next version drops and adds a script of their own.
    f.work.write("games/G1/scripts/e.lua", "e-mine");
    f.work.write("games/G1/scripts/mine.lua", "m");
    std::map<std::string, std::string> v2 = {
        {"scripts/a.lua", "a2"}, {"scripts/b.lua", "b1"}, {"scripts/c.lua", "c1"},
        {"scripts/f.lua", "f2"}, {"images/x.png", "x1"},  {"scripts/sub dir/g.lua", "g2"},
    };
    std::string manifest = f.publish("/Pickwell/games/G1/", v2);
    f.publish("/Pickwell/games/common/", {{"lib/util.inc", "u2"}});
    scriptUpdateCheckStart("G1");
    ASSERT_TRUE(waitUntil([] { return scriptUpdateCheckGetResult("G1") == UPDATE_CHECK_NEWER; }, 10000));

    size_t before = f.server.requestCount();
    EXPECT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "G1")));
    EXPECT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "common")));
    ASSERT_TRUE(waitUntil(
        [] {
            scriptUpdateTick();
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            return updates[0]->state == StateConfirm && updates[1]->state == StateConfirm;
        },
        20000));
    ScriptUpdateTotals totals = scriptUpdateTotals();
    EXPECT_EQ(totals.download_rows - totals.deletions, 4);  // a, f, g and util.inc
    EXPECT_EQ(totals.deletions, 2);                         // d (unchanged) and e (changed)
    EXPECT_EQ(scriptUpdateConfirmText(totals),
              "4 files need updating for a download size of 8 bytes. 2 files need to be removed. Any locally "
              "modified script files will be backed up first.  Download and apply these updates?  This should take "
              "less than a minute on most connections.");
    ASSERT_TRUE(testRunQueuedUpdates());
    // The end screen's "bytes downloaded" are the files' bytes, without the
    // HTTP heads that came with them.
    EXPECT_EQ(scriptUpdateTotals().file_bytes, 8);
    {
        std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
        EXPECT_EQ(updates[0]->state, StateOrphansCheck);
        EXPECT_EQ(updates[0]->orphans, (std::vector<std::string>{"scripts/mine.lua"}));
        EXPECT_EQ(updates[1]->state, StateDone);
        EXPECT_FALSE(updates[0]->error || updates[1]->error);
    }
    EXPECT_EQ(f.fileRequests(before).size(), 4u);
    scriptUpdateOrphansOkay();
    scriptUpdateBack();
    EXPECT_EQ(g_AppState, g_back_state);
    EXPECT_EQ(init_game_calls, 2);
    EXPECT_GE(update_state_calls, 2);

    auto tree = testTreeSnapshot(f.work.path + "/games/G1/");
    std::string stamp = tree["data/last_updated.bin"];
    ASSERT_EQ(stamp.size(), 4u);
    uint32_t t =
        (uint8_t)stamp[0] | (uint8_t)stamp[1] << 8 | (uint8_t)stamp[2] << 16 | (uint32_t)(uint8_t)stamp[3] << 24;
    EXPECT_LE(std::abs((long long)t - (long long)time(nullptr)), 5);
    tree.erase("data/last_updated.bin");
    // clang-format off
    std::map<std::string, std::string> expected = {
        {"scripts/a.lua", "a2"},     {"scripts/b.lua", "b1"},
        {"scripts/c.lua", "c1"},     {"scripts/e.lua.000", "e-mine"}, {"scripts/f.lua", "f2"},
        {"scripts/sub dir/g.lua", "g2"}, {"scripts/mine.lua", "m"},  {"images/x.png", "x1"},
        {"data/manifest.txt", manifest}, {"data/version.txt", "2"}, {"data/update_serial.txt", "2"},
    };
    // clang-format on
    EXPECT_EQ(tree, expected);
    EXPECT_EQ(f.work.read("games/common/lib/util.inc"), "u2");
    // Files as they were installed are replaced without a backup.
    EXPECT_FALSE(std::filesystem::exists(f.work.file("games/common/lib/util.inc.000")));
    EXPECT_EQ(scriptUpdateCheckGetResult("G1"), UPDATE_CHECK_CURRENT);
    EXPECT_STREQ(scriptUpdateCheckGetLocalVersionString("G1"), "2");
    EXPECT_FALSE(std::filesystem::exists(f.work.file("games/.pickwell-update")));

    // Nothing changed on the server: straight to the end, the records rewritten.
    EXPECT_EQ(updateGame("G1"), "All files up to date");
}

TEST(ScriptUpdateSession, TamperedCutOrUnsafeUpdatesLeaveTheTreeAsItWas) {
    // Each case serves a second publication with one fault and expects the
    // shown failure text and, for refused manifests, no file request.
    struct Case {
        const char* what;
        std::function<void(UpdateFixture&, const std::string& game)> spoil;
        std::string error;
        bool files_requested;
    };
    std::map<std::string, std::string> v2 = {
        {"scripts/a.lua", "a2"}, {"scripts/b.lua", "b2"}, {"scripts/c.lua", "c2"},
        {"scripts/d.lua", "d2"}, {"scripts/e.lua", "e2"}, {"images/x.png", "x1"},
    };
    auto manifestPath = [](const std::string& game) { return "/Pickwell/games/" + game + "/manifest.txt"; };
    auto listPath = [](const std::string& game) { return "/Pickwell/games/" + game + "/manifest.sha256"; };
    // A manifest and list signed by the trusted spare key.
    auto serveSigned = [&](UpdateFixture& f, const std::string& game, const std::string& manifest,
                           const std::string& list) {
        f.server.serve(manifestPath(game), manifest);
        f.server.serve(manifestPath(game) + ".sig", f.spare.sign(manifestPath(game), manifest));
        f.server.serve(listPath(game), list);
        f.server.serve(listPath(game) + ".sig", f.spare.sign(listPath(game), list));
    };
    auto unsafeRow = [&](const std::string& name) {
        return [&, name](UpdateFixture& f, const std::string& game) {
            std::vector<TestRow> rows = {{"scripts/a.lua", "a2"}, {name, "evil"}};
            // The list names the safe row only: the unsafe name is refused first.
            std::string m = testManifestText(rows);
            serveSigned(f, game, m, testHashListText(9, {rows[0]}, m));
            f.server.serve("/Pickwell/games/" + game + "/" + name, "evil");
        };
    };
    Case cases[] = {
        {"file 3 of 5 altered",
         [](UpdateFixture& f, const std::string& game) {
             f.server.serve("/Pickwell/games/" + game + "/scripts/c.lua", "cX");
         },
         "Error downloading games/#/scripts/c.lua: SHA-256 mismatch", true},
        {"body cut",
         [](UpdateFixture& f, const std::string& game) {
             f.server.serveCut("/Pickwell/games/" + game + "/scripts/d.lua", "d2", 1);
         },
         "Error downloading games/#/scripts/d.lua: Size mismatch", true},
        {"manifest altered",
         [&](UpdateFixture& f, const std::string& game) {
             std::string m = f.publisher.read("out/Pickwell/games/" + game + "/manifest.txt");
             m.replace(m.find("a.lua"), 5, "z.lua");
             f.server.serve(manifestPath(game), m);
         },
         "Cannot verify manifest signature of games/# (/Pickwell/games/#/manifest.txt)", false},
        {"signature missing",
         [&](UpdateFixture& f, const std::string& game) { f.server.remove(manifestPath(game) + ".sig"); },
         "Cannot fetch the manifest signature of games/# (/Pickwell/games/#/manifest.txt.sig): 404 Not Found", false},
        {"list signature missing",
         [&](UpdateFixture& f, const std::string& game) { f.server.remove(listPath(game) + ".sig"); },
         "Cannot fetch the manifest signature of games/# (/Pickwell/games/#/manifest.sha256.sig): 404 Not Found",
         false},
        {"other key",
         [&](UpdateFixture& f, const std::string& game) {
             TestSigningKey other;
             std::string m = f.publisher.read("out/Pickwell/games/" + game + "/manifest.txt");
             f.server.serve(manifestPath(game) + ".sig", other.sign(manifestPath(game), m));
         },
         "Cannot verify manifest signature of games/# (/Pickwell/games/#/manifest.txt)", false},
        {"another collection's manifest",
         [&](UpdateFixture& f, const std::string& game) {
             f.publish("/Pickwell/games/other/", {{"scripts/a.lua", "o"}});
             f.server.serve(manifestPath(game), f.publisher.read("out/Pickwell/games/other/manifest.txt"));
             f.server.serve(manifestPath(game) + ".sig", f.publisher.read("out/Pickwell/games/other/manifest.txt.sig"));
         },
         "Cannot verify manifest signature of games/# (/Pickwell/games/#/manifest.txt)", false},
        {"a disagreeing list",
         [&](UpdateFixture& f, const std::string& game) {
             std::vector<TestRow> rows = {{"scripts/a.lua", "a2"}, {"scripts/b.lua", "b2"}};
             std::string m = testManifestText(rows);
             serveSigned(f, game, m, testHashListText(9, {rows[0]}, m));
         },
         "Cannot verify manifest: no hash for scripts/b.lua", false},
        {"a list naming more files",
         [&](UpdateFixture& f, const std::string& game) {
             std::vector<TestRow> rows = {{"scripts/a.lua", "a2"}, {"scripts/b.lua", "b2"}};
             std::string m = testManifestText({rows[0]});
             serveSigned(f, game, m, testHashListText(9, rows, m));
         },
         "Cannot verify manifest: the hash list names other files", false},
        {"an older serial served again",
         [&](UpdateFixture& f, const std::string& game) {
             std::vector<TestRow> rows = {{"scripts/a.lua", "a0"}};
             std::string m = testManifestText(rows);
             serveSigned(f, game, m, testHashListText(0, rows, m));
         },
         "Refusing an older update", false},
        {"release 2's manifest beside release 3's list",
         [&](UpdateFixture& f, const std::string& game) {
             std::string m2 = f.publisher.read("out/Pickwell/games/" + game + "/manifest.txt");
             std::string sig2 = f.publisher.read("out/Pickwell/games/" + game + "/manifest.txt.sig");
             f.publish("/Pickwell/games/" + game + "/", {{"scripts/a.lua", "a3"}});
             f.server.serve(manifestPath(game), m2);
             f.server.serve(manifestPath(game) + ".sig", sig2);
         },
         UPDATE_TEXT_PARTS_DISAGREE, false},
        {"a file longer than its signed size",
         [](UpdateFixture& f, const std::string& game) {
             f.server.serve("/Pickwell/games/" + game + "/scripts/b.lua", std::string(1 << 20, 'b'));
         },
         "Error downloading games/#/scripts/b.lua: longer than its signed size", true},
        // The file's head alone is longer than the largest head: said as such.
        {"a file behind a very long head",
         [](UpdateFixture& f, const std::string& game) {
             f.server.serveStatus("/Pickwell/games/" + game + "/scripts/b.lua",
                                  "200 OK\r\nX-Padding: " + std::string(70000, 'h'));
         },
         "Error downloading games/#/scripts/b.lua: HTTP head too long", true},
        // A list or manifest has no signed size: its limit is said.
        {"a list over the largest read",
         [&](UpdateFixture& f, const std::string& game) {
             f.server.serve(listPath(game), std::string((16 << 20) + 1, 'l'));
         },
         "/Pickwell/games/#/manifest.sha256: longer than the largest manifest or hash list (16 MiB)", false},
        {"list missing", [&](UpdateFixture& f, const std::string& game) { f.server.remove(listPath(game)); },
         "/Pickwell/games/#/manifest.sha256: 404 Not Found", false},
        {"a reserved name",
         [&](UpdateFixture& f, const std::string& game) {
             std::vector<TestRow> rows = {{"scripts/a.lua", "a2"}, {"data/version.txt", "99"}};
             std::string m = testManifestText(rows);
             serveSigned(f, game, m, testHashListText(9, rows, m));
         },
         "Cannot read manifest file: invalid file name data/version.txt", false},
        {"traversal", unsafeRow("../x"), "Cannot read manifest file: invalid file name ../x", false},
        {"absolute", unsafeRow("/tmp/x"), "Cannot read manifest file: invalid file name /tmp/x", false},
        {"climbing", unsafeRow("a/../../../x"), "Cannot read manifest file: invalid file name a/../../../x", false},
        {"backslash", unsafeRow("..\\\\x"), "Cannot read manifest file: invalid file name ..\\\\x", false},
        {"drive", unsafeRow("c:x"), "Cannot read manifest file: invalid file name c:x", false},
        {"pack", unsafeRow("pack::x"), "Cannot read manifest file: invalid file name pack::x", false},
        {"control characters", unsafeRow("<<x\r\nHost: y>>"),
         "Cannot read manifest file: invalid file name <<x??Host: y>>", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateFixture f;
        std::string game = "T" + std::to_string(n++);
        f.publish("/Pickwell/games/" + game + "/", V1);
        ASSERT_EQ(updateGame(game), "");
        f.work.write("games/x", "sentinel");
        f.work.write("x", "sentinel");
        auto before = testTreeSnapshot(f.work.path + "/");
        f.publish("/Pickwell/games/" + game + "/", v2);
        c.spoil(f, game);
        size_t requests = f.server.requestCount();
        std::string expected = c.error;
        while (expected.find('#') != std::string::npos)
            expected.replace(expected.find('#'), 1, game);
        EXPECT_EQ(updateGame(game), "failed: " + expected);
        EXPECT_EQ(!f.fileRequests(requests).empty(), c.files_requested);
        EXPECT_EQ(testTreeSnapshot(f.work.path + "/"), before);
    }
}

// A server setting that is not host[:port] fails the update with a text that
// quotes it; nothing is requested and nothing changes.
TEST(ScriptUpdateSession, AMalformedServerSettingIsNamedAndNothingIsSent) {
    UpdateFixture f;
    f.publish("/Pickwell/games/M1/", V1);
    f.work.write("games/M1/scripts/a.lua", "mine");
    auto before = testTreeSnapshot(f.work.path + "/");
    const std::string form =
        "\" set by update_host in settings.txt is not host or host:port (port 1-65535), written without \"http://\"";
    for (std::string setting : {f.server.address() + "/", "http://" + f.server.address(), std::string("127.0.0.1:0"),
                                std::string("127.0.0.1:99999")}) {
        SCOPED_TRACE(setting);
        free(settings.update_host);
        settings.update_host = strdup(setting.c_str());
        size_t requests = f.server.requestCount();
        EXPECT_EQ(updateGame("M1"), "failed: The update server \"" + setting + form);
        EXPECT_EQ(f.server.requestCount(), requests);
        EXPECT_EQ(testTreeSnapshot(f.work.path + "/"), before);
    }
}

namespace {

// Another program in the same working folder: a child process, made while
// this one holds no update lock, that takes the folder's lock when asked,
// either to try it and give it back at once or to keep it until it is asked
// to give it back. It ends with this program.
class OtherProgram {
public:
    OtherProgram() {
        EXPECT_EQ(pipe2(ask_, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(answer_, O_CLOEXEC), 0);
        pid_ = fork();
        if (pid_ == 0) {
            // Only the two pipe ends stay open: the child shares nothing else.
            for (int fd = 3; fd < 1024; fd++)
                if (fd != ask_[0] && fd != answer_[1])
                    close(fd);
            char c;
            while (read(ask_[0], &c, 1) == 1) {
                if (c == 'r') {
                    updateLockRelease();
                } else {
                    bool took = updateLockTake();
                    if (c == '?')
                        updateLockRelease();
                    c = took ? 'y' : 'n';
                }
                if (write(answer_[1], &c, 1) != 1)
                    _exit(2);
            }
            _exit(0);
        }
        EXPECT_GT(pid_, 0);
        close(ask_[0]);
        close(answer_[1]);
    }
    ~OtherProgram() {
        close(ask_[1]);
        close(answer_[0]);
        if (pid_ > 0)
            testWaitChild(pid_, "the other program");
    }
    // Whether the other program could take the lock now; it gives it back.
    bool canTakeLock() { return ask('?') == 'y'; }
    // Whether the other program took the lock; it keeps it until releaseLock.
    bool holdLock() { return ask('h') == 'y'; }
    void releaseLock() { ask('r'); }

private:
    char ask(char what) {
        char c = 0;
        pollfd answer = {answer_[0], POLLIN, 0};
        bool asked =
            write(ask_[1], &what, 1) == 1 && poll(&answer, 1, CHILD_HANG_GUARD_MS) == 1 && read(answer_[0], &c, 1) == 1;
        EXPECT_TRUE(asked) << "the other program does not answer within " << CHILD_HANG_GUARD_MS << " ms ("
                           << testChildWhere(pid_) << ")";
        return c;
    }

    int ask_[2] = {-1, -1}, answer_[2] = {-1, -1};
    pid_t pid_ = -1;
};

}  // namespace

TEST(ScriptUpdateSession, BackWhileATransferRunsKeepsTheRecordUntilItEnds) {
    auto f = std::make_unique<UpdateFixture>();
    OtherProgram second;
    // Rows a and b are fetched together: a fails its check while b still runs.
    f->publish("/Pickwell/games/B1/", {{"scripts/a.lua", "a1"}, {"scripts/b.lua", "b1"}});
    f->server.serve("/Pickwell/games/B1/scripts/a.lua", "aX");  // fails its check at once
    f->server.serveStall("/Pickwell/games/B1/scripts/b.lua");   // never answers
    ASSERT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "B1")));
    ASSERT_TRUE(waitUntil(
        [] {
            scriptUpdateTick();
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            if (updates[0]->state == StateConfirm)
                scriptUpdateConfirm(true);
            return updates[0]->error;
        },
        20000));
    EXPECT_EQ(updates[0]->status, "Error downloading games/B1/scripts/a.lua: SHA-256 mismatch");
    ASSERT_TRUE(f->server.waitForRequests(6));
    scriptUpdateBack();
    EXPECT_TRUE(updates.empty());
    // A new update waits for the transfer left behind, and the folder's lock
    // stays with this program until then.
    EXPECT_FALSE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "B1")));
    EXPECT_FALSE(second.canTakeLock());
    std::string root = f->work.path;
    f->owned_server.reset();  // ends the stalled answer
    EXPECT_TRUE(waitUntil([&] { return second.canTakeLock(); }, 40000));
    EXPECT_TRUE(waitUntil(
        [] {
            ScriptUpdate* u = scriptUpdateCreate(UpdateModeScripts, "B1");
            if (!scriptUpdateQueue(u))
                return false;
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            scriptUpdateDestroy(&updates[0]);
            updates.clear();
            return true;
        },
        40000));
    EXPECT_FALSE(std::filesystem::exists(root + "/games/.pickwell-update"));
    EXPECT_FALSE(std::filesystem::exists(root + "/games/B1"));
}

TEST(ScriptUpdateSession, ASecondProgramNeitherRecoversNorStartsWhileOneUpdates) {
    UpdateFixture f;
    f.publish("/Pickwell/games/L1/", V1);
    // The first program's update is under way: its staging folder holds a
    // download, and it holds the folder's update lock.
    f.work.write("games/.pickwell-update/stage/L1/scripts/a.lua", "a1");
    OtherProgram first;
    ASSERT_TRUE(first.holdLock());
    auto before = testTreeSnapshot(f.work.path + "/");

    // A second program starting in the same folder leaves the update alone,
    // and cannot start its own.
    EXPECT_FALSE(scriptUpdateRecoverAtStart());
    std::string refused;
    EXPECT_FALSE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "L1"), &refused));
    EXPECT_EQ(refused, UPDATE_TEXT_OTHER_PROGRAM);
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(f.server.requestCount(), 0u);
    EXPECT_EQ(testTreeSnapshot(f.work.path + "/"), before);

    // Once the first program has ended, the next start cleans up after it.
    first.releaseLock();
    EXPECT_TRUE(scriptUpdateRecoverAtStart());
    EXPECT_FALSE(std::filesystem::exists(f.work.file("games/.pickwell-update")));
    EXPECT_EQ(updateGame("L1"), "");
    EXPECT_EQ(f.work.read("games/L1/scripts/a.lua"), "a1");
}

// Queues game's update, answers the confirmation and waits until every record
// has ended; the records stay for the caller to inspect.
void runToEnd(const std::string& game) {
    ASSERT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, game.c_str())));
    ASSERT_TRUE(testRunQueuedUpdates());
}

// The shown record's status, "failed: " before it when it failed.
std::string shownStatus() {
    std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
    ScriptUpdate* shown = scriptUpdateShown();
    return shown ? (shown->error ? "failed: " : "") + shown->status : "<none>";
}

TEST(ScriptUpdateSession, TransfersEndAtTheirSignedSizeTheirDeadlineOrACancel) {
    const std::map<std::string, std::string> files = {{"scripts/a.lua", "a1"}, {"scripts/b.lua", "b1"}};
    struct Case {
        const char* what;
        std::function<void(UpdateFixture&)> serve;
        std::function<void(UpdateFixture&)> act;  // while the update runs
        std::string status;
        std::string installed_a = "";  // a.lua after a successful update ("": nothing installed)
    } cases[] = {
        {"a body far above its signed size",
         [](UpdateFixture& f) { f.server.serve("/Pickwell/games/S/scripts/a.lua", std::string(32 << 20, 'a')); },
         nullptr, "failed: Error downloading games/S/scripts/a.lua: longer than its signed size"},
        {"a server sending a byte now and then",
         [](UpdateFixture& f) {
             scriptUpdateSetTransferTime(300, 1 << 20);
             f.server.serveDrip("/Pickwell/games/S/scripts/a.lua", "a1", 2000);
         },
         nullptr,
         "failed: Error downloading games/S/scripts/a.lua: Transfer of /Pickwell/games/S/scripts/a.lua took longer "
         "than 300 ms"},
        {"cancel while a transfer waits",
         [](UpdateFixture& f) { f.server.serveHeld("/Pickwell/games/S/scripts/a.lua", "a1"); },
         [](UpdateFixture& f) {
             ASSERT_TRUE(waitUntil([&] { return f.server.heldCount() == 1; }, 20000));
             // The screen names the file being fetched.
             EXPECT_EQ(shownStatus(), "Downloading games/S/scripts/a.lua...");
             scriptUpdateCancel();
         },
         "failed: Update cancelled"},
        // Its size buys a file time beyond the fixed allowance: 20 bytes at
        // one byte a second give 20 s, while the body takes 2 s to arrive.
        {"a file slower than the fixed allowance, within the time its size gives",
         [](UpdateFixture& f) {
             scriptUpdateSetTransferTime(300, 1);
             f.publish("/Pickwell/games/S/", {{"scripts/a.lua", std::string(20, 'a')}, {"scripts/b.lua", "b1"}});
             f.server.serveDrip("/Pickwell/games/S/scripts/a.lua", std::string(20, 'a'), 100);
         },
         nullptr, "", std::string(20, 'a')},
        // The hash list has no signed size: the size its server announces
        // gives its time (300 ms and 100 bytes at 1 MiB/s), not that of the
        // largest list.
        {"a hash list announced small sent a byte now and then",
         [](UpdateFixture& f) {
             scriptUpdateSetTransferTime(300, 1 << 20);
             f.server.serveDrip("/Pickwell/games/S/manifest.sha256", std::string(100, 'h'), 2000, true);
         },
         nullptr,
         "failed: /Pickwell/games/S/manifest.sha256: Transfer of /Pickwell/games/S/manifest.sha256 took longer than "
         "300 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateFixture f;
        f.publish("/Pickwell/games/S/", files);
        c.serve(f);
        auto before = testTreeSnapshot(f.work.path + "/");
        ASSERT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "S")));
        ASSERT_TRUE(waitUntil(
            [] {
                scriptUpdateTick();
                std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
                return updates[0]->state == StateConfirm || updates[0]->state == StateDone;
            },
            20000));
        bool asks;
        {
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            asks = updates[0]->state == StateConfirm;
        }
        if (asks)
            scriptUpdateConfirm(true);
        if (c.act)
            c.act(f);
        ASSERT_TRUE(waitUntil(
            [] {
                scriptUpdateTick();
                std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
                return updates[0]->state == StateDone && updates[0]->in_flight == 0;
            },
            20000));
        EXPECT_EQ(shownStatus(), c.status);
        // What was read stays near the signed size, whatever the server sends.
        EXPECT_LT(scriptUpdateTotals().file_bytes, 256 * 1024);
        scriptUpdateBack();
        scriptUpdateSetTransferTime(0, 0);
        if (c.installed_a.empty())
            EXPECT_EQ(testTreeSnapshot(f.work.path + "/"), before);
        else
            EXPECT_EQ(f.work.read("games/S/scripts/a.lua"), c.installed_a);
    }
}

TEST(ScriptUpdateSession, AtMostFiveTransfersRunAtOnce) {
    UpdateFixture f;
    std::map<std::string, std::string> files;
    for (int i = 0; i < 7; i++)
        files["scripts/f" + std::to_string(i) + ".lua"] = "content " + std::to_string(i);
    f.publish("/Pickwell/games/P/", files);
    for (auto& [name, content] : files)
        f.server.serveHeld("/Pickwell/games/P/" + name, content);
    ASSERT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "P")));
    ASSERT_TRUE(waitUntil(
        [] {
            scriptUpdateTick();
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            return updates[0]->state == StateConfirm;
        },
        20000));
    scriptUpdateConfirm(true);
    // Each time every transfer started has reached the server (and is held
    // there), one more answer is let go.
    auto inFlight = [] {
        std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
        return updates[0]->in_flight;
    };
    for (auto& [name, content] : files) {
        ASSERT_TRUE(waitUntil([&] { return f.server.heldCount() == inFlight() && inFlight() > 0; }, 20000)) << name;
        f.server.release("/Pickwell/games/P/" + name);
    }
    ASSERT_TRUE(waitUntil(
        [] {
            scriptUpdateTick();
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            return updates[0]->state == StateDone && updates[0]->in_flight == 0;
        },
        20000));
    EXPECT_EQ(shownStatus(), "");
    EXPECT_EQ(f.server.maxHeld(), 5);
    scriptUpdateBack();
    EXPECT_EQ(f.work.read("games/P/scripts/f6.lua"), "content 6");
}

TEST(ScriptUpdateSession, TheScreenShowsTheFirstCauseOfAFailure) {
    UpdateFixture f;
    f.publish("/Pickwell/games/C1/", {{"scripts/a.lua", "a1"}});
    f.publish("/Pickwell/games/common/", {{"lib/u.inc", "u1"}});
    f.server.serve("/Pickwell/games/C1/scripts/a.lua", "aX");
    EXPECT_EQ(updateGame("C1", true), "failed: Error downloading games/C1/scripts/a.lua: SHA-256 mismatch");

    // A record that fails again keeps its place: the cancel fails C1, whose
    // hash list the server holds; common, waiting for the confirmation, fails
    // as its echo; C1's list then ends, cancelled. (The updater's lock is
    // held from the cancel to the echo, so the list cannot end between them.)
    f.server.serveHeld("/Pickwell/games/C1/manifest.sha256", f.publisher.read("out/Pickwell/games/C1/manifest.sha256"));
    ASSERT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "C1")));
    ASSERT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "common")));
    ScriptUpdate* c1 = updates[0];
    ASSERT_TRUE(waitUntil(
        [&] {
            scriptUpdateTick();
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            // common's fetch has ended too: it reaches the confirmation just
            // before its fetch is counted as ended.
            return f.server.heldCount() == 1 && updates[1]->state == StateConfirm && updates[1]->in_flight == 0;
        },
        20000));
    {
        std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
        scriptUpdateCancel();
        scriptUpdateTick();
        EXPECT_EQ(updates[1]->status, UPDATE_TEXT_OTHER_FAILED);
    }
    ASSERT_TRUE(waitUntil(
        [] {
            scriptUpdateTick();
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            return updates[0]->in_flight == 0 && updates[1]->in_flight == 0;
        },
        20000));
    {
        std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
        EXPECT_EQ(scriptUpdateShown(), c1) << scriptUpdateShown()->status;
        EXPECT_NE(c1->status.find("ancelled"), std::string::npos) << c1->status;  // its own cause
    }
    scriptUpdateBack();
}

TEST(ScriptUpdateSession, TheVersionFileComesFromTheUpdateEvenWhileTheCheckRuns) {
    UpdateFixture f;
    f.publish("/Pickwell/games/V1/", {{"scripts/a.lua", "a1"}});
    ASSERT_EQ(updateGame("V1"), "");
    EXPECT_EQ(f.work.read("games/V1/data/version.txt"), "1");
    f.publish("/Pickwell/games/V1/", {{"scripts/a.lua", "a2"}});
    // The check of the new version is still waiting for the server when the
    // user answers Yes.
    f.server.serveHeld("/Pickwell/games/V1/version.txt", f.publisher.read("out/Pickwell/games/V1/version.txt"));
    scriptUpdateCheckStart("V1");
    ASSERT_TRUE(waitUntil([&] { return f.server.heldCount() == 1; }, 10000));
    EXPECT_EQ(updateGame("V1"), "");
    EXPECT_EQ(f.work.read("games/V1/data/version.txt"), "2");
    f.server.release("/Pickwell/games/V1/version.txt");
    ASSERT_TRUE(waitUntil([] { return scriptUpdateCheckGetResult("V1") != UPDATE_CHECK_RUNNING; }, 10000));
    EXPECT_EQ(scriptUpdateCheckGetResult("V1"), UPDATE_CHECK_CURRENT);
    EXPECT_STREQ(scriptUpdateCheckGetLocalVersionString("V1"), "2");
}

TEST(ScriptUpdateSession, RemovingAnOrphanTakesOnlyAnIndexOfTheList) {
    TempDir work(TempDir::ENTER);
    work.write("games/O1/mine.lua", "m");
    work.write("games/O1/other.lua", "o");
    ScriptUpdate* u = scriptUpdateCreate(UpdateModeScripts, "O1");
    u->orphans = {"mine.lua", "other.lua"};
    auto before = testTreeSnapshot(work.path + "/");
    for (int bad : {2, 3, -1, 1 << 30}) {
        scriptUpdateRemoveOrphan(u, bad);
        EXPECT_EQ(u->orphans, (std::vector<std::string>{"mine.lua", "other.lua"})) << bad;
        EXPECT_EQ(u->orphans_removed, 0) << bad;
    }
    EXPECT_EQ(testTreeSnapshot(work.path + "/"), before);
    // The last row of the list.
    scriptUpdateRemoveOrphan(u, 1);
    EXPECT_EQ(u->orphans, (std::vector<std::string>{"mine.lua"}));
    EXPECT_EQ(u->orphans_removed, 1);
    EXPECT_EQ(work.read("games/O1/other.lua.000"), "o");
    EXPECT_EQ(work.read("games/O1/other.lua"), "<missing>");
    scriptUpdateDestroy(&u);
}

// Links at the updater's own names in the working folder lead to a folder
// outside, as an unpacked archive or a sync tool may leave them: neither a
// plain start nor an update follows one, and the update installs.
TEST(ScriptUpdateSession, LinksAtTheUpdatersOwnNamesAreNeverFollowed) {
    const char* names[] = {
        ".pickwell-update",         "games/.pickwell-update", ".pickwell-replaced",
        "games/.pickwell-replaced", ".pickwell-update.lock",  "games/.pickwell-update/journal",
        ".pickwell-update/journal",
    };
    int n = 0;
    for (const char* name : names) {
        for (TestLinkKind kind : {TEST_LINK_TO_FOLDER, TEST_LINK_TO_FILE, TEST_LINK_DANGLING}) {
            SCOPED_TRACE(std::string(name) + " " + TestOutsideFolder::kindName(kind));
            UpdateFixture f;
            std::string game = "K" + std::to_string(n++);
            f.publish("/Pickwell/games/" + game + "/", V1);
            TestOutsideFolder outside;
            auto before = outside.contents();
            std::string link = f.work.file(name);
            outside.link(link, kind);
            EXPECT_TRUE(scriptUpdateRecoverAtStart());
            EXPECT_EQ(outside.contents(), before) << "after a plain start";
            if (!updatePathExists(link.c_str()))
                outside.link(link, kind);
            EXPECT_EQ(updateGame(game), "");
            EXPECT_EQ(outside.contents(), before) << "after an update";
            EXPECT_EQ(f.work.read("games/" + game + "/scripts/a.lua"), "a1");
            EXPECT_FALSE(updatePathIsLink(link.c_str()));
        }
    }
}

// While a first program runs an update, at each point it may have reached, a
// second program starting in the same folder changes nothing and cannot
// start an update of its own.
TEST(ScriptUpdateSession, ASecondProgramLeavesAnUpdateAloneAtEveryPoint) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;  // what the first program has made so far
    } cases[] = {
        {"the update just queued", {}},
        {"a download staged", {{"games/.pickwell-update/stage/L1/scripts/a.lua", "a1"}}},
        {"the apply under way",
         {{"games/.pickwell-update/journal", "pickwell-update-journal\nAPPLYING\nput 10 L1/scripts/a.lua\nat 0\n"},
          {"games/.pickwell-update/stage/L1/scripts/a.lua", "a1"}}},
        {"the program's image moved aside", {{".pickwell-replaced/12-0", "old"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateFixture f;
        f.publish("/Pickwell/games/L1/", V1);
        for (auto& [name, content] : c.files)
            f.work.write(name, content);
        OtherProgram first;
        ASSERT_TRUE(first.holdLock());
        auto before = testTreeSnapshot(f.work.path + "/");

        // Nothing to recover yet is no refusal; anything to recover is left to the first program.
        EXPECT_EQ(scriptUpdateRecoverAtStart(), c.files.empty());
        std::string refused;
        EXPECT_FALSE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "L1"), &refused));
        EXPECT_EQ(refused, UPDATE_TEXT_OTHER_PROGRAM);
        EXPECT_EQ(f.server.requestCount(), 0u);
        EXPECT_EQ(testTreeSnapshot(f.work.path + "/"), before);
    }
}

// A record that joined with no update server set holds no update lock: it
// fails before any request, and neither it nor its failure touches the
// staging folder of a second program that is updating the same folder, also
// when the server is set after the record joined.
TEST(ScriptUpdateSession, ARecordWithoutTheLockLeavesASecondProgramsUpdateAlone) {
    for (bool set_late : {false, true}) {
        SCOPED_TRACE(set_late ? "a server set after the record joined" : "no server set");
        UpdateFixture f;
        f.publish("/Pickwell/games/L2/", V1);
        f.work.write("games/.pickwell-update/stage/L2/scripts/a.lua", "a1");
        OtherProgram first;
        ASSERT_TRUE(first.holdLock());
        auto before = testTreeSnapshot(f.work.path + "/");
        free(settings.update_host);
        settings.update_host = nullptr;
        std::string no_server = updateServerProblem();
        ASSERT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "L2")));
        if (set_late)
            settings.update_host = strdup(f.server.address().c_str());
        ASSERT_TRUE(testRunQueuedUpdates());
        {
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            ScriptUpdate* shown = scriptUpdateShown();
            ASSERT_TRUE(shown);
            EXPECT_TRUE(shown->error);
            EXPECT_EQ(shown->status, set_late ? std::string(UPDATE_TEXT_SERVER_SET_LATE) : no_server);
        }
        scriptUpdateBack();
        EXPECT_EQ(f.server.requestCount(), 0u);
        EXPECT_EQ(testTreeSnapshot(f.work.path + "/"), before);
    }
}

// A second record queued once the first has staged its downloads (the lock
// already held; the second has nothing to fetch): the recovery runs only when
// the lock is taken, so the staged files stay and both records install.
TEST(ScriptUpdateSession, ARecordQueuedAfterTheFirstStagedItsFilesKeepsThem) {
    UpdateFixture f;
    f.publish("/Pickwell/games/Q1/", V1);
    f.publish("/Pickwell/games/common/", {{"lib/util.inc", "u1"}});
    ASSERT_EQ(updateGame("common"), "");
    ASSERT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "Q1")));
    ASSERT_TRUE(waitUntil(
        [] {
            scriptUpdateTick();
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            return updates[0]->state == StateConfirm;
        },
        20000));
    scriptUpdateConfirm(true);
    // Staged, not yet installed: the install waits for a frame.
    ASSERT_TRUE(waitUntil(
        [] {
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            return updates[0]->staged && updates[0]->in_flight == 0;
        },
        20000));
    EXPECT_EQ(f.work.read("games/.pickwell-update/stage/Q1/scripts/a.lua"), "a1");
    ASSERT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "common")));
    EXPECT_EQ(f.work.read("games/.pickwell-update/stage/Q1/scripts/a.lua"), "a1");
    ASSERT_TRUE(testRunQueuedUpdates());
    {
        std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
        ScriptUpdate* shown = scriptUpdateShown();
        ASSERT_TRUE(shown);
        EXPECT_FALSE(shown->error) << shown->status;
    }
    scriptUpdateOrphansOkay();
    scriptUpdateBack();
    EXPECT_EQ(f.work.read("games/Q1/scripts/a.lua"), "a1");
    EXPECT_EQ(f.work.read("games/common/lib/util.inc"), "u1");
    EXPECT_FALSE(std::filesystem::exists(f.work.file("games/.pickwell-update")));
}

TEST(ScriptUpdateSession, AGameNameThatIsNotOneFolderIsRefusedBeforeAnyRequest) {
    for (const char* game : {"a/b", "common/lib", "G1/scripts"}) {
        SCOPED_TRACE(game);
        UpdateFixture f;
        f.publish("/Pickwell/games/G1/", V1);
        auto before = testTreeSnapshot(f.work.path + "/");
        EXPECT_EQ(updateGame(game), "failed: Invalid game name");
        EXPECT_EQ(f.server.requestCount(), 0u);
        EXPECT_EQ(testTreeSnapshot(f.work.path + "/"), before);
    }
}

// The record of the serial installed last, spoiled after an update: without
// it no release can be told from an older one, so an older release signed
// validly (a replay) is never taken; the update is refused, naming the record,
// and nothing changes. A record the user deleted is an installation that has
// never updated. A record that is there but cannot be opened (a link to
// itself, a dangling link; they hold for root too) is no record either way.
// A record an editor saved with one line end still reads: the replay is
// refused as older.
TEST(ScriptUpdateSession, ASerialRecordThatHoldsNoSerialRefusesEveryUpdate) {
    struct Case {
        const char* what;
        std::function<void(TempDir&, const std::string& record)> spoil;
        bool reads = false;  // the record still reads: the replay is refused as older
    } cases[] = {
        {"emptied", [](TempDir& w, const std::string& r) { w.write(r, ""); }},
        {"edited", [](TempDir& w, const std::string& r) { w.write(r, "7 (was 2)"); }},
        {"too long", [](TempDir& w, const std::string& r) { w.write(r, std::string(19, '9')); }},
        {"a folder",
         [](TempDir& w, const std::string& r) {
             std::filesystem::remove(w.file(r));
             std::filesystem::create_directories(w.file(r));
         }},
        {"a link to itself",
         [](TempDir& w, const std::string& r) {
             std::filesystem::remove(w.file(r));
             std::filesystem::create_symlink("update_serial.txt", w.file(r));
         }},
        {"a dangling link",
         [](TempDir& w, const std::string& r) {
             std::filesystem::remove(w.file(r));
             std::filesystem::create_symlink("gone.txt", w.file(r));
         }},
        {"two line ends", [](TempDir& w, const std::string& r) { w.write(r, w.read(r) + "\n\n"); }},
        {"a blank before the line end", [](TempDir& w, const std::string& r) { w.write(r, w.read(r) + " \n"); }},
        {"a line end alone", [](TempDir& w, const std::string& r) { w.write(r, "\n"); }},
        {"saved by an editor", [](TempDir& w, const std::string& r) { w.write(r, w.read(r) + "\n"); }, true},
        {"saved by an editor on Windows", [](TempDir& w, const std::string& r) { w.write(r, w.read(r) + "\r\n"); },
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateFixture f;
        std::string game = "S" + std::to_string(n++), record = "games/" + game + "/data/update_serial.txt";
        f.publish("/Pickwell/games/" + game + "/", V1);
        ASSERT_EQ(updateGame(game), "");
        // The server replays an older release signed validly (serial 0).
        std::vector<TestRow> rows = {{"scripts/a.lua", "a0"}};
        std::string m = testManifestText(rows), list = testHashListText(0, rows, m);
        std::string folder = "/Pickwell/games/" + game + "/";
        f.server.serve(folder + "manifest.txt", m);
        f.server.serve(folder + "manifest.txt.sig", f.spare.sign(folder + "manifest.txt", m));
        f.server.serve(folder + "manifest.sha256", list);
        f.server.serve(folder + "manifest.sha256.sig", f.spare.sign(folder + "manifest.sha256", list));
        f.server.serve(folder + "scripts/a.lua", "a0");
        c.spoil(f.work, record);
        auto before = testTreeSnapshot(f.work.path + "/");
        EXPECT_EQ(updateGame(game), c.reads ? "failed: Refusing an older update"
                                            : "failed: Cannot read " + record +
                                                  ", the record of the update installed last: without it no update "
                                                  "can be told from an older one (delete it to take the server's "
                                                  "release)");
        EXPECT_EQ(testTreeSnapshot(f.work.path + "/"), before);
    }
}
