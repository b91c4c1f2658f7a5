// The program update: only from the install folder, only for a version text
// that may form a path, the new program staged with mode 0755, and the restart
// by exec with no descriptor but 0-2 handed on.
#include "testPaths.h"
#include "scriptUpdate.h"

#include "Settings.h"
#include "appRelease.h"
#include "childWaitSupport.h"
#include "fakeHttpServer.h"
#include "scriptUpdateApply.h"
#include "testSigningKey.h"
#include "testSupport.h"
#include "updateServeSupport.h"
#include "updateProgramData.h"
#include "updateTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>

namespace {

std::string running_program;  // what the seam below reports

// A stand-in for the new program: records its arguments, its folder, its
// ignored signals ("SigIgn:" and the mask in hex) and its open descriptors,
// then ends.
const char NEW_PROGRAM[] =
    "#!/bin/sh\n"
    "# new\n"
    "{ echo \"args:$*\"; echo \"pwd:$PWD\"; grep SigIgn /proc/$$/status; ls -l /proc/$$/fd; } > restart.log\n";

// A stand-in for a program file as a release build leaves it: body, then the
// lines of the version, the release serial and the release keys (hex, one
// blank between two) it was built with. (Ends the script before them, so that
// it still runs as body when started.)
std::string builtProgram(const std::string& body, const std::string& version, long long serial,
                         const std::string& keys) {
    return body + "exit 0\npickwell-version " + version + "\npickwell-release-serial " + std::to_string(serial) +
           "\npickwell-release-keys " + keys + "\n";
}

// The rows of the files a program release holds besides its program (the
// licence and the data the program needs to start), as small stand-ins.
std::vector<TestRow> programDataRows() {
    std::vector<TestRow> rows;
    for (const std::string& name : updateProgramDataNeeded())
        rows.push_back({name, "stand-in for " + name});
    return rows;
}

// Writes those files below folder of dir.
void writeProgramData(TempDir& dir, const std::string& folder) {
    for (const TestRow& r : programDataRows())
        dir.write(folder + "/" + r.name, r.content);
}

// Makes a key pair with the signing tool at private_path and public_path;
// the public key as hex ("" when keygen failed).
std::string makeKey(const std::string& private_path, const std::string& public_path);

// Serves a program publication of version with the files rows, signed by key.
void publishBase(FakeHttpServer& server, const TestSigningKey& key, const std::string& version,
                 const std::vector<TestRow>& rows) {
    std::string folder = "/Pickwell/base/" + version + "/";
    std::string manifest = testManifestText(rows), list = testHashListText(1, rows, manifest);
    server.serve(folder + "manifest.txt", manifest);
    server.serve(folder + "manifest.txt.sig", key.sign(folder + "manifest.txt", manifest));
    server.serve(folder + "manifest.sha256", list);
    server.serve(folder + "manifest.sha256.sig", key.sign(folder + "manifest.sha256", list));
    for (const TestRow& r : rows)
        server.serve(folder + r.name, r.content);
}

// Runs the queued program update to its end; returns the shown status, with
// "failed: " before it when it failed. The records stay for the caller.
std::string runBase(const char* version) {
    EXPECT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeBase, version)));
    bool done = waitUntil(
        [] {
            scriptUpdateTick();
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            ScriptUpdate* u = updates[0];
            // A program update asks nothing: the downloads start once the files are compared.
            if (u->state == StateConfirm)
                scriptUpdateConfirm(true);
            return u->state == StateDone && u->in_flight == 0;
        },
        20000);
    EXPECT_TRUE(done);
    std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
    return (updates[0]->error ? "failed: " : "") + updates[0]->status;
}

void clearUpdates() {
    std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
    for (ScriptUpdate* u : updates)
        scriptUpdateDestroy(&u);
    updates.clear();
    updateLockRelease();
}

struct ProgramFixture {
    TempDir work{TempDir::ENTER};
    FakeHttpServer server;
    TestSigningKey key;
    ProgramFixture() {
        testTrustNoKeys();
        testTrustKey(key);
        free(settings.update_host);
        settings.update_host = strdup(server.address().c_str());
        work.write("LICENSE.TXT", "licence");
        work.write("PickwellLinux", "#!/bin/sh\n# old\n");
        running_program = work.file("PickwellLinux");
        scriptUpdateSetHost({nullptr, nullptr});
    }
    ~ProgramFixture() {
        clearUpdates();
        testTrustNoKeys();
        free(settings.update_host);
        settings.update_host = nullptr;
    }
};

const std::string TOOL = testBinaryPath("/tools/pickwell-sign");

