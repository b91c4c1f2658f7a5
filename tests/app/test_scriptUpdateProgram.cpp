// The program update: only from the install folder, only for a version text
// that may form a path, the new program staged with mode 0755, and the restart
// by exec with no descriptor but 0-2 handed on.
#include "scriptUpdate.h"

#include "Settings.h"
#include "fakeHttpServer.h"
#include "scriptUpdateApply.h"
#include "testSigningKey.h"
#include "testSupport.h"
#include "updateTestSupport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string running_program;  // what the seam below reports

// A stand-in for the new program: records its arguments, its folder and its
// open descriptors, then ends.
const char NEW_PROGRAM[] =
    "#!/bin/sh\n"
    "# new\n"
    "{ echo \"args:$*\"; echo \"pwd:$PWD\"; ls -l /proc/$$/fd; } > restart.log\n";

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

}  // namespace

const char* scriptUpdateTestExePath() {
    return running_program.c_str();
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

    // The restart replaces the process; a listening socket it held is closed.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int sock = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (sock < 0 || bind(sock, (sockaddr*)&addr, sizeof(addr)) != 0 || listen(sock, 1) != 0)
            _exit(4);
        scriptUpdateRestart();
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string log = f.work.read("restart.log");
    EXPECT_NE(log.find("args:--restart\n"), std::string::npos) << log;
    EXPECT_NE(log.find("pwd:" + f.work.path + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("socket:"), std::string::npos) << log;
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

TEST(ScriptUpdateProgram, AccessProbeUsesItsOwnTemporaryFile) {
    TempDir work(TempDir::ENTER);
    work.write("LICENSE.TXT", "licence");
    auto before = testTreeSnapshot(work.path + "/");
    EXPECT_TRUE(testHasAccess());
    EXPECT_EQ(testTreeSnapshot(work.path + "/"), before);
}
