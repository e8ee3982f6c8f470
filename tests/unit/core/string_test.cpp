#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../common/error_record_test.h"
#include "membudget.h"
#include "xinterrupt.h"
#include "xstring.h"
#include "zblerror.h"

using namespace zbl;

namespace {

// Every test starts and ends without a pending error.
class StringStoreTest : public zbl_test::ErrorRecordTest {
  protected:
    static zbllong TakeError() { return TakeErrorCode(); }
};

using ZblStringTest = StringStoreTest;

// A text that no other test interns, so counts in the shared store are ours.
std::string Unique(const char* tag) {
    static int n = 0;
    return std::string("string_test/") + tag + "/" + std::to_string(++n);
}

}  // namespace

// ---------------------------------------------------------------------------
// The store on its own (a private instance, so handle numbers are predictable)
// ---------------------------------------------------------------------------

TEST_F(StringStoreTest, FreshStoreIssuesHandlesFromTwoAndCountsReferences) {
    ZblStringDatabase db;
    EXPECT_EQ(db.insert("alpha"), 2u);
    EXPECT_EQ(db.insert("beta"), 3u);
    EXPECT_EQ(db.insert("alpha"), 2u);
    EXPECT_EQ(db.links(2), 2u);
    EXPECT_EQ(db.links(3), 1u);
    EXPECT_EQ(db.entries(), 3u);
    EXPECT_EQ(db.numstrings(), 2u);
    EXPECT_EQ(db.maxentries(), ZblStringDatabase::kGrowth);
    EXPECT_STREQ(db[2], "alpha");
    EXPECT_STREQ(db[3], "beta");

    db.kill(2);
    EXPECT_EQ(db.links(2), 1u);
    EXPECT_STREQ(db[2], "alpha");  // still held once
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(StringStoreTest, InterningComparesBytesExactly) {
    ZblStringDatabase db;
    const zblulong a = db.insert("Text");
    const zblulong b = db.insert("text");
    const zblulong c = db.insert("texT");
    const zblulong blank = db.insert(" ");
    const zblulong empty = db.insert("");
    std::set<zblulong> handles{a, b, c, blank, empty};
    EXPECT_EQ(handles.size(), 5u);
    EXPECT_STREQ(db[blank], " ");
    EXPECT_STREQ(db[empty], "");
    // A view ends at its first NUL.
    EXPECT_EQ(db.insert(std::string_view("text\0tail", 9)), b);
    // Texts of every length up to 70 with a NUL at every place: interned as
    // their head (the texts without a NUL are interned first, as handles).
    std::vector<zblulong> whole(71);
    for (std::size_t len = 1; len <= 70; ++len) whole[len] = db.insert(std::string(len, 'n'));
    for (std::size_t len = 1; len <= 70; ++len) {
        for (std::size_t at = 0; at < len; ++at) {
            std::string t(len, 'n');
            t[at] = '\0';
            const zblulong h = db.insert(std::string_view(t));
            ASSERT_EQ(db.view(h), std::string(at, 'n')) << len << " " << at;
            if (at > 0) {
                ASSERT_EQ(h, whole[at]);
            }
            db.kill(h);
        }
    }
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(StringStoreTest, ReleasedSlotsAreReusedLowestFirstAndEntriesShrink) {
    ZblStringDatabase db;
    for (const char* t : {"a", "b", "c", "d", "e"}) db.insert(t);  // handles 2..6
    ASSERT_EQ(db.entries(), 6u);

    db.kill(4);  // "c"
    db.kill(3);  // "b"
    EXPECT_EQ(db.numstrings(), 3u);
    EXPECT_EQ(db.entries(), 6u);
    EXPECT_EQ(db.insert("x"), 3u);  // lowest released slot first
    EXPECT_EQ(db.insert("y"), 4u);
    EXPECT_EQ(db.insert("z"), 7u);  // no released slot left

    // Releasing the highest text walks entries down over released slots.
    db.kill(5);  // "d"
    db.kill(6);  // "e"
    EXPECT_EQ(db.entries(), 7u);
    db.kill(7);  // "z": slots 6, 5 are free too
    EXPECT_EQ(db.entries(), 4u);
    EXPECT_EQ(db.insert("w"), 5u);
    EXPECT_EQ(db.entries(), 5u);

    for (const zblulong h : {2u, 3u, 4u, 5u}) db.kill(h);
    EXPECT_EQ(db.entries(), 1u);
    EXPECT_EQ(db.numstrings(), 0u);
    EXPECT_EQ(db.insert("again"), 2u);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(StringStoreTest, HandlesThatNameNoLiveTextAreRefused) {
    ZblStringDatabase db;
    const zblulong a = db.insert("a");
    const zblulong b = db.insert("b");
    db.kill(b);  // b is released, its slot is the highest
    const zblulong c = db.insert("c");
    ASSERT_EQ(c, b);  // the slot came back; now release the first text
    db.kill(a);

    struct Case {
        const char* what;
        zblulong handle;
    };
    for (const Case& k : {Case{"slot 0", 1}, Case{"released", a}, Case{"beyond entries", 40},
                          Case{"beyond the tables", 0xffffffffu}}) {
        SCOPED_TRACE(k.what);
        EXPECT_FALSE(db.add(k.handle));
        EXPECT_EQ(TakeError(), 14);
        db.kill(k.handle);
        EXPECT_EQ(TakeError(), 14);
        EXPECT_STREQ(db[k.handle], " ");
        EXPECT_EQ(TakeError(), 14);
    }
    // Nothing was disturbed: c still has exactly its one reference.
    EXPECT_EQ(db.links(c), 1u);
    EXPECT_EQ(db.numstrings(), 1u);

    // The null handle: add and lookup are errors, a release is not.
    EXPECT_FALSE(db.add(0));
    EXPECT_EQ(TakeError(), 14);
    db.kill(0);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_STREQ(db[0], " ");
    EXPECT_EQ(TakeError(), 14);
}

// add(handle, count) leaves the count as count single adds would: the same
// sum, saturating at the top instead of wrapping (a saturated text then stays
// for good), and the same refusals of a handle that names no live text.
TEST_F(StringStoreTest, CountedAddIsManySingleAdds) {
    ZblStringDatabase db, single;
    const zblulong a = db.insert("a");
    ASSERT_EQ(single.insert("a"), a);
    EXPECT_TRUE(db.add(a, 0));
    EXPECT_EQ(db.links(a), 1u);
    EXPECT_TRUE(db.add(a, 5));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(single.add(a));
    EXPECT_EQ(db.links(a), single.links(a));
    EXPECT_EQ(db.links(a), 6u);
    EXPECT_EQ(TakeError(), 0);

    constexpr zblulong kTop = 0xffffffffu;
    // Up to one below the top, then the last single step and past it.
    EXPECT_TRUE(db.add(a, kTop - 7));
    EXPECT_EQ(db.links(a), kTop - 1);
    EXPECT_TRUE(db.add(a, 1));
    EXPECT_EQ(db.links(a), kTop);
    EXPECT_TRUE(db.add(a, 3));
    EXPECT_EQ(db.links(a), kTop);
    db.kill(a);
    EXPECT_EQ(db.links(a), kTop);
    // A count that would wrap saturates.
    const zblulong b = db.insert("b");
    EXPECT_TRUE(db.add(b, kTop));
    EXPECT_EQ(db.links(b), kTop);
    EXPECT_EQ(TakeError(), 0);

    const zblulong c = db.insert("c");
    db.kill(c);
    EXPECT_FALSE(db.add(c, 4));
    EXPECT_EQ(TakeError(), 14);
    EXPECT_FALSE(db.add(0, 4));
    EXPECT_EQ(TakeError(), 14);
    EXPECT_EQ(db.numstrings(), 2u);
}

// The tables start with kGrowth slots, double when full, and halve (not below
// kGrowth) while fewer than a quarter of the slots lie below entries. Both
// release orders end at the first size.
TEST_F(StringStoreTest, TablesGrowAndShrinkByTheSlotRule) {
    constexpr zblulong kTexts = 70000;
    struct Case {
        bool highestFirst;
        zblulong maxAfter;
    };
    constexpr zblulong kFirst = ZblStringDatabase::kGrowth;
    for (const Case k : {Case{true, kFirst}, Case{false, kFirst}}) {
        SCOPED_TRACE(k.highestFirst ? "highest first" : "lowest first");
        ZblStringDatabase db;
        for (zblulong i = 0; i < kTexts; ++i) {
            ASSERT_EQ(db.insert(std::to_string(i).c_str()), i + 2);
        }
        EXPECT_EQ(db.maxentries(), 4 * 32768u);
        EXPECT_EQ(db.entries(), kTexts + 1);
        for (zblulong i = 0; i < kTexts; ++i) {
            const zblulong text = k.highestFirst ? kTexts - 1 - i : i;
            db.kill(text + 2);
            if (k.highestFirst && text == 32000) {
                // Halved at entries 32767; every remaining text is found.
                EXPECT_EQ(db.maxentries(), 2 * 32768u);
                for (zblulong t = 0; t < 32000; t += 7) {
                    ASSERT_EQ(db.insert(std::to_string(t).c_str()), t + 2);
                    db.kill(t + 2);
                }
            }
        }
        EXPECT_EQ(db.maxentries(), k.maxAfter);
        EXPECT_EQ(db.entries(), 1u);
        EXPECT_EQ(db.numstrings(), 0u);
    }
    EXPECT_EQ(TakeError(), 0);
}

// Random interning and releasing checked against a plain model of the store:
// a slot vector where a new text takes the lowest free slot, and entries walks
// down when the highest text goes.
TEST_F(StringStoreTest, RandomChurnMatchesSlotModel) {
    ZblStringDatabase db;
    std::vector<std::string> slotText(1);  // slot 0 unused
    std::vector<zblulong> slotLinks(1);
    std::map<std::string, zblulong> slotOf;
    std::mt19937 rng(12345);
    std::vector<zblulong> held;  // one entry per reference we hold

    for (int step = 0; step < 60000; ++step) {
        const bool grow = held.empty() || rng() % 100 < 55;
        if (grow) {
            const std::string text = std::string("t").append(std::to_string(rng() % 3000));
            zblulong slot;
            auto it = slotOf.find(text);
            if (it != slotOf.end()) {
                slot = it->second;
            } else {
                slot = 1;
                while (slot < slotText.size() && slotLinks[slot] > 0) ++slot;
                if (slot == slotText.size()) {
                    slotText.emplace_back();
                    slotLinks.push_back(0);
                }
                slotText[slot] = text;
                slotOf[text] = slot;
            }
            ++slotLinks[slot];
            const zblulong h = db.insert(text.c_str());
            ASSERT_EQ(h, slot + 1) << "step " << step;
            held.push_back(h);
        } else {
            const std::size_t pick = rng() % held.size();
            const zblulong h = held[pick];
            held[pick] = held.back();
            held.pop_back();
            const zblulong slot = h - 1;
            if (--slotLinks[slot] == 0) {
                slotOf.erase(slotText[slot]);
                while (slotText.size() > 1 && slotLinks.back() == 0) {
                    slotText.pop_back();
                    slotLinks.pop_back();
                }
            }
            db.kill(h);
            ASSERT_EQ(db.links(h), slot < slotLinks.size() ? slotLinks[slot] : 0u);
        }
        ASSERT_EQ(db.entries(), slotText.size()) << "step " << step;
        ASSERT_EQ(db.numstrings(), slotOf.size()) << "step " << step;
    }
    for (const auto& [text, slot] : slotOf) {
        ASSERT_STREQ(db[slot + 1], text.c_str());
        ASSERT_EQ(db.links(slot + 1), slotLinks[slot]);
    }
    EXPECT_EQ(TakeError(), 0);
}

// A batch insert, with the tables reserved ahead or not, issues the handles,
// counts and errors of single inserts in the same order, across a growth of
// the tables and with released slots to reuse.
TEST_F(StringStoreTest, BatchInsertAndReserveMatchSingleInserts) {
    std::vector<std::string> texts;
    for (int i = 0; i < 70000; ++i)
        texts.push_back(std::string("b").append(std::to_string(i % 50000)));
    texts.push_back(std::string("nul\0tail", 8));  // cut at its NUL: "nul"
    texts.push_back("nul");
    texts.push_back("");
    std::vector<std::string_view> views(texts.begin(), texts.end());
    for (const bool reserve : {false, true}) {
        SCOPED_TRACE(reserve);
        ZblStringDatabase single, batch;
        for (const char* pre : {"x", "y", "z"}) {
            single.insert(pre);
            batch.insert(pre);
        }
        single.kill(3);  // slot 2 is free again
        batch.kill(3);
        std::vector<zblulong> expected;
        for (const std::string_view v : views) expected.push_back(single.insert(v));
        if (reserve) batch.reserve(static_cast<zblulong>(views.size()));
        std::vector<zblulong> got(views.size());
        batch.insert(views.data(), views.size(), got.data());
        EXPECT_EQ(got, expected);
        EXPECT_EQ(TakeError(), 0);
        EXPECT_EQ(batch.numstrings(), single.numstrings());
        for (const zblulong h : {zblulong{3}, expected[0], expected[60000], expected.back()}) {
            EXPECT_EQ(batch.links(h), single.links(h));
            EXPECT_EQ(batch.view(h), single.view(h));
        }
        EXPECT_EQ(batch.view(got[70000]), "nul");
        EXPECT_EQ(got[70001], got[70000]);
        if (!reserve) {
            EXPECT_EQ(batch.maxentries(), single.maxentries());
        }
    }
}

// Texts of every length around the size classes of the store's slabs (up
// to the longest slab text, 123 bytes, and past it) keep their bytes while
// others are released and interned again in the freed room; releasing them
// all gives the memory back.
TEST_F(StringStoreTest, TextsKeepTheirBytesWhileTheirRoomIsReused) {
    const std::uint64_t before = z4heapinuse();
    std::uint64_t peak = 0;
    {
        ZblStringDatabase db;
        std::mt19937 rng(36);
        const auto Make = [&rng](std::size_t len) {
            std::string t(len, ' ');
            for (char& c : t) c = static_cast<char>('!' + rng() % 90);
            return t;
        };
        std::vector<std::pair<zblulong, std::string>> held;
        const std::size_t lengths[] = {0, 1, 2, 3, 4, 5, 11, 12, 115, 122, 123, 124, 125, 300};
        for (int round = 0; round < 3; ++round) {
            for (int copy = 0; copy < 3000; ++copy) {
                for (const std::size_t len : lengths) {
                    std::string t = Make(len) + std::to_string(copy);
                    const zblulong h = db.insert(t);
                    ASSERT_NE(h, 0u);
                    held.emplace_back(h, std::move(t));
                }
            }
            peak = std::max(peak, z4heapinuse());
            // Every second text goes; the next round takes its room.
            std::vector<std::pair<zblulong, std::string>> kept;
            for (std::size_t i = 0; i < held.size(); ++i) {
                if (i % 2 == 0) {
                    db.kill(held[i].first);
                } else {
                    kept.push_back(std::move(held[i]));
                }
            }
            held = std::move(kept);
            for (const auto& [h, t] : held) ASSERT_EQ(db.view(h), t) << "round " << round;
        }
        std::vector<zblulong> handles;
        for (const auto& [h, t] : held) {
            ASSERT_EQ(db.view(h), t);
            ASSERT_STREQ(db[h], t.c_str());
            handles.push_back(h);
        }
        held.clear();
        held.shrink_to_fit();
        const std::uint64_t full = z4heapinuse();
        for (const zblulong h : handles) db.kill(h);
        EXPECT_EQ(db.numstrings(), 0u);
        // Emptied slabs go back, but for at most one of 64 KiB per size
        // class; the tables shrink to their smallest size (1 MiB).
        EXPECT_LT(z4heapinuse(), full / 2);
        EXPECT_LT(z4heapinuse(), before + (std::uint64_t{3} << 20));
        EXPECT_GT(peak, before + (std::uint64_t{4} << 20));
    }
    EXPECT_LE(z4heapinuse(), before + (std::uint64_t{64} << 10));
    EXPECT_EQ(TakeError(), 0);
}

// Texts are held to the memory budget: once it is reached an insert gives
// the null text with error 1; released texts make room again.
TEST_F(StringStoreTest, InsertsStopAtTheMemoryBudget) {
    ZblStringDatabase db;
    std::vector<zblulong> held;
    SetMemoryBudget(z4heapinuse() + (std::uint64_t{4} << 20));
    zblulong h = 1;
    for (int i = 0; h != 0 && i < 1000000; ++i) {
        h = db.insert("budget text " + std::to_string(i));
        if (h != 0) held.push_back(h);
    }
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(TakeError(), kErrNoMemory);
    EXPECT_GT(held.size(), 1000u);
    for (std::size_t i = 0; i < held.size() / 2; ++i) db.kill(held[i]);
    EXPECT_NE(db.insert("budget text after"), 0u);
    EXPECT_EQ(TakeError(), 0);
    SetMemoryBudget(0);
    for (std::size_t i = held.size() / 2; i < held.size(); ++i) db.kill(held[i]);
}

// Long texts are hashed and copied a piece at a time, asking the interrupt
// between pieces. Whichever way one comes in (a copy, a block written in
// place, two halves joined), at lengths around the word and piece
// boundaries, it is one text with one handle, also after the hash table was
// rebuilt from the texts' bytes (where the whole-text hash places it). An
// interrupt stops a long insert with nothing stored and error 4000, and
// every later long insert while that error is pending; a short text still
// goes in, and a change in progress (DeferInterrupt) is never stopped.
TEST_F(StringStoreTest, LongTextsAreInternedAskingTheInterrupt) {
    constexpr std::size_t kLong = ZblStringDatabase::kLongText;
    constexpr std::size_t kPiece = ZblStringDatabase::kLongTextPiece;
    ZblStringDatabase db;
    std::vector<zblulong> held;
    for (const std::size_t n :
         {kLong, kLong + 1, kLong + 8, kLong + 9, kPiece + 7, 2 * kPiece + 8, 2 * kPiece + 9}) {
        SCOPED_TRACE(n);
        std::string t(n, 'x');
        for (std::size_t i = 0; i < n; i += 4093) t[i] = static_cast<char>('a' + i % 26);
        const zblulong h = db.insert(t);
        ASSERT_NE(h, 0u);
        char* block = db.newTextBlock(n + 100);
        ASSERT_NE(block, nullptr);
        std::memcpy(block, t.data(), n);
        EXPECT_EQ(db.insertBlock(block, n), h);
        for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, n / 3, n})
            EXPECT_EQ(db.insertJoined(std::string_view(t).substr(0, cut),
                                      std::string_view(t).substr(cut)),
                      h);
        EXPECT_EQ(db.links(h), 6u);
        EXPECT_EQ(db.view(h), t);
        // The last byte counts.
        t.back() = '!';
        const zblulong other = db.insert(t);
        EXPECT_NE(other, h);
        held.push_back(h);
        held.push_back(other);
    }
    // Many short texts released at once rebuild the table from the texts.
    std::vector<zblulong> shorts;
    for (int i = 0; i < 20000; ++i) shorts.push_back(db.insert("short " + std::to_string(i)));
    std::vector<zblstring> elems(shorts.size());
    zblstring::adoptAll(shorts.data(), shorts.size(), elems.data());
    db.kill(elems.data(), elems.size());
    for (const zblulong h : held) {
        const std::string again(db.view(h));
        EXPECT_EQ(db.insert(again), h);
        db.kill(h);
    }
    EXPECT_EQ(TakeError(), 0);

    // Interrupted: nothing stored, error 4000, the flag taken.
    const zblulong before = db.numstrings();
    const std::string a(2 * kPiece + 5, 'q');  // three pieces: two questions
    RaiseInterrupt();
    EXPECT_EQ(db.insert(a), 0u);
    EXPECT_FALSE(InterruptPending());
    EXPECT_EQ(db.numstrings(), before);
    // While the error is pending: long texts are not made, short ones are.
    EXPECT_EQ(db.insertJoined(a, a), 0u);
    char* block = db.newTextBlock(kLong);
    ASSERT_NE(block, nullptr);
    std::memset(block, 'r', kLong);
    EXPECT_EQ(db.insertBlock(block, kLong), 0u);
    const zblulong small = db.insert("small");
    EXPECT_NE(small, 0u);
    EXPECT_EQ(db.numstrings(), before + 1);
    EXPECT_EQ(TakeError(), kErrInterrupt);
    // A change in progress goes through.
    {
        const DeferInterrupt defer;
        RaiseInterrupt();
        EXPECT_NE(db.insertJoined(a, "z"), 0u);
        EXPECT_EQ(TakeError(), 0);
    }
    ClearInterrupt();
    DropHeldInterrupt();
    EXPECT_EQ(db.numstrings(), before + 2);
}

namespace {

// The questions of the interrupt, counted through the question hook; at the
// stopAt-th the hook raises the flag, so that question is answered "stop".
std::atomic<std::int64_t> storeQuestions{0};
std::int64_t storeStopAt = 0;

void CountStoreQuestion() noexcept {
    if (storeQuestions.fetch_add(1, std::memory_order_relaxed) + 1 == storeStopAt) RaiseInterrupt();
}

// One way for a long text to come into a store.
struct LongInsertPath {
    const char* name;
    // The whole-text passes that read it a piece at a time (hash, copy).
    std::int64_t passes;
    zblulong (*insert)(ZblStringDatabase& db, std::string_view t);
};

zblulong InsertCopied(ZblStringDatabase& db, std::string_view t) {
    return db.insert(t);
}
zblulong InsertBuilt(ZblStringDatabase& db, std::string_view t) {
    char* block = db.newTextBlock(t.size());
    if (block == nullptr) return 0;
    std::memcpy(block, t.data(), t.size());
    return db.insertBlock(block, t.size());
}
zblulong InsertJoin(ZblStringDatabase& db, std::string_view t) {
    return db.insertJoined(t.substr(0, t.size() / 2), t.substr(t.size() / 2));
}

const LongInsertPath kLongInsertPaths[] = {
    {"insert: hash and copy", 2, InsertCopied},
    {"block written in place: hash", 1, InsertBuilt},
    {"join: copy of both halves and hash", 2, InsertJoin},
};

// The questions that inserting t into a fresh store asks, stopped at the
// stopAt-th (0: never); h and stored are its handle and live texts after.
struct LongInsertRun {
    std::int64_t asked;
    zblulong h;
    zblulong stored;
};
LongInsertRun RunLongInsert(const LongInsertPath& path, std::string_view t, std::int64_t stopAt) {
    ZblStringDatabase db;
    storeQuestions = 0;
    storeStopAt = stopAt;
    const StopQuestionHook saved = stopQuestionHook.exchange(&CountStoreQuestion);
    const zblulong h = path.insert(db, t);
    stopQuestionHook.store(saved);
    storeStopAt = 0;
    return {storeQuestions.load(), h, db.numstrings()};
}

}  // namespace

// A long text of 8 pieces and 5 bytes is read whole once per pass (the hash,
// the copy into the store), and each pass asks the interrupt at least once
// between two of its pieces: 7 questions a pass at least, so that no more
// than a piece is hashed or copied unasked. An interrupt at any question
// (the first, the last of one pass, the first of the next, the last) ends the
// insert at that question with nothing stored and error 4000.
TEST_F(StringStoreTest, LongInsertsAskTheInterruptBetweenPieces) {
    constexpr std::size_t kPiece = ZblStringDatabase::kLongTextPiece;
    constexpr std::int64_t kPieces = 8;
    std::string t(kPieces * kPiece + 5, 'x');
    for (std::size_t i = 0; i < t.size(); i += 4093) t[i] = static_cast<char>('a' + i % 26);
    for (const LongInsertPath& path : kLongInsertPaths) {
        SCOPED_TRACE(path.name);
        const LongInsertRun whole = RunLongInsert(path, t, 0);
        EXPECT_NE(whole.h, 0u);
        EXPECT_EQ(whole.stored, 1u);
        EXPECT_GE(whole.asked, path.passes * (kPieces - 1));
        EXPECT_EQ(TakeError(), 0);
        const std::int64_t n = whole.asked;
        for (const std::int64_t at : {std::int64_t{1}, n / 2, n / 2 + 1, n}) {
            if (at < 1 || at > n) continue;
            SCOPED_TRACE("stopped at question " + std::to_string(at) + " of " + std::to_string(n));
            const LongInsertRun stopped = RunLongInsert(path, t, at);
            EXPECT_EQ(stopped.h, 0u);
            EXPECT_EQ(stopped.stored, 0u);
            EXPECT_EQ(stopped.asked, at);
            EXPECT_FALSE(InterruptPending());
            EXPECT_EQ(TakeError(), kErrInterrupt);
        }
    }
}

// Once an interrupt was taken and its error is pending, a long text is not
// made: every way in gives 0 at once, asking nothing, storing nothing, so an
// element loop over many long texts ends after the one that was stopped.
TEST_F(StringStoreTest, LongInsertsAfterATakenInterruptDoNoWork) {
    const std::string t(4 * ZblStringDatabase::kLongTextPiece + 5, 'y');
    for (const LongInsertPath& path : kLongInsertPaths) {
        SCOPED_TRACE(path.name);
        TakeInterrupt();
        const LongInsertRun run = RunLongInsert(path, t, 0);
        EXPECT_EQ(run.h, 0u);
        EXPECT_EQ(run.stored, 0u);
        EXPECT_EQ(run.asked, 0);
        EXPECT_EQ(TakeError(), kErrInterrupt);
    }
}

TEST_F(StringStoreTest, SearchGivesThePlaceInByteOrder) {
    ZblStringDatabase db;
    for (const char* t : {"m", "b", "x", "\xe4"}) db.insert(t);
    struct Case {
        const char* text;
        int found;
        zbllong pos;
    };
    // Byte order compares unsigned bytes: 0xE4 sorts after every ASCII text.
    for (const Case& k : {Case{"b", 1, 0}, Case{"m", 1, 1}, Case{"x", 1, 2}, Case{"\xe4", 1, 3},
                          Case{"a", 0, 0}, Case{"c", 0, 1}, Case{"y", 0, 3}, Case{"\xff", 0, 4}}) {
        zbllong pos = -1;
        EXPECT_EQ(db.search(k.text, &pos), k.found) << k.text;
        EXPECT_EQ(pos, k.pos) << k.text;
    }
    zbllong pos = -1;
    ZblStringDatabase empty;
    EXPECT_EQ(empty.search("a", &pos), 0);
    EXPECT_EQ(pos, 0);
}

TEST_F(StringStoreTest, ShortDumpListsLiveTextsSortedWithCounts) {
    ZblStringDatabase db;
    db.insert("pear");   // 2
    db.insert("apple");  // 3
    db.insert("pear");
    db.insert("gone");  // 4
    db.kill(4);
    const std::string path = testing::TempDir() + "string_test_sdump.txt";
    db.sdump(path.c_str(), nullptr);
    std::ifstream in(path);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line.rfind("Short Dump of Stringbase ", 0), 0u);
    std::vector<std::string> rest;
    while (std::getline(in, line)) {
        if (!line.empty()) rest.push_back(line);
    }
    EXPECT_EQ(rest, (std::vector<std::string>{"    2     1 apple", "    1     2 pear"}));
    std::remove(path.c_str());

    db.sdump("/nonexistent-dir/x/y", "w");
    EXPECT_EQ(TakeError(), 7);
}

