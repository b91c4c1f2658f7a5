// The program update on Windows, as a user meets it: Pickwell.exe updates
// itself while it runs (Windows lets a running program's image be renamed,
// not replaced), restarts, and the program that answers is the new one; the
// old image, moved aside, is removed at the next start and the old program is
// kept as the backup Pickwell.exe.000. The programs are copies of this test
// program, told apart by a version line appended to their files.
#include "Settings.h"
#include "fakeHttpServer.h"
#include "libUtil/childProcessWin.h"
#include "programRunWin.h"
#include "scriptUpdate.h"
#include "scriptUpdateApply.h"
#include "testSigningKey.h"
#include "testSupport.h"
#include "updateTestSupport.h"
#include "utilWin.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const char VERSION_LINE[] = "\nPICKWELL-TEST-PROGRAM ";

std::string readWhole(const std::string& path) {
    return readChildReport(path);
}

// The version appended to a program file; "" when it carries none.
std::string programVersion(const std::string& path) {
    std::string bytes = readWhole(path);
    size_t at = bytes.rfind(VERSION_LINE);
    return at == std::string::npos ? "" : bytes.substr(at + strlen(VERSION_LINE));
}

void writeWhole(const std::string& path, const std::string& bytes) {
    FILE* f = _wfopen(winToWide(path.c_str()).c_str(), L"wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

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

// Runs a queued program update to its end; the shown status, with "failed: "
// before it when it failed.
std::string runBase(const char* version) {
    if (!scriptUpdateQueue(scriptUpdateCreate(UpdateModeBase, version)))
        return "not queued";
    bool done = waitUntil(
        [] {
            scriptUpdateTick();
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            ScriptUpdate* u = updates[0];
            if (u->state == StateConfirm)
                scriptUpdateConfirm(true);
            return u->state == StateDone && u->in_flight == 0;
        },
        60000);
    std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
    if (!done)
        return "timed out: " + updates[0]->status;
    return (updates[0]->error ? "failed: " : "") + updates[0]->status;
}

// The running program (Pickwell.exe of the working folder, version 2.73):
// installs version 2.74, served by a server of its own, writes the update's
// result to "<report>.old" and restarts. The restarted program takes the role
// "restarted" and learns this process's id.
int oldProgramRole(std::string& report) {
    std::string report_path = getenv("PICKWELL_TEST_REPORT");
    FakeHttpServer server;
    TestSigningKey key;
    testTrustNoKeys();
    testTrustKey(key);
    free(settings.update_host);
    settings.update_host = strdup(server.address().c_str());
    scriptUpdateSetHost({nullptr, nullptr});
    publishBase(server, key, "2.74", {{"Pickwell.exe", readWhole(getenv("PICKWELL_TEST_NEW_PROGRAM"))}});
    std::string result = runBase("2.74");
    writeWhole(report_path + ".old", "installed: " + result);
    if (!result.empty())
        return 4;
    SetEnvironmentVariableW(L"PICKWELL_TEST_OLD_PID", std::to_wstring(GetCurrentProcessId()).c_str());
    setChildEnvironment("restarted", report_path + ".restarted");
    report = "restart returned: " + scriptUpdateRestart();
    return 3;
}

// The files in the folder of images moved aside.
int asideCount() {
    std::error_code ec;
    int n = 0;
    for (auto it = std::filesystem::directory_iterator(UPDATE_REPLACED_FOLDER, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        n++;
    return n;
}

// The restarted program: once the old one has ended, starts as the program
// does (the start-up recovery) and reports its version, its arguments and
// the images moved aside before and after that start.
int restartedRole(std::string& report) {
    DWORD old_pid = (DWORD)atol(getenv("PICKWELL_TEST_OLD_PID"));
    HANDLE old = OpenProcess(SYNCHRONIZE, FALSE, old_pid);
    if (old) {
        WaitForSingleObject(old, kChildWatchdogSeconds * 1000);
        CloseHandle(old);
    }
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string args;
    for (int i = 1; argv && i < count; i++)
        args += (i > 1 ? " " : "") + winToUTF8(argv[i]);
    LocalFree(argv);
    int before = asideCount();
    scriptUpdateRecoverAtStart();
    report = "version " + programVersion(winModulePath()) + "|args " + args + "|aside before " +
             std::to_string(before) + " after " + std::to_string(asideCount()) + "|folder " +
             (updatePathExists(UPDATE_REPLACED_FOLDER) ? "kept" : "gone");
    return 0;
}

// The roles run the whole updater, so they start once every static object of
// the program is made: in the set-up of a global test environment, not in a
// static initializer.
class ChildRoles : public ::testing::Environment {
public:
    void SetUp() override { runChildRole({{"old", oldProgramRole}, {"restarted", restartedRole}}); }
};
::testing::Environment* const child_roles = ::testing::AddGlobalTestEnvironment(new ChildRoles);

TEST(ScriptUpdateProgramWindows, InstallsTheNewProgramWhileItRunsAndRestartsIntoIt) {
    ASSERT_NE(child_roles, nullptr);
    TempDir work, publisher;
    std::string self = readWhole(winModulePath());
    ASSERT_FALSE(self.empty());
    std::string old_program = self + VERSION_LINE + "2.73", new_program = self + VERSION_LINE + "2.74";
    std::string exe = work.file("Pickwell.exe");
    writeWhole(exe, old_program);
    writeWhole(publisher.file("new.exe"), new_program);
    std::string report = publisher.file("report");

    SetEnvironmentVariableW(L"PICKWELL_TEST_NEW_PROGRAM", winToWide(publisher.file("new.exe").c_str()).c_str());
    setChildEnvironment("old", report);
    programrun::Program program(exe, "", work.path);
    setChildEnvironment("", "");
    SetEnvironmentVariableW(L"PICKWELL_TEST_NEW_PROGRAM", nullptr);
    ASSERT_TRUE(program.started()) << exe;
    EXPECT_EQ(program.waitExit((kChildWatchdogSeconds + 60) * 1000), 0) << readWhole(report) << program.output();
    ASSERT_EQ(readWhole(report + ".old"), "installed: ") << program.output();

    std::string restarted;
    ASSERT_TRUE(waitUntil([&] { return !(restarted = readWhole(report + ".restarted")).empty(); },
                          (kChildWatchdogSeconds + 60) * 1000))
        << "the program did not start again; " << program.output();
    EXPECT_EQ(restarted, "version 2.74|args --restart|aside before 1 after 0|folder gone");
    EXPECT_EQ(programVersion(exe), "2.74");
    EXPECT_TRUE(readWhole(exe) == new_program);
    EXPECT_TRUE(readWhole(work.file("Pickwell.exe.000")) == old_program) << "the old program is kept as the backup";
    // The restarted program ends after its report: its file can then go.
    EXPECT_TRUE(waitUntil([&] { return DeleteFileW(winToWide(exe.c_str()).c_str()) != 0; }, 60000));
}

}  // namespace
