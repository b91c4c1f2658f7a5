// The HTTP client: answer interpretation and path handling as pure functions,
// then whole requests against a small HTTP server on 127.0.0.1 run by the test.
#include "utilFetch.h"
#include "TarnNet.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilSystem.h"
#include "loopbackPort.h"
#include "netTestSupport.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Answer interpretation

struct Interpreted {
    std::string error;  // empty on success
    bool ok = false;
    std::string body;
};

Interpreted interpret(const std::string& answer) {
    char* buffer = (char*)malloc(answer.size() + 1);
    memcpy(buffer, answer.data(), answer.size());
    buffer[answer.size()] = 0;
    FetchAnswer out;
    fetchInterpretAnswer(buffer, answer.size(), &out);
    Interpreted r;
    if (out.error) {
        r.error = out.error;
        EXPECT_EQ(out.body, nullptr);
    } else {
        r.ok = true;
        EXPECT_NE(out.body, nullptr);
        EXPECT_EQ(out.body[out.length], 0);
        r.body.assign(out.body, out.length);
        free(out.body);
    }
    return r;
}

std::string errorPage() {
    return std::string(error_data, (size_t)error_data_size);
}

TEST(FetchAnswer, Table) {
    struct Case {
        std::string answer;
        const char* error;  // null: success with body
        std::string body;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nServer: x\r\n\r\nhello", nullptr, "hello"},
        {"HTTP/1.1 200 OK\r\nA: b\r\n\r\n", nullptr, ""},
        {"HTTP/1.0 200 OK\r\nA: b\r\n\r\nline1\r\n\r\nline2", nullptr, "line1\r\n\r\nline2"},
        {std::string("HTTP/1.0 200 OK\r\nA: b\r\n\r\nbin\0ary", 32), nullptr, std::string("bin\0ary", 7)},
        {"HTTP/1.0 404 Not Found\r\n\r\n", "404 Not Found", ""},
        {"HTTP/1.0 301 Moved Permanently\r\nLocation: /x\r\n\r\n", "301 Moved Permanently", ""},
        {"HTTP/1.0 500 Internal Server Error", "500 Internal Server Error", ""},
        {"HTTP/1.0 200 OK\r\nA: b\r\nno end", "HTTP parsing error: could not find body", ""},
        {"HTTP/1.0 200 OK\r\n\r\nbody", "HTTP parsing error: could not find body", ""},
        {"http/1.0 200 OK\r\nA: b\r\n\r\nbody", "HTTP parsing error: could not find response", ""},
        {"HTTP/1.x 200 OK\r\n\r\n", "HTTP parsing error: could not find response", ""},
        {"", "598 Network read timeout error", ""},
        // A status line at the very end: the body search must stay in the data.
        {"HTTP/1.0 200 OK", "HTTP parsing error: could not find body", ""},
        {"HTTP/1.0 200 OK\n", "HTTP parsing error: could not find body", ""},
        {"HTTP/1.0 200", "HTTP parsing error: could not find body", ""},
        // Content-Length: a short body is a failure, extra bytes are cut.
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", nullptr, "hello"},
        {"HTTP/1.0 200 OK\r\ncontent-length:3\r\n\r\nhello", nullptr, "hel"},
        {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhello", "Answer cut short", ""},
        {"HTTP/1.0 200 OK\r\nX: 1\r\nContent-Length: 0\r\n\r\n", nullptr, ""},
        {"HTTP/1.0 200 OK\r\nContent-Length: junk\r\n\r\nhello", nullptr, "hello"},
        {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nhi", nullptr, "hi"},
        // No status line: the whole answer is the data.
        {"plain text answer", nullptr, "plain text answer"},
        {errorPage() + "<body>", "404 File Not Found", ""},
        {errorPage(), nullptr, errorPage()},
    };
    for (const Case& c : cases) {
        Interpreted r = interpret(c.answer);
        if (c.error) {
            EXPECT_EQ(r.error, c.error) << c.answer;
        } else {
            EXPECT_TRUE(r.ok) << c.answer << " -> " << r.error;
            EXPECT_EQ(r.body, c.body) << c.answer;
        }
    }
}

TEST(FetchAnswer, ErrorPageIs92Bytes) {
    EXPECT_EQ(error_data_size, 92);
    EXPECT_EQ(strlen(error_data), 92u);
    EXPECT_STREQ(error_data,
                 "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n"
                 "<title>404 Not Found</title>");
}

TEST(FetchAnswer, HeadMustEndWithinItsLimit) {
    std::string big_header = "HTTP/1.0 200 OK\r\nX: " + std::string(70000, 'a') + "\r\n\r\nbody";
    EXPECT_EQ(interpret(big_header).error, "HTTP parsing error: could not find body");
}

TEST(FetchPath, Normalisation) {
    struct Case {
        const char* in;
        const char* out;  // null: refused
    } cases[] = {
        {"/a b\\c//d", "/a%20b/c/d"},
        {"/files/update list.txt", "/files/update%20list.txt"},
        {"/q?x=1&y=2", "/q?x=1&y=2"},
        {"/already%20escaped", "/already%20escaped"},
        {"/odd\"#<>^`{|}", "/odd%22%23%3C%3E%5E%60%7B%7C%7D"},
        {"/caf\xc3\xa9", "/caf%C3%A9"},
        {"", ""},
        {"/a\r\nHost: evil", nullptr},
        {"/a\nb", nullptr},
        {"/tab\there", nullptr},
        {"/del\x7f", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        char* out = fetchNormalisePath(c.in);
        if (c.out) {
            ASSERT_NE(out, nullptr) << c.in;
            EXPECT_STREQ(out, c.out);
        } else {
            EXPECT_EQ(out, nullptr) << (c.in ? c.in : "(null)");
        }
        free(out);
    }
}

TEST(FetchPath, QueryParamEscape) {
    char buf[64];
    EXPECT_STREQ(queryParamEscape(buf, sizeof(buf), "a b&c/d~"), "a%20b%26c/d%7E");
    EXPECT_STREQ(queryParamEscape(buf, sizeof(buf), ""), "");
    char small[4];
    EXPECT_STREQ(queryParamEscape(small, sizeof(small), "abc"), "abc");
    ProductionModeOff dev;
    EXPECT_CHECK_FAILS(queryParamEscape(small, sizeof(small), "abcd"), "dest_size");
    EXPECT_CHECK_FAILS(queryParamEscape(small, sizeof(small), "a b"), "dest_size > 3");
}

// ---------------------------------------------------------------------------
// A small HTTP server on 127.0.0.1, one scripted answer per connection.

struct TestHttpServer {
    // DRIP: the head, then a body byte every 100 ms. SPLIT: the first
    // split_at bytes, then the rest once go_on() holds.
    enum Mode { ANSWER, STALL, RESET_AFTER, DRIP, SPLIT };
    TarnSocket listen_socket = TARN_NO_SOCKET;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::string request;  // what the last client sent
    int connections = 0;
    std::string answer;
    Mode mode = ANSWER;
    size_t split_at = 0;
    std::function<bool()> go_on;
    std::atomic<bool> stop{false};

    explicit TestHttpServer(std::string answer_bytes, Mode m = ANSWER, size_t split = 0,
                            std::function<bool()> split_go_on = {})
        : answer(std::move(answer_bytes)), mode(m), split_at(split), go_on(std::move(split_go_on)) {
        listen_socket = testListen(8);
        port = testSocketPort(listen_socket);
        thread = std::thread([this] { run(); });
    }
    ~TestHttpServer() {
        stop = true;
        thread.join();
        testClose(listen_socket);
    }

    // Reads the request head and, when it declares one, its body.
    static std::string readRequest(TarnSocket c) {
        std::string got;
        size_t need = std::string::npos;
        char buf[4096];
        while (got.size() < need) {
            if (!testReadable(c, 2000))
                break;
            long n = testRecv(c, buf, sizeof(buf));
            if (n <= 0)
                break;
            got.append(buf, (size_t)n);
            size_t head_end = got.find("\r\n\r\n");
            if (head_end != std::string::npos && need == std::string::npos) {
                size_t cl = got.find("Content-Length: ");
                size_t body = 0;
                if (cl != std::string::npos && cl < head_end)
                    body = strtoul(got.c_str() + cl + 16, nullptr, 10);
                need = head_end + 4 + body;
            }
        }
        return got;
    }

    void run() {
        while (!stop) {
            if (!testReadable(listen_socket, 20))
                continue;
            TarnSocket c = testAccept(listen_socket);
            if (c == TARN_NO_SOCKET)
                continue;
            std::string req = readRequest(c);
            {
                std::lock_guard<std::mutex> lock(mutex);
                request = req;
                connections++;
            }
            if (mode == STALL) {
                while (!stop)
                    utilSleep(5);
            } else if (mode == DRIP) {
                size_t head = answer.find("\r\n\r\n") + 4;
                bool sent = testSendInPieces(c, answer.data(), head, [this] { return stop.load(); }) == head;
                for (size_t i = head; sent && i < answer.size() && !stop; i++) {
                    utilSleep(100);
                    sent = testSend(c, answer.data() + i, 1) == 1;
                }
            } else if (mode == SPLIT) {
                auto stopping = [this] { return stop.load(); };
                if (testSendInPieces(c, answer.data(), split_at, stopping) == split_at) {
                    while (!stop && !go_on())
                        utilSleep(1);
                    testSendInPieces(c, answer.data() + split_at, answer.size() - split_at, stopping);
                }
            } else {
                testSendInPieces(c, answer.data(), answer.size(), [this] { return stop.load(); });
                if (mode == RESET_AFTER) {
                    linger l = {1, 0};  // close with a reset
                    setsockopt(c, SOL_SOCKET, SO_LINGER, (const char*)&l, sizeof(l));
                }
            }
            testClose(c);
        }
    }
    std::string lastRequest() {
        std::lock_guard<std::mutex> lock(mutex);
        return request;
    }
};

// Collects one request's callbacks and lets the test wait for done.
struct Result {
    std::mutex mutex;
    std::condition_variable cond;
    int done_calls = 0;
    bool failed = false;
    std::string error;
    std::string body;
    bool nul_after_body = false;
    std::thread::id done_thread;
    void* userdata = nullptr;
    std::vector<int> progress;

    FetchDoneCallback doneCallback() {
        return [this](void* ud, const char* err, void* data, size_t length) {
            std::lock_guard<std::mutex> lock(mutex);
            done_calls++;
            userdata = ud;
            done_thread = std::this_thread::get_id();
            if (err) {
                failed = true;
                error = err;
                EXPECT_EQ(data, nullptr);
                EXPECT_EQ(length, 0u);
            } else {
                body.assign((const char*)data, length);
                nul_after_body = ((const char*)data)[length] == 0;
                free(data);
            }
            cond.notify_all();
        };
    }
    FetchProgressCallback progressCallback() {
        return [this](void* ud, int bytes) {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_EQ(ud, (void*)this);
            progress.push_back(bytes);
        };
    }
    bool wait(int ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_calls > 0; });
    }
};

std::string ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

TEST(FetchRequest, GetWithProgressAndExactHead) {
    TestHttpServer server(ok("manifest contents"));
    Result r;
    fetch("127.0.0.1", server.port, "/a b\\c//d", r.doneCallback(), r.progressCallback(), &r);
    ASSERT_TRUE(r.wait());
    EXPECT_EQ(r.done_calls, 1);
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.body, "manifest contents");
    EXPECT_TRUE(r.nul_after_body);
    EXPECT_EQ(r.userdata, &r);
    EXPECT_NE(r.done_thread, std::this_thread::get_id());
    EXPECT_EQ(server.lastRequest(),
              "GET /a%20b/c/d HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
              "User-Agent: libTarn/1.0\r\nAccept: */*\r\n\r\n");
    size_t total = ok("manifest contents").size();
    ASSERT_EQ(r.progress.size(), 2u);
    EXPECT_EQ(r.progress[0], 0);
    EXPECT_EQ(r.progress[1], (int)total);
}

