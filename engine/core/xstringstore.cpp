// The string store: its slot table, the hash table from texts to handles
// (open addressing, linear probing) and the hash; the store's diagnostic
// listings. The texts' own memory is in xstringslab.cpp, the text elements'
// functions in xstring.cpp.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <functional>
#include <limits>

#include "membudget.h"
#include "xinterrupt.h"
#include "z4memory.h"
#include "xstring.h"
#include "zblerror.h"
#include "zblassert.h"

namespace zbl {

namespace {

constexpr zblulong kMaxLinks = std::numeric_limits<zblulong>::max();
// Free-slot heap entries beyond twice entries_ and this many trigger a rebuild.
constexpr std::size_t kHeapSlack = 4096;
// Texts released together from this many on may rebuild the hash table.
constexpr std::size_t kBulkMin = 4096;

// Storage that is constant-initialised (ready before any dynamic initialiser
// of any translation unit runs) and never destroyed (so static objects that
// release texts late at exit find the store intact). The store stays
// reachable through it, so nothing leaks.
union Immortal {
    constexpr Immortal() : value() {}
    ~Immortal() {}
    ZblStringDatabase value;
};

constinit Immortal storeStorage;

// Bucket count for a slot count: a power of two of at least one and a half
// times the slots, so the table is at most two thirds full (half full for the
// powers of two that growth makes).
std::size_t BucketCountFor(zblulong slots) {
    std::size_t n = 1;
    while (n < std::size_t{3} * slots / 2 + 1) n <<= 1;
    return n;
}

std::uint64_t Load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
std::uint64_t Load32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// True when a byte of w is zero.
bool HasZeroByte(std::uint64_t w) {
    return ((w - 0x0101010101010101u) & ~w & 0x8080808080808080u) != 0;
}

// A text up to its first NUL.
std::string_view UpToNul(std::string_view text) {
    // An empty view's data() may be null; the store's empty text is not.
    static constexpr char kEmpty[] = "";
    if (text.empty()) return std::string_view(kEmpty);
    const char* p = text.data();
    const std::size_t n = text.size();
    if (n < 4) {
        std::size_t i = 0;
        while (i < n && p[i] != '\0') ++i;
        return text.substr(0, i);
    }
    // Short texts: words tested at once (the last one overlapping the one
    // before) cost less than the call; a text with a NUL is cut below.
    if (n < 8) {
        if (!HasZeroByte(Load32(p) | (Load32(p + n - 4) << 32))) return text;
    } else if (n <= 64) {
        bool nul = HasZeroByte(Load64(p + n - 8));
        for (std::size_t i = 0; i + 8 <= n; i += 8) nul |= HasZeroByte(Load64(p + i));
        if (!nul) return text;
    }
    const void* nul = std::memchr(p, '\0', n);
    return nul ? text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - p)) : text;
}

// The store's byte order: strcmp compares bytes as unsigned values.
bool ByteLess(const char* a, const char* b) {
    return std::strcmp(a, b) < 0;
}

const char* TimeStamp() {
    const std::time_t now = std::time(nullptr);
    const char* text = std::ctime(&now);
    return text ? text : "\n";
}

}  // namespace

constinit ZblStringDatabase& zorbelbase = storeStorage.value;

ZblStringDatabase::~ZblStringDatabase() {
    releaseDeferred();
    for (zblulong slot = 0; slot < entries_; ++slot) {
        if (Live(slot) && list_[slot].len > kArenaMaxLength)
            z4free(const_cast<char*>(list_[slot].txt));
    }
    for (const Slab& s : slabs_) z4free(s.base);
    z4free(list_);
    z4free(buckets_);
}

namespace {

std::uint64_t Mix(std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0x9e3779b97f4a7c15u;
    return h ^ (h >> 32);
}

}  // namespace

