// Texts released together, and text blocks made piece by piece.
//
// ZblStringDatabase::kill(elems, n) must leave the store as n single
// releases do, whether it takes each text out of its probe run (few go) or
// builds the hash table anew (most go): the same live texts and counts, the
// same errors, the same slots for later texts, and every text that stays
// still found. PiecewiseBlock must give a block that an array releases as
// its own (the sanitizer build checks the allocation pairs), and give up the
// elements made when it is not taken. makeRoom must grow the tables as the
// inserts would, ask its stop test while it copies them, and leave the store
// as it was when the test says stop.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../common/error_record_test.h"
#include "xarray.h"
#include "xchar.h"
#include "xpiecewise.h"
#include "xstop.h"
#include "xstring.h"
#include "zblerror.h"

using namespace zbl;

namespace {

using StringBulkRelease = zbl_test::ErrorRecordTest;

struct Scenario {
    const char* name;
    int texts;                            // "t<i>", i = 0 .. texts-1, interned in order
    bool (*released)(int i);              // texts whose reference goes in the batch
    bool (*heldTwice)(int i) = nullptr;   // texts with a second reference first
    bool (*namedTwice)(int i) = nullptr;  // released texts named twice in the batch
    bool withNullAndDeadHandles = false;  // a null element and a handle already released
};

// The handles of one batch for a store: the released texts' handles in
// order (twice where named so), with a null and a dead handle if asked.
std::vector<zblulong> Batch(const Scenario& s, const std::vector<zblulong>& handles,
                            zblulong dead) {
    std::vector<zblulong> batch;
    for (int i = 0; i < s.texts; ++i) {
        if (!s.released(i)) continue;
        batch.push_back(handles[static_cast<std::size_t>(i)]);
        if (s.namedTwice && s.namedTwice(i)) batch.push_back(handles[static_cast<std::size_t>(i)]);
        if (s.withNullAndDeadHandles && i == 7) {
            batch.push_back(0);
            batch.push_back(dead);
        }
    }
    return batch;
}

TEST_F(StringBulkRelease, LeavesTheStoreAsSingleReleasesDo) {
    const Scenario scenarios[] = {
        // Few go: each leaves its probe run.
        {"few of many", 50000, [](int i) { return i % 50 == 3; }},
        // Half go: many stay, so one sweep of the hash table takes them out.
        {"half", 40000, [](int i) { return i % 2 == 0; }},
        // A third go, some held elsewhere too, some named twice, with a null
        // element and a dead handle: the sweep again.
        {"a third", 60000, [](int i) { return i % 3 == 0; }, [](int i) { return i % 7 == 1; },
         [](int i) { return i % 11 == 2; }, true},
        // Nearly all go, one that stays in the highest slot.
        {"all but a few, one high", 60000, [](int i) { return i % 1000 != 0 && i != 59999; }},
        // A whole result: some held elsewhere too, some named twice in the
        // batch, a null element and a dead handle among them.
        {"a whole result", 70000, [](int) { return true; }, [](int i) { return i % 97 == 5; },
         [](int i) { return i % 89 == 1; }, true},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        ZblStringDatabase single, bulk;
        std::vector<zblulong> hs, hb;
        for (int i = 0; i < s.texts; ++i) {
            const std::string t = std::string("t").append(std::to_string(i));
            hs.push_back(single.insert(t));
            hb.push_back(bulk.insert(t));
            // Held elsewhere: a reference that stays; named twice in the
            // batch: a second reference, so that both names can go.
            const int extra = (s.heldTwice && s.heldTwice(i) ? 1 : 0) +
                              (s.namedTwice && s.released(i) && s.namedTwice(i) ? 1 : 0);
            for (int e = 0; e < extra; ++e) {
                single.add(hs.back());
                bulk.add(hb.back());
            }
        }
        ASSERT_EQ(hs, hb);
        const zblulong deadS = single.insert("gone"), deadB = bulk.insert("gone");
        single.kill(deadS);
        bulk.kill(deadB);

        for (const zblulong h : Batch(s, hs, deadS)) single.kill(h);
        const zbllong singleError = TakeErrorCode();
        const std::vector<zblulong> batch = Batch(s, hb, deadB);
        std::vector<zblstring> elems(batch.size());
        zblstring::adoptAll(batch.data(), batch.size(), elems.data());
        bulk.kill(elems.data(), elems.size());
        EXPECT_EQ(TakeErrorCode(), singleError);
        for (const zblstring& e : elems) ASSERT_TRUE(e.zblisnull());

        EXPECT_EQ(bulk.numstrings(), single.numstrings());
        EXPECT_EQ(bulk.entries(), single.entries());
        EXPECT_EQ(bulk.maxentries(), single.maxentries());
        for (std::size_t i = 0; i < hs.size(); ++i) {
            ASSERT_EQ(bulk.islive(hb[i]), single.islive(hs[i])) << "text " << i;
            ASSERT_EQ(bulk.links(hb[i]), single.links(hs[i])) << "text " << i;
        }
        // The texts that stay are found again (one more reference each).
        for (std::size_t i = 0; i < hs.size(); ++i) {
            if (!single.islive(hs[i])) continue;
            const std::string t = std::string("t").append(std::to_string(i));
            ASSERT_EQ(bulk.insert(t), hb[i]) << t;
            ASSERT_EQ(single.insert(t), hs[i]) << t;
        }
        // New texts take the same free slots, lowest first.
        for (int i = 0; i < 3000; ++i) {
            const std::string t = std::string("new").append(std::to_string(i));
            ASSERT_EQ(bulk.insert(t), single.insert(t)) << t;
        }
        EXPECT_EQ(bulk.numstrings(), single.numstrings());
        EXPECT_EQ(TakeErrorCode(), 0);
    }
}

// Elements of the shared store, made in pieces of 16,384 as the string
// command makes them: a taken block is an array's own; a block given up
// releases what it made, in one pass or element by element.
TEST_F(StringBulkRelease, PiecewiseTextBlocks) {
    constexpr std::int64_t kN = 100000, kPiece = 16384;
    const zblulong before = zorbelbase.numstrings();
    const auto fill = [](PiecewiseBlock<zblstring>& b, std::int64_t upTo) {
        for (std::int64_t r0 = b.made(); r0 < upTo; r0 += kPiece) {
            const std::int64_t r1 = std::min(upTo, r0 + kPiece);
            b.makeUpTo(r1);
            std::vector<std::string> texts;
            for (std::int64_t r = r0; r < r1; ++r)
                texts.push_back(std::string("piecewise_test/").append(std::to_string(r)));
            std::vector<std::string_view> views(texts.begin(), texts.end());
            zblstring::internAll(views.data(), views.size(), b.data() + r0);
        }
    };
    {
        PiecewiseBlock<zblstring> block(kN);
        ASSERT_NE(block.data(), nullptr);
        fill(block, kN);
        ZblChar a;
        a.setdim(ZblIndex(static_cast<zbllong>(kN)));
        a.setptr(block.take());
        EXPECT_EQ(block.data(), nullptr);
        EXPECT_EQ(a.getptr()[0].view(), "piecewise_test/0");
        EXPECT_EQ(a.getptr()[kN - 1].view(), "piecewise_test/99999");
        EXPECT_EQ(zorbelbase.numstrings(), before + kN);
        const ZblChar copy(a);  // a copy reads the block's extent from the shape
        EXPECT_EQ(copy.getptr()[54321].view(), "piecewise_test/54321");
    }
    EXPECT_EQ(zorbelbase.numstrings(), before);
    for (const bool inOnePass : {true, false}) {
        {
            PiecewiseBlock<zblstring> block(kN);
            fill(block, 3 * kPiece + 5);
            EXPECT_EQ(block.made(), 3 * kPiece + 5);
            EXPECT_EQ(zorbelbase.numstrings(), before + 3 * kPiece + 5);
            if (inOnePass) zblstring::killAll(block.data(), static_cast<std::size_t>(block.made()));
        }
        EXPECT_EQ(zorbelbase.numstrings(), before) << inOnePass;
    }
    // Numbers: no cookie; every element made is 0.
    PiecewiseBlock<double> numbers(1000);
    numbers.makeUpTo(400);
    numbers.makeUpTo(2000);  // at most the count
    EXPECT_EQ(numbers.made(), 1000);
    ZblArray<double> x;
    x.setdim(ZblIndex(1000));
    x.setptr(numbers.take());
    EXPECT_EQ(x.getptr()[999], 0.0);
    // Refused: no elements.
    EXPECT_EQ(PiecewiseBlock<zblstring>(0).data(), nullptr);
    EXPECT_EQ(PiecewiseBlock<zblstring>(PTRDIFF_MAX / 2).data(), nullptr);
    EXPECT_EQ(TakeErrorCode(), 0);
}

// A counted release equals as many single releases: the same counts, live
// texts, errors and later handles, for fewer, as many and more releases
// than references, handle 0 and a released handle.
TEST_F(StringBulkRelease, CountedReleaseIsManySingleReleases) {
    struct Case {
        const char* name;
        zblulong refs;   // references of the text "x" (0: a released handle)
        zblulong count;  // releases asked for
        bool nullHandle = false;
    };
    const Case cases[] = {
        {"fewer", 5, 3}, {"as many", 5, 5},         {"more", 5, 7},
        {"none", 5, 0},  {"released handle", 0, 2}, {"null handle", 1, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZblStringDatabase single, counted;
        zblulong hs = 0, hc = 0;
        for (ZblStringDatabase* db : {&single, &counted}) {
            db->insert("before");
            zblulong h = db->insert("x");
            for (zblulong k = 1; k < c.refs; ++k) db->add(h);
            if (c.refs == 0) db->kill(h);
            (db == &single ? hs : hc) = c.nullHandle ? 0 : h;
        }
        for (zblulong k = 0; k < c.count; ++k) single.kill(hs);
        const zbllong singleError = TakeErrorCode();
        counted.kill(hc, c.count);
        EXPECT_EQ(TakeErrorCode(), singleError);
        EXPECT_EQ(counted.numstrings(), single.numstrings());
        EXPECT_EQ(counted.entries(), single.entries());
        EXPECT_EQ(counted.islive(hc), single.islive(hs));
        EXPECT_EQ(counted.links(hc), single.links(hs));
        EXPECT_EQ(counted.insert("after"), single.insert("after"));
        EXPECT_EQ(counted.insert("x"), single.insert("x"));
        EXPECT_EQ(TakeErrorCode(), 0);
    }
}

// makeRoom grows to the size that inserting the texts would reach, asks
// between blocks of the copy and the rehash, and when stopped at any of
// its questions leaves the store as it was: the same tables, every text
// found at its handle, new texts given the same handles as in a store
// that was never asked to grow.
TEST_F(StringBulkRelease, MakeRoomAsksAndStopsCleanly) {
    constexpr int kTexts = 200000;      // the tables hold 262,144 slots
    constexpr zblulong kMore = 100000;  // past them: one doubling
    const auto fill = [](ZblStringDatabase& db) {
        std::vector<zblulong> h;
        for (int i = 0; i < kTexts; ++i)
            h.push_back(db.insert(std::string("r").append(std::to_string(i))));
        return h;
    };
    // The size the inserts themselves reach.
    ZblStringDatabase grown;
    fill(grown);
    const zblulong before = grown.maxentries();
    for (zblulong i = 0; i < kMore; ++i)
        grown.insert(std::string("more").append(std::to_string(i)));
    ASSERT_GT(grown.maxentries(), before);

    StopCounter counted;
    ZblStringDatabase db;
    const std::vector<zblulong> handles = fill(db);
    ASSERT_EQ(db.maxentries(), before);
    EXPECT_TRUE(db.makeRoom(kMore, StopTest(&counted)));
    EXPECT_EQ(db.maxentries(), grown.maxentries());
    // The copy of 200,000 slots and the rehash of 2^19 buckets, in blocks.
    const std::int64_t questions = counted.asked.load();
    EXPECT_GE(questions, 2 + 7);
    EXPECT_TRUE(db.makeRoom(kMore, StopTest(&counted)));  // room enough: nothing asked
    EXPECT_EQ(counted.asked.load(), questions);

    for (std::int64_t at = 1; at <= questions; ++at) {
        SCOPED_TRACE(at);
        StopCounter stopper;
        stopper.stopAt = at;
        ZblStringDatabase s;
        const std::vector<zblulong> hs = fill(s);
        EXPECT_FALSE(s.makeRoom(kMore, StopTest(&stopper)));
        EXPECT_EQ(s.maxentries(), before);
        EXPECT_EQ(s.numstrings(), static_cast<zblulong>(kTexts));
        for (int i = 0; i < kTexts; i += 997) {
            ASSERT_EQ(s.insert(std::string("r").append(std::to_string(i))),
                      hs[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(s.insert("after a stop"), db.insert("after a stop"));
    }
    EXPECT_EQ(handles.size(), static_cast<std::size_t>(kTexts));
    EXPECT_EQ(TakeErrorCode(), 0);
}

}  // namespace

// A long text array lets go of its texts through the store's bulk release
// (short ones one by one): either way the texts only it held leave the
// store, and those a copy shares stay with their counts.
TEST_F(StringBulkRelease, TextArraysReleaseAsTheirElementsWould) {
    for (const zbllong n : {zbllong{100}, zbllong{20000}}) {
        SCOPED_TRACE(n);
        const zblulong before = zorbelbase.numstrings();
        {
            ZblChar shared(n, 1);
            {
                ZblChar t(n, 1);
                for (zbllong i = 0; i < n; ++i)
                    t[i] = zblstring("released t" + std::to_string(n) + "/" + std::to_string(i));
                for (zbllong i = 0; i < n; i += 2) shared[i] = t[i];
                EXPECT_EQ(zorbelbase.numstrings(), before + static_cast<zblulong>(n));
            }
            EXPECT_EQ(zorbelbase.numstrings(), before + static_cast<zblulong>(n / 2));
            EXPECT_EQ(shared[n - 2].tostr(),
                      "released t" + std::to_string(n) + "/" + std::to_string(n - 2));
            EXPECT_EQ(zorbelbase.links(shared[0].handle()), 1u);
        }
        EXPECT_EQ(zorbelbase.numstrings(), before);
        EXPECT_FALSE(globalError.isSet);
    }
}