TEST(FetchRequest, LargeBodyReportsProgressPerBlock) {
    std::string body(200000, 'b');
    for (size_t i = 0; i < body.size(); i += 977)
        body[i] = (char)('0' + i % 10);
    TestHttpServer server(ok(body));
    Result r;
    fetch("127.0.0.1", server.port, "/big.bin", r.doneCallback(), r.progressCallback(), &r);
    ASSERT_TRUE(r.wait());
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.body, body);
    size_t total = ok(body).size();
    std::vector<int> expected = {0, 65536, 65536, 65536, (int)(total - 3 * 65536)};
    EXPECT_EQ(r.progress, expected);
}

TEST(FetchRequest, FourArgumentFetchHasNoProgressAndNullUserdata) {
    TestHttpServer server("HTTP/1.0 200 OK\r\nX: y\r\n\r\nuntil close");
    Result r;
    fetch("127.0.0.1", server.port, "/v.txt", r.doneCallback());
    ASSERT_TRUE(r.wait());
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.body, "until close");
    EXPECT_EQ(r.userdata, nullptr);
    EXPECT_TRUE(r.progress.empty());
}

TEST(FetchRequest, FailuresTable) {
    struct Case {
        std::string answer;
        TestHttpServer::Mode mode;
        const char* error;
    } cases[] = {
        {"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n", TestHttpServer::ANSWER, "404 Not Found"},
        {"HTTP/1.0 301 Moved Permanently\r\nLocation: http://127.0.0.1/x\r\n\r\n", TestHttpServer::ANSWER,
         "301 Moved Permanently"},
        {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b", TestHttpServer::ANSWER, "Answer cut short"},
        {"", TestHttpServer::ANSWER, "598 Network read timeout error"},
        {"HTTP/1.0 200 OK\r\n\r\npartial", TestHttpServer::RESET_AFTER, "598 Network read timeout error"},
    };
    for (const Case& c : cases) {
        TestHttpServer server(c.answer, c.mode);
        Result r;
        fetch("127.0.0.1", server.port, "/x", r.doneCallback(), r.progressCallback(), &r);
        ASSERT_TRUE(r.wait());
        EXPECT_EQ(r.done_calls, 1);
        EXPECT_TRUE(r.failed);
#ifdef _WIN32
        // wine reads a socket's pending error while it waits on it, so the
        // reset after the answer arrives as an orderly close there and the
        // short answer fails on its missing body instead; Windows reports
        // the reset to recv.
        if (c.mode == TestHttpServer::RESET_AFTER && runningUnderWine() &&
            r.error == "HTTP parsing error: could not find body")
            continue;
#endif
        EXPECT_EQ(r.error, c.error) << c.answer;
    }
}

TEST(FetchRequest, LimitedRequestsEndAtTheirSizeDeadlineOrCancel) {
    const std::string big = "HTTP/1.0 200 OK\r\n\r\n" + std::string(8 << 20, 'x');
    struct Case {
        const char* what;
        std::string answer;
        TestHttpServer::Mode mode;
        size_t max_body;
        int deadline_ms;
        bool cancel;
        const char* error;  // null: success
        std::string body;
        int read_limit_ms = 0;  // the time limit per read (0: the default)
        int announced_base_ms = 0, announced_rate = 0;
    } cases[] = {
        {"body of exactly the limit", ok("hello"), TestHttpServer::ANSWER, 5, 0, false, nullptr, "hello"},
        {"body one byte over", "HTTP/1.0 200 OK\r\nServer: t\r\n\r\nhello!", TestHttpServer::ANSWER, 5, 0, false,
         "HTTP answer too large", ""},
        {"body far over", big, TestHttpServer::ANSWER, 5, 0, false, "HTTP answer too large", ""},
        {"head without a body, then a long body", "HTTP/1.0 200 OK\r\nServer: t\r\n\r\n" + std::string(1 << 20, 'y'),
         TestHttpServer::ANSWER, 1000, 0, false, "HTTP answer too large", ""},
        {"head longer than the largest head, short body",
         "HTTP/1.0 200 OK\r\nX: " + std::string(70000, 'h') + "\r\n\r\nhello", TestHttpServer::ANSWER, 5, 0, false,
         "HTTP head too long", ""},
        // The head's last byte is the first after the largest head, which
        // arrives on its own: the head is refused as such once the largest
        // head has come without its end.
        {"head ending one byte past the largest head, split there, long body",
         "HTTP/1.0 200 OK\r\nX: " + std::string(65536 - 23, 'h') + "\r\n\r\nhello!", TestHttpServer::SPLIT, 5, 0, false,
         "HTTP head too long", ""},
        {"head ending at the largest head, split there",
         "HTTP/1.0 200 OK\r\nX: " + std::string(65536 - 24, 'h') + "\r\n\r\nhello", TestHttpServer::SPLIT, 5, 0, false,
         nullptr, "hello"},
        {"declared longer than it is", "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nhello", TestHttpServer::ANSWER, 100,
         0, false, "Answer cut short", ""},
        {"no answer before the deadline", "", TestHttpServer::STALL, 0, 200, false,
         "Transfer of /x took longer than 200 ms", ""},
        // Bytes arriving within the limit per read do not stretch the
        // deadline: the body would take 3 s. (A deadline of whole seconds
        // is told in seconds.)
        {"a body arriving a byte per 100 ms past the deadline", ok(std::string(30, 's')), TestHttpServer::DRIP, 0, 1000,
         false, "Transfer of /x took longer than 1 s", "", 2000},
        {"cancelled while waiting", "", TestHttpServer::STALL, 0, 0, true, "Cancelled", ""},
        // The limit per read counts from the last byte, not from the start.
        {"a body arriving a byte per 100 ms for 3 s", ok(std::string(30, 's')), TestHttpServer::DRIP, 0, 600000, false,
         nullptr, std::string(30, 's'), 2000},
        // The length the head announces sets the deadline: 30 bytes at 1 MiB/s
        // give 300 ms, not the 600 s of the largest answer.
        {"a body announced small arriving a byte per 100 ms", ok(std::string(30, 's')), TestHttpServer::DRIP, 0, 600000,
         false, "Transfer of /x took longer than 300 ms", "", 2000, 300, 1 << 20},
        // 30 bytes at a byte a second would give 30.3 s: the deadline stays.
        {"a body announced long past the deadline", ok(std::string(30, 's')), TestHttpServer::DRIP, 0, 1000, false,
         "Transfer of /x took longer than 1 s", "", 2000, 300, 1},
        // 5 bytes at 2 bytes a second give 2.8 s: the body takes 500 ms.
        {"a body announced within the time its length gives", ok("hello"), TestHttpServer::DRIP, 0, 600000, false,
         nullptr, "hello", 2000, 300, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fetchSetTimeout(c.read_limit_ms);
        Result r;
        // A split answer goes on once the client has taken the largest head
        // (or has ended the request).
        TestHttpServer server(c.answer, c.mode, 65536, [&r] {
            std::lock_guard<std::mutex> lock(r.mutex);
            size_t read = 0;
            for (int n : r.progress)
                read += (size_t)n;
            return read >= 65536 || r.done_calls > 0;
        });
        FetchLimits limits;
        limits.max_body = c.max_body;
        limits.deadline_ms = c.deadline_ms;
        limits.announced_base_ms = c.announced_base_ms;
        limits.announced_rate = c.announced_rate;
        limits.cancel = std::make_shared<std::atomic<bool>>(false);
        fetchLimited("127.0.0.1", server.port, "/x", limits, r.doneCallback(), r.progressCallback(), &r);
        if (c.cancel) {
            ASSERT_TRUE(waitUntil([&] {
                std::lock_guard<std::mutex> lock(server.mutex);
                return server.connections > 0;
            }));
            limits.cancel->store(true);
        }
        ASSERT_TRUE(r.wait(60000));
        EXPECT_EQ(r.done_calls, 1);
        EXPECT_EQ(r.failed, c.error != nullptr);
        EXPECT_EQ(r.error, c.error ? c.error : "");
        EXPECT_EQ(r.body, c.body);
        // Nothing past the largest head (64 KiB) and the limit (and one byte
        // to see it) is read, whatever the server sends.
        size_t read = 0;
        for (int n : r.progress)
            read += (size_t)n;
        if (c.max_body) {
            EXPECT_LE(read, 65536 + c.max_body + 1);
        }
    }
    fetchSetTimeout(0);
}

TEST(FetchRequest, ServerThatNeverAnswersTimesOut) {
    fetchSetTimeout(200);
    TestHttpServer server("", TestHttpServer::STALL);
    Result r;
    u64 start = timeGetMS();
    fetch("127.0.0.1", server.port, "/slow", r.doneCallback());
    ASSERT_TRUE(r.wait(5000));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "598 Network read timeout error");
    EXPECT_LT(timeGetMS() - start, 3000u);
    fetchSetTimeout(0);
    EXPECT_EQ(fetchGetTimeout(), 30000);
}

TEST(FetchRequest, AnswerSizeIsCapped) {
    fetchSetMaxAnswerSize(100000);
    TestHttpServer server(ok(std::string(300000, 'x')));
    Result r;
    fetch("127.0.0.1", server.port, "/huge", r.doneCallback());
    ASSERT_TRUE(r.wait());
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "HTTP answer too large");
    fetchSetMaxAnswerSize(0);
}

