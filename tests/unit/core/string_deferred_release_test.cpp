// Text blocks whose release an interrupt puts off (ZblStringDatabase::
// releaseBlock, releaseDeferred).
//
// Once the interrupt's error is pending, a block of at least
// kDeferredRelease elements is kept, not released; releaseDeferred then
// releases the kept blocks. A store whose blocks were kept must afterwards
// be exactly the store whose blocks went at once: the same live texts,
// counts, totals and table size, the same handles for later texts (lowest
// free slot first), a text that a live variable shares with a kept block
// still held by it, and no error from the kept releases. Nothing is kept
// without the interrupt's error, nor below the threshold. An insert and the
// readers of the totals release the kept blocks first; so does the memory
// budget before it refuses a request.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "membudget.h"
#include "arraycookie.h"
#include "xchar.h"
#include "xinterrupt.h"
#include "xpiecewise.h"
#include "xstring.h"
#include "z4memory.h"
#include "zblerror.h"

using namespace zbl;

namespace {

using StringDeferredRelease = zbl_test::ErrorRecordTest;

constexpr std::size_t kBig = ZblStringDatabase::kDeferredRelease;

// A block of text elements as an array's: the handles, each carrying one
// reference of db, adopted into a block made as new zblstring[n] makes it.
struct TextBlock {
    PiecewiseBlock<zblstring> block;
    std::size_t n;
    explicit TextBlock(const std::vector<zblulong>& handles)
        : block(static_cast<std::int64_t>(handles.size())), n(handles.size()) {
        block.makeUpTo(static_cast<std::int64_t>(n));
        zblstring::adoptAll(handles.data(), n, block.data());
    }
    // Hands the block to db's release.
    void ReleaseTo(ZblStringDatabase& db) {
        zblstring* const elems = block.data();
        db.releaseBlock(block.release(), elems, n);
    }
};

// The texts "<prefix><i>" for i in [from, to), interned in db; their handles.
std::vector<zblulong> Intern(ZblStringDatabase& db, const char* prefix, std::size_t from,
                             std::size_t to) {
    std::vector<zblulong> h;
    h.reserve(to - from);
    for (std::size_t i = from; i < to; ++i)
        h.push_back(db.insert(std::string(prefix).append(std::to_string(i))));
    return h;
}

// One store's run: a big block A (a text of it shared with a live variable,
// one named twice, a null element and a dead handle among its elements), a
// small block B and a big block C that names most of A's texts again (a
// reference each), released in that order, with the interrupt's error
// pending when interrupted is set. Returns the handles of every text made
// and the references released by the three releases.
struct StoreRun {
    std::vector<zblulong> handles;
    zblulong shared = 0;  // the text of A a variable keeps
    std::uint64_t releasedByTheBlocks = 0;
    std::size_t keptAfter = 0;
};
StoreRun ReleaseThreeBlocks(ZblStringDatabase& db, bool interrupted) {
    StoreRun r;
    std::vector<zblulong> a = Intern(db, "a", 0, kBig + 10);
    std::vector<zblulong> b = Intern(db, "b", 0, 5000);
    std::vector<zblulong> c(a.begin() + 10, a.end());
    for (const zblulong h : c) db.add(h);
    const zblulong dead = db.insert("dead");
    db.kill(dead);
    r.handles = a;
    r.handles.insert(r.handles.end(), b.begin(), b.end());
    // A variable keeps a text of A; A names another one twice (its second
    // reference taken), and holds a null element and a released handle.
    r.shared = a[777];
    db.add(r.shared);
    db.add(a[5]);
    a.push_back(a[5]);
    a.push_back(0);
    a.push_back(dead);
    // B shares a text of C: C's release leaves it to B until B goes.
    db.add(c[3]);
    b.push_back(c[3]);

    TextBlock ba(a), bb(b), bc(c);
    if (interrupted) TakeInterrupt();
    const std::uint64_t before = db.releasedReferences();
    ba.ReleaseTo(db);
    bb.ReleaseTo(db);
    bc.ReleaseTo(db);
    r.releasedByTheBlocks = db.releasedReferences() - before;
    r.keptAfter = db.deferredElements();
    // The statement's answer shows the interrupt's error and clears it;
    // then the kept blocks go.
    if (interrupted) globalError.Clear();
    db.releaseDeferred();
    return r;
}

TEST_F(StringDeferredRelease, KeptBlocksLeaveTheStoreAsReleasesAtOnce) {
    ZblStringDatabase now, later;
    const StoreRun n = ReleaseThreeBlocks(now, false);
    const zbllong nowError = TakeErrorCode();  // the dead handle's, with no error before
    const StoreRun l = ReleaseThreeBlocks(later, true);
    // The error of the kept release of the dead handle would have come while
    // the interrupt's error was pending, which stays first: none is left.
    EXPECT_EQ(TakeErrorCode(), 0);
    EXPECT_EQ(nowError, kErrString);
    ASSERT_EQ(n.handles, l.handles);

    // Released at once, every element of the three blocks that held a text;
    // kept, only B's (A and C are at least the threshold, B below it).
    EXPECT_EQ(n.releasedByTheBlocks, (kBig + 12) + 5001 + kBig);
    EXPECT_EQ(n.keptAfter, 0u);
    EXPECT_EQ(l.releasedByTheBlocks, 5001u);
    EXPECT_EQ(l.keptAfter, (kBig + 13) + kBig);
    EXPECT_EQ(later.deferredElements(), 0u);

    EXPECT_EQ(later.numstrings(), now.numstrings());
    EXPECT_EQ(later.numstrings(), 1u);  // the shared text alone
    EXPECT_EQ(later.entries(), now.entries());
    EXPECT_EQ(later.maxentries(), now.maxentries());
    for (std::size_t i = 0; i < n.handles.size(); ++i) {
        ASSERT_EQ(later.islive(l.handles[i]), now.islive(n.handles[i])) << i;
        ASSERT_EQ(later.links(l.handles[i]), now.links(n.handles[i])) << i;
    }
    EXPECT_EQ(later.links(l.shared), 1u);
    EXPECT_EQ(later.view(l.shared), "a777");
    EXPECT_FALSE(later.islive(l.handles[5]));  // A named it twice
    // The shared text is found at its handle, and new texts take the same
    // free slots, lowest first.
    EXPECT_EQ(later.insert("a777"), now.insert("a777"));
    for (int i = 0; i < 3000; ++i) {
        const std::string t = std::string("new").append(std::to_string(i));
        ASSERT_EQ(later.insert(t), now.insert(t)) << t;
    }
    EXPECT_EQ(later.numstrings(), now.numstrings());
    EXPECT_EQ(TakeErrorCode(), 0);
}

// Kept only with the interrupt's error pending and from the threshold on.
TEST_F(StringDeferredRelease, NothingIsKeptWithoutTheInterruptOrBelowTheThreshold) {
    struct Case {
        const char* name;
        zbllong error;  // pending as the block is released (0: none)
        std::size_t n;
        bool kept;
    };
    const Case cases[] = {
        {"no error, large", 0, kBig, false},
        {"refusal pending, large", kErrNoMemory, kBig, false},
        {"interrupt pending, below the threshold", kErrInterrupt, kBig - 1, false},
        {"interrupt pending, at the threshold", kErrInterrupt, kBig, true},
    };
    // The texts, held by the test; each case's block names the first n of
    // them, a reference each.
    ZblStringDatabase db;
    const std::vector<zblulong> texts = Intern(db, "t", 0, kBig);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<zblulong> named(texts.begin(), texts.begin() + c.n);
        for (const zblulong h : named) db.add(h);
        TextBlock block(named);
        if (c.error != 0) globalError.Set(c.error, "pending");
        const std::uint64_t before = db.releasedReferences();
        block.ReleaseTo(db);
        EXPECT_EQ(db.deferredElements(), c.kept ? c.n : 0u);
        EXPECT_EQ(db.releasedReferences() - before, c.kept ? 0u : c.n);
        EXPECT_EQ(TakeErrorCode(), c.error);
        EXPECT_EQ(db.links(texts[0]), 1u);  // read after the kept release
        EXPECT_EQ(db.deferredElements(), 0u);
    }
}