namespace {

std::uint64_t HashStart(std::size_t n) {
    return 0x243f6a8885a308d3u ^ n;
}

// The hash from its state after the words of the text: p holds the last
// one to eight bytes (n of them; none for the empty text).
zblulong HashEnd(std::uint64_t h, const char* p, std::size_t n) {
    std::uint64_t w = 0;
    if (n >= 4) {
        w = Load32(p) | (Load32(p + n - 4) << 32);
    } else if (n > 0) {
        const auto b = [p](std::size_t i) {
            return std::uint64_t{static_cast<unsigned char>(p[i])};
        };
        w = b(0) | (b(n / 2) << 8) | (b(n - 1) << 16);
    }
    h = Mix(h, w);
    h *= 0xbf58476d1ce4e5b9u;
    return static_cast<zblulong>(h ^ (h >> 29) ^ (h >> 47));
}

// The hash of a long text a piece at a time, asking stop between pieces:
// the same value as ZblStringDatabase::Hash. False when stop said stop.
bool HashInPieces(std::string_view text, StopTest stop, zblulong* hash) {
    const char* p = text.data();
    std::size_t n = text.size();
    std::uint64_t h = HashStart(n);
    while (n > 8) {
        // Hash's loop mixes a word while more than eight bytes are left.
        std::size_t words =
            std::min((n - 1) / 8, ZblStringDatabase::kLongTextPiece / sizeof(std::uint64_t));
        for (; words > 0; --words, n -= 8, p += 8) h = Mix(h, Load64(p));
        if (n > 8 && stop()) return false;
    }
    *hash = HashEnd(h, p, n);
    return true;
}

// Copies text to dst a piece at a time, asking stop between pieces. False
// when stop said stop.
bool CopyInPieces(char* dst, std::string_view text, StopTest stop) {
    for (std::size_t at = 0; at < text.size(); at += ZblStringDatabase::kLongTextPiece) {
        if (at > 0 && stop()) return false;
        const std::size_t k = std::min(ZblStringDatabase::kLongTextPiece, text.size() - at);
        std::memcpy(dst + at, text.data() + at, k);
    }
    return true;
}

// True while the interrupt's error is pending: a long text made after it
// is not made (see kLongText).
bool InterruptTaken() {
    return globalError.isSet != 0 && globalError.code == kErrInterrupt;
}

}  // namespace

// Eight bytes at a time with a multiply each; the last up to eight bytes in
// one word (two overlapping loads), so short texts cost no loop.
zblulong ZblStringDatabase::Hash(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    std::uint64_t h = HashStart(n);
    for (; n > 8; n -= 8, p += 8) h = Mix(h, Load64(p));
    return HashEnd(h, p, n);
}

std::size_t ZblStringDatabase::Probe(std::string_view text, zblulong hash) const {
    std::size_t i = hash & bucketMask_;
    // The tables grow before they fill, so an empty bucket is met before the
    // probe has passed every bucket; past that it would run for ever.
    [[maybe_unused]] std::size_t steps = 0;
    for (;;) {
        ZBL_ASSERT(steps++ <= bucketMask_);
        const Bucket& b = buckets_[i];
        if (b.handle == 0) return i;
        if (b.hash == hash) {
            const Entry& e = list_[b.handle - 1];
            if (e.len == text.size() && std::memcmp(e.txt, text.data(), text.size()) == 0) {
                return i;
            }
        }
        i = (i + 1) & bucketMask_;
    }
}

std::size_t ZblStringDatabase::BucketOf(zblulong handle) const {
    const Entry& e = list_[handle - 1];
    std::size_t i = Hash(std::string_view(e.txt, e.len)) & bucketMask_;
    while (buckets_[i].handle != handle) i = (i + 1) & bucketMask_;
    return i;
}

// Backward-shift deletion: later members of the probe run move into the gap
// when their home bucket does not lie cyclically between the gap and them.
void ZblStringDatabase::EraseBucket(std::size_t gap) {
    std::size_t j = gap;
    for (;;) {
        j = (j + 1) & bucketMask_;
        if (buckets_[j].handle == 0) break;
        const std::size_t home = buckets_[j].hash & bucketMask_;
        const bool stays = gap <= j ? (gap < home && home <= j) : (gap < home || home <= j);
        if (!stays) {
            buckets_[gap] = buckets_[j];
            gap = j;
        }
    }
    buckets_[gap] = Bucket{0, 0};
}

