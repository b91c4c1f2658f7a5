// Main-thread callback queue and worker pools: pump order, timeouts, cross-thread
// posting, pool growth under concurrent enqueue, draining and waiting.
#include "gate.h"
#include "testSupport.h"
#include "utilAsync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

struct PoolCounts {
    int workers;
    size_t handles;
    int max_threads;
    int pending;
};

PoolCounts counts(AsyncThreadPool* pool) {
    std::lock_guard<std::mutex> lock(pool->mutex);
    return PoolCounts{pool->workers, pool->threads.size(), pool->max_threads, pool->pending};
}

// Runs pumps until the queue is empty (timeouts of other tests included).
void drainQueue() {
    for (int i = 0; i < 4; i++) {
        asyncPumpEvents(0xFFFFFFFFu);
    }
}

// ---------------------------------------------------------------------------
// Pump semantics

TEST(AsyncQueue, NextTicksRunInPostingOrderAndRepostsWaitForTheNextPump) {
    drainQueue();
    std::string log;
    asyncNextTick([&] { log += "a"; });
    asyncNextTick([&] {
        log += "b";
        asyncNextTick([&] { log += "d"; });
    });
    asyncNextTick([&] { log += "c"; });
    EXPECT_EQ(log, "");
    asyncPumpEvents(0);
    EXPECT_EQ(log, "abc");
    asyncPumpEvents(0);
    EXPECT_EQ(log, "abcd");
    asyncPumpEvents(0);
    EXPECT_EQ(log, "abcd");
}

TEST(AsyncQueue, TimeoutsCountPumpedMilliseconds) {
    drainQueue();
    struct Case {
        u32 delay;
        std::vector<u32> pumps;
        int runs_in_pump;  // 1-based; 0 = never within these pumps
    } cases[] = {
        {50, {16, 16, 16, 16}, 4},
        {50, {16, 16, 16}, 0},
        {50, {50}, 1},
        {50, {49, 1}, 2},
        {0, {0}, 1},
        {1, {0, 0, 1}, 3},
        {0xFFFFFFFFu, {0xFFFFFFFEu, 1}, 2},
    };
    for (const Case& c : cases) {
        int ran_in = 0;
        int pump_no = 0;
        asyncSetTimeout(c.delay, [&] { ran_in = pump_no; });
        for (u32 elapsed : c.pumps) {
            pump_no++;
            asyncPumpEvents(elapsed);
        }
        EXPECT_EQ(ran_in, c.runs_in_pump) << "delay " << c.delay;
        drainQueue();
    }
}

TEST(AsyncQueue, TimeoutsFireInOrderOfTheirDelays) {
    drainQueue();
    std::vector<int> order;
    asyncSetTimeout(30, [&] { order.push_back(30); });
    asyncSetTimeout(10, [&] { order.push_back(10); });
    asyncSetTimeout(50, [&] { order.push_back(50); });
    asyncSetTimeout(20, [&] { order.push_back(20); });
    asyncSetTimeout(40, [&] { order.push_back(40); });
    std::vector<size_t> sizes;
    for (int i = 0; i < 6; i++) {
        asyncPumpEvents(10);
        sizes.push_back(order.size());
    }
    EXPECT_EQ(order, (std::vector<int>{10, 20, 30, 40, 50}));
    EXPECT_EQ(sizes, (std::vector<size_t>{1, 2, 3, 4, 5, 5}));
}

TEST(AsyncQueue, TimeoutsDueTogetherRunFromTheListEnd) {
    drainQueue();
    std::string log;
    asyncSetTimeout(5, [&] { log += "a"; });
    asyncSetTimeout(5, [&] { log += "b"; });
    asyncSetTimeout(9, [&] { log += "x"; });
    asyncSetTimeout(5, [&] { log += "c"; });
    asyncPumpEvents(5);
    // The walk goes from the last entry back; a due entry is replaced by the last.
    EXPECT_EQ(log, "cba");
    asyncPumpEvents(4);
    EXPECT_EQ(log, "cbax");
}