// An insert releases the kept blocks first: a text of a kept block inserted
// again takes the handle it would take after a release at once, not the
// kept one; and the count of texts that one insert adds stays right.
TEST_F(StringDeferredRelease, AnInsertReleasesTheKeptBlocksFirst) {
    ZblStringDatabase now, later;
    for (ZblStringDatabase* db : {&now, &later}) {
        db->insert("low");
        TextBlock block(Intern(*db, "k", 0, kBig));
        if (db == &later) TakeInterrupt();
        block.ReleaseTo(*db);
    }
    EXPECT_EQ(later.deferredElements(), kBig);
    const zblulong h = later.insert("k12345");
    EXPECT_EQ(later.deferredElements(), 0u);
    EXPECT_EQ(h, now.insert("k12345"));
    EXPECT_EQ(later.links(h), 1u);
    EXPECT_EQ(later.numstrings(), 2u);
    EXPECT_EQ(TakeErrorCode(), kErrInterrupt);
}

// The array path: a text array of the process-wide store released with the
// interrupt's error pending is kept; a request to the memory budget that
// only its memory can serve releases it first and is granted.
TEST_F(StringDeferredRelease, TheBudgetReleasesKeptArraysBeforeItRefuses) {
    const zblulong before = zorbelbase.numstrings();
    {
        PiecewiseBlock<zblstring> made(static_cast<std::int64_t>(kBig));
        made.makeUpTo(static_cast<std::int64_t>(kBig));
        const std::vector<zblulong> h = Intern(zorbelbase, "budget test/", 0, kBig);
        zblstring::adoptAll(h.data(), kBig, made.data());
        ZblChar texts;
        texts.setdim(ZblIndex(static_cast<zbllong>(kBig)));
        texts.setptr(made.take());
        TakeInterrupt();
    }
    if constexpr (!array_cookie::kCountReadable) {
        // A build that reads no array's count from its block (the address
        // sanitizer's) releases the array at once.
        EXPECT_EQ(zorbelbase.deferredElements(), 0u);
        EXPECT_EQ(TakeErrorCode(), kErrInterrupt);
        EXPECT_EQ(zorbelbase.numstrings(), before);
        return;
    }
    ASSERT_EQ(zorbelbase.deferredElements(), kBig);
    // The kept texts and block hold tens of MB; a budget a little above the
    // heap in use grants a request of 8 MB only once they are released.
    constexpr std::uint64_t kRequest = std::uint64_t{8} << 20;
    const std::uint64_t held = z4heapinuse();
    SetMemoryBudget(held + ScriptReserve() + kRequest / 2);
    EXPECT_TRUE(BlockFitsBudget(kRequest));
    SetMemoryBudget(0);
    EXPECT_EQ(zorbelbase.deferredElements(), 0u);
    EXPECT_EQ(TakeErrorCode(), kErrInterrupt);
    EXPECT_EQ(zorbelbase.numstrings(), before);
}

}  // namespace