void ZblStringDatabase::EraseMarkedBuckets(const std::vector<bool>& gone) {
    const std::size_t size = bucketMask_ + 1;
    // The sweep starts after an empty bucket (a table at most two thirds
    // full has one), so that no probe run crosses its start.
    std::size_t start = 0;
    while (buckets_[start].handle != 0) ++start;
    std::vector<Bucket> stay;
    std::size_t b = (start + 1) & bucketMask_;
    for (std::size_t seen = 1; seen < size;) {
        if (buckets_[b].handle == 0) {
            b = (b + 1) & bucketMask_;
            ++seen;
            continue;
        }
        // A run from b to the next empty bucket: every member's home lies in
        // it, before the member, so placing the members that stay again in
        // their order puts each at or before its old bucket.
        stay.clear();
        bool lost = false;
        std::size_t e = b;
        for (; buckets_[e].handle != 0; e = (e + 1) & bucketMask_, ++seen) {
            if (gone[buckets_[e].handle - 1]) {
                lost = true;
            } else {
                stay.push_back(buckets_[e]);
            }
        }
        if (lost) {
            for (std::size_t i = b; i != e; i = (i + 1) & bucketMask_) buckets_[i] = Bucket{0, 0};
            for (const Bucket& k : stay) {
                std::size_t i = k.hash & bucketMask_;
                while (buckets_[i].handle != 0) i = (i + 1) & bucketMask_;
                buckets_[i] = k;
            }
        }
        b = e;
    }
}

zblulong ZblStringDatabase::NextFree() {
    while (!free_.empty()) {
        const zblulong slot = free_.front();
        if (slot < entries_ && list_[slot].txt == kFreeMark) return slot;
        std::pop_heap(free_.begin(), free_.end(), std::greater<>());
        free_.pop_back();
    }
    return entries_ > 0 ? entries_ : 1;  // slot 0 is never used
}

void ZblStringDatabase::PushFree(zblulong slot) {
    if (free_.size() > 2 * std::size_t{entries_} + kHeapSlack) {
        // Mostly stale entries: rebuild the heap from the slot table (the
        // slot being released is already marked, so it is listed too).
        free_.clear();
        for (zblulong s = 1; s < entries_; ++s) {
            if (list_[s].txt == kFreeMark) free_.push_back(s);
        }
        std::make_heap(free_.begin(), free_.end(), std::greater<>());
        return;
    }
    free_.push_back(slot);
    std::push_heap(free_.begin(), free_.end(), std::greater<>());
}

bool ZblStringDatabase::Resize(zblulong newmax, bool fromTexts, StopTest stop, bool* stopped) {
    const std::size_t nbuckets = BucketCountFor(newmax);
    if (!FitsBudget(std::uint64_t{newmax} * sizeof(Entry) + nbuckets * sizeof(Bucket)))
        return false;
    auto* newList = static_cast<Entry*>(z4calloc(newmax, sizeof(Entry)));
    auto* newBuckets = static_cast<Bucket*>(z4calloc(nbuckets, sizeof(Bucket)));
    const auto giveUp = [&] {
        z4free(newList);
        z4free(newBuckets);
        return false;
    };
    if (!newList || !newBuckets) return giveUp();
    // The fresh pages are touched here, so the copy asks too.
    const Entry* const oldList = list_;
    if (ForEachStopBlock(entries_, stop, [&](std::int64_t lo, std::int64_t hi) {
            std::memcpy(newList + lo, oldList + lo,
                        sizeof(Entry) * static_cast<std::size_t>(hi - lo));
        }).stopped()) {
        if (stopped != nullptr) *stopped = true;
        return giveUp();
    }
    // The old buckets in order: their members land in the new table in
    // nearly the same order, so the rehash streams through both tables.
    const std::size_t mask = nbuckets - 1;
    if (fromTexts) {
        PlaceLiveTexts(newList, newBuckets, mask);
    } else if (buckets_) {
        const Bucket* const oldBuckets = buckets_;
        const auto rehash = [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t b = lo; b < hi; ++b) {
                const Bucket& old = oldBuckets[b];
                if (old.handle == 0) continue;
                std::size_t i = old.hash & mask;
                while (newBuckets[i].handle != 0) i = (i + 1) & mask;
                newBuckets[i] = old;
            }
        };
        if (ForEachStopBlock(static_cast<std::int64_t>(bucketMask_) + 1, stop, rehash).stopped()) {
            if (stopped != nullptr) *stopped = true;
            return giveUp();
        }
    }
    z4free(list_);
    z4free(buckets_);
    list_ = newList;
    buckets_ = newBuckets;
    bucketMask_ = mask;
    maxentries_ = newmax;
    return true;
}

zblulong ZblStringDatabase::insert(const char* text) {
    if (!text) {
        globalError.Set(kErrString, "zblstring : text is NULL");
        return 0;
    }
    return insert(std::string_view(text));
}

