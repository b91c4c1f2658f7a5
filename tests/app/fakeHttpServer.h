// A small HTTP server on 127.0.0.1 for the tests of the update checks and the
// updater. It listens on an ephemeral port, answers every connection on its own
// thread from a map of request paths, and logs every request. Paths are matched
// exactly as the client sends them (after its own normalisation, e.g. "%20").
#pragma once

#include "TarnNet.h"
#include "utilFetch.h"

#include <condition_variable>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct NetWake;

class FakeHttpServer {
public:
    // One logged request: its path and its whole head (request line and fields).
    struct Request {
        std::string path;
        std::string head;
    };

    // Starts listening; port() is valid at once.
    FakeHttpServer();
    // Stops accepting, releases stalled answers and joins every thread.
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:<port>", the form of the update server setting.
    std::string address() const;

    // path answers "200 OK" with body (any bytes) and no Content-Length: the body
    // ends when the connection closes, as a plain HTTP/1.0 server does.
    void serve(const std::string& path, const std::string& body);
    // path answers the status line text given (e.g. "500 Internal Server Error")
    // with an empty body.
    void serveStatus(const std::string& path, const std::string& status);
    // path answers like serve(path, body) but closes the connection after the
    // head and the first n bytes of body.
    void serveCut(const std::string& path, const std::string& body, size_t n);
    // path reads the request and then sends nothing until the server is destroyed.
    void serveStall(const std::string& path);
    // path answers like serve(path, body), but only once release(path) was
    // called (or the server is being destroyed); until then the request is held.
    void serveHeld(const std::string& path, const std::string& body);
    // Lets the held requests of path (and later ones) be answered.
    void release(const std::string& path);
    // The requests being held now, and the most held at once so far.
    int heldCount() const;
    int maxHeld() const;
    // path answers "200 OK" and then body one byte at a time, interval_ms apart
    // (the server waits on its own clock, the test never sleeps), until the
    // body is sent or the client or the server goes away. With announce_length
    // the head announces the body's length (Content-Length).
    void serveDrip(const std::string& path, const std::string& body, int interval_ms, bool announce_length = false);
    // path answers "404 Not Found" again (the answer of every unknown path).
    void remove(const std::string& path);

    // Every request so far, in the order the heads were read.
    std::vector<Request> requests() const;
    // The number of requests so far.
    size_t requestCount() const;
    // Waits until at least n requests were read or timeout_ms passed; true when
    // they were.
    bool waitForRequests(size_t n, int timeout_ms = 5000) const;

private:
    struct Answer {
        std::string bytes;               // the whole answer, head and body
        size_t cut = std::string::npos;  // send only this many bytes
        bool stall = false;
        bool held = false;
        int drip_ms = 0;
    };
    void acceptLoop();
    void answer(TarnSocket client);
    std::string readHead(TarnSocket client) const;

    TarnSocket listen_socket_ = -1;
    std::unique_ptr<NetWake> wake_;  // ends the accept loop
    int port_ = 0;
    std::thread accept_thread_;
    std::vector<std::thread> client_threads_;  // guarded by mutex_
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;  // a request arrived or stopping began
    std::map<std::string, Answer> answers_;
    std::vector<Request> log_;
    bool stopping_ = false;
    int held_ = 0, max_held_ = 0;
};

// Collects one fetch-style completion (see utilFetch.h) for a test to wait on.
// Take done() once per request; the record must outlive the request's completion,
// which wait() guarantees when it returns true.
class FetchWait {
public:
    // The completion callable: stores the error or the body, frees the body.
    FetchDoneCallback done() {
        auto st = state_;
        return [st](void*, const char* error, void* data, size_t length) {
            std::lock_guard<std::mutex> lock(st->mutex);
            st->error = error ? error : "";
            st->ok = error == nullptr;
            st->body = data ? std::string((const char*)data, length) : std::string();
            free(data);
            st->calls++;
            st->cond.notify_all();
        };
    }
    // Waits until the completion ran or timeout_ms passed; true when it ran.
    bool wait(int timeout_ms = 10000) {
        std::unique_lock<std::mutex> lock(state_->mutex);
        return state_->cond.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return state_->calls > 0; });
    }
    // The results (read them after wait() returned true).
    bool ok() const { return state_->ok; }
    const std::string& error() const { return state_->error; }
    const std::string& body() const { return state_->body; }
    int calls() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->calls;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cond;
        std::string error, body;
        bool ok = false;
        int calls = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
