#include "testSupport.h"
#include "thistleState.h"

#include <set>

namespace {

TState makeState(u8 nit, u8 pot, u8 h, u8 o, u8 sun) {
    TState s;
    initState(s);
    s.nit = nit;
    s.pot = pot;
    s.h = h;
    s.o = o;
    s.sun = sun;
    return s;
}

TEST(ThistleState, InitStateSetsTheStartingLevels) {
    TState s;
    memset(&s, 0xab, sizeof(s));
    initState(s);
    EXPECT_EQ(s.nit, 50);
    EXPECT_EQ(s.pot, 50);
    EXPECT_EQ(s.h, 50);
    EXPECT_EQ(s.o, 50);
    EXPECT_EQ(s.sun, 0);
    EXPECT_EQ(s.asc + s.bio + s.car + s.fol + s.nia + s.pyr + s.thi, 0);
    EXPECT_EQ(s.refs, 0);
    EXPECT_EQ(s.parent, nullptr);
    EXPECT_EQ(s.tick, 0);
}

TEST(ThistleState, IdentityIgnoresUseCountersTickAndLinks) {
    TState a = makeState(40, 30, 70, 90, 99);
    a.asc = 1279;
    a.thi = 38016;
    TState b = a;
    b.dung_uses = 3;
    b.saltpeter_uses = 2;
    b.h_adds = 7;
    b.tick = 9;
    b.refs = 4;
    b.parent = &a;
    EXPECT_EQ(tsCmpFunci(&a, &b), 0);
    EXPECT_EQ(tsHashFunc(&a), tsHashFunc(&b));
    EXPECT_EQ(tsCmpFunc(&a, &b), 0);
}

TEST(ThistleState, CompareReturnsTheFirstDifference) {
    TState a = makeState(40, 50, 50, 50, 0);
    TState b = makeState(60, 10, 10, 10, 99);
    b.asc = 1;
    EXPECT_EQ(tsCmpFunci(&a, &b), -20);  // nit decides whatever follows
    EXPECT_EQ(tsCmpFunci(&b, &a), 20);
    EXPECT_EQ(tsCmpFunc(&a, &b), 1);
    EXPECT_EQ(tsCmpFunc(&b, &a), 0);

    TState c = makeState(40, 50, 50, 50, 0);
    c.thi = 300;
    TState d = c;
    d.thi = 38016;  // 16-bit amounts compare as unsigned values
    EXPECT_EQ(tsCmpFunci(&c, &d), 300 - 38016);
    EXPECT_EQ(tsCmpFunci(&d, &c), 38016 - 300);
    EXPECT_NE(tsHashFunc(&c), tsHashFunc(&d));
}

TEST(ThistleState, HashKeyLayout) {
    TState s = makeState(10, 20, 30, 40, 33);
    s.asc = 0x0102;
    s.thi = 0xA0B0;
    u8 key[TSTATE_KEY_SIZE];
    tsHashKey(&s, key);
    const u8 expected[TSTATE_KEY_SIZE] = {10, 20, 30, 40, 33, 0, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xB0, 0xA0};
    EXPECT_EQ(memcmp(key, expected, sizeof(key)), 0);
    EXPECT_EQ(tsHashFunc(&s), (u32)dobbshash(key, TSTATE_KEY_SIZE, 0xff22b9d8));
}

TEST(ThistleState, DupstateLinksTheCopyToItsParent) {
    TState* s = allocState();
    initState(*s);
    s->refs = 1;
    s->asc = 500;
    s->dung_uses = 2;
    TState* c = dupstate(s);
    EXPECT_EQ(s->refs, 2);
    EXPECT_EQ(c->refs, 1);
    EXPECT_EQ(c->parent, s);
    EXPECT_EQ(c->asc, 500);
    EXPECT_EQ(c->dung_uses, 2);
    EXPECT_EQ(tsCmpFunci(s, c), 0);
    freeState(c, true);
    EXPECT_EQ(s->refs, 1);
    freeState(s, true);
}

TEST(ThistleState, ReleasingTheLastChildReleasesTheChainUpToAHeldState) {
    TState* root = allocState();
    initState(*root);
    root->refs = 1;  // held by its set
    TState* mid = dupstate(root);
    TState* leaf = dupstate(mid);
    TState* leaf2 = dupstate(mid);
    freeState(mid, false);  // the set lets go; the children keep it alive
    EXPECT_EQ(mid->refs, 2);
    int free_before = thistlePoolFreeCount();
    freeState(leaf, true);
    EXPECT_EQ(thistlePoolFreeCount(), free_before + 1);
    EXPECT_EQ(mid->refs, 1);
    freeState(leaf2, true);  // releases leaf2 and mid, stops at root
    EXPECT_EQ(thistlePoolFreeCount(), free_before + 3);
    EXPECT_EQ(root->refs, 1);
    freeState(root, true);
    EXPECT_EQ(thistlePoolFreeCount(), free_before + 4);
    freeState(nullptr, true);  // nothing
}

TEST(ThistleState, PoolTakesANewBlockAfterTenThousandRecords) {
    // Run in its own process under ctest; other tests may have used the pool
    // before when the suite runs as one program.
    int blocks = thistlePoolBlockCount();
    int free_now = thistlePoolFreeCount();
    std::set<TState*> seen;
    std::vector<TState*> taken;
    for (int i = 0; i < free_now; i++)
        taken.push_back(allocState());
    EXPECT_EQ(thistlePoolBlockCount(), blocks);
    EXPECT_EQ(thistlePoolFreeCount(), 0);
    TState* next = allocState();
    EXPECT_EQ(thistlePoolBlockCount(), blocks + 1);
    EXPECT_EQ(thistlePoolFreeCount(), THISTLE_POOL_BLOCK - 1);
    taken.push_back(next);
    for (TState* s : taken)
        EXPECT_TRUE(seen.insert(s).second);
    for (TState* s : taken) {
        initState(*s);
        s->refs = 1;
        freeState(s, true);
    }
    EXPECT_EQ(thistlePoolFreeCount(), free_now + THISTLE_POOL_BLOCK);
}

// The pool lives for the whole process: this case runs in a fresh one.
void freshPoolHandsOutAddressOrder() {
    ASSERT_EQ(thistlePoolBlockCount(), 0);
    TState* first = allocState();
    EXPECT_EQ(thistlePoolBlockCount(), 1);
    // All 10,000 were appended in address order; the pop takes the last.
    TState* second = allocState();
    EXPECT_EQ(second, first - 1);
    for (int i = 2; i < THISTLE_POOL_BLOCK; i++)
        allocState();
    EXPECT_EQ(thistlePoolBlockCount(), 1);
    allocState();  // the 10,001st
    EXPECT_EQ(thistlePoolBlockCount(), 2);
}

TEST(ThistleState, FreshPoolHandsOutAddressOrderAndItsTenThousandFirst) {
    IN_FRESH_PROCESS(freshPoolHandsOutAddressOrder());
}

TEST(ThistleStateDeath, DroppingAStateThatIsStillHeldFailsTheCheck) {
    ProductionModeOff off;
    TState* s = allocState();
    initState(*s);
    s->refs = 1;
    TState* c = dupstate(s);
    (void)c;
    EXPECT_CHECK_FAILS(freeState(s, true), "ASSERTION FAILED: 0 at");
}

}  // namespace
