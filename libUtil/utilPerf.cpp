// Frame profiler: the timer tree, its history, overhead removal and printing,
// and the metric list.
#include "utilPerf.h"

#include "utilArray.h"

#include <cstdlib>
#include <cstring>

AutoTimer::AutoTimerEntry AutoTimer::root;
AutoTimer::AutoTimerEntry* AutoTimer::current = &AutoTimer::root;
int AutoTimer::history_index;
bool AutoTimer::paused;

UtilPerfMetric** util_perf_state;

// Overhead of the timers, in cycles: of one scope on its own node, and of one
// scope opened beneath a node.
static const u64 TIMER_OWN_CYCLES = 30;
static const u64 TIMER_NESTED_CYCLES = 65;

// The node after e in pre-order (child first, then next sibling, climbing back
// through the parents); null after the last. *depth follows the moves.
static AutoTimer::AutoTimerEntry* nextPreOrder(AutoTimer::AutoTimerEntry* e, int* depth) {
    if (e->childEntry) {
        (*depth)++;
        return e->childEntry;
    }
    while (e) {
        if (e->next)
            return e->next;
        e = e->parentEntry;
        (*depth)--;
    }
    return nullptr;
}

static int lastCompletedSlot() {
    return (AutoTimer::history_index + AutoTimer::HISTORY_FRAMES - 1) % AutoTimer::HISTORY_FRAMES;
}

AutoTimer::AutoTimerEntry* AutoTimer::allocAutoTimerEntry(AutoTimerEntry* parent, const char* name) {
    AutoTimerEntry* entry = (AutoTimerEntry*)calloc(1, sizeof(AutoTimerEntry));
    assert_util(entry);
    entry->parentEntry = parent;
    entry->name = name;
    return entry;
}

AutoTimer::AutoTimerEntry* AutoTimer::addChildOfCurrent(const char* name) {
    AutoTimerEntry* entry;
    if (current->childEntry) {
        AutoTimerEntry* last = current->childEntry;
        while (last->next)
            last = last->next;
        entry = allocAutoTimerEntry(current, name);
        last->next = entry;
    } else {
        assert_util(!current->childEntry);
        entry = allocAutoTimerEntry(current, name);
        current->childEntry = entry;
    }
    return entry;
}

void AutoTimer::beginNewFrame() {
    assert_util(current == &root);
    int depth = 0;
    for (AutoTimerEntry* e = &root; e; e = nextPreOrder(e, &depth)) {
        AutoTimerHistory& h = e->history[history_index];
        h.cycles = e->cycles;
        h.calls = e->calls;
        e->cycles = 0;
        e->calls = 0;
    }
    if (!paused)
        history_index = (history_index + 1) % HISTORY_FRAMES;
}

void AutoTimer::autoTimerRemoveTimerBloat() {
    const int s = lastCompletedSlot();
    AutoTimerEntry* e = root.childEntry;
    while (e) {
        // Entering e.
        AutoTimerHistory& h = e->history[s];
        h.nestedCalls = 0;
        if (h.calls > 0) {
            u64 own = TIMER_OWN_CYCLES * h.calls;
            h.cycles = h.cycles < own ? 0 : h.cycles - own;
        }
        if (e->childEntry) {
            e = e->childEntry;
            continue;
        }
        // Leaving e, and every ancestor whose last descendant e was.
        while (e) {
            AutoTimerHistory& left = e->history[s];
            u64 nested = TIMER_NESTED_CYCLES * left.nestedCalls;
            left.cycles = left.cycles < nested ? 0 : left.cycles - nested;
            e->parentEntry->history[s].nestedCalls += left.calls + left.nestedCalls;
            if (e->next) {
                e = e->next;
                break;
            }
            e = e->parentEntry;
            if (e == &root)
                e = nullptr;
        }
    }
}

void AutoTimer::consolePrintLastFrameTimers(FILE* file) {
    static const char banner[] = "\n\n    ############## TIMER RESULTS ##############\n";
    if (file)
        fputs(banner, file);
    else
        printf_wrapped("%s", banner);

    const int s = lastCompletedSlot();
    int depth = 0;
    for (AutoTimerEntry* e = nextPreOrder(&root, &depth); e; e = nextPreOrder(e, &depth)) {
        const AutoTimerHistory& last = e->history[s];
        if (last.calls == 0)
            continue;

        int count = 0;
        double sum_cycles = 0, sum_calls = 0;
        for (const AutoTimerHistory& h : e->history) {
            if (h.calls == 0)
                continue;
            count++;
            sum_cycles += (double)h.cycles;
            sum_calls += (double)h.calls;
        }

        // "*" per depth level, a blank, the name; cut to the buffer.
        char label[1024];
        size_t len = 0;
        for (int i = 0; i < depth && len < sizeof(label) - 2; i++)
            label[len++] = '*';
        label[len++] = ' ';
        label[len] = '\0';
        const char* name = e->name ? e->name : "(null)";
        size_t room = sizeof(label) - 1 - len;
        size_t name_len = strlen(name);
        if (name_len > room)
            name_len = room;
        memcpy(label + len, name, name_len);
        label[len + name_len] = '\0';

        float avg_cycles = (float)(sum_cycles / count);
        float avg_calls = (float)(sum_calls / count);
        char line[1200];
        snprintf(line, sizeof(line), "%-38s%12lld (%5d) Avg:%12.0f (%1.1f)\n", label, (long long)last.cycles,
                 (int)last.calls, (double)avg_cycles, (double)avg_calls);
        if (file)
            fputs(line, file);
        else
            printf_wrapped("%s", line);
    }
}

int utilPerfAddMetric(UtilPerfMetric* metric) {
    return _arrayAdd(&util_perf_state, metric);
}

// Names of the self-test's scopes, kept as single pointers (nodes are told
// apart by pointer).
static const char* const test_name = "test";
static const char* const child_name = "child";
static const char* const child_with_children_name = "child_with_children";
static const char* const a_name = "a";
static const char* const b_name = "b";
static const char* const numbered_names[] = {"test0", "test1", "test2", "test3"};

static void autoTimerTestEndFrame() {
    AutoTimer::beginNewFrame();
    AutoTimer::consolePrintLastFrameTimers(nullptr);
    AutoTimer::autoTimerRemoveTimerBloat();
    AutoTimer::consolePrintLastFrameTimers(nullptr);
}

void autoTimerTest() {
    for (int frame = 0; frame < 4; frame++) {
        {
            AutoTimer test(test_name);
            { AutoTimer child(child_name); }
            {
                AutoTimer parent(child_with_children_name);
                { AutoTimer a(a_name); }
                { AutoTimer b(b_name); }
                { AutoTimer a(a_name); }
            }
        }
        for (int i = 0; i <= frame; i++) {
            AutoTimer numbered(numbered_names[i]);
        }
        autoTimerTestEndFrame();
    }
    for (int i = 0; i < 1000000; i++) {
        AutoTimer a(a_name);
    }
    autoTimerTestEndFrame();
}