TEST(FetchRequest, RefusedBeforeTheNetwork) {
    TestHttpServer server(ok("never"));
    struct Case {
        const char* host;
        const char* path;
        const char* error;
    } cases[] = {
        {"127.0.0.1", "/a\r\nX-Injected: 1", "Invalid characters in request path"},
        {"127.0.0.1\r\nX: y", "/a", "Invalid host - most likely couldn't resolve hostname"},
        {"", "/a", "Invalid host - most likely couldn't resolve hostname"},
    };
    for (const Case& c : cases) {
        Result r;
        fetch(c.host, server.port, c.path, r.doneCallback());
        ASSERT_TRUE(r.wait());
        EXPECT_EQ(r.error, c.error);
    }
    utilSleep(20);
    std::lock_guard<std::mutex> lock(server.mutex);
    EXPECT_EQ(server.connections, 0);
}

TEST(FetchRequest, ConnectionRefused) {
    int port = closedLoopbackPort();
    ASSERT_GT(port, 0);
    Result r;
    fetch("127.0.0.1", port, "/x", r.doneCallback(), r.progressCallback(), &r);
    ASSERT_TRUE(r.wait());
    EXPECT_EQ(r.error, "Unable to connect to host");
    EXPECT_TRUE(r.progress.empty());
}

