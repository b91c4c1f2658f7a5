// The version checks and the message of the day against the fake server, with
// a throw-away signing key.
#include "updateCheck.h"

#include "Settings.h"
#include "fakeHttpServer.h"
#include "scriptUpdate.h"
#include "libUtil/loopbackPort.h"
#include "testSigningKey.h"
#include "testSupport.h"
#include "utilFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <vector>

static const std::string VERSION_PATH = "/Pickwell/base/version.txt";
static const std::string MOTD_PATH = "/Pickwell/motd.txt";

static void setUpdateHost(const std::string& host) {
    free(settings.update_host);
    settings.update_host = host.empty() ? nullptr : strdup(host.c_str());
}

// Serves body at path with its signature by key.
static void serveSigned(FakeHttpServer& server, const TestSigningKey& key, const std::string& path,
                        const std::string& body) {
    server.serve(path, body);
    server.serve(path + ".sig", key.sign(path, body));
}

// A program release's signed hash list naming files (the hashes are not read
// by the check), served for version.
static void serveReleaseList(FakeHttpServer& server, const TestSigningKey& key, const std::string& version,
                             const std::vector<std::string>& files) {
    const std::string hash(64, 'a');
    std::string list = "serial 1\nmanifest " + hash + "\n";
    for (const std::string& f : files)
        list += hash + "  " + f + "\n";
    serveSigned(server, key, "/Pickwell/base/" + version + "/manifest.sha256", list);
}

// The program file of the other system, and this system's in another letter case.
static const std::string OTHER_PROGRAM =
    std::string(UPDATE_PROGRAM_FILE) == "PickwellLinux" ? "Pickwell.exe" : "PickwellLinux";
static std::string otherCase(std::string name) {
    for (char& c : name)
        c = (char)(isupper((unsigned char)c) ? tolower((unsigned char)c) : toupper((unsigned char)c));
    return name;
}

// The text of a malformed update_host quoting shown.
static std::string malformedServer(const std::string& shown) {
    return "The update server \"" + shown +
           "\" set by update_host in settings.txt is not host or host:port (port 1-65535), written without \"http://\"";
}