zblulong ZblStringDatabase::insert(std::string_view text) {
    text = UpToNul(text);
    if (text.size() > kMaxTextLength) {
        globalError.Set(kErrNoMemory, "zblstring : text too long");
        return 0;
    }
    if (text.size() >= kLongText) return InsertLong(text, nullptr);
    return InsertHashed(text, Hash(text));
}

char* ZblStringDatabase::newTextBlock(std::size_t room) {
    if (room > kMaxTextLength) {
        globalError.Set(kErrNoMemory, "zblstring : text too long");
        return nullptr;
    }
    if (!BlockFitsBudget(std::uint64_t{room} + 1)) {
        globalError.Set(kErrNoMemory, "zblstring : text too long for the memory budget");
        return nullptr;
    }
    auto* block = static_cast<char*>(z4malloc(room + 1));
    if (block == nullptr) globalError.Set(kErrNoMemory);
    return block;
}

void ZblStringDatabase::freeTextBlock(char* block) {
    z4free(block);
}

zblulong ZblStringDatabase::insertBlock(char* block, std::size_t len) {
    block[len] = '\0';
    const std::string_view text(block, len);
    // A short text goes to the slabs as any other; the block was room for
    // the longest the maker could write.
    if (len < kLongText) {
        const zblulong h = InsertHashed(text, Hash(text));
        z4free(block);
        return h;
    }
    return InsertLong(text, block);
}

zblulong ZblStringDatabase::insertJoined(std::string_view a, std::string_view b) {
    a = UpToNul(a);
    b = UpToNul(b);
    const std::size_t len = a.size() + b.size();
    if (len < kLongText) return insert(std::string(a).append(b));
    if (InterruptTaken()) return 0;
    char* block = newTextBlock(len);
    if (block == nullptr) return 0;
    const StopTest stop = interruptDeferred == 0 ? InterruptStop() : StopTest();
    if (!CopyInPieces(block, a, stop) || !CopyInPieces(block + a.size(), b, stop)) {
        z4free(block);
        TakeInterrupt();
        return 0;
    }
    block[len] = '\0';
    return InsertLong(std::string_view(block, len), block);
}

zblulong ZblStringDatabase::InsertLong(std::string_view text, char* built) {
    bool stopped = InterruptTaken();
    // A change in progress is finished whole: nothing is asked then.
    const StopTest stop = interruptDeferred == 0 ? InterruptStop() : StopTest();
    zblulong hash = 0;
    if (!stopped) stopped = !HashInPieces(text, stop, &hash);
    zblulong h = 0;
    if (!stopped) {
        h = InsertHashed(text, hash, built, stop, &stopped);
        built = nullptr;  // InsertHashed took it or gave it back
    }
    if (stopped) {
        if (built != nullptr) z4free(built);
        TakeInterrupt();
    }
    return h;
}

void ZblStringDatabase::insert(const std::string_view* texts, std::size_t n, zblulong* handles) {
    // Hashes of a window of texts ahead; their buckets are fetched early.
    constexpr std::size_t kAhead = 16;
    zblulong hashes[kAhead];
    std::string_view cut[kAhead];
    const auto Prepare = [&](std::size_t i) {
        const std::string_view t = UpToNul(texts[i]);
        const zblulong h = t.size() < kLongText ? Hash(t) : 0;
        hashes[i % kAhead] = h;
        cut[i % kAhead] = t;
        if (buckets_) __builtin_prefetch(&buckets_[h & bucketMask_]);
    };
    for (std::size_t i = 0; i < n && i < kAhead; ++i) Prepare(i);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view text = cut[i % kAhead];
        const zblulong hash = hashes[i % kAhead];
        if (i + kAhead < n) Prepare(i + kAhead);
        if (text.size() > kMaxTextLength) {
            globalError.Set(kErrNoMemory, "zblstring : text too long");
            handles[i] = 0;
            continue;
        }
        handles[i] = text.size() < kLongText ? InsertHashed(text, hash) : InsertLong(text, nullptr);
    }
}