TEST(AsyncQueue, NextTicksRunBeforeDueTimeouts) {
    drainQueue();
    std::string log;
    asyncSetTimeout(0, [&] { log += "t"; });
    asyncNextTick([&] { log += "n"; });
    asyncSetTimeout(0, [&] { log += "u"; });
    asyncNextTick([&] { log += "m"; });
    asyncPumpEvents(0);
    EXPECT_EQ(log, "nmut");
}

TEST(AsyncQueue, PumpInsideACallbackDoesNothing) {
    drainQueue();
    std::string log;
    asyncNextTick([&] {
        log += "a";
        asyncNextTick([&] { log += "c"; });
        asyncPumpEvents(0);  // no-op: the outer pump is running
        log += "b";
    });
    asyncNextTick([&] { log += "x"; });
    asyncPumpEvents(0);
    EXPECT_EQ(log, "abx");
    asyncPumpEvents(0);
    EXPECT_EQ(log, "abxc");
}

TEST(AsyncQueue, StartupFlag) {
    bool first = asyncStartup();
    EXPECT_TRUE(asyncStarted());
    EXPECT_FALSE(asyncStartup());
    (void)first;
}

TEST(AsyncQueue, PostsFromManyThreadsRunOnceEachOnTheMainThread) {
    drainQueue();
    const int kThreads = 8;
    const int kPosts = 10000;
    const std::thread::id main_id = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(kThreads, std::vector<int>(kPosts, 0));
    std::atomic<int> off_main{0};
    std::vector<int> last_from(kThreads, -1);
    int out_of_order = 0;
    int ran = 0;

    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; t++) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < kPosts; i++) {
                asyncNextTick([&, t, i] {
                    if (std::this_thread::get_id() != main_id) {
                        off_main++;
                    }
                    seen[t][i]++;
                    if (i <= last_from[t]) {
                        out_of_order++;
                    }
                    last_from[t] = i;
                    ran++;
                });
            }
        });
    }
    while (ran < kThreads * kPosts) {
        asyncPumpEvents(1);
        std::this_thread::yield();
    }
    for (std::thread& p : producers) {
        p.join();
    }
    asyncPumpEvents(1);
    EXPECT_EQ(ran, kThreads * kPosts);
    EXPECT_EQ(off_main.load(), 0);
    EXPECT_EQ(out_of_order, 0);
    for (int t = 0; t < kThreads; t++) {
        for (int i = 0; i < kPosts; i++) {
            ASSERT_EQ(seen[t][i], 1) << t << "/" << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Pools

TEST(AsyncPool, ResultsReachTheMainThreadInOrderOfCompletion) {
    drainQueue();
    AsyncThreadPool* pool = asyncThreadPoolCreate(2);
    asyncThreadPoolSetMaxThreads(pool, 12);
    const int kFeeders = 8;
    const int kJobs = 300;
    const std::thread::id main_id = std::this_thread::get_id();
    std::mutex finish_mutex;
    int finished = 0;  // completion order, taken together with the post
    std::vector<int> arrivals;
    std::atomic<int> off_main{0};

    std::vector<std::thread> feeders;
    for (int f = 0; f < kFeeders; f++) {
        feeders.emplace_back([&] {
            for (int j = 0; j < kJobs; j++) {
                asyncInThreadPool(pool, [&] {
                    std::lock_guard<std::mutex> lock(finish_mutex);
                    int rank = finished++;
                    asyncNextTick([&, rank] {
                        if (std::this_thread::get_id() != main_id) {
                            off_main++;
                        }
                        arrivals.push_back(rank);
                    });
                });
            }
        });
    }
    while ((int)arrivals.size() < kFeeders * kJobs) {
        asyncPumpEvents(1);
        std::this_thread::yield();
    }
    for (std::thread& f : feeders) {
        f.join();
    }
    asyncThreadPoolWait(pool);
    EXPECT_EQ(off_main.load(), 0);
    ASSERT_EQ((int)arrivals.size(), kFeeders * kJobs);
    for (int i = 0; i < (int)arrivals.size(); i++) {
        ASSERT_EQ(arrivals[i], i);
    }
    PoolCounts c = counts(pool);
    EXPECT_LE(c.workers, 12);
    EXPECT_EQ((size_t)c.workers, c.handles);
    EXPECT_EQ(c.pending, 0);
    asyncThreadPoolDestroy(pool);
}

TEST(AsyncPool, CreatedPoolNeverGrowsWithoutALimit) {
    AsyncThreadPool* pool = asyncThreadPoolCreate(1);
    Gate gate;
    std::atomic<int> ran{0};
    asyncInThreadPool(pool, [&] {
        gate.pass();
        ran++;
    });
    gate.awaitWaiting(1);
    for (int i = 0; i < 5; i++) {
        asyncInThreadPool(pool, [&] { ran++; });
    }
    PoolCounts c = counts(pool);
    EXPECT_EQ(c.workers, 1);
    EXPECT_EQ(c.handles, 1u);
    EXPECT_EQ(c.pending, 6);
    EXPECT_EQ(ran.load(), 0);
    gate.release();
    asyncThreadPoolWait(pool);
    EXPECT_EQ(ran.load(), 6);
    EXPECT_EQ(counts(pool).workers, 1);
    asyncThreadPoolDestroy(pool);
}

TEST(AsyncPool, GrowsOneWorkerPerBusyArrivalUpToTheLimit) {
    AsyncThreadPool* pool = asyncThreadPoolCreate(1);
    asyncThreadPoolSetMaxThreads(pool, 3);
    Gate gate;
    // Pending before each arrival vs. workers: 0<1 no, 1>=1 grow, 2>=2 grow,
    // 3>=3 but at the limit.
    const int expect_workers[] = {1, 2, 3, 3, 3};
    for (int i = 0; i < 5; i++) {
        asyncInThreadPool(pool, [&] { gate.pass(); });
        PoolCounts c = counts(pool);
        EXPECT_EQ(c.workers, expect_workers[i]) << "after job " << i;
        EXPECT_EQ((size_t)c.workers, c.handles);
    }
    gate.awaitWaiting(3);
    EXPECT_EQ(gate.waitingNow(), 3);
    gate.release();
    asyncThreadPoolWait(pool);
    EXPECT_EQ(counts(pool).workers, 3);
    asyncThreadPoolDestroy(pool);
}

TEST(AsyncPool, ConcurrentEnqueueKeepsWorkerCountAndListInStep) {
    const int kMax = 8;
    AsyncThreadPool* pool = asyncThreadPoolCreate(1);
    asyncThreadPoolSetMaxThreads(pool, kMax);
    Gate gate;
    std::atomic<int> ran{0};
    std::atomic<int> bad_counts{0};
    const int kFeeders = 16;
    const int kJobs = 20;
    std::vector<std::thread> feeders;
    for (int f = 0; f < kFeeders; f++) {
        feeders.emplace_back([&] {
            for (int j = 0; j < kJobs; j++) {
                asyncInThreadPool(pool, [&] {
                    gate.pass();
                    ran++;
                });
                PoolCounts c = counts(pool);
                if (c.workers > kMax || (size_t)c.workers != c.handles) {
                    bad_counts++;
                }
            }
        });
    }
    for (std::thread& f : feeders) {
        f.join();
    }
    gate.awaitWaiting(kMax);
    PoolCounts c = counts(pool);
    EXPECT_EQ(bad_counts.load(), 0);
    EXPECT_EQ(c.workers, kMax);
    EXPECT_EQ(c.handles, (size_t)kMax);
    EXPECT_EQ(c.pending, kFeeders * kJobs);
    gate.release();
    asyncThreadPoolWait(pool);
    EXPECT_EQ(ran.load(), kFeeders * kJobs);
    asyncThreadPoolDestroy(pool);
}

TEST(AsyncPool, WorkersMayFeedTheirOwnPool) {
    // Jobs that start further jobs from their worker, as chained downloads do.
    AsyncThreadPool* pool = asyncThreadPoolCreate(1);
    asyncThreadPoolSetMaxThreads(pool, 4);
    std::atomic<int> ran{0};
    std::function<void(int)> spawn = [&](int depth) {
        ran++;
        if (depth < 6) {
            asyncInThreadPool(pool, [&, depth] { spawn(depth + 1); });
            asyncInThreadPool(pool, [&, depth] { spawn(depth + 1); });
        }
    };
    asyncInThreadPool(pool, [&] { spawn(0); });
    // The wait may begin before the children are queued; each parent queues its
    // children before it finishes, so pending never falls to 0 early.
    asyncThreadPoolWait(pool);
    EXPECT_EQ(ran.load(), 127);  // 2^7 - 1
    PoolCounts c = counts(pool);
    EXPECT_LE(c.workers, 4);
    EXPECT_EQ((size_t)c.workers, c.handles);
    asyncThreadPoolDestroy(pool);
}

TEST(AsyncPool, WaitReturnsAtOnceWhenIdleAndAfterTheLastJob) {
    AsyncThreadPool* pool = asyncThreadPoolCreate(2);
    asyncThreadPoolWait(pool);  // idle: must not block
    std::atomic<int> ran{0};
    for (int i = 0; i < 100; i++) {
        asyncInThreadPool(pool, [&] {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            ran++;
        });
    }
    asyncThreadPoolWait(pool);
    EXPECT_EQ(ran.load(), 100);
    EXPECT_EQ(counts(pool).pending, 0);
    asyncThreadPoolDestroy(pool);
    asyncThreadPoolDestroy(nullptr);
}

// Opens the gate once the pool's destruction has begun.
std::thread openWhenStopped(AsyncThreadPool* pool, Gate& gate) {
    return std::thread([pool, &gate] {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(pool->mutex);
                if (pool->stop) {
                    break;
                }
            }
            std::this_thread::yield();
        }
        gate.release();
    });
}