TEST(UpdateServer, SettingGivesHostAndPortOrNamesWhatIsWrong) {
    const std::string none =
        "No update server is set: add to settings.txt the lines Pair, K update_host, V host[:port], EndPair";
    struct Case {
        std::string setting;
        bool ok;
        const char* host;
        int port;
        std::string problem;
    } cases[] = {
        {"updates.example.org", true, "updates.example.org", 80, ""},
        {"127.0.0.1:8080", true, "127.0.0.1", 8080, ""},
        {"h:65535", true, "h", 65535, ""},
        {"h:1", true, "h", 1, ""},
        {"", false, "", 80, none},
        {"h:0", false, "", 80, malformedServer("h:0")},
        {"h:65536", false, "", 80, malformedServer("h:65536")},
        {"host:99999", false, "", 80, malformedServer("host:99999")},
        {"h:", false, "", 80, malformedServer("h:")},
        {":80", false, "", 80, malformedServer(":80")},
        {"h:80x", false, "", 80, malformedServer("h:80x")},
        {"a b", false, "", 80, malformedServer("a b")},
        {"http://host", false, "", 80, malformedServer("http://host")},
        {"host/path", false, "", 80, malformedServer("host/path")},
        {"host:8080/updates", false, "", 80, malformedServer("host:8080/updates")},
        {std::string(300, 'h'), false, "", 80, malformedServer(std::string(200, 'h'))},
        // Control characters are not shown as such.
        {"a\r\nX: y", false, "", 80, malformedServer("a??X: y")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        setUpdateHost(c.setting);
        char host[256] = "junk";
        int port = -1;
        EXPECT_EQ(updateServerGet(host, sizeof(host), &port), c.ok);
        EXPECT_STREQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(updateServerProblem(), c.problem);
    }
    setUpdateHost("");
}

// A malformed server is a failed check that names it, for the program and for
// a game; nothing is sent.
TEST(UpdateCheck, MalformedServerFailsTheChecksWithItsText) {
    IN_FRESH_PROCESS({
        TempDir dir(TempDir::ENTER);
        std::filesystem::create_directories("games/G/data");
        setUpdateHost("http://127.0.0.1:8080");
        updateCheckStart();
        scriptUpdateCheckStart("G");
        EXPECT_EQ(updateCheckGetResult(), 2);
        EXPECT_EQ(updateCheckGetNewestVersionString(), malformedServer("http://127.0.0.1:8080"));
        EXPECT_EQ(updateCheckFailedText(updateCheckGetNewestVersionString()),
                  "Update check failed: " + malformedServer("http://127.0.0.1:8080"));
        EXPECT_EQ(scriptUpdateCheckGetResult("G"), 2);
        EXPECT_EQ(scriptUpdateCheckGetNewestVersionString("G"), malformedServer("http://127.0.0.1:8080"));
        EXPECT_FALSE(motdFetched());
        setUpdateHost("");
    });
}

TEST(UpdateCheck, FailedLineNamesItsCause) {
    EXPECT_EQ(updateCheckFailedText("404 Not Found"), "Update check failed: 404 Not Found");
    EXPECT_EQ(updateCheckFailedText(""), "Update check failed");
    EXPECT_EQ(updateNoProgramText(),
              "The latest release holds no program for this system (" + std::string(UPDATE_PROGRAM_FILE) + ")");
}

// The program check runs once per process, so every case runs in a fresh one.
TEST(UpdateCheck, ProgramVersionIsVerifiedAndCompared) {
    TestSigningKey key, other;
    struct Case {
        const char* what;
        std::function<void(FakeHttpServer&)> serve;
        bool refused_port;
        int result;
        std::string newest;
        bool asks_list = false;  // the newer release's hash list is fetched
    } cases[] = {
        {"same", [&](FakeHttpServer& s) { serveSigned(s, key, VERSION_PATH, "2.73"); }, false, 3, "2.73"},
        // One final line end, as "echo 2.73 > version.txt" leaves, is not part of the version.
        {"line feed", [&](FakeHttpServer& s) { serveSigned(s, key, VERSION_PATH, "2.73\n"); }, false, 3, "2.73"},
        {"cr lf", [&](FakeHttpServer& s) { serveSigned(s, key, VERSION_PATH, "2.73\r\n"); }, false, 3, "2.73"},
        {"two line feeds", [&](FakeHttpServer& s) { serveSigned(s, key, VERSION_PATH, "2.74\n\n"); }, false, 4,
         "2.74\n"},
        {"newer", [&](FakeHttpServer& s) { serveSigned(s, key, VERSION_PATH, "2.74"); }, false, 4, "2.74", true},
        // A newer release is offered when its signed hash list holds this
        // system's program, named exactly; a release for another system only
        // is not offered (6). A list that cannot be had leaves the offer, and
        // the update names the cause.
        {"newer, for this system",
         [&](FakeHttpServer& s) {
             serveSigned(s, key, VERSION_PATH, "2.74");
             serveReleaseList(s, key, "2.74", {"data/a.txt", UPDATE_PROGRAM_FILE});
         },
         false, 4, "2.74", true},
        {"newer, for both systems",
         [&](FakeHttpServer& s) {
             serveSigned(s, key, VERSION_PATH, "2.74");
             serveReleaseList(s, key, "2.74", {OTHER_PROGRAM, UPDATE_PROGRAM_FILE});
         },
         false, 4, "2.74", true},
        {"newer, for the other system only",
         [&](FakeHttpServer& s) {
             serveSigned(s, key, VERSION_PATH, "2.74");
             serveReleaseList(s, key, "2.74", {"data/a.txt", OTHER_PROGRAM});
         },
         false, 6, "2.74", true},
        // A release of a thousand files has a hash list of about 90 KiB,
        // which is read whole like a small one.
        {"newer, a thousand files for the other system only",
         [&](FakeHttpServer& s) {
             serveSigned(s, key, VERSION_PATH, "2.74");
             std::vector<std::string> files = {OTHER_PROGRAM};
             for (int i = 0; i < 1000; i++)
                 files.push_back("data/graphics/tile" + std::to_string(i) + ".png");
             serveReleaseList(s, key, "2.74", files);
         },
         false, 6, "2.74", true},
        {"newer, this system's program in another letter case",
         [&](FakeHttpServer& s) {
             serveSigned(s, key, VERSION_PATH, "2.74\n");
             serveReleaseList(s, key, "2.74", {otherCase(UPDATE_PROGRAM_FILE)});
         },
         false, 6, "2.74", true},
        {"newer, its program below a folder",
         [&](FakeHttpServer& s) {
             serveSigned(s, key, VERSION_PATH, "2.74");
             serveReleaseList(s, key, "2.74", {std::string("bin/") + UPDATE_PROGRAM_FILE});
         },
         false, 6, "2.74", true},
        {"newer, its list signed with another key",
         [&](FakeHttpServer& s) {
             serveSigned(s, key, VERSION_PATH, "2.74");
             serveReleaseList(s, other, "2.74", {OTHER_PROGRAM});
         },
         false, 4, "2.74", true},
        // A version that forms no path is offered as it is (its update fails
        // with "Invalid version text"): no list is asked for with it.
        {"newer, a version that forms no path", [&](FakeHttpServer& s) { serveSigned(s, key, VERSION_PATH, "../x"); },
         false, 4, "../x"},
        {"empty", [&](FakeHttpServer& s) { serveSigned(s, key, VERSION_PATH, ""); }, false, 2,
         "The server's version file is empty"},
        // A version file is a few bytes: one far longer is not read to its end.
        {"oversized", [&](FakeHttpServer& s) { serveSigned(s, key, VERSION_PATH, std::string(8 << 20, '2')); }, false,
         2, "HTTP answer too large"},
        {"404", [&](FakeHttpServer&) {}, false, 2, "404 Not Found"},
        {"refused port", [&](FakeHttpServer&) {}, true, 2, ""},
        {"signature missing", [&](FakeHttpServer& s) { s.serve(VERSION_PATH, "2.74"); }, false, 2,
         "Cannot fetch the signature /Pickwell/base/version.txt.sig: 404 Not Found"},
        {"other key",
         [&](FakeHttpServer& s) {
             s.serve(VERSION_PATH, "2.74");
             s.serve(VERSION_PATH + ".sig", other.sign(VERSION_PATH, "2.74"));
         },
         false, 2, "Cannot verify /Pickwell/base/version.txt"},
        {"other path",
         [&](FakeHttpServer& s) {
             s.serve(VERSION_PATH, "2.74");
             s.serve(VERSION_PATH + ".sig", key.sign("/Pickwell/games/ATITD/version.txt", "2.74"));
         },
         false, 2, "Cannot verify /Pickwell/base/version.txt"},
        // A server sending a byte now and then (each within the time allowed
        // per read) is given up at the check's deadline, which is named; the
        // version file would take 100 s, its signature 64 s. (The deadline
        // leaves the version file time to come at once before its signature.)
        {"version file dripping",
         [&](FakeHttpServer& s) {
             updateCheckSetDeadline(500);
             s.serveDrip(VERSION_PATH, std::string(1000, '2'), 100);
             s.serve(VERSION_PATH + ".sig", key.sign(VERSION_PATH, std::string(1000, '2')));
         },
         false, 2, "Transfer of /Pickwell/base/version.txt took longer than 500 ms"},
        {"signature dripping",
         [&](FakeHttpServer& s) {
             updateCheckSetDeadline(3000);
             s.serve(VERSION_PATH, "2.74");
             s.serveDrip(VERSION_PATH + ".sig", key.sign(VERSION_PATH, "2.74"), 1000);
         },
         false, 2,
         "Cannot fetch the signature /Pickwell/base/version.txt.sig: Transfer of /Pickwell/base/version.txt.sig took "
         "longer than 3 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IN_FRESH_PROCESS({
            testTrustKey(key);
            FakeHttpServer server;
            c.serve(server);
            setUpdateHost(c.refused_port ? "127.0.0.1:" + std::to_string(closedLoopbackPort()) : server.address());
            updateCheckStart();
            int first = updateCheckGetResult();  // the answer may already be in
            EXPECT_TRUE(first == 1 || first == c.result) << first;
            ASSERT_TRUE(waitUntil([] { return updateCheckGetResult() != 1; }, 10000));
            ASSERT_TRUE(waitUntil([] { return motdFetched(); }, 10000));
            EXPECT_EQ(updateCheckGetResult(), c.result);
            if (!c.refused_port) {
                EXPECT_EQ(updateCheckGetNewestVersionString(), c.newest);
            } else {
                EXPECT_STRNE(updateCheckGetNewestVersionString(), "");
            }
            bool asked = false;
            for (const FakeHttpServer::Request& r : server.requests())
                asked = asked || r.path.find("manifest.sha256") != std::string::npos;
            EXPECT_EQ(asked, c.asks_list);
            // A result of 3, 4 or 6 is final: starting again sends nothing
            // more; after a failure the check starts again.
            size_t sent = server.requestCount();
            updateCheckStart();
            if (c.result != 2) {
                EXPECT_EQ(updateCheckGetResult(), c.result);
                EXPECT_EQ(server.requestCount(), sent);
            } else if (!c.refused_port) {
                EXPECT_TRUE(server.waitForRequests(sent + 1));
            }
        });
    }
}