zblulong ZblStringDatabase::InsertHashed(std::string_view text, zblulong hash, char* built,
                                         StopTest stop, bool* stopped) {
    // The kept releases first: the texts and slots they free are found as
    // after releases done at once.
    Settle();
    // One probe: it ends at the text's bucket or at the empty bucket where
    // the text goes (probed again only when the tables grow below).
    std::size_t bucket = 0;
    if (buckets_) {
        bucket = Probe(text, hash);
        const Bucket& b = buckets_[bucket];
        if (b.handle != 0) {
            if (built != nullptr) z4free(built);
            Entry& e = list_[b.handle - 1];
            if (e.links != kMaxLinks) ++e.links;
            return b.handle;
        }
    }
    // The copy first: a copy that stop ends leaves the tables as they were.
    char* copy = built;
    if (copy == nullptr) {
        copy = AllocText(text.size());
        if (!copy) {
            globalError.Set(kErrNoMemory);
            return 0;
        }
        if (!CopyInPieces(copy, text, stop)) {
            FreeText(copy, text.size());
            *stopped = true;
            return 0;
        }
        copy[text.size()] = '\0';
    }
    const zblulong slot = NextFree();
    if (slot >= maxentries_) {
        // Doubling keeps the cost of filling the store linear.
        if (maxentries_ >= kMaxSlots ||
            !Resize(maxentries_ == 0 ? kGrowth : std::min(2 * maxentries_, kMaxSlots))) {
            FreeText(copy, text.size());
            globalError.Set(kErrNoMemory);
            return 0;
        }
        bucket = Probe(text, hash);
    }
    list_[slot] = Entry{copy, 1, static_cast<zblulong>(text.size())};
    buckets_[bucket] = Bucket{slot + 1, hash};
    if (slot >= entries_) entries_ = slot + 1;
    ++numstrings_;
    return slot + 1;
}

void ZblStringDatabase::reserve(zblulong count) {
    Settle();
    // The slots the inserts may take: every free slot below entries_ first.
    const std::uint64_t need = std::uint64_t{numstrings_} + 1 + count;
    if (need <= maxentries_) return;
    // A whole number of growth steps: a known count is not rounded up to a
    // power of two, which could nearly double the tables.
    std::uint64_t newmax = (need + kGrowth - 1) / kGrowth * kGrowth;
    newmax = std::min<std::uint64_t>(newmax, kMaxSlots);
    if (newmax > maxentries_) Resize(static_cast<zblulong>(newmax));
}

bool ZblStringDatabase::makeRoom(zblulong count, StopTest stop) {
    Settle();
    // New texts take free slots below entries_ first, so this many slots
    // always suffice (slot 0 is never used).
    const std::uint64_t need = std::uint64_t{std::max<zblulong>(entries_, 1)} + count;
    if (need <= maxentries_) return true;
    std::uint64_t newmax = maxentries_ == 0 ? kGrowth : maxentries_;
    while (newmax < need && newmax < kMaxSlots)
        newmax = std::min<std::uint64_t>(2 * newmax, kMaxSlots);
    bool stopped = false;
    Resize(static_cast<zblulong>(newmax), false, stop, &stopped);
    return !stopped;
}

bool ZblStringDatabase::add(zblulong handle) {
    if (handle == 0) {
        globalError.Set(kErrString);
        return false;
    }
    if (!Live(handle - 1)) {
        globalError.Set(kErrString, "zblstring : handle not valid");
        return false;
    }
    Entry& e = list_[handle - 1];
    if (e.links != kMaxLinks) ++e.links;  // a saturated count keeps its text for good
    return true;
}

bool ZblStringDatabase::add(zblulong handle, zblulong count) {
    if (count == 0) return true;
    if (!add(handle)) return false;
    Entry& e = list_[handle - 1];
    const zblulong more = count - 1;
    e.links = more >= kMaxLinks - e.links ? kMaxLinks : e.links + more;
    return true;
}

void ZblStringDatabase::kill(zblulong handle) {
    kill(handle, 1);
}

void ZblStringDatabase::kill(zblulong handle, zblulong count) {
    if (handle == 0 || count == 0) return;
    released_ += count;
    const zblulong slot = handle - 1;
    if (!Live(slot)) {
        globalError.Set(kErrString, "zblstring : release of a handle not valid");
        return;
    }
    Entry& e = list_[slot];
    if (e.links == kMaxLinks) return;
    if (count < e.links) {
        e.links -= count;
        return;
    }
    // The releases beyond the last reference find no live text.
    if (count > e.links) globalError.Set(kErrString, "zblstring : release of a handle not valid");
    e.links = 0;
    Remove(slot);
    ShrinkIfSparse();
}

