// The scripts' TCP server on 127.0.0.1 driven from script states, with raw
// socket clients: the event tables, payload sizes both ways, misuse errors,
// an event that ends a long wait and is answered soon after it comes, what survives between runs, the bound address, the link cap, a partial
// header, and a failed listen. The server listens on a port the system
// chooses (the program's own, 3007, may be held by another program), which
// it keeps for the whole process.
#include "Settings.h"
#include "TarnNet.h"
#include "luaDriven.h"
#include "luaDrivenRun.h"
#include "libUtil/netTestSupport.h"
#include "luaNet.h"
#include "scriptStateFixture.h"
#include "testPaths.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A raw TCP client of the server.
struct Client {
    TarnSocket fd = TARN_NO_SOCKET;

    bool open(const char* ip = "127.0.0.1") {
        fd = testTryConnect(luaNetListeningPort(), ip);
        return fd != TARN_NO_SOCKET;
    }
    void sendBytes(const std::string& bytes) {
        ASSERT_EQ(testSend(fd, bytes.data(), bytes.size()), (long)bytes.size());
    }
    static std::string frame(u32 type, u32 id, const std::string& payload) {
        u8 header[TNET_HEADER_SIZE];
        tarnNetEncodeHeader(header, type, id, (u32)payload.size());
        return std::string((const char*)header, TNET_HEADER_SIZE) + payload;
    }
    void sendMessage(u32 type, u32 id, const std::string& payload = "") { sendBytes(frame(type, id, payload)); }
    // Called while a read waits (the server sends what it queued when polled).
    std::function<void()> while_waiting;
    // Reads exactly n bytes within the deadline; false when the peer closed or
    // time ran out.
    bool readExactly(std::string* out, size_t n, int ms = 5000) {
        out->clear();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out->size() < n) {
            int left =
                (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0)
                return false;
            if (while_waiting)
                while_waiting();
            if (!testReadable(fd, while_waiting ? std::min(left, 10) : left))
                continue;
            char buf[4096];
            long got = testRecv(fd, buf, std::min(sizeof(buf), n - out->size()));
            if (got <= 0)
                return false;
            out->append(buf, (size_t)got);
        }
        return true;
    }
    // One message from the server as "type id payload".
    std::string readMessage() {
        std::string header, payload;
        if (!readExactly(&header, TNET_HEADER_SIZE))
            return "<nothing>";
        TarnNetHeader h;
        tarnNetDecodeHeader((const u8*)header.data(), header.size(), &h);
        if (!readExactly(&payload, h.length))
            return "<short>";
        return std::to_string(h.type) + " " + std::to_string(h.id) + " " + payload;
    }
    // Whether the server closed the connection within the deadline.
    bool closedByServer(int ms = 5000) {
        std::string ignored;
        return !readExactly(&ignored, 1, ms);
    }
    ~Client() { testClose(fd); }
};

int question_answer = 8;
int question_calls = 0;
int recordQuestion(const char*, const char*, int, float) {
    question_calls++;
    return question_answer;
}

class ScriptServer : public ::testing::Test {
protected:
    TempDir work{TempDir::ENTER};
    ScriptStateFixture script;
    lua_State*& L = script.L;

    void SetUp() override {
        luaDrivenInitGame("G");
        luaNetSetPort(0);
        settings.script_server_any_interface = 0;
        scriptSetQuestionBox(recordQuestion);
    }
    void TearDown() override {
        script.close();
        server_wait_hook = nullptr;
        scriptSetQuestionBox(nullptr);
        settings.script_server_any_interface = 0;
    }
    void newRun() {
        script.nextRun();
        ASSERT_EQ(lua("function describe(e)\n"
                      "  if not e then return 'nil' end\n"
                      "  return string.format('%s %s %s %s', e.ip, e.type, tostring(e.cmd), tostring(e.data))\n"
                      "end"),
                  "");
    }
    // Runs code; its result (tostring of the first value) or "error: ...".
    std::string lua(const std::string& code) {
        int top = lua_gettop(L);
        int status = luaL_loadbufferx(L, code.data(), code.size(), "=test", "t");
        if (status == LUA_OK)
            status = lua_pcall(L, 0, 1, 0);
        std::string out;
        if (status != LUA_OK)
            out = std::string("error: ") + lua_tostring(L, -1);
        else if (!lua_isnil(L, -1))
            out = luaL_tolstring(L, -1, nullptr), lua_pop(L, 1);
        lua_settop(L, top);
        return out;
    }
    // The next event, described and kept as the global last, waiting for it
    // at most five seconds.
    std::string nextEvent() {
        std::string e;
        waitUntil([&] { return (e = lua("last = lsServerGetNextEvent(10); return describe(last)")) != "nil"; });
        return e;
    }
    int lastClient() { return std::stoi(lua("return last.client")); }
    // A new run that listens, with c connected and its connect event taken.
    void runWithClient(Client& c) {
        newRun();
        ASSERT_EQ(lua("lsServerListen()"), "");
        ASSERT_TRUE(c.open());
        c.sendMessage(TNET_EVENT_CONNECT, 0);
        ASSERT_EQ(nextEvent(), "127.0.0.1 connect nil nil");
    }
};