TEST(UpdateCheck, MessageOfTheDayTakesOnlyWebLinks) {
    struct Case {
        std::string body;  // empty: not served (404)
        const char* text;
        const char* url;
    } cases[] = {
        {"http://a.example/x$b", "b", "http://a.example/x"},
        {"https://a.example$b$c", "b$c", "https://a.example"},
        {"a$b", "b", ""},
        {"b", "b", ""},
        {"steam://x$t", "t", ""},
        {std::string(2000, 'x'), nullptr, ""},
        // No message published: nothing is shown.
        {"", "", ""},
        // A message sent a byte now and then (100 s in all) is given up at
        // the check's deadline, which is named.
        {"drip", "Transfer of /Pickwell/motd.txt took longer than 2 s", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 40));
        IN_FRESH_PROCESS({
            FakeHttpServer server;
            if (c.body == "drip") {
                updateCheckSetDeadline(2000);
                server.serveDrip(MOTD_PATH, std::string(1000, 'm'), 100);
            } else if (!c.body.empty()) {
                server.serve(MOTD_PATH, c.body);
            }
            setUpdateHost(server.address());
            updateCheckStart();
            ASSERT_TRUE(waitUntil([] { return motdFetched(); }, 10000));
            EXPECT_EQ(motdGetString(), c.text ? std::string(c.text) : std::string(1023, 'x'));
            EXPECT_STREQ(motdGetURL(), c.url);
        });
    }
}

