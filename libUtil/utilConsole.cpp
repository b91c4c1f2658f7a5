// The console's input ring: a reader thread feeds a single-producer
// single-consumer ring from the platform's key source; the caller of
// consoleGet consumes it.
#include "utilConsole.h"

#include "utilConsolePlatform.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

const unsigned kRingSize = 1024;

// Ring shared by the reader thread (producer) and the caller of consoleGet
// (consumer). Each count is written only by its own side: a cell is filled
// before write_count is raised, and read before read_count is raised.
int g_ring[kRingSize];
std::atomic<unsigned> g_read_count{0};
std::atomic<unsigned> g_write_count{0};
// Set by the reader once standard input has ended; it reads no further.
std::atomic<bool> g_input_ended{false};

std::once_flag g_reader_once;

void consoleReaderThread() {
    for (;;) {
        int c = consoleReadByte();
        if (c < 0) {
            // Closed, end of file or a read error: nothing more will come.
            g_input_ended.store(true, std::memory_order_release);
            return;
        }
        if (c == 0)
            continue;  // 0 means "nothing waiting" to consolePeek
        unsigned write = g_write_count.load(std::memory_order_relaxed);
        while (write - g_read_count.load(std::memory_order_acquire) >= kRingSize)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_ring[write % kRingSize] = c;
        g_write_count.store(write + 1, std::memory_order_release);
    }
}

void consoleStartReader() {
    std::call_once(g_reader_once, [] {
        initTermios();
        std::thread(consoleReaderThread).detach();
    });
}

bool charWaiting() {
    return g_write_count.load(std::memory_order_acquire) != g_read_count.load(std::memory_order_relaxed);
}

}  // namespace

bool consoleHit() {
    consoleStartReader();
    return charWaiting();
}

int consoleGet() {
    consoleStartReader();
    for (;;) {
        if (charWaiting())
            break;
        if (g_input_ended.load(std::memory_order_acquire)) {
            // The reader may have stored a last character before it ended.
            if (charWaiting())
                break;
            return CONSOLE_END_OF_INPUT;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    unsigned read = g_read_count.load(std::memory_order_relaxed);
    int c = g_ring[read % kRingSize];
    g_read_count.store(read + 1, std::memory_order_release);
    return c;
}

int consolePeek() {
    consoleStartReader();
    if (!charWaiting())
        return 0;
    return g_ring[g_read_count.load(std::memory_order_relaxed) % kRingSize];
}
