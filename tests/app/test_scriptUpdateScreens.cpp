// The updater's frame in the UI harness window: the confirmation answered by
// key, the end screen's "Back" clicked, and a quit request at the confirmation
// answering No. Records are made by hand in the states the screens show.
#include "scriptUpdate.h"

#include "TarnFrame.h"
#include "TarnFont.h"
#include "TarnInput.h"
#include "Settings.h"
#include "TarnUI.h"
#include "appState.h"
#include "fakeHttpServer.h"
#include "renderHarness.h"
#include "scriptUpdateApply.h"
#include "testSigningKey.h"
#include "testSupport.h"
#include "updateServeSupport.h"
#include "updateTestSupport.h"
#include "utilArray.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

int init_game_calls = 0;

// A script record waiting for confirmation with one file of size bytes to fetch.
ScriptUpdate* waitingRecord(const char* game, int size) {
    ScriptUpdate* u = scriptUpdateCreate(UpdateModeScripts, game);
    ManifestFileEntry* row = (ManifestFileEntry*)calloc(1, sizeof(ManifestFileEntry));
    row->filename = strdup("scripts/a.lua");
    row->size = size;
    _arrayAdd(&u->remote.rows, row);
    u->download.push_back(row);
    u->download_size = u->download_size_shown = size;
    u->state = StateConfirm;
    return u;
}

class UpdateScreens : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(uiHarnessOpen());
        init_game_calls = 0;
        scriptUpdateSetHost({[](const char*) { init_game_calls++; }, nullptr});
        g_back_state = 1;
        g_AppState = APP_STATE_UPDATER;
    }
    void TearDown() override { spriteListFinished(); }
    void frame() {
        uiHarnessFrame([] { scriptUpdateFrame(16); });
    }
    int firstState() {
        std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
        return updates.empty() ? -1 : (int)updates[0]->state;
    }
};

}  // namespace

TEST_F(UpdateScreens, YesByKeyStartsTheDownloadAndBackReturnsToTheHost) {
    TempDir work(TempDir::ENTER);
    ASSERT_TRUE(scriptUpdateQueue(waitingRecord("S1", 10)));
    frame();
    EXPECT_EQ(firstState(), StateConfirm);
    harnessKey(SDLK_y);
    frame();
    // No update server is set, so the download fails at once: the end screen.
    EXPECT_EQ(firstState(), StateDone);
    {
        std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
        EXPECT_TRUE(updates[0]->error);
        EXPECT_EQ(updates[0]->status,
                  "No update server is set: add to settings.txt the lines Pair, K update_host, V host[:port], EndPair");
    }
    frame();
    // "Back" sits 110 from the right and 56 from the bottom, 100 wide.
    harnessClick(RENDER_HARNESS_SIZE - 60, RENDER_HARNESS_SIZE - 46);
    frame();
    EXPECT_EQ(firstState(), -1);
    EXPECT_EQ(g_AppState, APP_STATE_SCRIPT_HOST);
    EXPECT_EQ(init_game_calls, 1);
}

// A file's name on the download line keeps its end within the width.
TEST_F(UpdateScreens, DownloadLineKeepsTheEndOfALongName) {
    auto widthOf = [](const std::string& text) {
        return tarnDefaultFont()->GetStringWidth(&UIFontStyle, tarn_ui_style.text_size, text.c_str());
    };
    const std::string name = "games/Garden/scripts/seasons/autumn/harvest_the_long_field.lua...";
    struct Case {
        std::string status;
        float width;
        std::string starts;  // the shown line starts with this
        size_t ends;         // and ends with this many characters of the status
    } cases[] = {
        {"Downloading...", 400, "Downloading...", 14},
        {"Downloading " + name, 10000, "Downloading games/", name.size()},
        {"Downloading " + name, 400, "Downloading ...", 10},
        // Too narrow for the first word: only the end of the name.
        {"Downloading " + name, widthOf("Downloading ...") - 1, "...", 1},
        // Characters of more than one byte are never split.
        {"Downloading games/G/\xC3\xA9t\xC3\xA9\xC3\xA9t\xC3\xA9\xC3\xA9t\xC3\xA9.lua...",
         widthOf("Downloading ...t\xC3\xA9.lua...") + 1, "Downloading ...", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status + " in " + std::to_string(c.width));
        std::string shown = scriptUpdateStatusFitted(c.status, c.width);
        EXPECT_EQ(shown.compare(0, c.starts.size(), c.starts), 0) << shown;
        ASSERT_GE(shown.size(), c.ends);
        EXPECT_EQ(shown.substr(shown.size() - c.ends), c.status.substr(c.status.size() - c.ends)) << shown;
        if (shown != c.status) {
            EXPECT_LE(widthOf(shown), c.width) << shown;
            // One character more would not fit.
            size_t at = shown.find("...") + 3;
            size_t back = c.status.size() - (shown.size() - at);
            do
                back--;
            while (back > 0 && ((unsigned char)c.status[back] & 0xC0) == 0x80);
            std::string longer = shown.substr(0, at) + c.status.substr(back);
            EXPECT_GT(widthOf(longer), c.width) << longer;
        }
        for (unsigned char ch : shown.substr(shown.find("...") == std::string::npos ? 0 : shown.find("...") + 3, 1))
            EXPECT_NE(ch & 0xC0, 0x80) << "a character split at the cut";
    }
}

