// A gate that worker jobs block on until the test opens it, for the worker pool
// tests: it counts the jobs waiting at it so a test can wait for them.
#pragma once

#include <condition_variable>
#include <mutex>

struct Gate {
    std::mutex mutex;
    std::condition_variable cond;
    bool open = false;
    int waiting = 0;

    // Blocks the calling job until release(); counted as waiting meanwhile.
    void pass() {
        std::unique_lock<std::mutex> lock(mutex);
        waiting++;
        cond.notify_all();
        cond.wait(lock, [this] { return open; });
        waiting--;
    }
    // Opens the gate for every job, now and later.
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cond.notify_all();
    }
    // Blocks until n jobs are waiting at the gate.
    void awaitWaiting(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return waiting >= n; });
    }
    // How many jobs wait at the gate at this moment.
    int waitingNow() {
        std::lock_guard<std::mutex> lock(mutex);
        return waiting;
    }
};
