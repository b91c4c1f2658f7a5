// The global pool behind asyncInNewThread and the deadlock watcher. The global
// pool lives for the whole process, so every case that needs a fresh one runs in
// a re-executed child process.
#include "gate.h"
#include "testSupport.h"
#include "utilAsync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

int workerCount(AsyncThreadPool* pool) {
    std::lock_guard<std::mutex> lock(pool->mutex);
    EXPECT_EQ((size_t)pool->workers, pool->threads.size());
    return pool->workers;
}

void globalPoolGrowsToItsCap() {
    EXPECT_EQ(asyncGlobalPool(), nullptr);
    Gate gate;
    asyncInNewThread([&] { gate.pass(); });
    AsyncThreadPool* pool = asyncGlobalPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(workerCount(pool), 1);
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        EXPECT_EQ(pool->max_threads, 128);
    }
    gate.awaitWaiting(1);
    asyncInNewThread([&] { gate.pass(); });
    EXPECT_EQ(workerCount(pool), 2);
    gate.awaitWaiting(2);

    // Feed it from many threads at once, workers included, until it is full.
    std::vector<std::thread> feeders;
    for (int f = 0; f < 10; f++) {
        feeders.emplace_back([&] {
            for (int j = 0; j < 20; j++) {
                asyncInNewThread([&] { gate.pass(); });
            }
        });
    }
    for (std::thread& f : feeders) {
        f.join();
    }
    gate.awaitWaiting(128);
    EXPECT_EQ(workerCount(pool), 128);
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        EXPECT_EQ(pool->pending, 202);
        EXPECT_EQ(pool->jobs.size(), 202u - 128u);
    }
    gate.release();
    pool->wait();
    EXPECT_EQ(workerCount(pool), 128);
}

TEST(AsyncGlobalPool, StartsWithOneWorkerAndGrowsTo128) {
    IN_FRESH_PROCESS(globalPoolGrowsToItsCap());
}

void initialThreadsAreUsed() {
    asyncSetInitialThreads(3);
    std::atomic<bool> ran{false};
    asyncInNewThread([&] { ran = true; });
    EXPECT_EQ(workerCount(asyncGlobalPool()), 3);
    asyncGlobalPool()->wait();
    EXPECT_TRUE(ran.load());
}

TEST(AsyncGlobalPool, InitialThreads) {
    IN_FRESH_PROCESS(initialThreadsAreUsed());
}

TEST(AsyncGlobalPoolDeathTest, InitialThreadsAfterFirstJobFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_CHECK_FAILS(
        {
            asyncInNewThread([] {});
            asyncSetInitialThreads(2);
        },
        "!in_new_thread_called");
}

void postWhileExiting() {
    std::atomic<bool>* posting = new std::atomic<bool>(false);
    asyncInNewThread([posting] {
        for (;;) {
            asyncNextTick([] {});
            asyncSetTimeout(1, [] {});
            *posting = true;
        }
    });
    while (!*posting) {
        std::this_thread::yield();
    }
    asyncPumpEvents(0);
    // Runs the exit handlers and static destructors while the worker keeps posting.
    exit(0);
}

TEST(AsyncQueueAtExit, PostingWhileTheProcessExitsIsSafe) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int i = 0; i < 3; i++) {
        EXPECT_EXIT(postWhileExiting(), ::testing::ExitedWithCode(0), "");
    }
}

void watcherQuietWhileCounting(bool advance, bool enabled) {
    async_deadlock_watcher_enabled = enabled;
    // The count outlives the test body: the watcher keeps running until exit.
    std::atomic<u32>* rounds = new std::atomic<u32>(0);
    asyncStartDeadlockWatcher([rounds, advance] { return ++*rounds * (advance ? 1u : 0u); }, 48);
    // Twenty rounds of 16 ms without a failed check: far past the 48 ms a
    // stopped counter is allowed.
    EXPECT_TRUE(waitUntil([rounds] { return rounds->load() >= 20; }, 10000));
}

TEST(AsyncDeadlockWatcher, QuietWhileTheCounterMoves) {
    IN_FRESH_PROCESS(watcherQuietWhileCounting(true, true));
}

TEST(AsyncDeadlockWatcher, QuietWhileDisabled) {
    IN_FRESH_PROCESS(watcherQuietWhileCounting(false, false));
}

TEST(AsyncDeadlockWatcherDeathTest, StoppedCounterFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_CHECK_FAILS(
        {
            asyncStartDeadlockWatcher([] { return 5u; }, 48);
            // The watcher stops the process; on a loaded machine its stall
            // suppression can delay that, so wait long enough not to outlive it.
            std::this_thread::sleep_for(std::chrono::seconds(120));
        },
        "Deadlock detected");
}

}  // namespace
