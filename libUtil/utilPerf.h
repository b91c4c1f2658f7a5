// Frame profiler: named perf scopes (AutoTimer) building one global timer tree
// with a 64-frame history, and the list of metrics the metrics overlay shows.
//
// A scope is an AutoTimer on the stack: AutoTimer t("name"). Scopes nest; every
// distinct path of names is one node of the tree, which accumulates processor
// cycles and call counts for the current frame. Names are compared by pointer,
// so callers pass string literals (two equal texts at different addresses make
// two nodes). Once per frame, with no scope open, the main loop calls
// AutoTimer::beginNewFrame to file the frame into the history.
//
// Main thread only: the tree and its statics are plain globals without a lock.
// A failed check stops the program when scopes close out of order or a frame
// ends inside a scope.
#pragma once

#include "utilAssert.h"
#include "utilCycles.h"
#include "utilTypes.h"

#include <cstdio>

class AutoTimer {
public:
    // Frames kept in every node's history ring.
    static const int HISTORY_FRAMES = 64;

    // One frame of a node's history.
    struct AutoTimerHistory {
        u64 cycles;
        u32 calls;
        // Scopes opened anywhere beneath the node; only meaningful in the last
        // completed frame's slot after autoTimerRemoveTimerBloat.
        u32 nestedCalls;
    };

    // One node of the timer tree; allocated zeroed and never freed.
    struct AutoTimerEntry {
        AutoTimerEntry* parentEntry;  // node of the enclosing scope (&root at top level)
        AutoTimerEntry* next;         // next sibling, in the order first opened
        AutoTimerEntry* childEntry;   // first child
        const char* name;             // compared by pointer
        u64 cycles;                   // charged during the current frame
        u32 calls;                    // scopes opened during the current frame
        AutoTimerHistory history[HISTORY_FRAMES];
        bool expanded;  // the perf overlay shows the children
    };

    // The tree's root: no name, no parent, never opened as a scope.
    static AutoTimerEntry root;
    // Node of the innermost open scope; &root when none is open.
    static AutoTimerEntry* current;
    // History slot (0..63) that the current frame fills; the last completed frame
    // is (history_index + 63) % 64.
    static int history_index;
    // While true the history ring does not advance.
    static bool paused;

    u64 start;                      // cycle counter when the scope opened
    AutoTimerEntry* instanceEntry;  // the node this scope charges

    // Opens a scope on the child of current named by this pointer (made on the
    // first use of the path). name should be a string literal that outlives the
    // tree; it must not be null.
    explicit AutoTimer(const char* name) {
        AutoTimerEntry* entry = current->childEntry;
        while (entry && entry->name != name)
            entry = entry->next;
        if (entry) {
            instanceEntry = entry;
            assert_util(instanceEntry->parentEntry == current);
        } else {
            instanceEntry = addChildOfCurrent(name);
        }
        current = instanceEntry;
        instanceEntry->calls++;
        start = utilReadCycleCounter();
    }

    // Closes the scope, charging its cycles. Scopes must close in the reverse
    // order of opening (a failed check otherwise).
    ~AutoTimer() {
        u64 now = utilReadCycleCounter();
        instanceEntry->cycles += now - start;
        assert_util(current == instanceEntry);
        current = instanceEntry->parentEntry;
    }

    AutoTimer(const AutoTimer&) = delete;
    AutoTimer& operator=(const AutoTimer&) = delete;

    // Allocates a zeroed node with this parent and name, not linked into the
    // tree. Never returns null (allocation failure stops the program).
    static AutoTimerEntry* allocAutoTimerEntry(AutoTimerEntry* parent, const char* name);
    // Ends the frame: every node, the root included, stores its cycles and calls
    // into history[history_index] and resets them; the index then advances unless
    // paused. Must be called with no scope open (a failed check otherwise).
    static void beginNewFrame();
    // Subtracts the timers' own overhead from the last completed frame: 30 cycles
    // for each of a node's scopes and 65 for each scope opened beneath it, never
    // below 0. Each call subtracts again: call it once per completed frame.
    static void autoTimerRemoveTimerBloat();
    // Prints the last completed frame's tree, one line per node that ran in it,
    // with averages over the history frames in which the node ran. Writes to
    // file, or through printf_wrapped when file is null.
    static void consolePrintLastFrameTimers(FILE* file);

private:
    // Makes a new node for name under current and links it behind the last child.
    static AutoTimerEntry* addChildOfCurrent(const char* name);
};

// Self-test: runs nested scopes over several frames and a frame of 1,000,000
// scopes, printing every frame before and after overhead removal. Must be called
// with no scope open.
void autoTimerTest();

// Most values a metric shows, and most lines its graph has.
#define UTIL_PERF_METRIC_MAX_VALUES 4

// One value line of a metric: label, printf format for one float, the value.
struct UtilPerfMetricValue {
    const char* label;
    const char* format;
    float* value;
};

// A metric the metrics overlay shows; owned by its module (usually static).
struct UtilPerfMetric {
    const char* name;   // the overlay finds a metric by this name (strcmp)
    bool* shown;        // the value lines are drawn while true
    bool* graph_shown;  // may be null; the graph is drawn while non-null and true
    int value_count;    // 0 to 4
    UtilPerfMetricValue values[UTIL_PERF_METRIC_MAX_VALUES];
    int graph_lines;                               // values per graph sample, at most 4
    int graph_samples;                             // length of the graph ring
    int* graph_index;                              // the ring's newest sample
    u32* graph_data;                               // graph_samples * graph_lines values
    u32 graph_max;                                 // value drawn at full graph height
    u32 line_colors[UTIL_PERF_METRIC_MAX_VALUES];  // 0xRRGGBBAA per graph line
};

// Growable pointer array of the registered metrics (null while none is). Zero
// before any constructor runs, so metrics may register during static
// initialisation.
extern UtilPerfMetric** util_perf_state;

// Appends metric to util_perf_state and returns its index. metric must not be
// null and must live as long as the program.
int utilPerfAddMetric(UtilPerfMetric* metric);