void ZblStringDatabase::kill(zblstring* elems, std::size_t n) {
    // The references first, counting the texts whose last one goes; the
    // second pass finds them by their count of 0 (a text named twice is
    // freed at its first element, and its slot marked for the second).
    std::size_t dead = 0, named = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const zblulong handle = elems[i].handle();
        if (handle == 0) continue;
        ++named;
        if (!Live(handle - 1)) {
            globalError.Set(kErrString, "zblstring : release of a handle not valid");
            continue;
        }
        Entry& e = list_[handle - 1];
        if (e.links != kMaxLinks && --e.links == 0) ++dead;
    }
    released_ += named;
    if (dead == 0) {
        // No text goes (the usual end of a copy): the elements only let go.
        for (std::size_t i = 0; i < n; ++i) elems[i].setnull();
        return;
    }
    const auto dying = [this](zblulong handle) {
        if (handle == 0 || handle > entries_) return false;
        const Entry& e = list_[handle - 1];
        return e.links == 0 && e.txt != nullptr && e.txt != kFreeMark;
    };
    // Few texts go: each is taken out of its probe run as a single release
    // does. Finding a text's bucket costs a cache miss (0.3-0.4 s for two
    // million texts among five million), a sweep of the hash table about a
    // sixteenth of that per bucket: when many texts stay, the sweep is
    // taken from a sixteenth of the bucket count on.
    const std::size_t stay = numstrings_ - dead;
    const bool manyStay = dead < 2 * stay;
    if (dead < kBulkMin ||
        (manyStay && (dead < (bucketMask_ + 1) / 16 || !FitsBudget(entries_ / 8 + 1)))) {
        for (std::size_t i = 0; i < n; ++i) {
            if (dying(elems[i].handle())) Remove(elems[i].handle() - 1);
            elems[i].setnull();
        }
        ShrinkIfSparse();
        return;
    }
    // Many go: they are freed in a row; when many stay, one sweep of the
    // hash table takes them out, when most go, the table is built anew from
    // the texts that stay.
    std::vector<bool> gone(manyStay ? entries_ : 0, false);
    for (std::size_t i = 0; i < n; ++i) {
        const zblulong handle = elems[i].handle();
        elems[i].setnull();
        if (!dying(handle)) continue;
        if (manyStay) gone[handle - 1] = true;
        Entry& e = list_[handle - 1];
        FreeText(e.txt, e.len);
        e.txt = kFreeMark;
        e.len = 0;
    }
    if (manyStay) EraseMarkedBuckets(gone);
    numstrings_ = static_cast<zblulong>(stay);
    zblulong top = entries_;
    while (top > 1 && list_[top - 1].txt == kFreeMark) --top;
    entries_ = top;
    free_.clear();
    for (zblulong slot = 1; slot < entries_; ++slot) {
        if (list_[slot].txt == kFreeMark) free_.push_back(slot);
    }
    std::make_heap(free_.begin(), free_.end(), std::greater<>());
    if (manyStay) {
        ShrinkIfSparse();
        return;
    }
    if (!Resize(SparseSize(), true)) {
        // No room for new tables: the old hash table is refilled.
        std::memset(buckets_, 0, sizeof(Bucket) * (bucketMask_ + 1));
        PlaceLiveTexts(list_, buckets_, bucketMask_);
    }
}

void ZblStringDatabase::Remove(zblulong slot) {
    Entry& e = list_[slot];
    EraseBucket(BucketOf(slot + 1));
    FreeText(e.txt, e.len);
    e.txt = kFreeMark;
    e.len = 0;
    --numstrings_;

    if (slot + 1 == entries_) {
        // The highest slot: walk down over released slots (slot 0 ends the walk).
        zblulong s = slot;
        while (s > 0 && list_[s].txt == kFreeMark) --s;
        entries_ = s + 1;
    } else {
        PushFree(slot);
    }
}

zblulong ZblStringDatabase::SparseSize() const {
    // Halved until fewer than a quarter of the slots are used no longer, so
    // that growing again after a shrink takes as many inserts as the shrink
    // took releases.
    zblulong newmax = maxentries_;
    while (newmax > kGrowth && entries_ < newmax / 4) newmax = std::max(newmax / 2, kGrowth);
    return newmax;
}