TEST(UpdateCheck, NoServerSetSendsNothing) {
    IN_FRESH_PROCESS({
        TempDir dir(TempDir::ENTER);
        std::filesystem::create_directories("games/G/data");
        setUpdateHost("");
        updateCheckStart();
        scriptUpdateCheckStart("G");
        EXPECT_EQ(updateCheckGetResult(), 0);
        EXPECT_EQ(scriptUpdateCheckGetResult("G"), 0);
        EXPECT_STREQ(motdGetString(), "");
        EXPECT_STREQ(scriptUpdateCheckGetLocalVersionString("G"), "UNKNOWN");
    });
}

// The backup a finished program update of the Windows build leaves in the
// working folder goes at the next start's check, whatever the server setting;
// the program itself and older backups stay.
TEST(UpdateCheck, TheProgramBackupOfAFinishedUpdateGoesAtTheCheck) {
    enum Server { NONE, MALFORMED, SERVED };
    for (Server kind : {NONE, MALFORMED, SERVED}) {
        SCOPED_TRACE(kind == NONE ? "no server" : kind == MALFORMED ? "a malformed server" : "a server");
        IN_FRESH_PROCESS({
            TempDir dir(TempDir::ENTER);
            dir.write("Pickwell.exe", "new");
            dir.write("Pickwell.exe.000", "old");
            dir.write("Pickwell.exe.001", "older");
            FakeHttpServer server;
            setUpdateHost(kind == NONE ? "" : kind == MALFORMED ? "http://127.0.0.1:1" : server.address());
            updateCheckStart();
            EXPECT_EQ(dir.read("Pickwell.exe.000"), "<missing>");
            EXPECT_EQ(dir.read("Pickwell.exe"), "new");
            EXPECT_EQ(dir.read("Pickwell.exe.001"), "older");
            // The fetches a server starts end before the process does.
            if (kind == SERVED) {
                ASSERT_TRUE(waitUntil([] { return updateCheckGetResult() != 1; }, 10000));
                ASSERT_TRUE(waitUntil([] { return motdFetched(); }, 10000));
            }
            setUpdateHost("");
        });
    }
}