TEST_F(ScriptServer, EventsAndSendsOfOneClient) {
    Client c;
    ASSERT_NO_FATAL_FAILURE(runWithClient(c));
    EXPECT_EQ(lastConsoleLine(), "TCP Server listening on port " + std::to_string(luaNetListeningPort()) + "\n");
    c.sendMessage(TNET_EVENT_DATA, 7, "hi");
    c.sendMessage(TNET_EVENT_DATA, 8, "");
    c.sendMessage(TNET_EVENT_DATA, 9, std::string("a\0b", 3));
    EXPECT_EQ(nextEvent(), "127.0.0.1 data 7 hi");
    EXPECT_EQ(nextEvent(), "127.0.0.1 data 8 nil");
    EXPECT_EQ(nextEvent(), "127.0.0.1 data 9 a");
    int id = lastClient();
    EXPECT_GE(id, 1);

    // The text's bytes go whole, NUL included; -1 reaches every client.
    EXPECT_EQ(lua("lsServerSend(" + std::to_string(id) + ", 5, 'x\\0y')"), "");
    EXPECT_EQ(c.readMessage(), std::string("2 5 x\0y", 7));
    EXPECT_EQ(lua("lsServerSend(-1, 6, 42)"), "");
    EXPECT_EQ(c.readMessage(), "2 6 42");

    testClose(c.fd);
    c.fd = TARN_NO_SOCKET;
    EXPECT_EQ(nextEvent(), "127.0.0.1 disconnect nil nil");
}

TEST_F(ScriptServer, MisuseRaisesAndNeverHangs) {
    newRun();
    ASSERT_EQ(lua("lsServerListen()"), "");
    // A later run must listen again although the server runs.
    newRun();
    struct Row {
        const char* code;
        const char* result;
    } before_listen[] = {
        {"lsServerGetNextEvent(0)", "error: :lsServerGetNextEvent requires lsServerListen called first"},
        {"lsServerSend(-1, 1, 'x')", "error: :lsServerSend requires lsServerListen called first"},
    };
    for (const Row& row : before_listen)
        EXPECT_EQ(lua(row.code), row.result) << row.code;

    ASSERT_EQ(lua("lsServerListen()"), "");
    Row after_listen[] = {
        {"lsServerSend(999, 1, 'x')", "error: :lsServerSend could not find client 999 to send to"},
        {"lsServerSend(-1, 1, 'x')", ""},
        {"lsServerSend(-1, 1, {})", "error: :lsServerSend requires text data"},
        {"lsServerSend(-1, 1)", "error: :lsServerSend requires text data"},
        {"return lsServerGetNextEvent(-5)", ""},
    };
    auto start = std::chrono::steady_clock::now();
    for (const Row& row : after_listen)
        EXPECT_EQ(lua(row.code), row.result) << row.code;
    // A negative wait does not sleep (as an unsigned count it would be weeks).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(ScriptServer, BetweenRunsMessagesGoLinksStay) {
    Client c;
    ASSERT_NO_FATAL_FAILURE(runWithClient(c));
    int id = lastClient();
    script.close();

    // Sent while no script runs: dropped by the next run's start.
    c.sendMessage(TNET_EVENT_DATA, 1, "old");
    // Once the server's kernel has acknowledged every byte, the message waits
    // in the server's socket, where the flush at the next run's start reads it.
    if (testUnacknowledgedBytes(c.fd) < 0)
        GTEST_SKIP() << "the system cannot tell when the server has acknowledged the message";
    ASSERT_TRUE(waitUntil([&] { return testUnacknowledgedBytes(c.fd) == 0; }));
    newRun();
    ASSERT_EQ(lua("lsServerListen()"), "");
    c.sendMessage(TNET_EVENT_DATA, 2, "new");
    EXPECT_EQ(nextEvent(), "127.0.0.1 data 2 new");
    EXPECT_EQ(lua("lsServerSend(" + std::to_string(id) + ", 3, 'still here')"), "");
    EXPECT_EQ(c.readMessage(), "2 3 still here");
}