// A failure text naming a long file runs over many lines: they stay above
// "Back" (56 from the bottom), which is still what a click there meets.
TEST_F(UpdateScreens, ALongFailureTextStaysAboveTheButtons) {
    TempDir work(TempDir::ENTER);
    ScriptUpdate* u = waitingRecord("S4", 10);
    u->state = StateDone;
    u->error = true;
    u->status = "Error downloading games/S4/scripts/" + std::string(300, 'n') + ".lua: SHA-256 mismatch";
    ASSERT_TRUE(scriptUpdateQueue(u));
    std::vector<QueuedQuad> quads;
    uiHarnessFrame([&] {
        scriptUpdateFrame(16);
        quads = harnessQueuedQuads();
    });
    int text_quads = 0;
    for (const QueuedQuad& q : quads) {
        if (q.colour != 0xDDDDDDFF)
            continue;
        text_quads++;
        EXPECT_LE(q.y + q.h, RENDER_HARNESS_SIZE - 56 + 0.5f) << q.x << "," << q.y;
    }
    EXPECT_GT(text_quads, 0);
    harnessClick(RENDER_HARNESS_SIZE - 60, RENDER_HARNESS_SIZE - 46);
    frame();
    EXPECT_EQ(firstState(), -1);
    EXPECT_EQ(g_AppState, APP_STATE_SCRIPT_HOST);
}

// The end screen of an update installed whose backups or records could not
// be made, and of one that finished: only the first is told in the failure's
// colour.
TEST_F(UpdateScreens, AnUpdateInstalledButNotFinishedIsNotToldAsComplete) {
    const std::string pending =
        "An update of games/ was installed but could not be finished: Error keeping the "
        "replaced games/S6/scripts/a.lua as games/S6/scripts/a.lua.000: games/S6/scripts is "
        "a link.";
    for (bool with_pending : {true, false}) {
        SCOPED_TRACE(with_pending ? "pending" : "finished");
        TempDir work(TempDir::ENTER);
        ScriptUpdate* u = waitingRecord("S6", 10);
        u->state = StateDone;
        u->applied = true;
        if (with_pending)
            u->pending = pending;
        ASSERT_TRUE(scriptUpdateQueue(u));
        std::vector<QueuedQuad> quads;
        uiHarnessFrame([&] {
            scriptUpdateFrame(16);
            quads = harnessQueuedQuads();
        });
        int failure_quads = 0;
        for (const QueuedQuad& q : quads)
            failure_quads += q.colour == 0xA00000FF;
        // The title in the failure's colour, never "Update complete!".
        EXPECT_EQ(failure_quads > 0, with_pending) << failure_quads;
        harnessClick(RENDER_HARNESS_SIZE - 60, RENDER_HARNESS_SIZE - 46);
        frame();
        EXPECT_EQ(firstState(), -1);
    }
}

// "Update" answered "Yes" with no update server set: the update fails at once
// and leaves nothing in the working folder, no lock file either. A second copy
// of the program updating the same folder keeps its lock (still held) and its
// staged files.
TEST_F(UpdateScreens, AnUpdateWithNoServerLeavesNothingInTheFolder) {
    const std::string staged = "games/.pickwell-update/stage/S5/scripts/a.lua";
    for (bool second_copy : {false, true}) {
        SCOPED_TRACE(second_copy ? "a second copy updating the folder" : "an empty folder");
        TempDir work(TempDir::ENTER);
        int other = -1;  // the second copy's lock (a lock of its own open file)
        if (second_copy) {
            other = open(".pickwell-update.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(other, 0);
            ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
            work.write(staged, "the second copy's download");
        }
        ASSERT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "S5")));
        frame();
        EXPECT_EQ(firstState(), StateDone);
        {
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            EXPECT_EQ(updates[0]->status,
                      "No update server is set: add to settings.txt the lines Pair, K "
                      "update_host, V host[:port], EndPair");
        }
        frame();
        harnessClick(RENDER_HARNESS_SIZE - 60, RENDER_HARNESS_SIZE - 46);
        frame();
        EXPECT_EQ(firstState(), -1);
        std::vector<std::string> left;
        for (auto it = std::filesystem::recursive_directory_iterator(work.path);
             it != std::filesystem::recursive_directory_iterator(); ++it)
            if (!it->is_directory())
                left.push_back(it->path().string().substr(work.path.size() + 1));
        std::sort(left.begin(), left.end());
        if (!second_copy) {
            EXPECT_EQ(left, std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(left, (std::vector<std::string>{".pickwell-update.lock", staged}));
        EXPECT_EQ(work.read(staged), "the second copy's download");
        // The second copy's lock is still held: a third open of the file cannot take it.
        int third = open(".pickwell-update.lock", O_RDWR | O_CLOEXEC);
        ASSERT_GE(third, 0);
        EXPECT_NE(flock(third, LOCK_EX | LOCK_NB), 0);
        close(third);
        close(other);
    }
}

