// Main-thread callback queue and worker pools.
#include "utilAsync.h"

#include "utilAssert.h"
#include "utilSystem.h"

#include <chrono>
#include <utility>

namespace {

struct AsyncTimeout {
    u32 remaining_ms;
    AsyncCallback callable;
};

// Both lists and the pending counter. The record is made on first use and never
// destroyed: pool workers are never joined and may post while the process runs
// its exit handlers, after ordinary globals have been torn down.
struct AsyncQueue {
    std::mutex mutex;
    std::vector<AsyncCallback> next_ticks;
    std::vector<AsyncTimeout> timeouts;
    // Raised by every post; 0 means the pump has nothing to do. Read without the
    // mutex at the top of the pump, zeroed and set under it.
    std::atomic<s64> pending{0};
};

AsyncQueue& asyncQueue() {
    static AsyncQueue* queue = new AsyncQueue;
    return *queue;
}

// Main thread only.
bool s_pumping = false;
bool s_started = false;

std::atomic<int> s_initial_threads{1};
std::atomic<bool> in_new_thread_called{false};
std::once_flag s_global_pool_once;
std::atomic<AsyncThreadPool*> s_global_pool{nullptr};

const int GLOBAL_POOL_MAX_THREADS = 128;

const u32 WATCHER_INTERVAL_MS = 16;
const u64 WATCHER_STALL_MS = 160;
const int WATCHER_STALL_COUNTDOWN = 100;

}  // namespace

std::atomic<bool> async_deadlock_watcher_enabled{true};

// ---------------------------------------------------------------------------
// Main-thread callback queue

bool asyncStartup() {
    bool first = !s_started;
    s_started = true;
    return first;
}

bool asyncStarted() {
    return s_started;
}

void asyncNextTick(AsyncCallback callable) {
    AsyncQueue& queue = asyncQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.next_ticks.push_back(std::move(callable));
    queue.pending++;
}

void asyncSetTimeout(u32 delay_ms, AsyncCallback callable) {
    AsyncQueue& queue = asyncQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.timeouts.push_back(AsyncTimeout{delay_ms, std::move(callable)});
    queue.pending++;
}

void asyncPumpEvents(u32 elapsed_ms) {
    AsyncQueue& queue = asyncQueue();
    if (queue.pending.load() == 0 || s_pumping) {
        return;
    }
    s_pumping = true;
    std::vector<AsyncCallback> run;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        run.swap(queue.next_ticks);
        queue.pending = 0;
        // Backwards, so that a due entry can be replaced by the last one.
        for (size_t i = queue.timeouts.size(); i-- > 0;) {
            AsyncTimeout& timeout = queue.timeouts[i];
            if (timeout.remaining_ms <= elapsed_ms) {
                run.push_back(std::move(timeout.callable));
                if (i != queue.timeouts.size() - 1) {
                    timeout = std::move(queue.timeouts.back());
                }
                queue.timeouts.pop_back();
            } else {
                timeout.remaining_ms -= elapsed_ms;
                queue.pending = 1;
            }
        }
    }
    for (AsyncCallback& callable : run) {
        callable();
    }
    s_pumping = false;
}

// ---------------------------------------------------------------------------
// AsyncThreadPool

AsyncThreadPool::AsyncThreadPool(int n) : pending(0), workers(0), max_threads(0), stop(false) {
    for (int i = 0; i < n; i++) {
        addWorker();
    }
}

AsyncThreadPool::~AsyncThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    work_cond.notify_all();
    // Each worker first drains the queue; it ends only once the queue is empty.
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void AsyncThreadPool::enqueue(AsyncCallback job) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        bool grow = pending >= workers && workers < max_threads;
        pending++;
        assertf_util(!stop, "enqueue on stopped AsyncThreadPool");
        jobs.push_back(std::move(job));
        // Growing under the mutex keeps workers, the handle list and the limit
        // consistent when several threads enqueue at once. The new worker blocks
        // on the mutex until it is released below.
        if (grow) {
            addWorkerLocked();
        }
    }
    work_cond.notify_one();
}

void AsyncThreadPool::addWorker() {
    std::lock_guard<std::mutex> lock(mutex);
    addWorkerLocked();
}

void AsyncThreadPool::addWorkerLocked() {
    threads.emplace_back(&AsyncThreadPool::workerLoop, this);
    workers++;
}

void AsyncThreadPool::wait() {
    std::unique_lock<std::mutex> lock(mutex);
    while (pending != 0) {
        done_cond.wait_for(lock, std::chrono::milliseconds(1));
    }
}

void AsyncThreadPool::workerLoop() {
    for (;;) {
        AsyncCallback job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            work_cond.wait(lock, [this] { return stop || !jobs.empty(); });
            if (stop && jobs.empty()) {
                return;
            }
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
        // Release what the job captured before it counts as finished, so that a
        // waiter sees its resources gone.
        job = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            pending--;
        }
        done_cond.notify_one();
    }
}

// ---------------------------------------------------------------------------
// Global pool

void asyncSetInitialThreads(int n) {
    assert_util(!in_new_thread_called);
    s_initial_threads = n;
}

void asyncInNewThread(AsyncCallback callable) {
    in_new_thread_called = true;
    std::call_once(s_global_pool_once, [] {
        AsyncThreadPool* pool = new AsyncThreadPool(s_initial_threads);
        asyncThreadPoolSetMaxThreads(pool, GLOBAL_POOL_MAX_THREADS);
        s_global_pool = pool;
    });
    s_global_pool.load()->enqueue(std::move(callable));
}

AsyncThreadPool* asyncGlobalPool() {
    return s_global_pool;
}

void asyncStartDeadlockWatcher(std::function<u32()> counter, u32 threshold_ms) {
    asyncInNewThread([counter, threshold_ms] {
        u32 last = counter();
        int stall_countdown = 0;
        u64 unchanged_rounds = 0;
        for (;;) {
            u64 t0 = timeGetMS();
            utilSleep(WATCHER_INTERVAL_MS);
            u64 t1 = timeGetMS();
            u32 current = counter();
            if (t1 - t0 > WATCHER_STALL_MS) {
                if (stall_countdown == 0) {
                    printf_wrapped("Stall detected, suppressing deadlock detection...\n");
                }
                stall_countdown = WATCHER_STALL_COUNTDOWN;
                unchanged_rounds = 0;
            } else if (stall_countdown > 0) {
                stall_countdown--;
                if (stall_countdown == 0) {
                    printf_wrapped("Resuming deadlock detection.\n");
                }
            }
            if (!async_deadlock_watcher_enabled || stall_countdown > 0 || current != last) {
                unchanged_rounds = 0;
            } else {
                unchanged_rounds++;
                assertf_util(unchanged_rounds * WATCHER_INTERVAL_MS <= threshold_ms, "Deadlock detected");
            }
            last = current;
        }
    });
}

// ---------------------------------------------------------------------------
// C-style pool functions

AsyncThreadPool* asyncThreadPoolCreate(int n) {
    return new AsyncThreadPool(n);
}

void asyncThreadPoolDestroy(AsyncThreadPool* pool) {
    delete pool;
}

void asyncThreadPoolSetMaxThreads(AsyncThreadPool* pool, int max_threads) {
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->max_threads = max_threads;
}

void asyncInThreadPool(AsyncThreadPool* pool, AsyncCallback callable) {
    pool->enqueue(std::move(callable));
}

void asyncThreadPoolWait(AsyncThreadPool* pool) {
    pool->wait();
}
