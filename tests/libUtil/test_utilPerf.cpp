// Perf scopes: the timer tree built by nested scopes, the frame history and its
// pause, overhead removal, the printed report, the self-test and the metric list.
#include "utilArray.h"
#include "utilPerf.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef AutoTimer::AutoTimerEntry Entry;

// Registered before main runs, as the frame-rate metric is.
bool static_metric_shown = true;
UtilPerfMetric static_metric = {"static_metric", &static_metric_shown, nullptr, 0, {}, 0, 0, nullptr, nullptr, 0, {}};
int static_metric_index = utilPerfAddMetric(&static_metric);

// The child of parent whose name is this pointer, or null.
Entry* childByPointer(Entry* parent, const char* name) {
    for (Entry* e = parent->childEntry; e; e = e->next)
        if (e->name == name)
            return e;
    return nullptr;
}

// The child of parent whose name has this text, or null.
Entry* childByText(Entry* parent, const char* name) {
    for (Entry* e = parent->childEntry; e; e = e->next)
        if (e->name && strcmp(e->name, name) == 0)
            return e;
    return nullptr;
}

int countChildren(const Entry* parent) {
    int n = 0;
    for (const Entry* e = parent->childEntry; e; e = e->next)
        n++;
    return n;
}

int lastSlot() {
    return (AutoTimer::history_index + 63) % 64;
}

// Reads a whole temporary file written by the report.
std::string printReport() {
    FILE* f = tmpfile();
    EXPECT_NE(f, nullptr);
    AutoTimer::consolePrintLastFrameTimers(f);
    std::string text;
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        text.append(buf, n);
    fclose(f);
    return text;
}

class Perf : public ::testing::Test {
protected:
    void SetUp() override {
        AutoTimer::paused = false;
        ASSERT_EQ(AutoTimer::current, &AutoTimer::root);
        AutoTimer::beginNewFrame();  // file whatever ran before this test
    }
    void TearDown() override { AutoTimer::paused = false; }
};

TEST_F(Perf, NestedScopesBuildTheTree) {
    static const char* const outer = "outer";
    static const char* const inner = "inner";
    static const char dup1[] = "dup";
    static const char dup2[] = "dup";

    int root_children = countChildren(&AutoTimer::root);
    {
        AutoTimer o(outer);
        EXPECT_EQ(AutoTimer::current, o.instanceEntry);
        { AutoTimer i(inner); }
        { AutoTimer i(inner); }
        { AutoTimer d(dup1); }
        { AutoTimer d(dup2); }
        EXPECT_EQ(AutoTimer::current, o.instanceEntry);
    }
    { AutoTimer i(inner); }  // the same name at the top level is another node
    EXPECT_EQ(AutoTimer::current, &AutoTimer::root);
    EXPECT_EQ(countChildren(&AutoTimer::root), root_children + 2);

    Entry* o = childByPointer(&AutoTimer::root, outer);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->parentEntry, &AutoTimer::root);
    EXPECT_EQ(o->calls, 1u);

    // Children in the order first opened; equal texts at two addresses are two nodes.
    Entry* i = o->childEntry;
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->name, inner);
    EXPECT_EQ(i->calls, 2u);
    ASSERT_NE(i->next, nullptr);
    EXPECT_EQ(i->next->name, dup1);
    ASSERT_NE(i->next->next, nullptr);
    EXPECT_EQ(i->next->next->name, dup2);
    EXPECT_EQ(i->next->next->next, nullptr);
    for (Entry* c = o->childEntry; c; c = c->next)
        EXPECT_EQ(c->parentEntry, o);

    Entry* top_inner = childByPointer(&AutoTimer::root, inner);
    ASSERT_NE(top_inner, nullptr);
    EXPECT_NE(top_inner, i);
    EXPECT_EQ(top_inner->calls, 1u);

    // The enclosing scope was charged at least what its children were.
    u64 children_cycles = 0;
    for (Entry* c = o->childEntry; c; c = c->next)
        children_cycles += c->cycles;
    EXPECT_GT(i->cycles, 0u);
    EXPECT_GE(o->cycles, children_cycles);

    // Ending the frame files the figures and resets them.
    u64 outer_cycles = o->cycles, inner_cycles = i->cycles;
    int slot = AutoTimer::history_index;
    AutoTimer::beginNewFrame();
    EXPECT_EQ(AutoTimer::history_index, (slot + 1) % 64);
    EXPECT_EQ(o->history[slot].cycles, outer_cycles);
    EXPECT_EQ(o->history[slot].calls, 1u);
    EXPECT_EQ(i->history[slot].cycles, inner_cycles);
    EXPECT_EQ(i->history[slot].calls, 2u);
    EXPECT_EQ(o->cycles, 0u);
    EXPECT_EQ(o->calls, 0u);
    EXPECT_EQ(i->calls, 0u);

    // Reopening the same path in a later frame makes no new node.
    {
        AutoTimer again(outer);
        EXPECT_EQ(again.instanceEntry, o);
        AutoTimer i2(inner);
        EXPECT_EQ(i2.instanceEntry, i);
    }
    EXPECT_EQ(countChildren(&AutoTimer::root), root_children + 2);
    EXPECT_EQ(countChildren(o), 3);
}