// ---------------------------------------------------------------------------
// Text elements in the process-wide store
// ---------------------------------------------------------------------------

TEST_F(ZblStringTest, CopiesAssignmentsAndMovesFollowReferenceCounts) {
    const std::string text = Unique("refs");
    zblstring a(text.c_str());
    const zblulong h = a.handle();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(zorbelbase.links(h), 1u);
    {
        zblstring b(a);
        zblstring c(text.c_str());
        EXPECT_EQ(c.handle(), h);
        EXPECT_EQ(zorbelbase.links(h), 3u);
        zblstring d;
        d = b;
        d = d;  // self-assignment changes nothing
        EXPECT_EQ(zorbelbase.links(h), 4u);
        zblstring e(std::move(d));
        EXPECT_TRUE(d.zblisnull());
        EXPECT_EQ(zorbelbase.links(h), 4u);
        e.kill();
        EXPECT_TRUE(e.zblisnull());
        EXPECT_EQ(zorbelbase.links(h), 3u);
    }
    EXPECT_EQ(zorbelbase.links(h), 1u);

    // Assigning another text releases the old one.
    const zblulong before = zorbelbase.numstrings();
    a = zblstring(Unique("other").c_str());
    EXPECT_FALSE(zorbelbase.islive(h));
    EXPECT_EQ(zorbelbase.numstrings(), before);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ZblStringTest, NullTextIsMissingAndReadsAsOneBlank) {
    const zblstring null;
    const zblstring fromNumber(2.5);
    EXPECT_TRUE(fromNumber.zblisnull());
    EXPECT_TRUE(null == fromNumber);
    const zblstring blank(" ");
    EXPECT_FALSE(blank == null);
    EXPECT_TRUE(blank != null);

    // Destroying a null text records nothing.
    { zblstring gone; }
    EXPECT_EQ(TakeError(), 0);

    // Copying or assigning it records 14 and leaves the copy null.
    zblstring copy(null);
    EXPECT_TRUE(copy.zblisnull());
    EXPECT_EQ(TakeError(), 14);
    zblstring target(Unique("target").c_str());
    const zblulong old = target.handle();
    target = null;
    EXPECT_TRUE(target.zblisnull());
    EXPECT_FALSE(zorbelbase.islive(old));
    EXPECT_EQ(TakeError(), 14);

    EXPECT_STREQ(null.tocstr(), " ");
    EXPECT_EQ(TakeError(), 14);
    EXPECT_EQ(null.zblstrlen(), 1);
    EXPECT_EQ(TakeError(), 14);
    EXPECT_EQ(null.tostr(), "");
    EXPECT_EQ(globalError.code, 14);
    EXPECT_NE(ErrorText().find("Dup from NULL"), std::string::npos);
    globalError.Clear();
    const zblstring dup = null.zblstrdup();
    EXPECT_EQ(TakeError(), 14);
    EXPECT_TRUE(dup == blank);

    // The missing-value primitives: SetNaN forgets without releasing.
    EXPECT_EQ(isNaN(null), 1);
    EXPECT_EQ(isNaN(blank), 0);
    EXPECT_EQ(zbltypeid(&blank), 1);
    zblstring element(Unique("nan").c_str());
    const zblulong h = element.handle();
    SetNaN(&element);
    EXPECT_EQ(isNaN(element), 1);
    EXPECT_EQ(zorbelbase.links(h), 1u);
    zorbelbase.kill(h);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ZblStringTest, SortOrderTakesBytesAsSigned) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
        bool greater;
    };
    for (const Case& k : {Case{"ab", "abc", true, false}, Case{"abc", "ab", false, true},
                          Case{"ab", "ab", false, false}, Case{"\xe4x", "a", true, false},
                          Case{"a", "\xe4", false, true}, Case{"", "a", true, false},
                          Case{"b", "a", false, true}, Case{"A", "a", true, false}}) {
        const zblstring a(k.a), b(k.b);
        EXPECT_EQ(a < b, k.less) << k.a << " < " << k.b;
        EXPECT_EQ(a > b, k.greater) << k.a << " > " << k.b;
    }
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ZblStringTest, StringOperationsGiveTheRunTimeLibraryResults) {
    const zblstring s("abcdef");
    const zblstring comma(",");
    struct Case {
        const char* what;
        zblstring got;
        const char* want;  // null: the null text
    };
    const Case cases[] = {
        {"cpy", s.zblstrcpy("xyz"), "xyz"},
        {"cpy zblstring", s.zblstrcpy(comma), ","},
        {"cat", s.zblstrcat("gh"), "abcdefgh"},
        {"cat zblstring", s.zblstrcat(comma), "abcdef,"},
        {"ncpy 3", s.zblstrncpy("abcdef", 3), "abc"},
        {"ncpy 10", s.zblstrncpy(s, 10), "abcdef"},
        {"ncat 2", s.zblstrncat("xyz", 2), "abcdefxy"},
        {"ncat 0", s.zblstrncat(comma, 0), "abcdef"},
        {"chr", zblstring("a.b.c").zblstrchr('.'), ".b.c"},
        {"rchr", zblstring("a.b.c").zblstrrchr('.'), ".c"},
        {"chr 0", s.zblstrchr(0), ""},
        {"pbrk", s.zblstrpbrk("fd"), "def"},
        {"str", s.zblstrstr("cd"), "cdef"},
        {"str empty", s.zblstrstr(""), "abcdef"},
        {"dup", s.zblstrdup(), "abcdef"},
        {"chr not found", s.zblstrchr('z'), nullptr},
        {"rchr not found", s.zblstrrchr('z'), nullptr},
        {"pbrk not found", s.zblstrpbrk("xyz"), nullptr},
        {"str not found", s.zblstrstr(comma), nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.want) {
            EXPECT_EQ(k.got.tostr(), k.want);
            EXPECT_TRUE(k.got == zblstring(k.want));  // interned
        } else {
            EXPECT_TRUE(k.got.zblisnull());
        }
    }
    EXPECT_EQ(TakeError(), 0);  // not found is not an error

    EXPECT_EQ(s.zblstrcmp("abcdef"), 0);
    EXPECT_EQ(s.zblstrcmp("abd"), -1);
    EXPECT_EQ(s.zblstrcmp(zblstring("abb")), 1);
    EXPECT_EQ(zblstring("\xe4").zblstrcmp("a"), 1);  // strcmp: unsigned bytes
    EXPECT_EQ(s.zblstrncmp("abcxxx", 3), 0);
    EXPECT_EQ(s.zblstrncmp("abcxxx", 4), -1);
    EXPECT_EQ(s.zblstrcspn("dx"), 3);
    EXPECT_EQ(s.zblstrspn("bac"), 3);
    EXPECT_EQ(s.zblstrspn(comma), 0);
    EXPECT_EQ(TakeError(), 0);

    // A null argument records 14 and reads as " ".
    EXPECT_EQ(s.zblstrcat(zblstring()).tostr(), "abcdef ");
    EXPECT_EQ(TakeError(), 14);
    EXPECT_EQ(s.zblstrcat(static_cast<const char*>(nullptr)).tostr(), "abcdef ");
    EXPECT_EQ(TakeError(), 14);
}