TEST_F(ScriptServer, OtherAddressesOnlyWithTheSettingAndTheAnswer) {
    // 127.0.0.2 is a loopback address that a server bound to 127.0.0.1 does not
    // answer, while one bound to every interface does.
    newRun();
    ASSERT_EQ(lua("lsServerListen()"), "");
    Client a;
    EXPECT_FALSE(a.open("127.0.0.2"));

    settings.script_server_any_interface = 1;
    question_answer = 8;
    newRun();
    EXPECT_EQ(lua("lsServerListen()"), "error: Request to load library denied");
    EXPECT_EQ(lua("lsServerGetNextEvent(0)"), "error: :lsServerGetNextEvent requires lsServerListen called first");
    Client b;
    EXPECT_FALSE(b.open("127.0.0.2"));

    question_answer = 2;
    question_calls = 0;
    newRun();
    ASSERT_EQ(lua("lsServerListen()"), "");
    Client c;
    EXPECT_TRUE(c.open("127.0.0.2"));
    EXPECT_EQ(question_calls, 1);
    // One question per run covers the modules too.
    EXPECT_EQ(lua("return type(require('socket.core'))"), "table");
    EXPECT_EQ(question_calls, 1);
}

// Every module the guide tells scripts to require loads in a script's
// sandboxed state once the user answers Yes (the guide once named modules
// that no searcher finds, which failed at once without the question); the
// network and TLS modules ask first, and a Cancel refuses them.
TEST_F(ScriptServer, TheGuidesModuleNamesLoadAfterTheQuestion) {
    std::ifstream guide_file(testSourcePath("/docs/scripting.md"));
    std::stringstream guide;
    guide << guide_file.rdbuf();
    std::set<std::string> named;
    const std::regex call("require\\(\"([^\"]*)\"\\)");
    std::string text = guide.str();
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
        named.insert((*it)[1]);
    for (const char* network : {"socket.core", "ssl.core"})
        EXPECT_EQ(named.count(network), 1u) << "the guide does not name " << network;
    for (const std::string& name : named) {
        SCOPED_TRACE(name);
        const std::string load = "return type(require('" + name + "'))";
        bool network = name.rfind("socket", 0) == 0 || name.rfind("ssl", 0) == 0;
        question_answer = 8;
        question_calls = 0;
        newRun();
        EXPECT_EQ(lua(load), network ? "error: Request to load library denied" : "table");
        EXPECT_EQ(question_calls, network ? 1 : 0);
        question_answer = 2;
        question_calls = 0;
        newRun();
        EXPECT_EQ(lua(load), "table");
        EXPECT_EQ(question_calls, network ? 1 : 0);
    }
    // All of them in one state, in either order: a module that needs another
    // opened first (a TLS module once ended the program when required before
    // the one it reads) opens in any order.
    question_answer = 2;
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reverse order" : "in order");
        std::vector<std::string> names(named.begin(), named.end());
        if (reverse)
            std::reverse(names.begin(), names.end());
        std::string all = "local types = {}\n", tables;
        for (const std::string& name : names) {
            all += "types[#types + 1] = type(require('" + name + "'))\n";
            tables += tables.empty() ? "table" : " table";
        }
        newRun();
        EXPECT_EQ(lua(all + "return table.concat(types, ' ')"), tables);
    }
}

