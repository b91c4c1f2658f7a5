// The shared sprite batcher without GL: which runs of entries it merges,
// where it splits them, the vertices each flush receives, and effect
// callbacks (also ones that draw through the batcher again), against a
// recording back end.
#include "TarnOptions.h"
#include "glShared/glSharedBatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What the recording back end saw: "A4" for a flush of 4 vertices under an
// entry state labelled A, "(" and ")" around an effect callback.
std::string events;
// The x of every flushed vertex, in flush order.
std::vector<float> flushed_x;
// Label of each entry's state, by address.
std::vector<std::pair<const SpriteEntryState*, char>> labels;

char labelOf(const SpriteEntryState* state) {
    for (const auto& entry : labels)
        if (entry.first == state)
            return entry.second;
    return '?';
}

void recordFlush(const SpriteEntryState* state, const SpritePoint* vertices, int count) {
    events += labelOf(state) + std::to_string(count) + " ";
    for (int i = 0; i < count; i++)
        flushed_x.push_back(vertices[i].x);
}
void nothing() {}
void effectBegin() {
    events += "( ";
}
void effectEnd() {
    events += ") ";
}

GLSharedBatchBackend recorder(int max_vertices) {
    return {recordFlush, nothing, nothing, nothing, effectBegin, effectEnd, max_vertices, 0};
}

// The states of the table: B differs from A in blend mode, C in the texture
// list, D in one shader parameter, T is A drawn as triangles.
SpriteEntryState stateOf(char kind) {
    static TarnTexture** other_list = (TarnTexture**)&other_list;
    SpriteEntryState state = {};
    if (kind == 'B')
        state.params.draw_mode = DRAWMODE_ADDITIVE;
    if (kind == 'C')
        state.textures = other_list;
    if (kind == 'D')
        state.params.shader_params[3][2] = 0.5f;
    if (kind == 'T')
        state.params.triangles = 1;
    return state;
}

// Entries to draw, made from a text: a letter per entry (its state kind),
// 'e' for an effect entry. Each entry has its own copy of its state; its
// points (4, or 3 for T) carry the entry's index in x.
struct Entries {
    std::vector<SpriteListEntry*> list;
    Entries(const std::string& kinds, void (*effect)(void*) = nullptr) {
        for (char kind : kinds) {
            int n = kind == 'T' ? 3 : kind == 'e' ? 0 : 4;
            SpriteListEntry* spe = (SpriteListEntry*)calloc(1, sizeof(SpriteListEntry) + 4 * sizeof(SpritePoint));
            spe->num_points = n;
            if (kind == 'e') {
                spe->effect = effect;
            } else {
                spe->state = stateOf(kind);
                labels.push_back({&spe->state, kind});
            }
            for (int i = 0; i < n; i++)
                spe->points[i].x = (float)list.size();
            list.push_back(spe);
        }
    }
    ~Entries() {
        for (SpriteListEntry* spe : list)
            free(spe);
    }
    // The x of every vertex of the entries that draw, in order.
    std::vector<float> allX() const {
        std::vector<float> xs;
        for (size_t i = 0; i < list.size(); i++)
            for (int k = 0; k < list[i]->num_points; k++)
                xs.push_back((float)i);
        return xs;
    }
};

// The nested draw of the re-entrant row: two entries of state B.
Entries* nested;
void drawNested(void*) {
    glSharedBatchSprites(recorder(0), nested->list.data(), (int)nested->list.size());
}

struct SharedBatch : ::testing::Test {
    void SetUp() override {
        events.clear();
        flushed_x.clear();
        labels.clear();
    }
};

TEST_F(SharedBatch, MergesRunsOfByteEqualStateAndSplitsAtTheLimit) {
    struct Row {
        const char* entries;
        int max_vertices;
        const char* events;
    } rows[] = {
        {"AAA", 0, "A12 "},
        {"ABA", 0, "A4 B4 A4 "},
        {"ACDA", 0, "A4 C4 D4 A4 "},
        {"AABB", 0, "A8 B8 "},
        {"TTAT", 0, "T6 A4 T3 "},
        {"AAeAA", 0, "A8 ( ) A8 "},
        {"eA", 0, "( ) A4 "},
        {"AAAAA", 8, "A8 A8 A4 "},
        {"AAAAA", 11, "A8 A8 A4 "},
        {"AAAB", 12, "A12 B4 "},
        {"", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entries);
        SetUp();
        Entries entries(row.entries, [](void*) {});
        glSharedBatchSprites(recorder(row.max_vertices), entries.list.data(), (int)entries.list.size());
        EXPECT_EQ(events, row.events);
        EXPECT_EQ(flushed_x, entries.allX());
    }
}

TEST_F(SharedBatch, EffectThatDrawsThroughTheBatcherLeavesTheOuterRunWhole) {
    Entries inner("BB");
    nested = &inner;
    Entries outer("AAeA", drawNested);
    glSharedBatchSprites(recorder(0), outer.list.data(), (int)outer.list.size());
    EXPECT_EQ(events, "A8 ( B8 ) A4 ");
    std::vector<float> want = {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 3, 3, 3, 3};
    EXPECT_EQ(flushed_x, want);
}

TEST_F(SharedBatch, NothingWhenSpriteDrawingIsOff) {
    Entries entries("AB");
    g_sprite_draw = 0;
    glSharedBatchSprites(recorder(0), entries.list.data(), (int)entries.list.size());
    g_sprite_draw = 1;
    EXPECT_EQ(events, "");
}

}  // namespace