// Runs the signing tool with args; its exit status, and its standard output
// in *out when out is not null.
int runTool(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::string command = TOOL;
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    std::string text;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        text.append(buf, n);
    int status = pclose(p);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the signing tool with args; its exit status, and what it printed on
// either stream in *out.
int runToolText(const std::vector<std::string>& args, std::string* out) {
    std::string command = TOOL;
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    out->clear();
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        out->append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string makeKey(const std::string& private_path, const std::string& public_path) {
    std::string hex;
    if (runTool({"keygen", private_path, public_path}, &hex) != 0 || hex.size() != 65)
        return "";
    return hex.substr(0, 64);
}

// Serves every file below root at its path below "/".
void serveRoot(FakeHttpServer& server, const std::string& root) {
    for (auto& [name, content] : testTreeSnapshot(root + "/"))
        server.serve("/" + name, content);
}

// The restart rows' child (the case RestartChild below): the part it runs
// ("restart", "start", or "press:" and the root of an Update press), and the
// running program the seam reports there.
const char CHILD_PART[] = "PICKWELL_RESTART_CHILD";
const char CHILD_PROGRAM[] = "PICKWELL_RESTART_CHILD_PROGRAM";

// Runs part in this test program started afresh in the working folder, as
// program, and waits for its end; its wait status, or -1 (a failure of the
// test) when it could not start or did not end. What it printed is left in
// *output.
//
// Not a fork: a fork copies this process with every lock as it stands at
// that moment, and the lock of another thread (the server's, the worker
// pool's, the address checker's allocator, which has no fork handlers, or the
// updater's own) is then held in the copy by a thread the copy does not have:
// the child's recovery, which takes the updater's lock and allocates at every
// step, waits for it for ever. A program started afresh holds no lock but its
// own.
int runChildPart(const std::string& part, const std::string& program, std::string* output) {
    TempDir out;
    const std::string output_path = out.file("output.txt");
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=ScriptUpdateProgram.RestartChild";
    std::string part_env = std::string(CHILD_PART) + "=" + part,
                program_env = std::string(CHILD_PROGRAM) + "=" + program;
    std::vector<char*> env = {(char*)part_env.c_str(), (char*)program_env.c_str()};
    for (char** e = environ; *e; e++)
        env.push_back(*e);
    env.push_back(nullptr);
    char* argv[] = {(char*)self.c_str(), (char*)filter.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int failed = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        ADD_FAILURE() << "cannot start the child for " << part << ": " << strerror(failed);
        return -1;
    }
    int status = testWaitChild(pid, "the child for " + part);
    *output = out.read("output.txt");
    return status;
}

}  // namespace

const char* scriptUpdateTestExePath() {
    return running_program.c_str();
}

// The child of the restart rows (runChildPart): in the working folder it was
// started in, the restart with a listening socket open and SIGPIPE ignored,
// or the recovery of a start or of an Update press, what the window is told
// appended to told.txt. It ends with status 3 when nothing was started in its
// place.
TEST(ScriptUpdateProgram, RestartChild) {
    const char* part = getenv(CHILD_PART);
    if (!part)
        GTEST_SKIP() << "runs as the child of the restart rows";
    running_program = getenv(CHILD_PROGRAM) ? getenv(CHILD_PROGRAM) : "";
    scriptUpdateSetHost({nullptr, nullptr, [](const char* title, const char* text) {
                             FILE* out = fopen("told.txt", "a");
                             fprintf(out, "%s: %s\n", title, text);
                             fclose(out);
                         }});
    if (!strcmp(part, "restart")) {
        int sock = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (sock < 0 || bind(sock, (sockaddr*)&addr, sizeof(addr)) != 0 || listen(sock, 1) != 0)
            _exit(4);
        signal(SIGPIPE, SIG_IGN);
        scriptUpdateRestart();
    } else if (!strcmp(part, "start")) {
        scriptUpdateRecoverAtStart();
    } else {
        scriptUpdatePendingBefore(part + strlen("press:"));
    }
    fflush(stdout);
    _exit(3);
}

TEST(ScriptUpdateProgram, InstallsTheNewProgramExecutableAndRestartsItByExec) {
    ProgramFixture f;
    publishBase(f.server, f.key, "2.74", {{"PickwellLinux", NEW_PROGRAM}, {"data/readme.txt", "r"}});
    EXPECT_EQ(runBase("2.74"), "");
    EXPECT_EQ(g_back_state, 0);
    EXPECT_EQ(f.work.read("PickwellLinux"), NEW_PROGRAM);
    EXPECT_EQ(f.work.read("PickwellLinux.000"), "#!/bin/sh\n# old\n");
    EXPECT_EQ(f.work.read("data/update_serial.base.txt"), "1");
    EXPECT_NE(f.work.read("data/manifest.base.txt"), "<missing>");
    struct stat st;
    ASSERT_EQ(stat(f.work.file("PickwellLinux").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    // The restart replaces the process; a listening socket it held is closed,
    // and SIGPIPE, which the program ignores, is at its default again.
    std::string output;
    int status = runChildPart("restart", running_program, &output);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    std::string log = f.work.read("restart.log");
    EXPECT_NE(log.find("args:--restart\n"), std::string::npos) << log;
    EXPECT_NE(log.find("pwd:" + f.work.path + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("socket:"), std::string::npos) << log;
    size_t sig = log.find("SigIgn:");
    unsigned long long ignored = ~0ULL;
    ASSERT_NE(sig, std::string::npos) << log;
    ASSERT_EQ(sscanf(log.c_str() + sig, "SigIgn: %llx", &ignored), 1) << log;
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << log;

    // A later release drops a file the user never changed and changes the
    // program, installed by the last update and never changed either: a
    // program update keeps both as their backups all the same.
    clearUpdates();
    const std::string newer_program = std::string(NEW_PROGRAM) + "# 2.75\n";
    publishBase(f.server, f.key, "2.75", {{"PickwellLinux", newer_program}});
    EXPECT_EQ(runBase("2.75"), "");
    EXPECT_EQ(f.work.read("data/readme.txt"), "<missing>");
    EXPECT_EQ(f.work.read("data/readme.txt.000"), "r");
    EXPECT_EQ(f.work.read("PickwellLinux"), newer_program);
    EXPECT_EQ(f.work.read("PickwellLinux.000"), NEW_PROGRAM);
}

TEST(ScriptUpdateProgram, RefusedOutsideTheInstallFolderOrForAnUnsafeVersion) {
    struct Case {
        const char* version;
        bool other_folder;
        std::string error;
    } cases[] = {
        {"2.74", true, "Program update must run from the install folder"},
        {"2.74\n", false, "Invalid version text"},
        {"../x", false, "Invalid version text"},
        {"", false, "Invalid version text"},
    };
    for (const Case& c : cases) {
        ProgramFixture f;
        publishBase(f.server, f.key, "2.74", {{"PickwellLinux", NEW_PROGRAM}});
        if (c.other_folder)
            running_program = f.work.write("elsewhere/PickwellLinux", "#!/bin/sh\n");
        auto before = testTreeSnapshot(f.work.path + "/");
        EXPECT_EQ(runBase(c.version), "failed: " + c.error) << c.version;
        EXPECT_EQ(f.server.requestCount(), 0u) << c.version;
        EXPECT_EQ(testTreeSnapshot(f.work.path + "/"), before) << c.version;
    }
}

// A program release that holds no program for this system, exactly as this
// system's program is named, installs nothing: it would copy the other
// files (the other system's program among them) and leave the installation
// offered the same release after every restart. Nothing but the signed list
// and manifest is fetched. A release for both systems installs.
TEST(ScriptUpdateProgram, AReleaseWithoutThisSystemsProgramInstallsNothing) {
    const std::string refused = "failed: The latest release holds no program for this system (PickwellLinux)";
    struct Case {
        const char* what;
        std::vector<TestRow> rows;
        std::string status;
    } cases[] = {
        {"the Windows program only", {{"Pickwell.exe", "MZ new"}, {"data/readme.txt", "r"}}, refused},
        {"this program in another letter case", {{"pickwelllinux", NEW_PROGRAM}}, refused},
        {"this program below a folder", {{"bin/PickwellLinux", NEW_PROGRAM}}, refused},
        {"no program", {{"data/readme.txt", "r"}}, refused},
        {"both programs", {{"Pickwell.exe", "MZ new"}, {"PickwellLinux", NEW_PROGRAM}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFixture f;
        publishBase(f.server, f.key, "2.74", c.rows);
        auto before = testTreeSnapshot(f.work.path + "/");
        EXPECT_EQ(runBase("2.74"), c.status);
        if (!c.status.empty()) {
            EXPECT_EQ(testTreeSnapshot(f.work.path + "/"), before);
            for (const FakeHttpServer::Request& r : f.server.requests())
                EXPECT_TRUE(r.path.find("/manifest.") != std::string::npos) << r.path;
        } else {
            EXPECT_EQ(f.work.read("PickwellLinux"), NEW_PROGRAM);
        }
    }
}

TEST(ScriptUpdateProgram, AccessProbeUsesItsOwnTemporaryFile) {
    TempDir work(TempDir::ENTER);
    work.write("LICENSE.TXT", "licence");
    auto before = testTreeSnapshot(work.path + "/");
    EXPECT_TRUE(testHasAccess());
    EXPECT_EQ(testTreeSnapshot(work.path + "/"), before);
}

// The operator's path: a key made with the tool, two releases published into
// separate server folders with the serial carried by hand, each verified
// before it is served, and the program updated from them.
TEST(ScriptUpdateProgram, ReleasesPublishedVerifiedAndServedWithTheSigningTool) {
    ProgramFixture f;
    testTrustNoKeys();
    TempDir publisher;
    std::string priv = publisher.file("release.pem"), pub = publisher.file("release.pub"), hex;
    ASSERT_EQ(runTool({"keygen", priv, pub}, &hex), 0);
    EXPECT_EQ(hex.size(), 65u) << hex;                  // 64 hex digits, the form of the build option
    testTrustPublicKey(publisher.read("release.pub"));  // what the keyed build trusts
    const std::string key_hex = hex.substr(0, 64);
    // A key is never made over an existing one.
    const std::string priv_bytes = publisher.read("release.pem"), pub_bytes = publisher.read("release.pub");
    EXPECT_NE(runTool({"keygen", priv, pub}), 0);
    EXPECT_EQ(publisher.read("release.pem"), priv_bytes);
    EXPECT_EQ(publisher.read("release.pub"), pub_bytes);

    publisher.write("src/PickwellLinux", builtProgram(NEW_PROGRAM, "2.74", 1, key_hex));
    publisher.write("src/data/readme.txt", "r1");
    writeProgramData(publisher, "src");
    publisher.write("src/.git/config", "[remote] url = secret");  // a dot folder is not published
    std::string root1 = publisher.file("site1"), root2 = publisher.file("site2");
    // A first release names its serial; later ones in the same folder count on.
    EXPECT_NE(runTool({"publish", priv, publisher.file("src"), "/Pickwell/base/2.74/", root1}), 0);
    ASSERT_EQ(runTool({"publish", priv, publisher.file("src"), "/Pickwell/base/2.74/", root1, "--serial", "1"}), 0);
    EXPECT_EQ(publisher.read("site1/Pickwell/base/version.txt"), "2.74");
    std::string serial;
    ASSERT_EQ(runTool({"serial", root1, "/Pickwell/base/2.74/"}, &serial), 0);
    EXPECT_EQ(serial, "1\n");
    EXPECT_EQ(runTool({"verify", pub, root1, "/Pickwell/base/2.74/"}), 0);
    EXPECT_FALSE(std::filesystem::exists(root1 + "/Pickwell/base/2.74/.git"));
    EXPECT_EQ(publisher.read("site1/Pickwell/base/2.74/manifest.txt").find(".git"), std::string::npos);

    // The next release goes into a fresh folder: the serial is carried on.
    publisher.write("src/PickwellLinux", builtProgram(NEW_PROGRAM, "2.75", 2, key_hex));
    publisher.write("src/data/readme.txt", "r2");
    ASSERT_EQ(runTool({"publish", priv, publisher.file("src"), "/Pickwell/base/2.75/", root2, "--serial", "2"}), 0);
    EXPECT_EQ(runTool({"verify", pub, root2, "/Pickwell/base/2.75/"}), 0);

    // What verify refuses: another key, a changed file, a stale version file,
    // and a collection holding a name the updater keeps for itself.
    TempDir other;
    ASSERT_EQ(runTool({"keygen", other.file("k.pem"), other.file("k.pub")}), 0);
    EXPECT_NE(runTool({"verify", other.file("k.pub"), root2, "/Pickwell/base/2.75/"}), 0);
    publisher.write("site2/Pickwell/base/2.75/data/readme.txt", "rX");
    EXPECT_NE(runTool({"verify", pub, root2, "/Pickwell/base/2.75/"}), 0);
    publisher.write("site2/Pickwell/base/2.75/data/readme.txt", "r2");
    const std::string version2 = publisher.read("site2/Pickwell/base/version.txt"),
                      version2_sig = publisher.read("site2/Pickwell/base/version.txt.sig");
    std::filesystem::copy_file(root1 + "/Pickwell/base/version.txt", root2 + "/Pickwell/base/version.txt",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(root1 + "/Pickwell/base/version.txt.sig", root2 + "/Pickwell/base/version.txt.sig",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_NE(runTool({"verify", pub, root2, "/Pickwell/base/2.75/"}), 0);
    publisher.write("site2/Pickwell/base/version.txt", version2);
    publisher.write("site2/Pickwell/base/version.txt.sig", version2_sig);
    for (const char* reserved : {"data/manifest.base.txt", "version.txt", "data/update_serial.base.txt"}) {
        TempDir src;
        src.write("PickwellLinux", NEW_PROGRAM);
        src.write(reserved, "x");
        EXPECT_NE(runTool({"publish", priv, src.path, "/Pickwell/base/2.76/", root2, "--serial", "4"}), 0) << reserved;
        EXPECT_FALSE(std::filesystem::exists(root2 + "/Pickwell/base/2.76")) << reserved;
    }
    publisher.write("src/PickwellLinux", builtProgram(NEW_PROGRAM, "2.75", 3, key_hex));
    ASSERT_EQ(runTool({"publish", priv, publisher.file("src"), "/Pickwell/base/2.75/", root2, "--serial", "3"}), 0);
    EXPECT_EQ(runTool({"verify", pub, root2, "/Pickwell/base/2.75/"}), 0);

    // What publish refuses without writing anything: a server folder without
    // its final "/", and a serial not above the one already published there.
    const auto site2 = testTreeSnapshot(root2 + "/");
    publisher.write("src/data/readme.txt", "r3");
    struct Refused {
        const char* what;
        std::vector<std::string> args;
    } refused[] = {
        {"program folder without its final /", {"/Pickwell/base/2.76", root2, "--serial", "4"}},
        {"game folder without its final /", {"/Pickwell/games/Garden", root2, "--serial", "4"}},
        {"the serial published there", {"/Pickwell/base/2.75/", root2, "--serial", "3"}},
        {"a serial below it", {"/Pickwell/base/2.75/", root2, "--serial", "2"}},
    };
    for (const Refused& r : refused) {
        std::vector<std::string> args = {"publish", priv, publisher.file("src")};
        args.insert(args.end(), r.args.begin(), r.args.end());
        EXPECT_NE(runTool(args), 0) << r.what;
        EXPECT_EQ(testTreeSnapshot(root2 + "/"), site2) << r.what;
    }
    publisher.write("src/data/readme.txt", "r2");

    // What verify refuses in a publication changed after it was signed: a
    // manifest whose text was changed and signed again (the hash list still
    // names the text published), and a signature with one byte more.
    const std::string manifest_rel = "site2/Pickwell/base/2.75/manifest.txt";
    const std::string manifest = publisher.read(manifest_rel), manifest_sig = publisher.read(manifest_rel + ".sig");
    ASSERT_NE(manifest.find("\nEnd\n"), std::string::npos) << manifest;
    std::string changed = manifest;
    changed.replace(changed.find("\nEnd\n"), 5, "\n\tauthor someone\nEnd\n");
    publisher.write(manifest_rel, changed);
    ASSERT_EQ(runTool({"sign", priv, "/Pickwell/base/2.75/manifest.txt", publisher.file(manifest_rel)}), 0);
    EXPECT_NE(runTool({"verify", pub, root2, "/Pickwell/base/2.75/"}), 0);
    publisher.write(manifest_rel, manifest);
    publisher.write(manifest_rel + ".sig", manifest_sig + "x");
    EXPECT_NE(runTool({"verify", pub, root2, "/Pickwell/base/2.75/"}), 0);
    publisher.write(manifest_rel + ".sig", manifest_sig);
    EXPECT_EQ(runTool({"verify", pub, root2, "/Pickwell/base/2.75/"}), 0);

    // What verify refuses in a publication made and signed by hand: a name
    // that installs at one of the updater's own records, in another case or
    // with a dot at its end, which the program refuses however the server
    // folder reads. The same publication with a plain name verifies.
    struct HandMade {
        std::string folder, version_path, version, name, refusal;  // refusal "": verifies
    } hand_made[] = {
        {"/Pickwell/base/2.80/", "/Pickwell/base/version.txt", "2.80", "data/notes.txt", ""},
        {"/Pickwell/base/2.80/", "/Pickwell/base/version.txt", "2.80", "data/version.txt.",
         "invalid file name data/version.txt."},
        {"/Pickwell/games/Garden/", "/Pickwell/games/Garden/version.txt", "7", "Data/Manifest.txt",
         "invalid file name Data/Manifest.txt"},
    };
    for (const HandMade& h : hand_made) {
        SCOPED_TRACE(h.folder + h.name);
        TempDir site;
        std::vector<TestRow> rows = {{"scripts/a.lua", "a"}, {h.name, "x"}};
        if (h.folder.find("/base/") != std::string::npos)
            for (const TestRow& r : programDataRows())
                rows.push_back(r);
        std::string hand_manifest = testManifestText(rows);
        std::string list = testHashListText(1, rows, hand_manifest, h.version);
        std::map<std::string, std::string> files = {{h.folder + "manifest.txt", hand_manifest},
                                                    {h.folder + "manifest.sha256", list},
                                                    {h.version_path, h.version}};
        for (auto& [path, body] : files) {
            site.write(path.substr(1), body);
            ASSERT_EQ(runTool({"sign", priv, path, site.file(path.substr(1))}), 0);
        }
        for (const TestRow& r : rows)
            site.write(h.folder.substr(1) + r.name, r.content);
        std::string text;
        int status = runToolText({"verify", pub, site.path, h.folder}, &text);
        if (h.refusal.empty()) {
            EXPECT_EQ(status, 0) << text;
        } else {
            EXPECT_EQ(status, 1) << text;
            EXPECT_NE(text.find(h.refusal), std::string::npos) << text;
        }
    }

    // Served, the newer release installs; the older one is refused after it.
    serveRoot(f.server, root2);
    EXPECT_EQ(runBase("2.75"), "");
    EXPECT_EQ(f.work.read("PickwellLinux"), builtProgram(NEW_PROGRAM, "2.75", 3, key_hex));
    EXPECT_EQ(f.work.read("data/readme.txt"), "r2");
    EXPECT_EQ(f.work.read("data/update_serial.base.txt"), "3");
    clearUpdates();
    serveRoot(f.server, root1);
    EXPECT_EQ(runBase("2.74"), "failed: Refusing an older update");
    EXPECT_EQ(f.work.read("data/readme.txt"), "r2");
}

// A program update killed after the new program file was moved in but before
// the commit: the recovery at the next start (the new program), or at the next
// Update press (the program's or a game's, which recovers every root), rolls
// the files back and must then not go on as the new version, but start the
// program now in place. Killed after the commit, the new program runs and its
// recovery finishes the backups without a restart. A restart that fails (the
// program put back cannot be run) is told in the window.
TEST(ScriptUpdateProgram, ARecoveryThatChangesTheProgramRunsTheProgramInPlace) {
    struct Case {
        const char* what;
        const char* state;
        const char* root;            // the root of the Update press, or null for a start
        bool elsewhere;              // the running program is not the install folder's
        bool cannot_run = false;     // the program put back has no permission to run
        bool games_pending = false;  // the games' folder holds an update that cannot be undone
    } cases[] = {
        {"an undo at a start", "APPLYING", nullptr, false},
        {"an undo at the program's Update", "APPLYING", "", false},
        {"an undo at a game's Update", "APPLYING", "games/", false},
        {"a roll-forward at a start", "COMMITTED", nullptr, false},
        {"a roll-forward at the program's Update", "COMMITTED", "", false},
        {"a roll-forward at a game's Update", "COMMITTED", "games/", false},
        {"an undo at a start of a program run from elsewhere", "APPLYING", nullptr, true},
        {"an undo at the Update of a program run from elsewhere", "APPLYING", "", true},
        {"an undo at a start whose restart fails", "APPLYING", nullptr, false, true},
        {"an undo at a start whose restart fails, a games' update pending", "APPLYING", nullptr, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFixture f;
        bool undo = !strcmp(c.state, "APPLYING");
        const std::string old_program = "#!/bin/sh\necho \"old:$*\" > restart.log\n",
                          new_program = "#!/bin/sh\necho \"new:$*\" > restart.log\n";
        f.work.write("PickwellLinux", new_program);
        chmod(f.work.file("PickwellLinux").c_str(), 0755);
        f.work.write(".pickwell-update/old/PickwellLinux", old_program);
        chmod(f.work.file(".pickwell-update/old/PickwellLinux").c_str(), c.cannot_run ? 0644 : 0755);
        f.work.write(".pickwell-update/journal",
                     std::string("pickwell-update-journal\n") + c.state + "\nput 11 PickwellLinux\nat 0\n");
        if (c.games_pending) {
            f.work.write("games/.pickwell-update/journal", "not a journal\n");
            f.work.write("games/.pickwell-update/old/G/scripts/a.lua", "mine");
        }
        // The running program is the new file (another name for it, as the
        // system's own link to a running program keeps pointing at its file),
        // or a program elsewhere, which no recovery here restarts.
        if (c.elsewhere)
            f.work.write("running", new_program);
        else
            ASSERT_EQ(link(f.work.file("PickwellLinux").c_str(), f.work.file("running").c_str()), 0);
        // What the window is told is kept in told.txt; status 3: nothing
        // was started in the child's place.
        std::string output;
        int status = runChildPart(c.root ? std::string("press:") + c.root : "start", f.work.file("running"), &output);
        bool restarts = undo && !c.elsewhere && !c.cannot_run;
        EXPECT_TRUE(WIFEXITED(status)) << status << "\n" << output;
        EXPECT_EQ(WEXITSTATUS(status), restarts ? 0 : 3) << output;
        EXPECT_EQ(f.work.read("PickwellLinux"), undo ? old_program : new_program);
        EXPECT_EQ(f.work.read("restart.log"), restarts ? "old:--restart\n" : "<missing>");
        std::string told = f.work.read("told.txt");
        if (c.cannot_run) {
            std::string program = std::filesystem::canonical(f.work.path).string() + "/PickwellLinux";
            EXPECT_EQ(told, std::string(UPDATE_TEXT_PENDING_TITLE) +
                                ": The program was changed by finishing an interrupted update and must be started "
                                "again: Cannot restart " +
                                program + ": Permission denied" +
                                (c.games_pending ? "\n\n" + updatePending("games/") : std::string()) + "\n");
        } else {
            EXPECT_EQ(told, "<missing>");
        }
        if (!undo) {
            EXPECT_EQ(f.work.read("PickwellLinux.000"), old_program);
        }
        EXPECT_FALSE(std::filesystem::exists(f.work.file(".pickwell-update")));
    }
}

// A program release naming one of the updater's own files (the lock, the
// journal, staging, a game's records) is refused before anything is fetched,
// in any letter case and with the dots and blanks Windows drops; other files
// under games/ install.
TEST(ScriptUpdateProgram, AReleaseNamingTheUpdatersOwnFilesIsRefused) {
    struct Case {
        std::string name;
        bool refused;
    } cases[] = {
        {".pickwell-update.lock", true},           {".pickwell-update/journal", true},
        {"games/.pickwell-update/journal", true},  {".pickwell-replaced/12-0", true},
        {"games/G/data/update_serial.txt", true},  {"games/G/data/manifest.txt", true},
        {"games/G/data/version.txt", true},        {"games/G/data/last_updated.bin", true},
        {"data/update_serial.base.txt", true},     {"GAMES/G/Data/Update_Serial.TXT", true},
        {"games/G/data/update_serial.txt.", true}, {"games/G/data /update_serial.txt", true},
        {"games/G/data/readme.txt", false},        {"games/G/scripts/data/update_serial.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        f.work.write("games/G/data/update_serial.txt", "7");
        publishBase(f.server, f.key, "2.74", {{"PickwellLinux", NEW_PROGRAM}, {c.name, "0"}});
        auto before = testTreeSnapshot(f.work.path + "/");
        if (c.refused) {
            EXPECT_EQ(runBase("2.74"), "failed: Cannot read manifest file: invalid file name " + c.name);
            EXPECT_EQ(testTreeSnapshot(f.work.path + "/"), before);
        } else {
            EXPECT_EQ(runBase("2.74"), "");
            EXPECT_EQ(f.work.read(c.name), "0");
        }
        EXPECT_EQ(f.work.read("games/G/data/update_serial.txt"), "7");
    }
}

// keygen makes a new pair or nothing: a name that is taken (a key, a link to
// a file, a dangling link) is never written through or replaced, and a pair
// that cannot be written whole leaves no file, not even a temporary one.
TEST(ScriptUpdateProgram, KeygenMakesANewPairOrNothing) {
    struct Case {
        const char* what;
        std::string private_name, public_name;
        std::string refusal;  // "" when the pair is made
    };
    std::vector<Case> cases = {
        {"a new pair", "new.pem", "new.pub", ""},
        {"a new private key beside an existing public key", "new.pem", "old.pub",
         "old.pub exists already (a file): keygen never overwrites a key file"},
        {"an existing private key", "old.pem", "new.pub",
         "old.pem exists already (a file): keygen never overwrites a key file"},
        {"a link to a file at the public key's name", "new.pem", "link.pub",
         "link.pub exists already (a symbolic link to target.txt): keygen never overwrites a key file"},
        {"a dangling link at the private key's name", "dangling.pem", "new.pub",
         "dangling.pem exists already (a symbolic link to nowhere): keygen never overwrites a key file"},
        {"one file for both", "new.key", "new.key", "the private and the public key need two files"},
        {"a public key in a folder that is not there", "new.pem", "missing/new.pub",
         "missing/new.pub: No such file or directory"},
        {"a link to itself at the private key's name", "loop", "new.pub",
         "loop exists already (a symbolic link to loop): keygen never overwrites a key file"},
        {"a folder at the public key's name", "new.pem", "locked",
         "locked exists already (a folder): keygen never overwrites a key file"},
        // A name that cannot be looked at is named with its cause.
        {"a private key below a loop of links", "loop/new.pem", "new.pub",
         "loop/new.pem for a new key: Too many levels of symbolic links"},
        {"a public key below a file", "new.pem", "old.pub/new.pub", "old.pub/new.pub for a new key: Not a directory"},
    };
    // (The superuser searches any folder.)
    if (geteuid() != 0)
        cases.push_back({"a private key in a folder that may not be searched", "locked/new.pem", "new.pub",
                         "locked/new.pem for a new key: Permission denied"});
    // Every entry of the folder (links as links) with its content or target.
    auto listing = [](const std::string& folder) {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            std::string name = e.path().filename().string();
            if (e.is_symlink())
                out[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
            else
                updateReadDiskFile(e.path().string().c_str(), &out[name]);
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir keys;
        keys.write("old.pem", "the publisher's private key");
        keys.write("old.pub", "the public key every release trusts");
        keys.write("target.txt", "a file of the publisher's");
        std::filesystem::create_symlink("target.txt", keys.file("link.pub"));
        std::filesystem::create_symlink("nowhere", keys.file("dangling.pem"));
        std::filesystem::create_symlink("loop", keys.file("loop"));
        std::filesystem::create_directory(keys.file("locked"));
        ASSERT_EQ(chmod(keys.file("locked").c_str(), 0), 0);
        struct Unlock {  // so that the temporary folder can go
            std::string folder;
            ~Unlock() { chmod(folder.c_str(), 0755); }
        } unlock{keys.file("locked")};
        const auto before = listing(keys.path);
        std::string text;
        int status = runToolText({"keygen", keys.file(c.private_name), keys.file(c.public_name)}, &text);
        if (!c.refusal.empty()) {
            EXPECT_EQ(status, 1) << text;
            EXPECT_NE(text.find(c.refusal + "\n"), std::string::npos) << text;
            EXPECT_EQ(text.find("pickwell-sign: "), 0u) << text;
            EXPECT_EQ(listing(keys.path), before);
            continue;
        }
        ASSERT_EQ(status, 0) << text;
        auto after = listing(keys.path);
        EXPECT_EQ(after.size(), before.size() + 2);
        EXPECT_EQ(after.erase(c.private_name) + after.erase(c.public_name), 2u);
        EXPECT_EQ(after, before);
        std::string pub = keys.read(c.public_name), hex;
        ASSERT_EQ(pub.size(), 32u);
        for (unsigned char b : pub)
            hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
        EXPECT_EQ(text, hex + "\n");
        EXPECT_NE(keys.read(c.private_name).find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
        struct stat st;
        ASSERT_EQ(stat(keys.file(c.private_name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// What publish refuses, writing nothing, each with its own cause: a release
// holding one of the updater's own files, a name the updater does not
// install or one too long for it, a serial the program cannot read (given or
// counted on), serial 0, a serial not above the live one (given, or the
// release the site's version file names), a program built with another
// release serial or version than the one it is published under, a link in
// the source (named by its own path there), and an option's value of the
// wrong form (named).
TEST(ScriptUpdateProgram, PublishRefusesOwnFilesUnreadableSerialsAndTheLiveSerial) {
    const std::string max = "999999999999999999", base = "/Pickwell/base/2.74/", game = "/Pickwell/games/G/";
    // A name of 512 bytes below the collection, in parts a folder can hold.
    const std::string long_name = std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(110, 'f');
    TempDir keys;
    std::string priv = keys.file("release.pem"), pub = keys.file("release.pub");
    const std::string key_hex = makeKey(priv, pub);
    ASSERT_EQ(key_hex.size(), 64u);
    const std::string built = "\npickwell-release-serial ";                 // the line a release build carries
    const std::string built_as = "ELF\npickwell-version ";                  // the line of the version it is built as
    const std::string keyed = "\npickwell-release-keys " + key_hex + "\n";  // the keys it trusts
    const std::string refused_link = ": it is a symbolic link (put the file itself there)";
    struct Case {
        const char* what;
        std::string folder, file;  // the release: PickwellLinux or a.lua, and this file
        long long earlier;         // the serial already published in the folder, or -1
        std::vector<std::string> options;
        std::string refusal;              // "" when it publishes
        std::string serial;               // the serial published
        std::string program = "";         // the release's PickwellLinux ("": built for each publication)
        std::string earlier_folder = "";  // where the earlier serial is published ("": the folder)
        std::string site_version = "";    // written to the site's base/version.txt after it, when not ""
        std::string link = "";            // file is a symbolic link to this, when not ""
        int status = 1;                   // the exit status of a refusal
    } cases[] = {
        {"a name with a backslash",
         game,
         "scripts\\a.lua",
         -1,
         {"--serial", "2"},
         "refusing the file name scripts\\a.lua: it is no name the updater installs (backslash)",
         ""},
        {"a name with a control character",
         game,
         "a\x01.lua",
         -1,
         {"--serial", "2"},
         "refusing the file name a\x01.lua: it is no name the updater installs (control character)",
         ""},
        {"a name of 512 bytes",
         game,
         long_name,
         -1,
         {"--serial", "2"},
         "refusing the file name " + long_name + ": it is 512 bytes long, and the updater takes names of at most 511",
         ""},
        {"a name of 511 bytes", game, long_name.substr(1), -1, {"--serial", "2"}, "", "2"},
        {"serial 0 into a new folder",
         game,
         "",
         -1,
         {"--serial", "0"},
         "serial 0 is no release's serial: the first release is --serial 1",
         ""},
        {"serial 0 written with zeros",
         base,
         "",
         -1,
         {"--serial", "000"},
         "serial 0 is no release's serial: the first release is --serial 1",
         ""},
        {"a program with its serial but no version line",
         base,
         "",
         -1,
         {"--serial", "8"},
         "src/PickwellLinux: it is no build of the program (it carries no version line, as every build "
         "does): copy the program built for this release there",
         "",
         "ELF" + built + "8\n"},
        {"a program built with another serial",
         base,
         "",
         -1,
         {"--serial", "9"},
         "src/PickwellLinux was built with the release serial 8, not 9: build it with -DPICKWELL_RELEASE_SERIAL=9 "
         "(a program built without one says 0)",
         "",
         built_as + "2.74" + built + "8\n" + keyed},
        {"a program built without a serial",
         base,
         "",
         -1,
         {"--serial", "1"},
         "src/PickwellLinux was built with the release serial 0, not 1: build it with -DPICKWELL_RELEASE_SERIAL=1 "
         "(a program built without one says 0)",
         "",
         built_as + "2.74" + built + "0\n" + keyed},
        {"a game's serial in a program release",
         base,
         "games/G/data/update_serial.txt",
         -1,
         {"--serial", "2"},
         "refusing the file name games/G/data/update_serial.txt: the updater keeps that name for its own records or "
         "files",
         ""},
        {"another case",
         base,
         "Games/G/DATA/Update_Serial.txt",
         -1,
         {"--serial", "2"},
         "refusing the file name Games/G/DATA/Update_Serial.txt: the updater keeps that name for its own records or "
         "files",
         ""},
        {"a game's manifest",
         base,
         "games/G/data/manifest.txt",
         -1,
         {"--serial", "2"},
         "refusing the file name games/G/data/manifest.txt: the updater keeps that name for its own records or files",
         ""},
        {"the game's own serial in another case",
         game,
         "Data/update_serial.TXT",
         -1,
         {"--serial", "2"},
         "refusing the file name Data/update_serial.TXT: the updater keeps that name for its own records or files",
         ""},
        {"a folder named games inside a game", game, "games/H/data/update_serial.txt", -1, {"--serial", "2"}, "", "2"},
        {"the largest serial", base, "", -1, {"--serial", max}, "", max},
        {"above the largest",
         base,
         "",
         -1,
         {"--serial", "1000000000000000000"},
         "serial 1000000000000000000 is above the largest the program reads, " + max,
         ""},
        {"counted on past the largest",
         game,
         "",
         999999999999999999LL,
         {},
         "serial 1000000000000000000 is above the largest the program reads, " + max,
         ""},
        {"zeros in front", base, "", -1, {"--serial", "0000000000000000000042"}, "", "42"},
        {"equal to the live serial",
         base,
         "",
         -1,
         {"--serial", "5", "--live-serial", "5"},
         "serial 5 is not above the live serial 5",
         ""},
        {"below the live serial",
         base,
         "",
         -1,
         {"--serial", "4", "--live-serial", "5"},
         "serial 4 is not above the live serial 5",
         ""},
        {"counted on to the live serial",
         game,
         "",
         4,
         {"--live-serial", "5"},
         "serial 5 is not above the live serial 5",
         ""},
        {"above the live serial", base, "", -1, {"--serial", "6", "--live-serial", "5"}, "", "6"},
        {"an unreadable live serial",
         base,
         "",
         -1,
         {"--serial", "6", "--live-serial", "1" + max},
         "serial 1" + max + " is above the largest the program reads, " + max,
         ""},
        // The program's version: the folder's name, or the release is refused.
        {"a program built as its version",
         base,
         "",
         -1,
         {"--serial", "8"},
         "",
         "8",
         built_as + "2.74" + built + "8\n" + keyed},
        {"a program built as another version",
         base,
         "",
         -1,
         {"--serial", "2"},
         "src/PickwellLinux was built as version 2.77, not 2.74: build it with -DPICKWELL_VERSION=2.74, or publish "
         "it in /Pickwell/base/2.77/",
         "",
         built_as + "2.77" + built + "2\n" + keyed},
        {"the last version line counts",
         base,
         "",
         -1,
         {"--serial", "2"},
         "src/PickwellLinux was built as version 2.73, not 2.74: build it with -DPICKWELL_VERSION=2.74, or publish "
         "it in /Pickwell/base/2.73/",
         "",
         built_as + "2.74" + built + "2\n" + keyed + "\npickwell-version 2.73\n"},
        // The live serial read in the site: the release its version file names.
        {"not above the site's live release",
         base,
         "",
         7,
         {"--serial", "7"},
         "/Pickwell/base/version.txt names the live release /Pickwell/base/2.73/: serial 7 is not above its serial 7",
         "",
         "",
         "/Pickwell/base/2.73/"},
        {"a version file an editor saved",
         base,
         "",
         7,
         {"--serial", "6"},
         "/Pickwell/base/version.txt names the live release /Pickwell/base/2.73/: serial 6 is not above its serial 7",
         "",
         "",
         "/Pickwell/base/2.73/",
         "2.73\n"},
        {"above the site's live release", base, "", 7, {"--serial", "8"}, "", "8", "", "/Pickwell/base/2.73/"},
        {"a version file naming no release",
         base,
         "",
         7,
         {"--serial", "8"},
         "/Pickwell/base/version.txt names the live release /Pickwell/base/2.70/, whose hash list cannot be read: "
         "without its serial a new release cannot be told from an older one",
         "",
         "",
         "/Pickwell/base/2.73/",
         "2.70"},
        {"a game's serial, whatever the program's",
         game,
         "",
         3,
         {"--serial", "1"},
         "",
         "1",
         "",
         "/Pickwell/base/2.73/"},
        // Links in the source, named by their own path there.
        {"a link to a file of the source",
         game,
         "b.lua",
         -1,
         {"--serial", "1"},
         "refusing b.lua" + refused_link,
         "",
         "",
         "",
         "",
         "a.lua"},
        {"a link to a file outside",
         game,
         "s/secret.txt",
         -1,
         {"--serial", "1"},
         "refusing s/secret.txt" + refused_link,
         "",
         "",
         "",
         "",
         "../../secret.txt"},
        {"a link to a folder outside",
         game,
         "lib",
         -1,
         {"--serial", "1"},
         "refusing lib" + refused_link,
         "",
         "",
         "",
         "",
         ".."},
        {"a dangling link",
         game,
         "gone.lua",
         -1,
         {"--serial", "1"},
         "refusing gone.lua" + refused_link,
         "",
         "",
         "",
         "",
         "nothing-here"},
        // An option's value of the wrong form is named.
        {"a version with a blank",
         game,
         "",
         -1,
         {"--serial", "1", "--version", "2.74 beta"},
         "--version \"2.74 beta\" is not 1-32 letters, digits, \".\", \"_\" or \"-\"",
         "",
         "",
         "",
         "",
         "",
         2},
        {"a serial with a letter",
         game,
         "",
         -1,
         {"--serial", "1x"},
         "--serial \"1x\" is not a whole number",
         "",
         "",
         "",
         "",
         "",
         2},
        {"a live serial below 0",
         game,
         "",
         -1,
         {"--serial", "1", "--live-serial", "-1"},
         "--live-serial \"-1\" is not a whole number",
         "",
         "",
         "",
         "",
         "",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir publisher;
        // The release for the publication in folder with serial: a program
        // release's program as built for it, a game's script.
        auto writeRelease = [&](const std::string& folder, long long serial) {
            const std::string programs = "/Pickwell/base/";
            if (folder.compare(0, programs.size(), programs) != 0) {
                publisher.write("src/a.lua", "x");
                return;
            }
            std::string version = folder.substr(programs.size(), folder.size() - programs.size() - 1);
            writeProgramData(publisher, "src");
            publisher.write("src/PickwellLinux",
                            c.program.empty() ? builtProgram("ELF\n", version, serial, key_hex) : c.program);
        };
        std::string root = publisher.file("site"), src = publisher.file("src"), text;
        if (c.earlier >= 0) {
            std::string earlier_folder = c.earlier_folder.empty() ? c.folder : c.earlier_folder;
            writeRelease(earlier_folder, c.earlier);
            std::vector<std::string> first = {
                "publish", priv, src, earlier_folder, root, "--serial", std::to_string(c.earlier)};
            ASSERT_EQ(runToolText(first, &text), 0) << text;
        }
        writeRelease(c.folder, c.serial.empty() ? 0 : std::stoll(c.serial));
        if (!c.site_version.empty())
            publisher.write("site/Pickwell/base/version.txt", c.site_version);
        publisher.write("secret.txt", "the publisher's own");
        if (!c.link.empty()) {
            std::filesystem::create_directories(std::filesystem::path(src + "/" + c.file).parent_path());
            std::filesystem::create_symlink(c.link, src + "/" + c.file);
        } else if (!c.file.empty()) {
            publisher.write("src/" + c.file, "0");
        }
        auto before = testTreeSnapshot(root + "/");
        std::vector<std::string> args = {"publish", priv, src, c.folder, root};
        args.insert(args.end(), c.options.begin(), c.options.end());
        int status = runToolText(args, &text);
        if (!c.refusal.empty()) {
            EXPECT_EQ(status, c.status) << text;
            // (A path in the text is named from the temporary folder.)
            EXPECT_NE(text.find(c.refusal + "\n"), std::string::npos) << text;
            EXPECT_EQ(text.find("pickwell-sign: "), 0u) << text;
            EXPECT_EQ(testTreeSnapshot(root + "/"), before);
            continue;
        }
        ASSERT_EQ(status, 0) << text;
        EXPECT_EQ(runToolText({"serial", root, c.folder}, &text), 0);
        EXPECT_EQ(text, c.serial + "\n");
        EXPECT_EQ(runToolText({"verify", pub, root, c.folder}, &text), 0) << text;
    }
    // The program as built carries the lines publish reads: its version and
    // its release serial. (In a tree of shared libraries, as the sanitizer
    // trees are, its application library carries them; a release is one file.)
    std::string program;
    ASSERT_TRUE(updateReadDiskFile(testBinaryPath("/app/PickwellLinux").c_str(), &program));
    if (updateReleaseSerialFind(program.data(), program.size()) < 0)
        updateReadDiskFile(testBinaryPath("/app/libpickwell_app.so").c_str(), &program);
    EXPECT_EQ(updateReleaseVersionFind(program.data(), program.size()), PICKWELL_RELEASE_VERSION);
    EXPECT_EQ(updateReleaseSerialFind(program.data(), program.size()), atoll(PICKWELL_RELEASE_SERIAL_TEXT));
}

// A program release is published only with its program, a build of it: a
// release folder the program was never copied into (the guide's cp line
// failed), or one holding another file at the program's name (a script, a
// folder, a file carrying only one of the lines every build carries), would
// be offered to every installation for ever or installed and started in the
// program's place, also under a name Windows takes for the program's. A
// program that does not trust the key the release is signed with would
// install and then refuse every later release; a program named in another
// letter case is looked up by no system. Each refusal names the file and
// writes nothing; a release that publishes says which systems it serves.
TEST(ScriptUpdateProgram, PublishTakesAProgramReleaseOnlyWithItsBuiltProgram) {
    TempDir keys;
    std::string priv = keys.file("release.pem"), pub = keys.file("release.pub");
    const std::string key = makeKey(priv, pub), other = makeKey(keys.file("other.pem"), keys.file("other.pub"));
    ASSERT_EQ(key.size(), 64u);
    ASSERT_EQ(other.size(), 64u);
    const std::string built = builtProgram("ELF\n", "2.74", 8, key);
    const std::string no_build = ": it is no build of the program (it carries no ";
    const std::string rebuild = ", as every build does): copy the program built for this release there";
    const std::string no_program =
        "refusing SRC: a program release holds its program at its top, and neither SRC/PickwellLinux nor "
        "SRC/Pickwell.exe is there (an installed prefix's bin/ and share/pickwell/ are no release). Lay the release "
        "out in a folder of its own as docs/releasing.md shows, the program and the contents of the build's "
        "share/pickwell/ (LICENSE.TXT, data/, games/) at its top, and publish that folder:\n  mkdir -p "
        "release-2.74\n  cp build-release/app/PickwellLinux release-2.74/\n  cp -r build-release/share/pickwell/. "
        "release-2.74/";
    auto without_key = [&](const std::string& name, const std::string& has) {
        return "refusing SRC/" + name + ": it was built without the release key " + key +
               ", so it could verify no later update (its built-in keys: " + has +
               "): build it with -DPICKWELL_RELEASE_KEYS=" + key +
               " (or the public key file keygen wrote with this key)";
    };
    auto inexact = [](const std::string& name) {
        return "refusing SRC/" + name +
               ": a system's program is named exactly PickwellLinux (Linux) or Pickwell.exe (Windows), as that "
               "system looks it up: give it its exact name";
    };
    const std::string serves_linux =
        "It serves Linux (PickwellLinux) only: it reaches no installation of Windows (Pickwell.exe), which is told "
        "that the latest release holds no program for its system; to serve both, put both programs in one release "
        "folder.";
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;  // the release folder, besides the program's data
        std::string refusal;                       // "" when it publishes; SRC stands for the folder
        std::string served = "";                   // the line naming the systems served, when it publishes
    } cases[] = {
        {"the program never copied in", {{"data/readme.txt", "r"}}, no_program},
        {"a folder at the program's name", {{"PickwellLinux/readme.txt", "r"}}, no_program},
        {"the program in a folder below the top", {{"bin/PickwellLinux", built}}, no_program},
        {"a two-line shell script",
         {{"PickwellLinux", "#!/bin/sh\necho replaced\n"}},
         "refusing SRC/PickwellLinux" + no_build + "version line" + rebuild},
        {"a version line without the serial line",
         {{"PickwellLinux", "ELF\npickwell-version 2.74\n"}},
         "refusing SRC/PickwellLinux" + no_build + "release serial line" + rebuild},
        // A program of a build that carried no keys line.
        {"the version and serial lines without the keys line",
         {{"PickwellLinux", "ELF\npickwell-version 2.74\npickwell-release-serial 8\n"}},
         "refusing SRC/PickwellLinux" + no_build + "release keys line" + rebuild},
        {"a built program beside a Windows program that is none",
         {{"PickwellLinux", built}, {"Pickwell.exe", "MZ"}},
         "refusing SRC/Pickwell.exe" + no_build + "version line" + rebuild},
        {"the Windows program in another letter case",
         {{"PickwellLinux", built}, {"pickwell.EXE", "@echo off\n"}},
         "refusing SRC/pickwell.EXE" + no_build + "version line" + rebuild},
        {"the Windows program with a dot and a blank at its end",
         {{"PickwellLinux", built}, {"Pickwell.exe .", "@echo off\n"}},
         "refusing SRC/Pickwell.exe ." + no_build + "version line" + rebuild},
        // A build of the program named in another letter case serves no
        // system: the release holds no program.
        {"the Linux program built, in another letter case", {{"pickwelllinux", built}}, no_program},
        {"the Windows program built, in another letter case, beside the Linux program",
         {{"PickwellLinux", built}, {"PICKWELL.EXE", built}},
         inexact("PICKWELL.EXE")},
        // The keys the program trusts: the release key, or no release.
        {"a program built without a release key",
         {{"PickwellLinux", builtProgram("ELF\n", "2.74", 8, "")}},
         without_key("PickwellLinux", "none")},
        {"a program built with another key",
         {{"PickwellLinux", builtProgram("ELF\n", "2.74", 8, other)}},
         without_key("PickwellLinux", other)},
        {"the Windows program built with another key",
         {{"PickwellLinux", built}, {"Pickwell.exe", builtProgram("ELF\n", "2.74", 8, other)}},
         without_key("Pickwell.exe", other)},
        {"a program built with the old and the new key",
         {{"PickwellLinux", builtProgram("ELF\n", "2.74", 8, other + " " + key)}},
         "",
         serves_linux},
        {"the Linux program alone", {{"PickwellLinux", built}}, "", serves_linux},
        {"the Windows program alone",
         {{"Pickwell.exe", built}},
         "",
         "It serves Windows (Pickwell.exe) only: it reaches no installation of Linux (PickwellLinux), which is told "
         "that the latest release holds no program for its system; to serve both, put both programs in one release "
         "folder."},
        {"both programs",
         {{"PickwellLinux", built}, {"Pickwell.exe", built}},
         "",
         "It serves Linux (PickwellLinux), Windows (Pickwell.exe)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir publisher;
        std::string src = publisher.file("release-2.74"), root = publisher.file("site"), text;
        writeProgramData(publisher, "release-2.74");
        for (const auto& [name, content] : c.files)
            publisher.write("release-2.74/" + name, content);
        int status = runToolText({"publish", priv, src, "/Pickwell/base/2.74/", root, "--serial", "8"}, &text);
        if (c.refusal.empty()) {
            ASSERT_EQ(status, 0) << text;
            EXPECT_NE(text.find("\n" + c.served + "\n"), std::string::npos) << text;
            EXPECT_EQ(runToolText({"verify", pub, root, "/Pickwell/base/2.74/"}, &text), 0) << text;
            EXPECT_NE(text.find("\n" + c.served + "\n"), std::string::npos) << text;
            for (const auto& [name, content] : c.files)
                EXPECT_EQ(publisher.read("site/Pickwell/base/2.74/" + name), content) << name;
            continue;
        }
        std::string refusal = c.refusal;
        for (size_t at; (at = refusal.find("SRC")) != std::string::npos;)
            refusal.replace(at, 3, src);
        EXPECT_EQ(status, 1) << text;
        EXPECT_NE(text.find("pickwell-sign: " + refusal + "\n"), std::string::npos) << text;
        EXPECT_FALSE(std::filesystem::exists(root)) << "nothing is published";
    }
}

// verify checks a program release as publish does: a publication made and
// signed by hand whose program does not trust the key it is verified with
// is refused, naming the program and the build option.
TEST(ScriptUpdateProgram, VerifyRefusesAProgramThatDoesNotTrustTheKey) {
    TempDir keys;
    std::string priv = keys.file("release.pem"), pub = keys.file("release.pub");
    const std::string key = makeKey(priv, pub), other = makeKey(keys.file("other.pem"), keys.file("other.pub"));
    ASSERT_EQ(key.size(), 64u);
    ASSERT_EQ(other.size(), 64u);
    struct Case {
        const char* what;
        std::string program;
        std::string refusal;  // "" when it verifies
    } cases[] = {
        {"built with the key", builtProgram("ELF\n", "2.74", 8, key), ""},
        {"built with the old and the new key", builtProgram("ELF\n", "2.74", 8, other + " " + key), ""},
        {"built without a key", builtProgram("ELF\n", "2.74", 8, ""), "(its built-in keys: none)"},
        {"built with another key", builtProgram("ELF\n", "2.74", 8, other), "(its built-in keys: " + other + ")"},
        {"no keys line", "ELF\npickwell-version 2.74\npickwell-release-serial 8\n", "(its built-in keys: none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir site;
        const std::string folder = "/Pickwell/base/2.74/";
        std::vector<TestRow> rows = programDataRows();
        rows.push_back({"PickwellLinux", c.program});
        rows.push_back({"data/readme.txt", "r"});
        std::string manifest = testManifestText(rows), list = testHashListText(8, rows, manifest);
        std::map<std::string, std::string> files = {{folder + "manifest.txt", manifest},
                                                    {folder + "manifest.sha256", list},
                                                    {"/Pickwell/base/version.txt", "2.74"}};
        for (auto& [path, body] : files) {
            site.write(path.substr(1), body);
            ASSERT_EQ(runTool({"sign", priv, path, site.file(path.substr(1))}), 0);
        }
        for (const TestRow& r : rows)
            site.write(folder.substr(1) + r.name, r.content);
        std::string text;
        int status = runToolText({"verify", pub, site.path, folder}, &text);
        if (c.refusal.empty()) {
            EXPECT_EQ(status, 0) << text;
            continue;
        }
        EXPECT_EQ(status, 1) << text;
        EXPECT_NE(text.find("pickwell-sign: refusing " + site.file("Pickwell/base/2.74/PickwellLinux") +
                            ": it was built without the release key " + key + ", so it could verify no later update " +
                            c.refusal + ": build it with -DPICKWELL_RELEASE_KEYS=" + key),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find(": OK"), std::string::npos) << text;
    }
}

// Every game's update fetches the common scripts with it, so a game published
// into a site that holds none warns (the publication goes ahead), with the
// command that publishes an empty common collection; that command, run as
// printed, publishes one that verifies, and the warning is gone. Publishing
// common itself, a program, or a game beside common warns of nothing.
TEST(ScriptUpdateProgram, PublishingAGameIntoASiteWithoutCommonScriptsWarnsWithTheFix) {
    TempDir keys;
    std::string priv = keys.file("release.pem"), pub = keys.file("release.pub");
    const std::string key = makeKey(priv, pub);
    ASSERT_EQ(key.size(), 64u);
    const std::string warning = ": warning: ";
    struct Case {
        const char* what;
        std::vector<std::string> first;  // server folders published before, in order
        std::string folder;              // the folder published
        bool warns;
    } cases[] = {
        {"a game into an empty site", {}, "/Pickwell/games/G/", true},
        {"a game beside a program", {"/Pickwell/base/2.74/"}, "/Pickwell/games/G/", true},
        {"a game beside common", {"/Pickwell/games/common/"}, "/Pickwell/games/G/", false},
        {"common itself", {}, "/Pickwell/games/common/", false},
        {"a program", {}, "/Pickwell/base/2.74/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir publisher;
        publisher.write("game/scripts/a.lua", "a");
        publisher.write("program/PickwellLinux", builtProgram("ELF\n", "2.74", 1, key));
        writeProgramData(publisher, "program");
        const std::string root = publisher.file("site");
        auto source = [&](const std::string& folder) {
            return publisher.file(folder.find("/base/") != std::string::npos ? "program" : "game");
        };
        std::string text;
        for (const std::string& folder : c.first)
            ASSERT_EQ(runToolText({"publish", priv, source(folder), folder, root, "--serial", "1"}, &text), 0) << text;
        ASSERT_EQ(runToolText({"publish", priv, source(c.folder), c.folder, root, "--serial", "1"}, &text), 0) << text;
        if (!c.warns) {
            EXPECT_EQ(text.find(warning), std::string::npos) << text;
            continue;
        }
        const std::string command = "  mkdir -p games-src/common && " + TOOL + " publish " + priv +
                                    " games-src/common /Pickwell/games/common/ " + root + " --serial 1\n";
        EXPECT_NE(text.find("pickwell-sign" + warning + root +
                            "/Pickwell/games/common/ holds no publication, and every update of a game fetches the "
                            "common scripts with it: until they are published every game update fails. Publish them "
                            "(an empty folder when there are no shared scripts):\n" +
                            command),
                  std::string::npos)
            << text;
        // The command as printed, run where the operator works.
        ASSERT_EQ(
            system(
                ("cd '" + publisher.path + "' && " + command.substr(2, command.size() - 3) + " > /dev/null").c_str()),
            0);
        EXPECT_EQ(runToolText({"verify", pub, root, "/Pickwell/games/common/"}, &text), 0) << text;
        EXPECT_NE(text.find("serial 1, version 1, 0 files: OK"), std::string::npos) << text;
        ASSERT_EQ(runToolText({"publish", priv, source(c.folder), c.folder, root}, &text), 0) << text;
        EXPECT_EQ(text.find(warning), std::string::npos) << text;
    }
}

// The other side of that warning, where a user meets it: a game's update
// (the game's scripts and common together) from a server that publishes no
// common scripts says so and whom to tell; any other failure of common, or a
// game without its own list, keeps the text of its cause. Nothing installs.
TEST(ScriptUpdateProgram, AGameUpdateFromAServerWithoutCommonScriptsSaysWhomToTell) {
    const std::string common = "/Pickwell/games/common/";
    struct Case {
        const char* what;
        std::function<void(FakeHttpServer&)> spoil;
        std::string status;
    } cases[] = {
        {"no common scripts published",
         [&](FakeHttpServer& s) {
             s.remove(common + "manifest.sha256");
             s.remove(common + "manifest.txt");
         },
         "The update server publishes no common scripts, which every game's update needs "
         "(/Pickwell/games/common/manifest.sha256: 404 Not Found): tell the operator of the server"},
        {"common's manifest missing beside its list", [&](FakeHttpServer& s) { s.remove(common + "manifest.txt"); },
         "/Pickwell/games/common/manifest.txt: 404 Not Found"},
        {"common's list failing otherwise",
         [&](FakeHttpServer& s) { s.serveStatus(common + "manifest.sha256", "500 Internal Server Error"); },
         "/Pickwell/games/common/manifest.sha256: 500 Internal Server Error"},
        {"the game's own list missing", [&](FakeHttpServer& s) { s.remove("/Pickwell/games/G/manifest.sha256"); },
         "/Pickwell/games/G/manifest.sha256: 404 Not Found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFixture f;
        f.work.write("games/G/scripts/a.lua", "mine");
        testServeRelease(f.server, f.key, 1,
                         {{"/Pickwell/games/G/", {{"scripts/a.lua", "a1"}}}, {common, {{"lib/u.inc", "u1"}}}});
        c.spoil(f.server);
        auto before = testTreeSnapshot(f.work.path + "/");
        ASSERT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "G")));
        ASSERT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "common")));
        ASSERT_TRUE(testRunQueuedUpdates());
        {
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            ScriptUpdate* shown = scriptUpdateShown();
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->error);
            EXPECT_EQ(shown->status, c.status);
        }
        EXPECT_EQ(testTreeSnapshot(f.work.path + "/"), before);
    }
}

// A program release is what a user's folder becomes: every installation that
// updated before deletes each file of its last release that the new one does
// not list. So publish and verify refuse a release that lacks a file the
// program needs to start (the program copied alone, an installed prefix's
// bin/, the prefix itself with or without the program at its top), naming
// each and how to lay a release out; publish names every file of the live
// release that the new one drops, also when it publishes. The releases are
// laid out from the build's own share/pickwell/, as the operator does.
TEST(ScriptUpdateProgram, PublishAndVerifyRefuseAProgramReleaseWithoutWhatTheProgramNeedsToStart) {
    TempDir keys;
    std::string priv = keys.file("release.pem"), pub = keys.file("release.pub");
    const std::string key = makeKey(priv, pub);
    ASSERT_EQ(key.size(), 64u);
    const std::string share = testBinaryPath("/share/pickwell");
    ASSERT_TRUE(std::filesystem::exists(share + "/data/graphics/Crest.png")) << share;
    const std::vector<std::string> all = {"LICENSE.TXT",
                                          "data/shaders/sprite.vp",
                                          "data/shaders/sprite.fp",
                                          "data/shaders/font.fp",
                                          "data/graphics/TarnTiles.png",
                                          "data/fonts/palanquin32.txt",
                                          "data/fonts/palanquin32.png",
                                          "data/graphics/ui/ButtonMid.png",
                                          "data/graphics/Crest.png",
                                          "data/graphics/discord.png",
                                          "data/graphics/pickwell_64.png"};
    // The release folders of a case, below the publisher's folder: "P" is the
    // program built for 2.75, "S" the build's share/pickwell/ copied there.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> layout;  // folder, P or S
        std::string source;                                       // the folder published
        std::vector<std::string> missing;                         // empty: it publishes
        bool no_program = false;                                  // refused for no program at its top
        std::vector<std::string> dropped = {};                    // files of the live release told
    } cases[] = {
        {"the program alone", {{"release-2.75", "P"}}, "release-2.75", all, false, all},
        {"an installed prefix's bin/",
         {{"prefix/bin", "P"}, {"prefix/share/pickwell", "S"}},
         "prefix/bin",
         all,
         false,
         all},
        {"an installed prefix", {{"prefix/bin", "P"}, {"prefix/share/pickwell", "S"}}, "prefix", all, true, all},
        {"an installed prefix with the program at its top",
         {{"prefix/bin", "P"}, {"prefix/share/pickwell", "S"}, {"prefix", "P"}},
         "prefix",
         all,
         false,
         {"LICENSE.TXT", "data/graphics/Crest.png", "games/Examples/client.sh"}},
        {"a release without one picture",
         {{"release-2.75", "P"}, {"release-2.75", "S"}},
         "release-2.75",
         {"data/graphics/Crest.png"},
         false,
         {"data/graphics/Crest.png", "data/releaseNotes.txt"}},
        {"a whole release",
         {{"release-2.75", "P"}, {"release-2.75", "S"}, {"release-2.75/data", "N"}},
         "release-2.75",
         {}},
        {"a whole release dropping a file of the live one",
         {{"release-2.75", "P"}, {"release-2.75", "S"}},
         "release-2.75",
         {},
         false,
         {"data/releaseNotes.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir publisher;
        const std::string root = publisher.file("site"), live = "/Pickwell/base/2.74/";
        // The live release 2.74, serial 7: the whole layout and its notes.
        std::filesystem::copy(share, publisher.file("release-2.74"), std::filesystem::copy_options::recursive);
        publisher.write("release-2.74/PickwellLinux", builtProgram("ELF\n", "2.74", 7, key));
        publisher.write("release-2.74/data/releaseNotes.txt", "2.74\n");
        std::string text;
        ASSERT_EQ(runToolText({"publish", priv, publisher.file("release-2.74"), live, root, "--serial", "7"}, &text), 0)
            << text;
        for (const auto& [folder, what] : c.layout) {
            std::filesystem::create_directories(publisher.file(folder));
            if (what == "P")
                publisher.write(folder + "/PickwellLinux", builtProgram("ELF\n", "2.75", 8, key));
            else if (what == "N")
                publisher.write(folder + "/releaseNotes.txt", "2.75\n");
            else
                std::filesystem::copy(share, publisher.file(folder), std::filesystem::copy_options::recursive);
        }
        if (c.missing.size() == 1)
            std::filesystem::remove(publisher.file(c.source + "/" + c.missing[0]));
        const std::string src = publisher.file(c.source);
        const auto site = testTreeSnapshot(root + "/");
        int status = runToolText({"publish", priv, src, "/Pickwell/base/2.75/", root, "--serial", "8"}, &text);
        // The files of the live release that the new one drops, all of them.
        if (c.dropped.empty()) {
            EXPECT_EQ(text.find("warning"), std::string::npos) << text;
        } else {
            EXPECT_NE(
                text.find("pickwell-sign: warning: the live release " + live + " holds files this one does not ("),
                std::string::npos)
                << text;
            for (const std::string& name : c.dropped)
                EXPECT_NE(text.find("\n  " + name + "\n"), std::string::npos) << name << "\n" << text;
        }
        // (In a folder of its own: never the prefix's, nor its bin/.)
        const std::string layout =
            "Lay the release out in a folder of its own as docs/releasing.md shows, the program and the contents of "
            "the build's share/pickwell/ (LICENSE.TXT, data/, games/) at its top, and publish that folder:\n  mkdir "
            "-p release-2.75\n  cp build-release/app/PickwellLinux release-2.75/\n  cp -r "
            "build-release/share/pickwell/. release-2.75/\n";
        if (c.missing.empty()) {
            EXPECT_EQ(status, 0) << text;
            EXPECT_NE(text.find("Published "), std::string::npos) << text;
            EXPECT_EQ(runToolText({"verify", pub, root, "/Pickwell/base/2.75/"}, &text), 0) << text;
            continue;
        }
        EXPECT_EQ(status, 1) << text;
        EXPECT_EQ(testTreeSnapshot(root + "/"), site) << "nothing is published";
        EXPECT_EQ(text.find("copy the program"), std::string::npos) << text;
        EXPECT_EQ(text.find("pickwell-sign: refusing " + src + ": a program release holds its program at its top") !=
                      std::string::npos,
                  c.no_program)
            << text;
        std::string missing = ": a program release holds the files the program needs to start, and " +
                              std::to_string(c.missing.size()) +
                              " of them are not there (every installation that updated before would delete them, "
                              "and never start again):";
        for (const std::string& name : c.missing)
            missing += "\n  " + name;
        EXPECT_NE(text.find("pickwell-sign: refusing " + src + missing + "\n" + layout), std::string::npos) << text;

        // The same release published by hand, signed, and verified.
        std::vector<TestRow> rows;
        for (auto& [name, content] : testTreeSnapshot(src + "/"))
            rows.push_back({name, content});
        const std::string folder = "/Pickwell/base/2.75/", manifest = testManifestText(rows);
        std::map<std::string, std::string> files = {{folder + "manifest.txt", manifest},
                                                    {folder + "manifest.sha256", testHashListText(8, rows, manifest)},
                                                    {"/Pickwell/base/version.txt", "2.75"}};
        for (const TestRow& r : rows)
            publisher.write("site" + folder + r.name, r.content);
        for (auto& [path, body] : files) {
            publisher.write("site" + path, body);
            ASSERT_EQ(runTool({"sign", priv, path, root + path}), 0);
        }
        EXPECT_EQ(runToolText({"verify", pub, root, folder}, &text), 1) << text;
        EXPECT_NE(text.find("pickwell-sign: refusing " + root + folder + missing +
                            "\nPublish it again from a release folder that holds them. " + layout),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find(": OK"), std::string::npos) << text;
    }

    // A release made by hand that marks a needed file for deletion lacks it.
    TempDir site;
    const std::string folder = "/Pickwell/base/2.75/";
    std::vector<TestRow> rows = programDataRows();
    rows.push_back({"PickwellLinux", builtProgram("ELF\n", "2.75", 8, key)});
    for (TestRow& r : rows)
        r.deleteme = r.name == "data/graphics/Crest.png";
    const std::string manifest = testManifestText(rows);
    std::map<std::string, std::string> files = {{folder + "manifest.txt", manifest},
                                                {folder + "manifest.sha256", testHashListText(8, rows, manifest)},
                                                {"/Pickwell/base/version.txt", "2.75"}};
    for (const TestRow& r : rows)
        site.write(folder.substr(1) + r.name, r.content);
    for (auto& [path, body] : files) {
        site.write(path.substr(1), body);
        ASSERT_EQ(runTool({"sign", priv, path, site.file(path.substr(1))}), 0);
    }
    std::string text;
    EXPECT_EQ(runToolText({"verify", pub, site.path, folder}, &text), 1) << text;
    EXPECT_NE(text.find(", and 1 of them are not there (every installation that updated before would delete them, "
                        "and never start again):\n  data/graphics/Crest.png\n"),
              std::string::npos)
        << text;
}

// An installation that updated before holds the manifest of its last release
// and deletes every file of it that the new release no longer lists. A
// program release that would so delete a file the program needs to start
// (left out, marked for deletion, or held under another letter case, as
// Windows matches names) fetches and installs nothing and names the files;
// one that installs them again, deleting other files only, installs.
TEST(ScriptUpdateProgram, AnUpdateThatWouldDeleteWhatTheProgramNeedsToStartInstallsNothing) {
    const std::string all =
        "LICENSE.TXT, data/shaders/sprite.vp, data/shaders/sprite.fp, data/shaders/font.fp, "
        "data/graphics/TarnTiles.png, data/fonts/palanquin32.txt, data/fonts/palanquin32.png, "
        "data/graphics/ui/ButtonMid.png, data/graphics/Crest.png, data/graphics/discord.png, "
        "data/graphics/pickwell_64.png";
    auto refusal = [](const std::string& names) {
        return "failed: The update would delete " + names +
               ", which Pickwell needs to start: the release lacks them, and nothing was installed. Tell the operator "
               "of the update server";
    };
    // The release's rows: the program, the data, and changes to the data.
    auto release = [](const std::vector<std::string>& without, const std::vector<std::string>& deleted) {
        std::vector<TestRow> rows = {{"PickwellLinux", NEW_PROGRAM}};
        for (const TestRow& r : programDataRows())
            if (std::find(without.begin(), without.end(), r.name) == without.end())
                rows.push_back(
                    {r.name, r.content + " 2.74", std::find(deleted.begin(), deleted.end(), r.name) != deleted.end()});
        return rows;
    };
    auto licenceAs = [&](const std::string& name) {
        std::vector<TestRow> rows = release({}, {});
        for (TestRow& r : rows)
            if (r.name == "LICENSE.TXT")
                r.name = name;
        return rows;
    };
    struct Case {
        const char* what;
        std::vector<TestRow> remote;
        std::string licence;  // the installed licence's name, as its manifest lists it
        std::string status;   // "" when it installs
    } cases[] = {
        {"the program alone", {{"PickwellLinux", NEW_PROGRAM}}, "LICENSE.TXT", refusal(all)},
        {"a release without one picture", release({"data/graphics/Crest.png"}, {}), "LICENSE.TXT",
         refusal("data/graphics/Crest.png")},
        {"a release marking two pictures for deletion",
         release({}, {"data/graphics/Crest.png", "data/graphics/discord.png"}), "LICENSE.TXT",
         refusal("data/graphics/Crest.png, data/graphics/discord.png")},
        {"a release without the licence, installed in another letter case", release({"LICENSE.TXT"}, {}), "License.txt",
         refusal("LICENSE.TXT")},
        {"a whole release", release({}, {}), "LICENSE.TXT", ""},
        // (Only a deletion counts: the licence installed again under the name
        // the folder holds it by deletes nothing.)
        {"a whole release holding the licence in the letter case installed", licenceAs("License.txt"), "License.txt",
         ""},
        {"a whole release, the licence installed in another letter case", release({}, {}), "License.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFixture f;
        // The release installed last: the program, its data and a file the
        // new release drops.
        std::vector<TestRow> local = {{"PickwellLinux", "#!/bin/sh\n# old\n"}, {"data/old.txt", "old"}};
        for (const TestRow& r : programDataRows())
            local.push_back({r.name == "LICENSE.TXT" ? c.licence : r.name, r.content});
        std::filesystem::remove(f.work.file("LICENSE.TXT"));
        for (const TestRow& r : local)
            f.work.write(r.name, r.content);
        f.work.write("data/manifest.base.txt", testManifestText(local));
        publishBase(f.server, f.key, "2.74", c.remote);
        auto before = testTreeSnapshot(f.work.path + "/");
        EXPECT_EQ(runBase("2.74"), c.status);
        if (c.status.empty()) {
            EXPECT_EQ(f.work.read("data/graphics/Crest.png"), "stand-in for data/graphics/Crest.png 2.74");
            EXPECT_EQ(f.work.read("data/old.txt"), "<missing>");
            EXPECT_EQ(f.work.read("PickwellLinux"), NEW_PROGRAM);
            continue;
        }
        EXPECT_EQ(testTreeSnapshot(f.work.path + "/"), before) << "the installation is untouched";
        for (const FakeHttpServer::Request& r : f.server.requests())
            EXPECT_EQ(r.path.find("/Pickwell/base/2.74/") == 0 && r.path.find("/manifest.") == std::string::npos, false)
                << r.path << " fetched";
    }

    // A game's scripts are no program release: a game whose files bear the
    // same names drops them as any other.
    ProgramFixture f;
    std::vector<TestRow> local = programDataRows();
    for (const TestRow& r : local)
        f.work.write("games/G/" + r.name, r.content);
    f.work.write("games/G/data/manifest.txt", testManifestText(local));
    testServeRelease(f.server, f.key, 1,
                     {{"/Pickwell/games/G/", {{"scripts/a.lua", "a1"}}}, {"/Pickwell/games/common/", {}}});
    ASSERT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "G")));
    ASSERT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "common")));
    ASSERT_TRUE(testRunQueuedUpdates());
    {
        std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
        for (ScriptUpdate* u : updates)
            EXPECT_FALSE(u->error) << u->status;
    }
    EXPECT_EQ(f.work.read("games/G/scripts/a.lua"), "a1");
    EXPECT_EQ(f.work.read("games/G/data/graphics/Crest.png"), "<missing>");
}
