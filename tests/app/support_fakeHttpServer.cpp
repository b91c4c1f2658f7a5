// The tests' HTTP server on 127.0.0.1.
#include "fakeHttpServer.h"

#include "libUtil/netTestSupport.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

FakeHttpServer::FakeHttpServer() : wake_(std::make_unique<NetWake>()) {
    // Room for every connection a test opens at once (hundreds): a full
    // queue drops connects, which then wait for the client's retries.
    listen_socket_ = testListen(1024);
    port_ = listen_socket_ == TARN_NO_SOCKET ? 0 : testSocketPort(listen_socket_);
    if (port_ == 0 || !netWakeOpen(wake_.get())) {
        testClose(listen_socket_);
        throw std::runtime_error("fake HTTP server cannot listen on 127.0.0.1");
    }
    accept_thread_ = std::thread([this] { acceptLoop(); });
}

FakeHttpServer::~FakeHttpServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // The accept loop also polls with a short limit, so it ends even when the
    // wake is lost.
    netWakeSignal(wake_.get());
    accept_thread_.join();
    // No new client threads start once the accept loop has ended.
    for (std::thread& t : client_threads_)
        t.join();
    testClose(listen_socket_);
    netWakeClose(wake_.get());
}

std::string FakeHttpServer::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

static std::string okAnswer(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + body;
}

void FakeHttpServer::serve(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = Answer{okAnswer(body), std::string::npos, false};
}

void FakeHttpServer::serveStatus(const std::string& path, const std::string& status) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = Answer{"HTTP/1.0 " + status + "\r\nContent-Length: 0\r\n\r\n", std::string::npos, false};
}

void FakeHttpServer::serveCut(const std::string& path, const std::string& body, size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = Answer{okAnswer(body), okAnswer("").size() + n, false};
}

void FakeHttpServer::serveStall(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = Answer{std::string(), std::string::npos, true};
}

void FakeHttpServer::serveHeld(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    Answer a{okAnswer(body), std::string::npos, false};
    a.held = true;
    answers_[path] = a;
}

void FakeHttpServer::release(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_[path].held = false;
    }
    changed_.notify_all();
}

int FakeHttpServer::heldCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

int FakeHttpServer::maxHeld() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return max_held_;
}

void FakeHttpServer::serveDrip(const std::string& path, const std::string& body, int interval_ms,
                               bool announce_length) {
    std::lock_guard<std::mutex> lock(mutex_);
    Answer a{okAnswer(body), std::string::npos, false};
    if (announce_length)
        a.bytes.insert(a.bytes.find("\r\n") + 2, "Content-Length: " + std::to_string(body.size()) + "\r\n");
    a.drip_ms = interval_ms;
    answers_[path] = a;
}

void FakeHttpServer::remove(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.erase(path);
}

std::vector<FakeHttpServer::Request> FakeHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

size_t FakeHttpServer::requestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_.size();
}

bool FakeHttpServer::waitForRequests(size_t n, int timeout_ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return log_.size() >= n; });
}

void FakeHttpServer::acceptLoop() {
    for (;;) {
        NetPollItem p[2] = {{listen_socket_, false, false}, {wake_->wait_on, false, false}};
        int r = netPoll(p, 2, 100);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                return;
        }
        if (r <= 0 || !p[0].ready)
            continue;
        // Every connection waiting is taken before the next wait.
        NetPollItem pending = {listen_socket_, false, false};
        do {
            TarnSocket c = testAccept(listen_socket_);
            if (c == TARN_NO_SOCKET)
                break;
            std::lock_guard<std::mutex> lock(mutex_);
            client_threads_.emplace_back([this, c] { answer(c); });
            pending.ready = false;
        } while (netPoll(&pending, 1, 0) > 0 && pending.ready);
    }
}

// Reads a request head (up to the empty line) from c. It waits as long as the
// client is connected and the server runs: on a loaded machine a client may
// send its head long after connecting, and a head cut short by a limit of
// the server's own would be answered as a request for nothing (a 404).
std::string FakeHttpServer::readHead(TarnSocket c) const {
    std::string got;
    char buf[2048];
    while (got.find("\r\n\r\n") == std::string::npos && got.size() < 65536) {
        NetPollItem item = {c, false, false};
        int ready = netPoll(&item, 1, 100);
        if (ready < 0)
            break;
        if (ready == 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                break;
            continue;
        }
        long n = testRecv(c, buf, sizeof(buf));
        if (n <= 0)
            break;
        got.append(buf, (size_t)n);
    }
    size_t end = got.find("\r\n\r\n");
    return end == std::string::npos ? got : got.substr(0, end);
}

void FakeHttpServer::answer(TarnSocket c) {
    std::string head = readHead(c);
    // "GET <path> HTTP/1.0"
    std::string path;
    size_t sp1 = head.find(' ');
    size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
    if (sp2 != std::string::npos)
        path = head.substr(sp1 + 1, sp2 - sp1 - 1);
    Answer a;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(Request{path, head});
        auto it = answers_.find(path);
        if (it != answers_.end())
            a = it->second;
        else
            a.bytes = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    }
    changed_.notify_all();
    if (a.held) {
        std::unique_lock<std::mutex> lock(mutex_);
        held_++;
        max_held_ = std::max(max_held_, held_);
        changed_.notify_all();
        changed_.wait(lock, [&] { return stopping_ || !answers_[path].held; });
        held_--;
        changed_.notify_all();
    }
    if (a.stall) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stopping_; });
    } else if (a.drip_ms > 0) {
        size_t head_len = a.bytes.find("\r\n\r\n") + 4;
        bool ok = testSend(c, a.bytes.data(), head_len) == (long)head_len;
        for (size_t i = head_len; ok && i < a.bytes.size(); i++) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (changed_.wait_for(lock, std::chrono::milliseconds(a.drip_ms), [this] { return stopping_; }))
                break;
            lock.unlock();
            ok = testSend(c, a.bytes.data() + i, 1) == 1;
        }
    } else {
        size_t n = a.cut < a.bytes.size() ? a.cut : a.bytes.size();
        testSendInPieces(c, a.bytes.data(), n, [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return stopping_;
        });
    }
    testClose(c);
}