// Every screen's heading within the program's window, 300 wide, with the
// margin of its left (the text is drawn at the same size in any window: the
// harness's smaller one reads the quads it queues). A heading past the right
// edge loses its end.
TEST_F(UpdateScreens, EveryHeadingFitsTheProgramsWindow) {
    const float window_width = 300;
    struct Case {
        const char* screen;
        int state;
        bool error, pending;
    } cases[] = {
        {"manifest", StateManifest, false, false},
        {"checking", StateChecking, false, false},
        {"confirm", StateConfirm, false, false},
        {"downloading", StateDownloading, false, false},
        {"orphans", StateOrphansCheck, false, false},
        {"failed", StateDone, true, false},
        {"installed, not finished", StateDone, false, true},
        {"complete", StateDone, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        TempDir work(TempDir::ENTER);
        ScriptUpdate* u = waitingRecord("S7", 10);
        u->state = c.state;
        u->error = c.error;
        u->applied = c.state == StateDone && !c.error;
        if (c.pending)
            u->pending = "An update of games/ was installed but could not be finished.";
        ASSERT_TRUE(scriptUpdateQueue(u));
        std::vector<QueuedQuad> quads;
        uiHarnessFrame([&] {
            scriptUpdateFrame(16);
            quads = harnessQueuedQuads();
        });
        float heading_right = 0;
        int glyphs = 0;
        for (const QueuedQuad& q : quads) {
            if (q.y >= 28 || (q.colour != 0xFFFFFFFF && q.colour != 0xA00000FF))
                continue;  // below the heading's line
            glyphs++;
            heading_right = std::max(heading_right, q.x + q.w);
        }
        EXPECT_GT(glyphs, 5);
        EXPECT_LE(heading_right, window_width - 10);
        std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
        for (ScriptUpdate* v : updates)
            scriptUpdateDestroy(&v);
        updates.clear();
        updateLockRelease();
    }
}

namespace {
std::vector<QueuedQuad> question_quads;  // the quads of the question's last frame
}  // namespace

// The question of a game's Update names the update server in its heading: a
// name too long for the window wraps within it (here the harness's window,
// with the margin of its left) and every character of the heading is drawn,
// above the check's lines.
TEST_F(UpdateScreens, TheQuestionsHeadingFitsTheWindowWithALongServerName) {
    for (const char* server : {"127.0.0.1:8080", "pickwell-updates.gardening-club.example.org:8080"}) {
        SCOPED_TRACE(server);
        TempDir work(TempDir::ENTER);
        free(settings.update_host);
        settings.update_host = strdup(server);
        question_quads.clear();
        tarnSetFrameEndHandler([] { question_quads = harnessQueuedQuads(); });
        harnessKey(SDLK_n);
        startUpdatePerGame("S8");
        tarnSetFrameEndHandler(nullptr);
        free(settings.update_host);
        settings.update_host = nullptr;
        // The heading is white and ends where the check's grey lines begin.
        float check_top = 1e9f;
        for (const QueuedQuad& q : question_quads)
            if (q.colour == 0xBBBBBBFF)
                check_top = std::min(check_top, q.y);
        ASSERT_LT(check_top, 1e9f) << "no check line drawn";
        float heading_right = 0;
        int glyphs = 0;
        for (const QueuedQuad& q : question_quads) {
            if (q.colour != 0xFFFFFFFF || q.y >= check_top)
                continue;
            glyphs++;
            heading_right = std::max(heading_right, q.x + q.w);
        }
        std::string heading = std::string("Update from ") + server + "?";
        EXPECT_EQ(glyphs, (int)(heading.size() - std::count(heading.begin(), heading.end(), ' ')));
        EXPECT_LE(heading_right, RENDER_HARNESS_SIZE - 10);
    }
}

namespace {

// The seams of the undo that cannot finish: a disk that is full once the step
// hook says so, the hook run after each file operation of an apply, and the
// running program's path (a program update runs from the install folder).
std::atomic<bool> disk_full{false};
std::function<void()> step_hook;
std::string running_program;

}  // namespace

size_t fsTestDiskRoom(const char*, size_t size) {
    return disk_full ? 0 : size;
}

void updateApplyTestStep(int) {
    if (step_hook)
        step_hook();
}

const char* scriptUpdateTestExePath() {
    return running_program.c_str();
}

namespace {

// Queues the records of a script ("G" and "common") or program ("2.74")
// update, runs them to their end and frees them.
void runQueued(bool base) {
    if (base) {
        EXPECT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeBase, "2.74")));
    } else {
        EXPECT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "G")));
        EXPECT_TRUE(scriptUpdateQueue(scriptUpdateCreate(UpdateModeScripts, "common")));
    }
    EXPECT_TRUE(testRunQueuedUpdates());
    std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
    for (ScriptUpdate* u : updates)
        scriptUpdateDestroy(&u);
    updates.clear();
    updateLockRelease();
}