TEST_F(ScriptServer, SeventeenthLinkIsClosedAtOnce) {
    newRun();
    ASSERT_EQ(lua("lsServerListen()"), "");
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < SCRIPT_SERVER_MAX_LINKS; i++) {
        clients.push_back(std::make_unique<Client>());
        ASSERT_TRUE(clients.back()->open());
        clients.back()->sendMessage(TNET_EVENT_CONNECT, 0);
        ASSERT_EQ(nextEvent(), "127.0.0.1 connect nil nil") << "client " << i;
    }
    Client extra;
    ASSERT_TRUE(extra.open());  // the kernel completes the handshake
    extra.sendMessage(TNET_EVENT_CONNECT, 0);
    EXPECT_TRUE(extra.closedByServer());
    EXPECT_EQ(lua("return describe(lsServerGetNextEvent(0))"), "nil");
    // The sixteen still work.
    EXPECT_EQ(lua("lsServerSend(-1, 4, 'all')"), "");
    for (auto& c : clients)
        EXPECT_EQ(c->readMessage(), "2 4 all");
}

// What a client does once lsServerGetNextEvent has found nothing and begins
// to wait (run on the main thread from the wait's hook).
std::function<void()> while_the_script_waits;
void runWhileTheScriptWaits() {
    if (while_the_script_waits)
        while_the_script_waits();
    while_the_script_waits = nullptr;
}

// An event that comes during a long wait ends it: the client connects or
// sends only once the call has begun to wait, and the answer comes well
// within the wait of five seconds, which bounds how long a wait that the
// event does not end keeps the test.
TEST_F(ScriptServer, AnEventEndsALongWaitWhenItComes) {
    Client talker;
    ASSERT_NO_FATAL_FAILURE(runWithClient(talker));
    Client joiner;
    struct Row {
        const char* name;
        std::function<void()> client_act;
        const char* event;
    } rows[] = {
        {"a client connects",
         [&] {
             ASSERT_TRUE(joiner.open());
             joiner.sendMessage(TNET_EVENT_CONNECT, 0);
         },
         "127.0.0.1 connect nil nil"},
        {"a connected client sends", [&] { talker.sendMessage(TNET_EVENT_DATA, 4, "now"); }, "127.0.0.1 data 4 now"},
    };
    server_wait_hook = runWhileTheScriptWaits;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool acted = false;
        while_the_script_waits = [&] {
            acted = true;
            row.client_act();
        };
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(lua("return describe(lsServerGetNextEvent(5000))"), row.event);
        EXPECT_LT(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
            3500);
        EXPECT_TRUE(acted) << "the call did not wait";
    }
    server_wait_hook = nullptr;
    while_the_script_waits = nullptr;
}

// The wait looks for events often: an event that comes at any point of it is
// answered within a few milliseconds, not at the end of a long slice. The
// client sends at a random point of the wait's first 200 ms, from a thread
// of its own. The lateness (from the send to the answer) of the best of ten
// trials stays far under the bound of 150 ms even on a loaded machine, while
// a wait that looked only every 400 ms would answer each trial's event at
// the slice's end, more than 200 ms late.
TEST_F(ScriptServer, AnEventIsAnsweredSoonAfterItComes) {
    Client talker;
    ASSERT_NO_FATAL_FAILURE(runWithClient(talker));
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> send_after_ms(0, 199);
    auto best = std::chrono::steady_clock::duration::max();
    std::string trials;
    server_wait_hook = runWhileTheScriptWaits;
    for (int trial = 0; trial < 10; trial++) {
        int after_ms = send_after_ms(random);
        std::atomic<std::chrono::steady_clock::rep> sent_at{0};
        std::thread sender;
        while_the_script_waits = [&] {
            sender = std::thread([&, after_ms] {
                std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
                sent_at = std::chrono::steady_clock::now().time_since_epoch().count();
                talker.sendMessage(TNET_EVENT_DATA, 5, "soon");
            });
        };
        std::string event = lua("return describe(lsServerGetNextEvent(3000))");
        auto answered = std::chrono::steady_clock::now();
        ASSERT_TRUE(sender.joinable()) << "the call did not wait";
        sender.join();
        ASSERT_EQ(event, "127.0.0.1 data 5 soon");
        auto late = answered - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(sent_at));
        best = std::min(best, late);
        trials += " " + std::to_string(after_ms) +
                  "ms:" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(late).count()) + "ms";
    }
    server_wait_hook = nullptr;
    while_the_script_waits = nullptr;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(best).count(), 150)
        << "sent after, late by:" << trials;
}