// Splits a multipart request into its head and body.
void splitRequest(const std::string& req, std::string* head, std::string* body) {
    size_t end = req.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    *head = req.substr(0, end + 4);
    *body = req.substr(end + 4);
}

std::string headerValue(const std::string& head, const std::string& name) {
    size_t p = head.find(name + ": ");
    if (p == std::string::npos)
        return "";
    size_t e = head.find("\r\n", p);
    return head.substr(p + name.size() + 2, e - p - name.size() - 2);
}

TEST(FetchRequest, PostWithoutParams) {
    TestHttpServer server(ok("posted"));
    Result r;
    post("127.0.0.1", server.port, "/form", nullptr, r.doneCallback(), r.progressCallback(), &r);
    ASSERT_TRUE(r.wait());
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.body, "posted");
    std::string head, body;
    splitRequest(server.lastRequest(), &head, &body);
    EXPECT_EQ(head.find("POST /form HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                        "User-Agent: libTarn/1.0\r\nContent-Type: multipart/form-data; boundary="),
              0u);
    EXPECT_EQ(head.find("Accept:"), std::string::npos);
    std::string ct = headerValue(head, "Content-Type");
    std::string boundary = ct.substr(ct.find("boundary=") + 9);
    EXPECT_EQ(boundary.substr(0, 10), "----------");
    EXPECT_EQ(headerValue(head, "Cache-Control"), "no-cache");
    EXPECT_EQ(headerValue(head, "Content-Length"), std::to_string(boundary.size() + 4));
    EXPECT_EQ(body, "--" + boundary + "--");
}