TEST_F(Perf, HistoryRingAdvancesAndPauses) {
    static const char* const ring = "ring";
    int start = AutoTimer::history_index;
    for (int frame = 0; frame < 70; frame++) {
        for (int k = 0; k <= frame % 3; k++)
            AutoTimer t(ring);
        int slot = AutoTimer::history_index;
        AutoTimer::beginNewFrame();
        EXPECT_EQ(childByPointer(&AutoTimer::root, ring)->history[slot].calls, (u32)(frame % 3 + 1));
    }
    EXPECT_EQ(AutoTimer::history_index, (start + 70) % 64);

    AutoTimer::paused = true;
    int paused_slot = AutoTimer::history_index;
    for (int frame = 0; frame < 5; frame++) {
        for (int k = 0; k < frame + 1; k++)
            AutoTimer t(ring);
        AutoTimer::beginNewFrame();
        EXPECT_EQ(AutoTimer::history_index, paused_slot);
        // The same slot is rewritten every frame.
        EXPECT_EQ(childByPointer(&AutoTimer::root, ring)->history[paused_slot].calls, (u32)(frame + 1));
    }
    AutoTimer::paused = false;
    AutoTimer::beginNewFrame();
    EXPECT_EQ(AutoTimer::history_index, (paused_slot + 1) % 64);
}

TEST_F(Perf, PausedReportShowsTheSameFrame) {
    static const char* const shown = "shown_frame";
    static const char* const later = "later_frames";
    { AutoTimer t(shown); }
    AutoTimer::beginNewFrame();
    std::string before = printReport();
    EXPECT_NE(before.find("* shown_frame"), std::string::npos);

    AutoTimer::paused = true;
    for (int frame = 0; frame < 10; frame++) {
        for (int k = 0; k < 3; k++)
            AutoTimer t(later);
        AutoTimer::beginNewFrame();
        EXPECT_EQ(printReport(), before) << "frame " << frame;
    }
    EXPECT_EQ(before.find("later_frames"), std::string::npos);
}

TEST_F(Perf, OverheadRemoval) {
    static const char* const a = "bloat_a";
    static const char* const b = "bloat_b";
    static const char* const c = "bloat_c";
    {
        AutoTimer ta(a);
        AutoTimer tb(b);
        AutoTimer tc(c);
    }
    AutoTimer::beginNewFrame();
    Entry* ea = childByPointer(&AutoTimer::root, a);
    Entry* eb = childByPointer(ea, b);
    Entry* ec = childByPointer(eb, c);
    ASSERT_TRUE(ea && eb && ec);
    int s = lastSlot();
    EXPECT_EQ(ec->history[s].calls, 1u);

    struct Case {
        u64 a, b, c;  // cycles before
        u64 expect_a, expect_b, expect_c;
    } cases[] = {
        {1000, 1000, 1000, 1000 - 30 - 2 * 65, 1000 - 30 - 65, 970},
        {10, 100, 29, 0, 5, 0},  // never below zero
        {160, 95, 30, 0, 0, 0},  // exactly the overhead
    };
    for (const Case& k : cases) {
        ea->history[s].cycles = k.a;
        eb->history[s].cycles = k.b;
        ec->history[s].cycles = k.c;
        AutoTimer::autoTimerRemoveTimerBloat();
        EXPECT_EQ(ea->history[s].cycles, k.expect_a);
        EXPECT_EQ(eb->history[s].cycles, k.expect_b);
        EXPECT_EQ(ec->history[s].cycles, k.expect_c);
        EXPECT_EQ(ec->history[s].nestedCalls, 0u);
        EXPECT_EQ(eb->history[s].nestedCalls, 1u);
        EXPECT_EQ(ea->history[s].nestedCalls, 2u);
    }

    // A second call in the same frame subtracts again.
    ea->history[s].cycles = eb->history[s].cycles = ec->history[s].cycles = 1000;
    AutoTimer::autoTimerRemoveTimerBloat();
    AutoTimer::autoTimerRemoveTimerBloat();
    EXPECT_EQ(ec->history[s].cycles, 940u);
    EXPECT_EQ(eb->history[s].cycles, 810u);
    EXPECT_EQ(ea->history[s].cycles, 680u);
}

