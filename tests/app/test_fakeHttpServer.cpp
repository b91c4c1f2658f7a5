// The tests' HTTP server, driven by the program's own HTTP client.
#include "fakeHttpServer.h"

#include "utilFetch.h"

#include <gtest/gtest.h>

TEST(FakeHttpServer, AnswersFromItsPathMap) {
    FakeHttpServer server;
    server.serve("/a.txt", "alpha");
    server.serve("/bin", std::string("x\0y\n", 4));
    server.serve("/empty", "");
    server.serveStatus("/broken", "500 Internal Server Error");
    server.serveCut("/cut", "0123456789", 5);
    struct Case {
        const char* path;
        const char* error;  // null: success with body
        std::string body;
        // clang-format off
    } cases[] = {
        {"/a.txt", nullptr, "alpha"},
        {"/bin", nullptr, std::string("x\0y\n", 4)},
        {"/empty", nullptr, ""},
        {"/missing", "404 Not Found", ""},
        {"/broken", "500 Internal Server Error", ""},
        {"/cut", nullptr, "01234"},
    };
    // clang-format on
    for (const Case& c : cases) {
        FetchWait w;
        fetch("127.0.0.1", server.port(), c.path, w.done());
        ASSERT_TRUE(w.wait()) << c.path;
        EXPECT_EQ(w.ok(), c.error == nullptr) << c.path;
        EXPECT_EQ(w.error(), c.error ? c.error : "") << c.path;
        EXPECT_EQ(w.body(), c.body) << c.path;
    }
    std::vector<FakeHttpServer::Request> log = server.requests();
    ASSERT_EQ(log.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < log.size(); i++)
        EXPECT_EQ(log[i].path, cases[i].path);
    EXPECT_EQ(log[0].head.rfind("GET /a.txt HTTP/1.0\r\n", 0), 0u) << log[0].head;
    EXPECT_NE(log[0].head.find("\r\nHost: 127.0.0.1"), std::string::npos) << log[0].head;
}

TEST(FakeHttpServer, RemovedPathAnswers404) {
    FakeHttpServer server;
    server.serve("/v", "1");
    server.remove("/v");
    FetchWait w;
    fetch("127.0.0.1", server.port(), "/v", w.done());
    ASSERT_TRUE(w.wait());
    EXPECT_EQ(w.error(), "404 Not Found");
}

// A stalled answer holds the client until its time limit; the server still
// logs the request and shuts down while the answer is held.
TEST(FakeHttpServer, StallHoldsTheClientUntilItsTimeLimit) {
    FakeHttpServer server;
    server.serveStall("/slow");
    server.serve("/fast", "ok");
    fetchSetTimeout(1000);
    FetchWait slow, fast;
    fetch("127.0.0.1", server.port(), "/slow", slow.done());
    ASSERT_TRUE(server.waitForRequests(1));
    fetch("127.0.0.1", server.port(), "/fast", fast.done());
    ASSERT_TRUE(fast.wait());
    EXPECT_EQ(fast.body(), "ok");  // other connections are served meanwhile
    ASSERT_TRUE(slow.wait());
    EXPECT_FALSE(slow.ok());
    EXPECT_EQ(slow.error(), "598 Network read timeout error");
    fetchSetTimeout(0);
}
