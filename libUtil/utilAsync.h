// Moving work between threads: the main-thread callback queue (next ticks and
// timeouts, drained by asyncPumpEvents) and worker pools (AsyncThreadPool, the
// global pool behind asyncInNewThread, and the C-style pool functions).
#pragma once

#include "utilTypes.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A job or callback: no arguments, no result. It owns what it captured.
typedef std::function<void()> AsyncCallback;

// ---------------------------------------------------------------------------
// Main-thread callback queue. Posting is safe from any thread at any time,
// including while the process exits; only the main thread pumps.

// Records that start-up reached the worker system. Returns true on the first
// call, false on every later one.
bool asyncStartup();
// True once asyncStartup has been called.
bool asyncStarted();
// Runs, on the calling (main) thread, every callable posted with asyncNextTick
// since the last pump (in posting order), then every timeout whose delay is used
// up once elapsed_ms is counted. Returns at once when nothing is pending, and
// when called from inside one of its own callbacks. What the callbacks post runs
// at the next pump.
void asyncPumpEvents(u32 elapsed_ms);
// Queues callable (not empty) to run at the next pump. Any thread.
void asyncNextTick(AsyncCallback callable);
// Queues callable to run once the elapsed values handed to the pumps add up to
// delay_ms (0 runs at the next pump). callable must not be empty. Any thread.
void asyncSetTimeout(u32 delay_ms, AsyncCallback callable);

// ---------------------------------------------------------------------------
// Worker pools.

// A FIFO job queue served by worker threads that the pool starts itself. A job
// arriving while every worker is busy or has work queued starts one more worker,
// up to max_threads (0 after construction: no growth). Workers are never retired
// while the pool lives. enqueue and addWorker are safe from any thread, workers
// of this or another pool included.
class AsyncThreadPool {
public:
    // Starts n workers (n may be 0: jobs then wait until a worker is added).
    explicit AsyncThreadPool(int n);
    // Stops the pool: every job still queued runs, then every worker is joined in
    // the order it was started. Must not be called from one of its own workers.
    ~AsyncThreadPool();
    AsyncThreadPool(const AsyncThreadPool&) = delete;
    AsyncThreadPool& operator=(const AsyncThreadPool&) = delete;

    // Queues job (not empty) and may start a worker. Fails the check "enqueue on
    // stopped AsyncThreadPool" once destruction has begun.
    void enqueue(AsyncCallback job);
    // Starts one more worker thread. Must not be called once destruction has begun.
    void addWorker();
    // Blocks until every job enqueued so far has finished (at once when idle).
    void wait();

    // The fields below are guarded by mutex; read them only while holding it.
    int pending;                       // jobs enqueued and not yet finished
    int workers;                       // worker threads started so far
    int max_threads;                   // growth limit
    std::vector<std::thread> threads;  // one handle per worker, in start order
    std::deque<AsyncCallback> jobs;    // queued jobs, oldest first
    std::mutex mutex;
    std::condition_variable work_cond;  // idle workers wait here
    std::condition_variable done_cond;  // signalled after every finished job
    bool stop;                          // set by the destructor

private:
    // Starts one worker thread; the caller holds mutex.
    void addWorkerLocked();
    // Body of every worker: runs queued jobs oldest first until stop is set and
    // the queue is empty.
    void workerLoop();
};

// Sets the number of workers the global pool starts with (default 1). Fails the
// check "!in_new_thread_called" once asyncInNewThread has run.
void asyncSetInitialThreads(int n);
// Runs callable (not empty) on a worker of the global pool, creating the pool on
// first use with the initial worker count; the pool grows to at most 128
// workers and is never destroyed. Any thread.
void asyncInNewThread(AsyncCallback callable);
// The global pool, or null before the first asyncInNewThread.
AsyncThreadPool* asyncGlobalPool();

// While false the deadlock watcher counts no unchanged rounds. Initially true.
extern std::atomic<bool> async_deadlock_watcher_enabled;
// Starts a job on the global pool (it keeps its worker for good) that reads
// counter every 16 ms and fails the check "Deadlock detected" when the value
// stays unchanged for longer than threshold_ms. Rounds in which the whole
// process was held up (more than 160 ms between samples) suspend the count for
// the next 100 rounds.
void asyncStartDeadlockWatcher(std::function<u32()> counter, u32 threshold_ms);

// Creates a pool with n workers and no growth; the caller owns it.
AsyncThreadPool* asyncThreadPoolCreate(int n);
// Destroys the pool (running its queued jobs first) and frees it; null is ignored.
void asyncThreadPoolDestroy(AsyncThreadPool* pool);
// Sets the pool's growth limit (pool not null).
void asyncThreadPoolSetMaxThreads(AsyncThreadPool* pool, int max_threads);
// Queues callable on the pool (pool not null); see AsyncThreadPool::enqueue.
void asyncInThreadPool(AsyncThreadPool* pool, AsyncCallback callable);
// Blocks until the pool (not null) has no unfinished job.
void asyncThreadPoolWait(AsyncThreadPool* pool);