TEST_F(Perf, OverheadRemovalCountsEveryScopeBeneath) {
    static const char* const top = "wide_top";
    static const char* const x = "wide_x";
    static const char* const y = "wide_y";
    static const char* const z = "wide_z";
    static const char* const alone = "wide_alone";
    {
        AutoTimer t(top);
        { AutoTimer tx(x); }
        { AutoTimer tx(x); }
        {
            AutoTimer ty(y);
            for (int k = 0; k < 4; k++)
                AutoTimer tz(z);
        }
    }
    for (int k = 0; k < 3; k++)
        AutoTimer t(alone);
    AutoTimer::beginNewFrame();
    int s = lastSlot();
    Entry* et = childByPointer(&AutoTimer::root, top);
    Entry* ex = childByPointer(et, x);
    Entry* ey = childByPointer(et, y);
    Entry* ez = childByPointer(ey, z);
    Entry* el = childByPointer(&AutoTimer::root, alone);
    for (Entry* e : {et, ex, ey, ez, el})
        e->history[s].cycles = 10000;
    AutoTimer::autoTimerRemoveTimerBloat();
    EXPECT_EQ(ex->history[s].cycles, 10000u - 2 * 30);
    EXPECT_EQ(ez->history[s].cycles, 10000u - 4 * 30);
    EXPECT_EQ(ey->history[s].cycles, 10000u - 30 - 4 * 65);
    EXPECT_EQ(et->history[s].nestedCalls, 2u + 1 + 4);
    EXPECT_EQ(et->history[s].cycles, 10000u - 30 - 7 * 65);
    EXPECT_EQ(el->history[s].cycles, 10000u - 3 * 30);
    EXPECT_EQ(el->history[s].nestedCalls, 0u);
}

TEST_F(Perf, ReportLinesAndAverages) {
    static const char* const parent = "print_parent";
    static const char* const child = "print_child";
    {
        AutoTimer p(parent);
        AutoTimer c(child);
    }
    AutoTimer::beginNewFrame();
    Entry* ep = childByPointer(&AutoTimer::root, parent);
    Entry* ec = childByPointer(ep, child);
    int s = lastSlot();
    // The parent did not run in the last frame; the child ran in 10 of the 64:
    // the last one (1000 cycles, 3 calls) and 9 others (100 cycles, 1 call).
    for (int k = 0; k < 64; k++) {
        ep->history[k] = {0, 0, 0};
        ec->history[k] = {0, 0, 0};
    }
    ep->history[(s + 5) % 64] = {777, 1, 0};
    ec->history[s] = {1000, 3, 0};
    for (int k = 1; k <= 9; k++)
        ec->history[(s + 64 - 3 * k) % 64] = {100, 1, 0};

    std::string text = printReport();
    EXPECT_EQ(text.rfind("\n\n    ############## TIMER RESULTS ##############\n", 0), 0u);
    EXPECT_EQ(text.find("print_parent"), std::string::npos);
    // The label padded to 38 characters, then the figures in their widths.
    std::string expect = "** print_child" + std::string(24, ' ') + std::string(8, ' ') +
                         "1000 (    3) Avg:" + std::string(9, ' ') + "190 (1.2)\n";
    EXPECT_NE(text.find(expect), std::string::npos) << text;

    // Large figures keep all their digits.
    ec->history[s] = {123456789012ull, 12345, 0};
    text = printReport();
    // The average is rounded to single precision: 12345678991.2 prints as 12345678848.
    expect = "** print_child" + std::string(24, ' ') + "123456789012 (12345) Avg: 12345678848 (1235.4)\n";
    EXPECT_NE(text.find(expect), std::string::npos) << text;
}