std::vector<std::string> told;  // what the window was told (the host's tell)

}  // namespace

// The user presses Update (a game's, or the program's) after an update whose
// undo could not finish (a folder put at the name of the user's edited file
// once the new file was in, then the disk full) or whose steps after the
// commit could not (the file's folder swapped for a link to it). While the
// cause stands the press says at once what is pending and where the user's
// file waits: no question, no frame of it, nothing asked of the server, even
// when the user hurries on with "y". Once the cause is gone, the press
// finishes the undo or roll-forward and goes on to the question; "y" then
// installs the update, the user's file kept as the backup.
TEST_F(UpdateScreens, UpdatePressedWhileAnUndoIsPendingTellsItBeforeTheQuestion) {
    struct Case {
        bool base, after_commit;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        const bool base = c.base, after_commit = c.after_commit;
        SCOPED_TRACE(std::string(base ? "the program's Update" : "a game's Update") +
                     (after_commit ? ", a roll-forward pending" : ", an undo pending"));
        const std::string user_file = base ? "data/readme.txt" : "games/G/scripts/a.lua",
                          new_text = base ? "r2 longer" : "a2 longer",
                          staging = base ? ".pickwell-update/" : "games/.pickwell-update/",
                          kept = staging + "old/" + (base ? "data/readme.txt" : "G/scripts/a.lua"),
                          folder_path = base ? "data" : "games/G/scripts";
        TempDir work(TempDir::ENTER);
        FakeHttpServer server;
        TestSigningKey key;
        testTrustNoKeys();
        testTrustKey(key);
        free(settings.update_host);
        settings.update_host = strdup(server.address().c_str());
        running_program = work.file("PickwellLinux");
        told.clear();
        scriptUpdateSetHost(
            {[](const char*) { init_game_calls++; }, nullptr,
             [](const char* title, const char* text) { told.push_back(std::string(title) + ": " + text); }});
        struct Cleanup {
            ~Cleanup() {
                step_hook = nullptr;
                tarn_frame_test_hook = nullptr;
                disk_full = false;
                std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
                for (ScriptUpdate* u : updates)
                    scriptUpdateDestroy(&u);
                updates.clear();
                updateLockRelease();
                testTrustNoKeys();
                free(settings.update_host);
                settings.update_host = nullptr;
                scriptUpdateSetHost({[](const char*) { init_game_calls++; }, nullptr});
            }
        } cleanup;

        const char* folder = base ? "/Pickwell/base/2.74/" : "/Pickwell/games/G/";
        if (base) {
            work.write("PickwellLinux", "#!/bin/sh\n# 2.73\n");
            testServeRelease(server, key, 1, {{folder, {{"PickwellLinux", "#!/bin/sh\n# 2.73\n"}, {user_file, "r1"}}}});
        } else {
            testServeRelease(server, key, 1,
                             {{folder, {{"scripts/a.lua", "a1"}}}, {"/Pickwell/games/common/", {{"lib/u.inc", "u1"}}}});
        }
        runQueued(base);
        work.write(user_file, "mine");
        if (base)
            testServeRelease(server, key, 2,
                             {{folder, {{"PickwellLinux", "#!/bin/sh\n# 2.74\n"}, {user_file, new_text}}}});
        else
            testServeRelease(
                server, key, 2,
                {{folder, {{"scripts/a.lua", new_text}}}, {"/Pickwell/games/common/", {{"lib/u.inc", "u2 longer"}}}});
        bool blocked = false;
        const std::string real = work.file(folder_path), moved = real + "-real";
        step_hook = [&] {
            if (blocked)
                return;
            if (!after_commit && updatePathExists(work.file(kept).c_str()) && work.read(user_file) == new_text) {
                std::filesystem::remove(work.file(user_file));
                work.write(user_file + "/blocker.txt", "b");
                disk_full = true;
                blocked = true;
            } else if (after_commit && work.read(staging + "journal").find("\nCOMMITTED\n") != std::string::npos) {
                std::error_code ec;
                std::filesystem::rename(real, moved, ec);
                std::filesystem::create_directory_symlink(std::filesystem::path(moved).filename(), real, ec);
                blocked = !ec;
            }
        };
        runQueued(base);
        step_hook = nullptr;
        disk_full = false;
        ASSERT_TRUE(blocked);
        ASSERT_EQ(work.read(kept), "mine");

        for (bool put_right : {false, true}) {
            SCOPED_TRACE(put_right ? "the cause put right" : "the cause still there");
            if (put_right && after_commit) {
                std::filesystem::remove(real);
                std::filesystem::rename(moved, real);
            } else if (put_right) {
                std::filesystem::remove_all(work.file(user_file));
            }
            told.clear();
            size_t requests = server.requestCount();
            int frames = 0;  // the frames the press draws (the question's)
            int inits_before = init_game_calls, inits_at_question = -1;
            tarn_frame_test_hook = [&] {
                if (frames++ == 0)
                    inits_at_question = init_game_calls;
            };
            g_AppState = APP_STATE_SCRIPT_HOST;
            harnessKey(SDLK_y);
            if (base)
                startUpdateBase("2.74");
            else
                startUpdatePerGame("G");
            tarn_frame_test_hook = nullptr;
            if (!put_right) {
                ASSERT_EQ(told.size(), 1u);
                EXPECT_EQ(told[0].rfind(std::string(UPDATE_TEXT_PENDING_TITLE) + ": An update of ", 0), 0u) << told[0];
                EXPECT_NE(told[0].find(after_commit ? "could not be finished" : "could not be undone"),
                          std::string::npos)
                    << told[0];
                EXPECT_NE(told[0].find("kept in " + staging), std::string::npos) << told[0];
                EXPECT_EQ(frames, 0) << "the question was drawn";
                EXPECT_EQ(server.requestCount(), requests);
                EXPECT_EQ(g_AppState, APP_STATE_SCRIPT_HOST);
                std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
                EXPECT_TRUE(updates.empty());
                EXPECT_EQ(work.read(kept), "mine");
                continue;
            }
            EXPECT_EQ(told, std::vector<std::string>{});
            EXPECT_GT(frames, 0) << "no question was drawn";
            // The game's script list is read again before the question: the
            // files the update had brought are gone.
            if (!base) {
                EXPECT_EQ(inits_at_question, inits_before + 1) << "the script list was not read again";
            }
            EXPECT_EQ(g_AppState, APP_STATE_UPDATER);
            // Undone, the user's file is back; rolled forward, it is the backup.
            EXPECT_EQ(work.read(after_commit ? user_file + ".000" : user_file), "mine");
            EXPECT_FALSE(std::filesystem::exists(work.file(kept)));
            EXPECT_TRUE(testRunQueuedUpdates());
            EXPECT_EQ(work.read(user_file), new_text);
            EXPECT_EQ(work.read(user_file + ".000"), "mine");
        }
    }
}