// A fixture folder with games/<game>/data/version.txt files and a server.
struct GameCheckTest : ::testing::Test {
    TempDir dir{TempDir::ENTER};
    TestSigningKey key;
    FakeHttpServer server;
    void SetUp() override {
        testTrustKey(key);
        setUpdateHost(server.address());
    }
    void TearDown() override {
        testTrustNoKeys();
        setUpdateHost("");
    }
    static void writeLocal(const std::string& game, const std::string& text) {
        std::filesystem::create_directories("games/" + game + "/data");
        std::ofstream("games/" + game + "/data/version.txt", std::ios::binary) << text;
    }
    static std::string serverPath(const std::string& game) { return "/Pickwell/games/" + game + "/version.txt"; }
    static bool waitDone(const std::string& game) {
        return waitUntil([&] { return scriptUpdateCheckGetResult(game.c_str()) != 1; }, 10000);
    }
};

TEST_F(GameCheckTest, ComparesTheVerifiedServerTextWithTheLocalOne) {
    TestSigningKey other;
    struct Case {
        const char* game;
        const char* local;   // null: no local file
        std::string served;  // signed body; "404" for none
        bool other_key;
        int result;
        const char* newest;
        const char* local_shown;
    } cases[] = {
        {"Equal", "1.0", "1.0", false, 3, "1.0", "1.0"},
        {"Different", "1.0", "1.1", false, 4, "1.1", "1.0"},
        {"NoLocal", nullptr, "1.1", false, 4, "1.1", "UNKNOWN"},
        {"TrailingLineFeed", "1.0", "1.0\n", false, 3, "1.0", "1.0"},
        {"Missing", "1.0", "404", false, 2, "404 Not Found", "UNKNOWN"},
        {"OtherKey", "1.0", "1.1", true, 2, "Cannot verify /Pickwell/games/OtherKey/version.txt", "UNKNOWN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        std::filesystem::create_directories(std::string("games/") + c.game);
        if (c.local)
            writeLocal(c.game, c.local);
        if (c.served != "404")
            serveSigned(server, c.other_key ? other : key, serverPath(c.game), c.served);
        EXPECT_STREQ(scriptUpdateCheckGetLocalVersionString(c.game), "UNKNOWN");  // never checked
        EXPECT_EQ(scriptUpdateCheckGetResult(c.game), 0);
        scriptUpdateCheckStart(c.game);
        ASSERT_TRUE(waitDone(c.game));
        EXPECT_EQ(scriptUpdateCheckGetResult(c.game), c.result);
        EXPECT_STREQ(scriptUpdateCheckGetNewestVersionString(c.game), c.newest);
        EXPECT_STREQ(scriptUpdateCheckGetLocalVersionString(c.game), c.local_shown);
    }
    // After an update the installed text is the local and the newest one.
    scriptUpdateSetUpToDate("Different", "1.1");
    EXPECT_EQ(scriptUpdateCheckGetResult("Different"), 3);
    EXPECT_STREQ(scriptUpdateCheckGetLocalVersionString("Different"), "1.1");
}

// A game's version file sent a byte now and then (each within the time
// allowed per read; 100 s in all) is given up at the check's deadline: the
// check fails naming the file and the deadline, and a new check can start.
TEST_F(GameCheckTest, ADrippingServerIsGivenUpAtTheDeadline) {
    struct Deadline {
        Deadline() { updateCheckSetDeadline(500); }
        ~Deadline() { updateCheckSetDeadline(0); }
    } deadline;
    writeLocal("Dripping", "1.0");
    server.serveDrip(serverPath("Dripping"), std::string(1000, '1'), 100);
    server.serve(serverPath("Dripping") + ".sig", key.sign(serverPath("Dripping"), std::string(1000, '1')));
    scriptUpdateCheckStart("Dripping");
    ASSERT_TRUE(waitDone("Dripping")) << "the check still runs";
    EXPECT_EQ(scriptUpdateCheckGetResult("Dripping"), 2);
    EXPECT_STREQ(scriptUpdateCheckGetNewestVersionString("Dripping"),
                 "Transfer of /Pickwell/games/Dripping/version.txt took longer than 500 ms");
    size_t sent = server.requestCount();
    scriptUpdateCheckStart("Dripping");
    EXPECT_TRUE(server.waitForRequests(sent + 1));
}

TEST_F(GameCheckTest, GitCheckoutIsNeverFetched) {
    std::filesystem::create_directories("games/Dev/.git");
    serveSigned(server, key, serverPath("Dev"), "9");
    serveSigned(server, key, serverPath("Probe"), "9");
    scriptUpdateCheckStart("Dev");
    EXPECT_EQ(scriptUpdateCheckGetResult("Dev"), 5);
    // A later check of another game is the first request the server sees.
    scriptUpdateCheckStart("Probe");
    ASSERT_TRUE(waitDone("Probe"));
    ASSERT_EQ(server.requestCount(), 2u);  // the file and its signature
    for (const FakeHttpServer::Request& r : server.requests())
        EXPECT_EQ(r.path.find("/Dev/"), std::string::npos) << r.path;
}

// Many checks completing on workers while the main thread reads the results
// and texts (run by hand under ThreadSanitizer too). The 400 requests take
// seconds under wine and a minute on a loaded machine, where one of them can
// wait longer than the client's usual 30 s for its answer: the requests get
// the test's own deadline, which only ends a check that never completes.
TEST_F(GameCheckTest, ManyChecksCompleteWhileTheMainThreadPolls) {
    const int n = 200, deadline_ms = 120000;
    struct RequestTimeout {
        explicit RequestTimeout(int ms) {
            fetchSetTimeout(ms);
            updateCheckSetDeadline(ms);
        }
        ~RequestTimeout() {
            fetchSetTimeout(0);
            updateCheckSetDeadline(0);
        }
    } request_timeout(deadline_ms);
    auto game = [](int i) { return "G" + std::to_string(i); };
    auto local_text = [](int i) { return std::string(i % 2 ? "1" : "0"); };
    for (int i = 0; i < n; i++) {
        writeLocal(game(i), local_text(i));
        serveSigned(server, key, serverPath(game(i)), "1");
    }
    for (int i = 0; i < n; i++)
        scriptUpdateCheckStart(game(i).c_str());
    bool torn = false;
    // The texts read right after a check was first seen done: already final.
    std::vector<std::string> newest_when_done(n), local_when_done(n);
    std::vector<bool> seen_done(n);
    bool all_done = waitUntil(
        [&] {
            int done = 0;
            for (int i = 0; i < n && !torn; i++) {
                int r = scriptUpdateCheckGetResult(game(i).c_str());
                // Texts are read whatever the state, each right after its
                // result: a pending check shows pending or final texts, never
                // torn ones, and a check seen done already shows its final ones.
                std::string newest = scriptUpdateCheckGetNewestVersionString(game(i).c_str());
                std::string local = scriptUpdateCheckGetLocalVersionString(game(i).c_str());
                if (r != 1) {
                    if (!seen_done[i]) {
                        seen_done[i] = true;
                        newest_when_done[i] = newest;
                        local_when_done[i] = local;
                    }
                    done++;
                    continue;
                }
                torn = !(newest == "" || newest == "1") || !(local == "UNKNOWN" || local == local_text(i));
                EXPECT_FALSE(torn) << game(i) << " pending shows newest \"" << newest << "\", local \"" << local
                                   << "\"";
            }
            return torn || done == n;
        },
        deadline_ms);
    ASSERT_FALSE(torn);
    ASSERT_TRUE(all_done);
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(game(i));
        EXPECT_EQ(scriptUpdateCheckGetResult(game(i).c_str()), i % 2 ? 3 : 4);
        EXPECT_STREQ(scriptUpdateCheckGetNewestVersionString(game(i).c_str()), "1");
        EXPECT_STREQ(scriptUpdateCheckGetLocalVersionString(game(i).c_str()), local_text(i).c_str());
        EXPECT_EQ(newest_when_done[i], "1");
        EXPECT_EQ(local_when_done[i], local_text(i));
    }
}