TEST_F(Perf, ReportWithoutFileGoesToTheConsole) {
    static const char* const console = "console_line";
    { AutoTimer t(console); }
    AutoTimer::beginNewFrame();
    testing::internal::CaptureStdout();
    AutoTimer::consolePrintLastFrameTimers(nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("############## TIMER RESULTS ##############"), std::string::npos);
    EXPECT_NE(out.find("* console_line "), std::string::npos) << out;
}

void nest(const char* name, int depth) {
    AutoTimer t(name);
    if (depth > 0)
        nest(name, depth - 1);
}

TEST_F(Perf, DeepNestingCutsTheLabel) {
    static const char* const deep = "deep";
    nest(deep, 1100);
    EXPECT_EQ(AutoTimer::current, &AutoTimer::root);
    AutoTimer::beginNewFrame();
    std::string text = printReport();
    size_t longest = 0, lines = 0, pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        longest = std::max(longest, end - pos);
        if (text.compare(pos, 1, "*") == 0)
            lines++;
        pos = end + 1;
    }
    EXPECT_EQ(lines, 1101u);
    // 1,023 label characters and the figures behind them.
    EXPECT_LE(longest, 1023u + 60);
    EXPECT_NE(text.find("* deep "), std::string::npos);
    EXPECT_NE(text.find(std::string(1022, '*') + " "), std::string::npos);
}

TEST_F(Perf, SelfTestBuildsItsTree) {
    testing::internal::CaptureStdout();
    autoTimerTest();
    std::string out = testing::internal::GetCapturedStdout();
    size_t banners = 0;
    for (size_t p = out.find("TIMER RESULTS"); p != std::string::npos; p = out.find("TIMER RESULTS", p + 1))
        banners++;
    EXPECT_EQ(banners, 10u);

    Entry* test = childByText(&AutoTimer::root, "test");
    ASSERT_NE(test, nullptr);
    Entry* cwc = childByText(test, "child_with_children");
    ASSERT_NE(cwc, nullptr);
    ASSERT_NE(childByText(test, "child"), nullptr);
    Entry* a = childByText(cwc, "a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(childByText(cwc, "b"), nullptr);
    for (const char* n : {"test0", "test1", "test2", "test3"})
        EXPECT_NE(childByText(&AutoTimer::root, n), nullptr) << n;

    int s = lastSlot();
    int before = (s + 63) % 64;
    Entry* big = childByText(&AutoTimer::root, "a");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->history[s].calls, 1000000u);
    EXPECT_EQ(test->history[s].calls, 0u);
    EXPECT_EQ(test->history[before].calls, 1u);
    EXPECT_EQ(a->history[before].calls, 2u);
    EXPECT_EQ(childByText(&AutoTimer::root, "test3")->history[before].calls, 1u);
    EXPECT_NE(out.find("* a "), std::string::npos);
}

TEST(PerfMetrics, RegistrationBeforeMainAndAfter) {
    ASSERT_EQ(static_metric_index, 0);
    ASSERT_NE(util_perf_state, nullptr);
    EXPECT_EQ(util_perf_state[0], &static_metric);

    bool shown = false;
    float fps = 60;
    UtilPerfMetric other = {"other", &shown, nullptr, 1, {{"fps: ", "%.3g", &fps}}, 0, 0, nullptr, nullptr, 0, {}};
    int index = utilPerfAddMetric(&other);
    EXPECT_EQ(index, _arrayGetSize(&util_perf_state) - 1);
    EXPECT_EQ(util_perf_state[index], &other);
    EXPECT_EQ(util_perf_state[0], &static_metric);
}

TEST(PerfDeathTest, ScopesOutOfOrderOrFramesInsideAScopeStop) {
    ProductionModeOff dev;
    static const char* const first = "first";
    static const char* const second = "second";
    EXPECT_CHECK_FAILS(
        {
            AutoTimer* a = new AutoTimer(first);
            new AutoTimer(second);
            delete a;
        },
        "current == instanceEntry");
    EXPECT_CHECK_FAILS(
        {
            AutoTimer t(first);
            AutoTimer::beginNewFrame();
        },
        "current == &root");
}

}  // namespace