namespace {

// The ways a journal is found after a power loss or a hand: each turns the
// journal's text into what is found ("" for no file), and the cause the
// window names for it.
struct JournalDamage {
    const char* what;
    std::function<std::string(const std::string&)> damage;
    std::function<std::string(const std::string&)> cause;
};

// The line of text where a line begins: its first line is 1.
int lineCount(const std::string& text) {
    return (int)std::count(text.begin(), text.end(), '\n');
}

const JournalDamage journal_damages[] = {
    {"cut after its state", [](const std::string& j) { return j.substr(0, j.find('\n', j.find('\n') + 1) + 1); },
     [](const std::string&) {
         return "it does not name games/.pickwell-update/old/G/scripts/hello.lua, which the update moved there";
     }},
    {"cut inside a row", [](const std::string& j) { return j.substr(0, j.find('\n', j.find('\n') + 1) + 6); },
     [](const std::string&) { return "it is cut short inside line 3"; }},
    {"saved with CR LF",
     [](const std::string& j) {
         std::string out;
         for (char c : j)
             out += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return out;
     },
     [](const std::string&) { return "its lines end in CR LF"; }},
    {"a line kind the reader does not know", [](const std::string& j) { return j + "zap 3\n"; },
     [](const std::string& j) {
         return "line " + std::to_string(lineCount(j) + 1) + " is not a line this program knows";
     }},
    {"of the form before its \"at\" lines",
     [](const std::string& j) {
         // Rows as "put 1 <name>" (no flag of whether the file existed), no
         // "at" or "dir" lines.
         std::string out;
         for (size_t pos = 0; pos < j.size();) {
             size_t end = j.find('\n', pos);
             std::string line = j.substr(pos, end - pos);
             pos = end + 1;
             if (!line.compare(0, 3, "at ") || !line.compare(0, 4, "dir "))
                 continue;
             if (!line.compare(0, 4, "put ") || !line.compare(0, 4, "del "))
                 line = line.substr(0, 5) + line.substr(6);
             out += line + "\n";
         }
         return out;
     },
     [](const std::string&) { return "line 3 is not a line this program knows"; }},
    {"deleted", [](const std::string&) { return std::string(); }, [](const std::string&) { return "it is missing"; }},
    // Its head and rows as the apply first wrote them, every "at" line lost
    // (a committed journal read back as before its commit): the rows name the
    // kept files, but no row was reached.
    {"with its \"at\" lines lost",
     [](const std::string& j) {
         std::string out = j.substr(0, j.find('\n') + 1) + "APPLYING\n";
         for (size_t pos = j.find('\n', j.find('\n') + 1) + 1; pos < j.size();) {
             size_t end = j.find('\n', pos);
             if (j.compare(pos, 3, "at "))
                 out += j.substr(pos, end + 1 - pos);
             pos = end + 1;
         }
         return out;
     },
     [](const std::string&) {
         return "it does not name games/.pickwell-update/old/G/scripts/hello.lua, which the update moved there";
     }},
    {"with a state word this program does not know",
     [](const std::string& j) {
         size_t state = j.find('\n') + 1;
         return j.substr(0, state) + "APPLIED" + j.substr(j.find('\n', state));
     },
     [](const std::string&) { return "line 2 is not a state this program knows"; }},
    {"cut right after its head", [](const std::string& j) { return j.substr(0, j.find('\n') + 1); },
     [](const std::string&) { return "it is cut short before its state"; }},
    {"cut after its head inside what begins like a mark",
     [](const std::string& j) { return j.substr(0, j.find('\n') + 1) + "at 1"; },
     [](const std::string&) { return "it is cut short before its state"; }},
};

// Copies the tree at from into to (links as links).
void copyTree(const std::string& from, const std::string& to) {
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks |
                              std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

// A game's update stopped by a power loss with an undo pending (the user's
// edited hello.lua replaced and the edited old_tool.lua removed: both only in
// the staging folder's old/) or with its roll-forward pending (committed,
// their backups not yet made). Its journal is then cut, cut inside a row,
// saved with CR LF, given a line kind the reader does not know, of the older
// form, deleted, without its "at" lines, given a state word the reader does
// not know, or cut right after its head. A start, and an Update press, each keep the staging folder
// with the user's files and say in the window why and what to do; the press
// asks nothing. Done as told (the files copied back, the folder removed), the
// next Update installs with the user's edits as their backups.
TEST_F(UpdateScreens, AJournalThatCannotBeReadKeepsTheUsersFilesAndIsTold) {
    const std::string staging = "games/.pickwell-update/", hello = "games/G/scripts/hello.lua",
                      tool = "games/G/scripts/old_tool.lua", kept_hello = staging + "old/G/scripts/hello.lua",
                      kept_tool = staging + "old/G/scripts/old_tool.lua";
    FakeHttpServer server;
    TestSigningKey key;
    testTrustNoKeys();
    testTrustKey(key);
    free(settings.update_host);
    settings.update_host = strdup(server.address().c_str());
    auto tell_into = [](const char* title, const char* text) { told.push_back(std::string(title) + ": " + text); };
    scriptUpdateSetHost({[](const char*) { init_game_calls++; }, nullptr, tell_into});
    struct Cleanup {
        ~Cleanup() {
            step_hook = nullptr;
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            for (ScriptUpdate* u : updates)
                scriptUpdateDestroy(&u);
            updates.clear();
            updateLockRelease();
            testTrustNoKeys();
            free(settings.update_host);
            settings.update_host = nullptr;
            scriptUpdateSetHost({[](const char*) { init_game_calls++; }, nullptr});
        }
    } cleanup;
    auto serve = [&](int n) {
        std::map<std::string, std::vector<TestRow>> release = {
            {"/Pickwell/games/G/", {{"scripts/hello.lua", "hello " + std::to_string(n)}}},
            {"/Pickwell/games/common/", {{"lib/u.inc", "u" + std::to_string(n)}}}};
        if (n == 1)
            release["/Pickwell/games/G/"].push_back({"scripts/old_tool.lua", "tool 1"});
        testServeRelease(server, key, n, release);
    };

    // The folders as a power loss left them: an undo pending, a roll-forward pending.
    TempDir saved;
    for (bool committed : {false, true}) {
        TempDir work(TempDir::ENTER);
        running_program = work.file("PickwellLinux");
        serve(1);
        runQueued(false);
        work.write(hello, "mine");
        work.write(tool, "my tool");
        serve(2);
        std::string into = saved.file(committed ? "committed" : "applying");
        bool taken = false;
        step_hook = [&] {
            if (taken || !updatePathExists(work.file(staging + "journal").c_str()))
                return;
            std::string journal = work.read(staging + "journal");
            bool at_point = committed
                                ? journal.find("\nCOMMITTED\n") != std::string::npos
                                : updatePathExists(work.file(kept_tool).c_str()) &&
                                      updatePathExists(work.file(kept_hello).c_str()) && work.read(hello) == "hello 2";
            if (at_point) {
                copyTree(work.path, into);
                taken = true;
            }
        };
        runQueued(false);
        step_hook = nullptr;
        ASSERT_TRUE(taken);
        std::filesystem::remove(into + "/" + UPDATE_LOCK_FILE);
    }

    for (const JournalDamage& d : journal_damages) {
        for (bool committed : {false, true}) {
            for (bool press : {false, true}) {
                SCOPED_TRACE(std::string("a journal ") + d.what + (committed ? ", a roll-forward" : ", an undo") +
                             " pending, " + (press ? "an Update press" : "a start"));
                TempDir work(TempDir::ENTER);
                running_program = work.file("PickwellLinux");
                copyTree(saved.file(committed ? "committed" : "applying"), work.path);
                std::string journal = work.read(staging + "journal");
                std::string damaged = d.damage(journal);
                if (damaged.empty())
                    std::filesystem::remove(work.file(staging + "journal"));
                else
                    work.write(staging + "journal", damaged);
                told.clear();
                int frames = 0;
                tarn_frame_test_hook = [&] { frames++; };
                g_AppState = APP_STATE_SCRIPT_HOST;
                if (press) {
                    harnessKey(SDLK_y);
                    startUpdatePerGame("G");
                } else {
                    EXPECT_TRUE(scriptUpdateRecoverAtStart());
                }
                tarn_frame_test_hook = nullptr;
                // The user's files wait where they were.
                EXPECT_EQ(work.read(kept_hello), "mine");
                EXPECT_EQ(work.read(kept_tool), "my tool");
                EXPECT_EQ(told, std::vector<std::string>{
                                    std::string(UPDATE_TEXT_PENDING_TITLE) +
                                    ": An update of games/ was stopped and cannot be undone or finished: the "
                                    "update's journal cannot be read: " +
                                    d.cause(journal) +
                                    ". The files it replaced or removed are kept in games/.pickwell-update/old/. "
                                    "Copy back from there what you need, then remove the folder "
                                    "games/.pickwell-update/. Until then no update of games/ starts."});
                if (!press)
                    continue;
                EXPECT_EQ(frames, 0) << "the question was drawn";
                EXPECT_EQ(g_AppState, APP_STATE_SCRIPT_HOST);
                // Done as told: the next Update installs, the edits kept as backups.
                work.write(hello, "mine");
                work.write(tool, "my tool");
                std::filesystem::remove_all(work.file(staging));
                told.clear();
                harnessKey(SDLK_y);
                startUpdatePerGame("G");
                EXPECT_EQ(told, std::vector<std::string>{});
                EXPECT_EQ(g_AppState, APP_STATE_UPDATER);
                EXPECT_TRUE(testRunQueuedUpdates());
                std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
                for (ScriptUpdate* u : updates)
                    scriptUpdateDestroy(&u);
                updates.clear();
                updateLockRelease();
                EXPECT_EQ(work.read(hello), "hello 2");
                EXPECT_EQ(work.read(hello + ".000"), "mine");
                EXPECT_EQ(work.read(tool + ".000"), "my tool");
                EXPECT_FALSE(std::filesystem::exists(work.file(tool)));
            }
        }
    }
}

// A game's update replaces a script and removes another, both as they were
// installed, so neither needs a backup when the files are compared. The user
// edits both after all: while the question "Download update?" is up, while
// the download runs (the server holds the script), or once the install has
// begun (its journal written and its first row marked, nothing moved yet).
// Both edits become the files' backups; the common script, never edited,
// takes no backup.
TEST_F(UpdateScreens, AnEditSavedAfterTheComparisonIsBackedUp) {
    enum When { AT_QUESTION, AT_DOWNLOAD, AT_INSTALL };
    const std::string hello = "games/G/scripts/hello.lua", tool = "games/G/scripts/old_tool.lua",
                      held = "/Pickwell/games/G/scripts/hello.lua";
    for (When when : {AT_QUESTION, AT_DOWNLOAD, AT_INSTALL}) {
        SCOPED_TRACE(when == AT_QUESTION   ? "edited while the question is up"
                     : when == AT_DOWNLOAD ? "edited during the download"
                                           : "edited once the install has begun");
        TempDir work(TempDir::ENTER);
        FakeHttpServer server;
        TestSigningKey key;
        testTrustNoKeys();
        testTrustKey(key);
        free(settings.update_host);
        settings.update_host = strdup(server.address().c_str());
        running_program = work.file("PickwellLinux");
        struct Cleanup {
            ~Cleanup() {
                step_hook = nullptr;
                std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
                for (ScriptUpdate* u : updates)
                    scriptUpdateDestroy(&u);
                updates.clear();
                updateLockRelease();
                testTrustNoKeys();
                free(settings.update_host);
                settings.update_host = nullptr;
            }
        } cleanup;
        auto serve = [&](int n) {
            std::map<std::string, std::vector<TestRow>> release = {
                {"/Pickwell/games/G/", {{"scripts/hello.lua", "hello " + std::to_string(n)}}},
                {"/Pickwell/games/common/", {{"lib/u.inc", "u" + std::to_string(n)}}}};
            if (n == 1)
                release["/Pickwell/games/G/"].push_back({"scripts/old_tool.lua", "tool 1"});
            testServeRelease(server, key, n, release);
        };
        serve(1);
        runQueued(false);
        serve(2);
        if (when == AT_DOWNLOAD)
            server.serveHeld(held, "hello 2");
        bool edited = false;
        auto edit = [&] {
            work.write(hello, "mine");
            work.write(tool, "my tool");
            edited = true;
        };
        if (when == AT_INSTALL)
            step_hook = [&] {
                std::string journal = work.read("games/.pickwell-update/journal");
                if (!edited && journal.size() > 6 && !journal.compare(journal.size() - 6, 6, "\nat 0\n"))
                    edit();
            };
        // Every record waits at the question, or has ended.
        auto settled = [](bool question) {
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            for (ScriptUpdate* u : updates)
                if ((u->state != (question ? StateConfirm : StateDone) && u->state != StateOrphansCheck) ||
                    u->in_flight > 0)
                    return false;
            return !updates.empty();
        };
        g_AppState = APP_STATE_SCRIPT_HOST;
        harnessKey(SDLK_y);
        startUpdatePerGame("G");
        ASSERT_EQ(g_AppState, APP_STATE_UPDATER);
        ASSERT_TRUE(waitUntil(
            [&] {
                frame();
                return settled(true);
            },
            20000));
        if (when == AT_QUESTION)
            edit();
        harnessKey(SDLK_y);
        frame();
        if (when == AT_DOWNLOAD) {
            ASSERT_TRUE(waitUntil(
                [&] {
                    frame();
                    return server.heldCount() == 1;
                },
                20000));
            edit();
            server.release(held);
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                frame();
                return settled(false);
            },
            20000));
        step_hook = nullptr;
        EXPECT_TRUE(edited);
        {
            std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
            for (ScriptUpdate* u : updates)
                EXPECT_FALSE(u->error) << u->status;
        }
        EXPECT_EQ(work.read(hello), "hello 2");
        EXPECT_EQ(work.read(hello + ".000"), "mine");
        EXPECT_EQ(work.read(tool + ".000"), "my tool");
        EXPECT_FALSE(std::filesystem::exists(work.file(tool)));
        EXPECT_EQ(work.read("games/common/lib/u.inc"), "u2");
        EXPECT_FALSE(std::filesystem::exists(work.file("games/common/lib/u.inc.000")));
    }
}

TEST_F(UpdateScreens, QuitAtTheConfirmationAnswersNo) {
    ASSERT_TRUE(scriptUpdateQueue(waitingRecord("S2", 0)));
    ASSERT_TRUE(scriptUpdateQueue(waitingRecord("S3", 5)));
    frame();
    EXPECT_EQ(firstState(), StateConfirm);
    tarnNotifyShouldQuit();  // never withdrawn: this test runs last
    frame();
    EXPECT_EQ(firstState(), -1);
    EXPECT_EQ(g_AppState, APP_STATE_SCRIPT_HOST);
    EXPECT_EQ(init_game_calls, 0);
}