void ZblStringDatabase::ShrinkIfSparse() {
    // Memory goes back once fewer than a quarter of the slots are used.
    const zblulong newmax = SparseSize();
    if (newmax != maxentries_) Resize(newmax);  // on failure the old tables stay
}

void ZblStringDatabase::PlaceLiveTexts(const Entry* list, Bucket* buckets, std::size_t mask) const {
    for (zblulong slot = 1; slot < entries_; ++slot) {
        const Entry& e = list[slot];
        if (e.txt == nullptr || e.txt == kFreeMark || e.links == 0) continue;
        const zblulong hash = Hash(std::string_view(e.txt, e.len));
        std::size_t i = hash & mask;
        while (buckets[i].handle != 0) i = (i + 1) & mask;
        buckets[i] = Bucket{slot + 1, hash};
    }
}

const char* ZblStringDatabase::operator[](zblulong handle) const {
    if (handle == 0) {
        globalError.Set(kErrString);
        return kFreeMark;
    }
    if (!Live(handle - 1)) {
        globalError.Set(kErrString, "zblstring : handle not valid");
        return kFreeMark;
    }
    return list_[handle - 1].txt;
}

std::string_view ZblStringDatabase::view(zblulong handle) const {
    const char* text = (*this)[handle];
    if (text == kFreeMark) return std::string_view(kFreeMark, 1);
    return std::string_view(text, list_[handle - 1].len);
}

zblulong ZblStringDatabase::links(zblulong handle) const {
    return islive(handle) ? list_[handle - 1].links : 0;
}

bool ZblStringDatabase::islive(zblulong handle) const {
    Settle();
    return handle != 0 && Live(handle - 1);
}

int ZblStringDatabase::search(const char* text, zbllong* pos) const {
    Settle();
    zbllong place = 0;
    int found = 0;
    if (text) {
        for (zblulong slot = 1; slot < entries_; ++slot) {
            if (!Live(slot)) continue;
            const int c = std::strcmp(list_[slot].txt, text);
            if (c < 0) ++place;
            if (c == 0) found = 1;
        }
    }
    if (pos) *pos = place;
    return found;
}

std::vector<zblulong> ZblStringDatabase::SortedSlots() const {
    Settle();
    std::vector<zblulong> slots;
    slots.reserve(numstrings_);
    for (zblulong slot = 1; slot < entries_; ++slot) {
        if (Live(slot)) slots.push_back(slot);
    }
    std::sort(slots.begin(), slots.end(),
              [this](zblulong a, zblulong b) { return ByteLess(list_[a].txt, list_[b].txt); });
    return slots;
}

void ZblStringDatabase::dump(const char* filename) const {
    std::FILE* f = filename ? std::fopen(filename, "a") : nullptr;
    if (!f) {
        globalError.Set(kErrStream, "dump : can not open file");
        return;
    }
    const std::vector<zblulong> sorted = SortedSlots();
    std::fprintf(f, "\nFull Dump of Stringbase %s", TimeStamp());
    std::fprintf(f, "\n indices[1..%u] \n", static_cast<unsigned>(numstrings_));
    for (const zblulong slot : sorted) std::fprintf(f, "%5u ", static_cast<unsigned>(slot));
    std::fprintf(f, "\n list[1..%u].links   list[1..%u].txt", static_cast<unsigned>(entries_),
                 static_cast<unsigned>(entries_));
    for (zblulong slot = 0; slot < entries_; ++slot) {
        const Entry& e = list_[slot];
        std::fprintf(f, "%5u ", static_cast<unsigned>(e.links));
        std::fprintf(f, "%s\n", e.txt ? e.txt : "");
    }
    std::fclose(f);
}

void ZblStringDatabase::sdump(const char* filename, const char* mode) const {
    std::FILE* f = filename ? std::fopen(filename, mode ? mode : "w") : nullptr;
    if (!f) {
        globalError.Set(kErrStream, "sdump : can not open file");
        return;
    }
    std::fprintf(f, "Short Dump of Stringbase %s\n", TimeStamp());
    for (const zblulong slot : SortedSlots()) {
        std::fprintf(f, "%5u ", static_cast<unsigned>(slot));
        std::fprintf(f, "%5u ", static_cast<unsigned>(list_[slot].links));
        std::fprintf(f, "%s\n", list_[slot].txt);
    }
    std::fclose(f);
}

}  // namespace zbl