TEST(AsyncPool, DestructorRunsEveryQueuedJob) {
    AsyncThreadPool* pool = asyncThreadPoolCreate(1);
    Gate gate;
    std::atomic<int> ran{0};
    asyncInThreadPool(pool, [&] { gate.pass(); });
    for (int i = 0; i < 50; i++) {
        asyncInThreadPool(pool, [&] { ran++; });
    }
    gate.awaitWaiting(1);
    std::thread opener = openWhenStopped(pool, gate);
    asyncThreadPoolDestroy(pool);  // stop is set while 50 jobs are still queued
    EXPECT_EQ(ran.load(), 50);
    opener.join();
}

TEST(AsyncPool, JobsReleaseTheirCapturesBeforeCountingAsDone) {
    AsyncThreadPool* pool = asyncThreadPoolCreate(1);
    auto owned = std::make_shared<int>(7);
    std::weak_ptr<int> watch = owned;
    asyncInThreadPool(pool, [owned] { (void)*owned; });
    owned.reset();
    asyncThreadPoolWait(pool);
    EXPECT_TRUE(watch.expired());
    asyncThreadPoolDestroy(pool);
}

TEST(AsyncPoolDeathTest, EnqueueOnStoppedPoolFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_CHECK_FAILS(
        {
            AsyncThreadPool* pool = asyncThreadPoolCreate(1);
            Gate gate;
            asyncInThreadPool(pool, [&] {
                gate.pass();
                asyncInThreadPool(pool, [] {});
            });
            gate.awaitWaiting(1);
            std::thread opener = openWhenStopped(pool, gate);
            opener.detach();
            asyncThreadPoolDestroy(pool);
        },
        "enqueue on stopped AsyncThreadPool");
}

}  // namespace