TEST_F(ScriptServer, HalfAHeaderNeverDelaysAPoll) {
    Client c;
    ASSERT_NO_FATAL_FAILURE(runWithClient(c));
    std::string message = Client::frame(TNET_EVENT_DATA, 11, "late");
    c.sendBytes(message.substr(0, 6));
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(lua("return describe(lsServerGetNextEvent(0))"), "nil");
    // A read that waited for the rest of the header would sit here until the
    // peer sends it; the client sends it only after these polls.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    c.sendBytes(message.substr(6));
    EXPECT_EQ(nextEvent(), "127.0.0.1 data 11 late");
}

TEST_F(ScriptServer, PayloadSizesBothWays) {
    Client c;
    ASSERT_NO_FATAL_FAILURE(runWithClient(c));
    // From a client: "data" holds the payload, absent for none.
    struct In {
        size_t size;
        const char* seen;  // "#data" as the script sees it
    } in[] = {{0, "none"}, {1, "1 x"}, {TNET_MAX_PAYLOAD, "1048576 x"}};
    for (const In& row : in) {
        SCOPED_TRACE(row.size);
        c.sendMessage(TNET_EVENT_DATA, 3, std::string(row.size, 'x'));
        EXPECT_NE(nextEvent(), "nil");
        EXPECT_EQ(lua("return last.data and (#last.data .. ' ' .. last.data:sub(-1)) or 'none'"), row.seen);
    }

    // From the script: up to one message's limit, longer texts refused whole.
    c.while_waiting = [&] { lua("lsServerGetNextEvent(0)"); };
    struct Out {
        int client;  // 0: the client's id
        size_t size;
        const char* error;  // "" when sent
    } out[] = {
        {0, 0, ""},
        {0, 1, ""},
        {0, TNET_MAX_PAYLOAD, ""},
        {-1, TNET_MAX_PAYLOAD, ""},
        {0, TNET_MAX_PAYLOAD + 1,
         "error: :lsServerSend text of 1048577 bytes is longer than the limit of 1048576 bytes"},
        {-1, 2 * TNET_MAX_PAYLOAD,
         "error: :lsServerSend text of 2097152 bytes is longer than the limit of 1048576 bytes"},
    };
    int id = lastClient();
    for (const Out& row : out) {
        SCOPED_TRACE(std::to_string(row.client) + " " + std::to_string(row.size));
        std::string code = "lsServerSend(" + std::to_string(row.client ? row.client : id) + ", 9, string.rep('y', " +
                           std::to_string(row.size) + "))";
        EXPECT_EQ(lua(code), row.error);
        if (row.error[0])
            continue;
        std::string got = c.readMessage();
        EXPECT_TRUE(got == "2 9 " + std::string(row.size, 'y')) << got.size() << " bytes: " << got.substr(0, 20);
    }
    // Nothing of the refused texts went out.
    EXPECT_EQ(lua("lsServerSend(-1, 10, 'end')"), "");
    EXPECT_EQ(c.readMessage(), "2 10 end");
}

// Runs in a process of its own (the server keeps its port for the process).
TEST_F(ScriptServer, FailedListenIsReportedAndRetried) {
    TarnSocket blocker = testListen(1, 0);
    ASSERT_NE(blocker, TARN_NO_SOCKET);
    int port = testSocketPort(blocker);
    luaNetSetPort(port);

    // The script hears of the failure; the run may still poll (nothing comes).
    newRun();
    ASSERT_EQ(lua("return lsServerListen()"), "false");
    EXPECT_EQ(lastConsoleLine(), "TCP Server could not listen on port " + std::to_string(port) + "\n");
    EXPECT_EQ(luaNetListeningPort(), 0);
    EXPECT_EQ(lua("return describe(lsServerGetNextEvent(0))"), "nil");
    testClose(blocker);

    ASSERT_EQ(lua("return lsServerListen()"), "true");
    EXPECT_EQ(lastConsoleLine(), "TCP Server listening on port " + std::to_string(port) + "\n");
    EXPECT_EQ(luaNetListeningPort(), port);
    Client c;
    ASSERT_TRUE(c.open());
    c.sendMessage(TNET_EVENT_CONNECT, 0);
    EXPECT_EQ(nextEvent(), "127.0.0.1 connect nil nil");
}

}  // namespace