TEST_F(ZblStringTest, TokeniserKeepsItsOwnState) {
    const zblstring text(",,alpha, beta,,gamma,");
    char other[] = "x y z";
    std::vector<std::string> tokens;
    zblstring t = text.zblstrtok(", ");
    // Tokenising something else with the C library in between changes nothing.
    ASSERT_NE(std::strtok(other, " "), nullptr);
    while (!t.zblisnull()) {
        tokens.push_back(t.tostr());
        std::strtok(nullptr, " ");
        t = text.zblstrtoknull(zblstring(", "));
    }
    EXPECT_EQ(tokens, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_TRUE(text.zblstrtoknull(",").zblisnull());  // stays exhausted
    EXPECT_TRUE(zblstring(",,,").zblstrtok(",").zblisnull());
    EXPECT_EQ(TakeError(), 0);

    // The separators may change between calls, as with strtok.
    EXPECT_EQ(zblstring("a=b;c").zblstrtok("=").tostr(), "a");
    EXPECT_EQ(zblstring().zblstrtoknull(";").tostr(), "b");
    EXPECT_EQ(zblstring().zblstrtoknull(";").tostr(), "c");
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ZblStringTest, ConversionsFollowTheRunTimeLibraryWithin32Bits) {
    EXPECT_EQ(zblstring("ff").zblstrtol(16), 255);
    EXPECT_EQ(zblstring("0x1F").zblstrtol(0), 31);
    EXPECT_EQ(zblstring("-101").zblstrtol(2), -5);
    EXPECT_EQ(zblstring(" 42x").zblatoi(), 42);
    EXPECT_EQ(zblstring("x").zblatol(), 0);
    EXPECT_EQ(zblstring("99999999999").zblatoi(), INT32_MAX);
    EXPECT_EQ(zblstring("-99999999999").zblstrtol(10), INT32_MIN);
    EXPECT_EQ(zblstring("4294967295").zblstrtoul(10), 4294967295u);
    EXPECT_EQ(zblstring("4294967296").zblstrtoul(10), 4294967295u);
    EXPECT_EQ(zblstring("-1").zblstrtoul(10), 4294967295u);
    EXPECT_EQ(zblstring(" -2").zblstrtoul(10), 4294967294u);
    EXPECT_EQ(zblstring("--1").zblstrtoul(10), 0u);
    EXPECT_EQ(zblstring("- 1").zblstrtoul(10), 0u);
    EXPECT_EQ(zblstring("-ff").zblstrtoul(16), 4294967041u);

    EXPECT_EQ(zblstring("1,5").zblatof(), 1.5);
    EXPECT_EQ(zblstring("1d3").zblstrtod(), 1000.0);
    EXPECT_TRUE(std::isnan(zblstring("NA").zblatof()));
    EXPECT_EQ(zblstring("0.5").zblstrtof(), 0.5f);
    EXPECT_EQ(zblstring("3.4028235e38").zblstrtof(), FLT_MAX);
    EXPECT_EQ(zblstring("-1e39").zblstrtof(), -HUGE_VALF);
    EXPECT_EQ(zblstring("abcdef").zblstrlen(), 6);
    EXPECT_EQ(zblstring("").zblstrlen(), 0);
    EXPECT_EQ(TakeError(), 0);
}

// Texts far beyond any small buffer are joined, cut and converted whole.
TEST_F(ZblStringTest, LongTextsNeedNoFixedBuffer) {
    const std::string a(5000, 'a');
    const std::string b = std::string(6000, 'b') + "|end";
    const zblstring za(a.c_str());
    const zblstring zb(b.c_str());

    const zblstring joined = za.zblstrcat(zb);
    EXPECT_EQ(joined.zblstrlen(), 11004);
    EXPECT_EQ(joined.tostr(), a + b);
    EXPECT_EQ(za.zblstrncat(zb, 5500).tostr(), a + b.substr(0, 5500));
    EXPECT_EQ(joined.zblstrrchr('|').tostr(), "|end");
    EXPECT_EQ(joined.zblstrstr("ab").zblstrlen(), 6005);
    EXPECT_EQ(joined.zblstrtok("a").tostr(), b);
    EXPECT_EQ(joined.zblstrcspn("|"), 11000);

    // A number written with 5000 leading zeros.
    const std::string digits = std::string(5000, '0') + "1234";
    const zblstring number(digits.c_str());
    EXPECT_EQ(number.zblatof(), 1234.0);
    EXPECT_EQ(number.zblatoi(), 1234);
    EXPECT_EQ(number.zblstrtol(10), 1234);
    EXPECT_EQ(number.zblstrtoul(10), 1234u);
    EXPECT_EQ(number.zblstrtof(), 1234.0f);

    EXPECT_EQ(z4format("<%s>", joined), "<" + a + b + ">");
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ZblStringTest, EcvtAndFcvtGiveRoundedDigits) {
    struct Case {
        bool fixed;
        double value;
        int ndigit;
        const char* digits;
        int decpt;
        int sign;
    };
    // Digit strings worked out by hand from the decimal values.
    const Case cases[] = {
        {false, 3.14159, 3, "314", 1, 0},
        {false, -12.375, 3, "124", 2, 1},
        {false, 0.5, 1, "5", 0, 0},
        {false, 9.99, 1, "1", 2, 0},
        {false, 1e300, 1, "1", 301, 0},
        {false, 0.0123, 5, "12300", -1, 0},
        {false, 0.0, 3, "000", 1, 0},
        {false, 123456.0, 0, "", 6, 0},
        {true, -12.375, 1, "124", 2, 1},
        {true, 3.14159, 3, "3142", 1, 0},
        {true, 0.0123, 3, "12", -1, 0},
        {true, 0.0001, 1, "", -1, 0},
        {true, 9.99, 0, "10", 2, 0},
        {true, 123456.0, 2, "12345600", 6, 0},
        {false, HUGE_VAL, 5, "Inf", 0, 0},
        {true, -HUGE_VAL, 5, "Inf", 0, 1},
        {false, std::nan(""), 5, "NaN", 0, 0},
    };
    const zblstring ignored("ignored");
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << (k.fixed ? "fcvt " : "ecvt ") << k.value << " " << k.ndigit);
        int decpt = -99, sign = -99;
        const zblstring got = k.fixed ? ignored.zblfcvt(k.value, k.ndigit, &decpt, &sign)
                                      : ignored.zblecvt(k.value, k.ndigit, &decpt, &sign);
        EXPECT_EQ(got.tostr(), k.digits);
        EXPECT_EQ(decpt, k.decpt);
        EXPECT_EQ(sign, k.sign);
    }
    // The digit count is bounded.
    int decpt = 0, sign = 0;
    EXPECT_EQ(ignored.zblecvt(1.0 / 3, 100000, &decpt, &sign).zblstrlen(),
              zblstring::kMaxCvtDigits);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ZblStringTest, ArithmeticIsRefusedWithError17) {
    const zblstring a("a"), b("b");
    const auto check = [](const zblstring& got, const char* text) {
        EXPECT_TRUE(got.zblisnull());
        EXPECT_EQ(globalError.code, 17);
        EXPECT_NE(ErrorText().find(text), std::string::npos) << ErrorText();
        globalError.Clear();
    };
    check(a + b, " zblstring operator+ (zblstring &)");
    check(a + zbllong{1}, " zblstring operator+ (long)");
    check(a * b, " zblstring operator* (zblstring &)");
}