TEST(FetchRequest, PostFormWithPlainAndFileFields) {
    TempDir dir;
    std::string file_bytes(20000, 'f');
    file_bytes[0] = 0;
    std::string file_path = dir.write("upload.bin", file_bytes);

    PostParam a = {"alpha", "1", false};
    PostParam b = {"upload", file_path.c_str(), true};
    PostParam c = {"gamma", "three words here", false};
    PostParam** params = nullptr;
    _arrayAdd(&params, &a);
    _arrayAdd(&params, &b);
    _arrayAdd(&params, &c);

    TestHttpServer server(ok("thanks"));
    Result r;
    post("127.0.0.1", server.port, "/up load", params, r.doneCallback(), r.progressCallback(), &r);
    ASSERT_TRUE(r.wait());
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.body, "thanks");

    std::string head, body;
    splitRequest(server.lastRequest(), &head, &body);
    EXPECT_EQ(head.find("POST /up%20load HTTP/1.0\r\n"), 0u);
    std::string ct = headerValue(head, "Content-Type");
    std::string bd = ct.substr(ct.find("boundary=") + 9);
    EXPECT_EQ(headerValue(head, "Content-Length"), std::to_string(body.size()));
    // Plain fields first, then file fields, each in reverse order of the params.
    std::string expected =
        "--" + bd + "\r\nContent-Disposition: form-data; name=\"gamma\"\r\n\r\nthree words here\r\n" + "--" + bd +
        "\r\nContent-Disposition: form-data; name=\"alpha\"\r\n\r\n1\r\n" + "--" + bd +
        "\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"" + file_path +
        "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + file_bytes + "\r\n" + "--" + bd + "--";
    EXPECT_EQ(body, expected);
    // Progress: 0 after connecting, the file chunks, then the answer.
    ASSERT_GE(r.progress.size(), 4u);
    EXPECT_EQ(r.progress[0], 0);
    EXPECT_EQ(r.progress[1], 8192);
    EXPECT_EQ(r.progress[2], 8192);
    EXPECT_EQ(r.progress[3], 20000 - 2 * 8192);

    _arrayDestroy(&params);
}

TEST(FetchRequest, ManyRequestsRunSideBySide) {
    const int n = 6;
    std::vector<std::unique_ptr<TestHttpServer>> servers;
    std::vector<std::unique_ptr<Result>> results;
    for (int i = 0; i < n; i++) {
        servers.emplace_back(new TestHttpServer(ok("body " + std::to_string(i))));
        results.emplace_back(new Result);
        fetch("127.0.0.1", servers[i]->port, "/f", results[i]->doneCallback());
    }
    for (int i = 0; i < n; i++) {
        ASSERT_TRUE(results[i]->wait());
        EXPECT_EQ(results[i]->body, "body " + std::to_string(i));
        EXPECT_EQ(results[i]->done_calls, 1);
    }
}

}  // namespace