TEST_F(ZblStringTest, BlockCopyAssignsEveryElement) {
    const std::string t1 = Unique("block"), t2 = Unique("block");
    zblstring src[3] = {zblstring(t1.c_str()), zblstring(t2.c_str()), zblstring(t1.c_str())};
    zblstring dst[3];
    EXPECT_EQ(memcopy(dst, src, 0), 0);
    EXPECT_EQ(memcopy(dst, src, -4), 0);
    EXPECT_TRUE(dst[0].zblisnull());
    EXPECT_EQ(memcopy(dst, src, 3), 3);
    EXPECT_TRUE(dst[0] == src[0] && dst[1] == src[1] && dst[2] == src[2]);
    EXPECT_EQ(zorbelbase.links(src[0].handle()), 4u);
    EXPECT_EQ(zorbelbase.links(src[1].handle()), 2u);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ZblStringTest, FormattedOutputChecksTheFormat) {
    const zblstring s("text");
    struct Case {
        const char* fmt;
        const char* want;
    };
    for (const Case& k : {Case{"%s", "text"}, Case{"\"%s\"", "\"text\""}, Case{"%6s|", "  text|"},
                          Case{"%-6s|%%", "text  |%"}, Case{"%d", "%d"}, Case{"%s%s", "%s%s"},
                          Case{"%s%n", "%s%n"}, Case{"plain", "plain"}}) {
        EXPECT_EQ(z4format(k.fmt, s), k.want) << k.fmt;
    }
    EXPECT_EQ(TakeError(), 0);

    EXPECT_EQ(z4format("[%s]", zblstring()), "[]");
    EXPECT_EQ(globalError.code, 14);
    EXPECT_NE(ErrorText().find("Dup from NULL"), std::string::npos);
    globalError.Clear();

    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(z4fprintf(f, "<%s>", s), 6);
    EXPECT_EQ(z4fprintf(f, "%d", s), 2);
    EXPECT_EQ(z4fprintf(f, "(%s)", zblstring()), 3);  // the null text writes " "
    EXPECT_EQ(TakeError(), 14);
    std::rewind(f);
    char buf[64] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n), "<text>%d( )");
    EXPECT_EQ(z4fprintf(nullptr, "%s", s), -1);
    EXPECT_EQ(format(&s), "%s");
    globalError.Clear();
}

// Diagnostics go to standard error: standard output belongs to the protocol.
TEST_F(ZblStringTest, PrintWritesTheHandleToStandardError) {
    const zblstring s("printed");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    s.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::to_string(s.handle()) + " ");
}

// Static texts are released after main returns; the store must still be there.
TEST(ZblStringDeathTest, StaticTextsMayBeReleasedAtExit) {
    EXPECT_EXIT(
        {
            static zblstring late("released during static destruction");
            static zblstring copy(late);
            std::exit(late == copy ? 3 : 4);
        },
        testing::ExitedWithCode(3), "");
}
