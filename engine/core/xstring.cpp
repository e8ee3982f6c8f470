// The string store and text elements.
#include "xstring.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>

#include "initxa.h"
#include "membudget.h"
#include "zblerror.h"
#include "zformat.h"

namespace zbl {

namespace {

constexpr zblulong kMaxLinks = std::numeric_limits<zblulong>::max();
// Free-slot heap entries beyond twice entries_ and this many trigger a rebuild.
constexpr std::size_t kHeapSlack = 4096;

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

// The text of a pointer argument; a null pointer reads as the null text does.
const char* ArgText(const char* s) {
    if (s) return s;
    globalError.Set(kErrString);
    return " ";
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

zbllong ClampToLong(long long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<zbllong>(v);
}

zbllong SizeToLong(std::size_t n) {
    return n > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<zbllong>(n);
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

// ---- ZblStringDatabase ----

ZblStringDatabase::~ZblStringDatabase() {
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

// Eight bytes at a time with a multiply each; the last up to eight bytes in
// one word (two overlapping loads), so short texts cost no loop.
zblulong ZblStringDatabase::Hash(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    std::uint64_t h = 0x243f6a8885a308d3u ^ n;
    for (; n > 8; n -= 8, p += 8) h = Mix(h, Load64(p));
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

// ---- text slabs ----

void ZblStringDatabase::ListSlab(std::uint32_t id) {
    Slab& s = slabs_[id - 1];
    s.prev = 0;
    s.next = roomy_[s.cls];
    if (s.next != 0) slabs_[s.next - 1].prev = id;
    roomy_[s.cls] = id;
    s.listed = true;
}

void ZblStringDatabase::UnlistSlab(std::uint32_t id) {
    Slab& s = slabs_[id - 1];
    if (s.prev != 0) {
        slabs_[s.prev - 1].next = s.next;
    } else {
        roomy_[s.cls] = s.next;
    }
    if (s.next != 0) slabs_[s.next - 1].prev = s.prev;
    s.prev = s.next = 0;
    s.listed = false;
}

std::uint32_t ZblStringDatabase::NewSlab(std::size_t cls) {
    const std::size_t bytes =
        std::min(kSlabMaxBytes, kSlabMinBytes << std::min<std::uint32_t>(slabCount_[cls], 4));
    if (!BlockFitsBudget(bytes)) return 0;
    auto* base = static_cast<char*>(z4malloc(bytes));
    if (!base) return 0;
    std::uint32_t id;
    if (!spareSlabs_.empty()) {
        id = spareSlabs_.back();
        spareSlabs_.pop_back();
    } else {
        slabs_.emplace_back();
        id = static_cast<std::uint32_t>(slabs_.size());
    }
    Slab& s = slabs_[id - 1];
    s = Slab{};
    s.base = base;
    s.chunks = static_cast<std::uint32_t>(bytes / ((cls + 1) * kChunkStep));
    s.cls = static_cast<std::uint32_t>(cls);
    ++slabCount_[cls];
    ListSlab(id);
    return id;
}

char* ZblStringDatabase::AllocChunk(std::size_t cls) {
    std::uint32_t id = roomy_[cls];
    if (id == 0 && (id = NewSlab(cls)) == 0) return nullptr;
    Slab& s = slabs_[id - 1];
    const std::size_t size = (cls + 1) * kChunkStep;
    char* chunk;
    if (s.freeHead != kNoChunk) {
        chunk = s.base + std::size_t{s.freeHead} * size;
        std::memcpy(&s.freeHead, chunk + kChunkHeader, sizeof s.freeHead);
    } else {
        chunk = s.base + std::size_t{s.bump++} * size;
    }
    ++s.live;
    if (s.freeHead == kNoChunk && s.bump == s.chunks) UnlistSlab(id);
    std::memcpy(chunk, &id, sizeof id);
    return chunk + kChunkHeader;
}

char* ZblStringDatabase::AllocText(std::size_t len) {
    if (len <= kArenaMaxLength) return AllocChunk(ClassOf(len));
    return BlockFitsBudget(len + 1) ? static_cast<char*>(z4malloc(len + 1)) : nullptr;
}

void ZblStringDatabase::FreeText(const char* txt, std::size_t len) {
    if (len > kArenaMaxLength) {
        z4free(const_cast<char*>(txt));
        return;
    }
    char* chunk = const_cast<char*>(txt) - kChunkHeader;
    std::uint32_t id;
    std::memcpy(&id, chunk, sizeof id);
    Slab& s = slabs_[id - 1];
    const std::size_t size = (std::size_t{s.cls} + 1) * kChunkStep;
    const auto index = static_cast<std::uint32_t>(static_cast<std::size_t>(chunk - s.base) / size);
    std::memcpy(chunk + kChunkHeader, &s.freeHead, sizeof s.freeHead);
    s.freeHead = index;
    if (--s.live > 0) {
        if (!s.listed) ListSlab(id);
        return;
    }
    // Empty: kept (and started afresh) when it is the only slab of its class
    // with room, otherwise given back.
    const bool alone = s.listed ? s.prev == 0 && s.next == 0 : roomy_[s.cls] == 0;
    if (alone) {
        s.freeHead = kNoChunk;
        s.bump = 0;
        if (!s.listed) ListSlab(id);
        return;
    }
    if (s.listed) UnlistSlab(id);
    --slabCount_[s.cls];
    z4free(s.base);
    s = Slab{};
    spareSlabs_.push_back(id);
}

std::size_t ZblStringDatabase::Probe(std::string_view text, zblulong hash) const {
    std::size_t i = hash & bucketMask_;
    for (;;) {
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

bool ZblStringDatabase::Resize(zblulong newmax) {
    const std::size_t nbuckets = BucketCountFor(newmax);
    if (!BlockFitsBudget(std::uint64_t{newmax} * sizeof(Entry) + nbuckets * sizeof(Bucket)))
        return false;
    auto* newList = static_cast<Entry*>(z4calloc(newmax, sizeof(Entry)));
    auto* newBuckets = static_cast<Bucket*>(z4calloc(nbuckets, sizeof(Bucket)));
    if (!newList || !newBuckets) {
        z4free(newList);
        z4free(newBuckets);
        return false;
    }
    if (entries_ > 0) std::memcpy(newList, list_, sizeof(Entry) * entries_);
    // The old buckets in order: their members land in the new table in
    // nearly the same order, so the rehash streams through both tables.
    const std::size_t mask = nbuckets - 1;
    if (buckets_) {
        for (std::size_t b = 0; b <= bucketMask_; ++b) {
            const Bucket& old = buckets_[b];
            if (old.handle == 0) continue;
            std::size_t i = old.hash & mask;
            while (newBuckets[i].handle != 0) i = (i + 1) & mask;
            newBuckets[i] = old;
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
    return InsertHashed(text, Hash(text));
}

void ZblStringDatabase::insert(const std::string_view* texts, std::size_t n, zblulong* handles) {
    // Hashes of a window of texts ahead; their buckets are fetched early.
    constexpr std::size_t kAhead = 16;
    zblulong hashes[kAhead];
    std::string_view cut[kAhead];
    const auto Prepare = [&](std::size_t i) {
        const std::string_view t = UpToNul(texts[i]);
        const zblulong h = Hash(t);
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
        handles[i] = InsertHashed(text, hash);
    }
}

zblulong ZblStringDatabase::InsertHashed(std::string_view text, zblulong hash) {
    // One probe: it ends at the text's bucket or at the empty bucket where
    // the text goes (probed again only when the tables grow below).
    std::size_t bucket = 0;
    if (buckets_) {
        bucket = Probe(text, hash);
        const Bucket& b = buckets_[bucket];
        if (b.handle != 0) {
            Entry& e = list_[b.handle - 1];
            if (e.links != kMaxLinks) ++e.links;
            return b.handle;
        }
    }
    const zblulong slot = NextFree();
    if (slot >= maxentries_) {
        // Doubling keeps the cost of filling the store linear.
        if (maxentries_ >= kMaxSlots ||
            !Resize(maxentries_ == 0 ? kGrowth : std::min(2 * maxentries_, kMaxSlots))) {
            globalError.Set(kErrNoMemory);
            return 0;
        }
        bucket = Probe(text, hash);
    }
    char* copy = AllocText(text.size());
    if (!copy) {
        globalError.Set(kErrNoMemory);
        return 0;
    }
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';

    list_[slot] = Entry{copy, 1, static_cast<zblulong>(text.size())};
    buckets_[bucket] = Bucket{slot + 1, hash};
    if (slot >= entries_) entries_ = slot + 1;
    ++numstrings_;
    return slot + 1;
}

void ZblStringDatabase::reserve(zblulong count) {
    // The slots the inserts may take: every free slot below entries_ first.
    const std::uint64_t need = std::uint64_t{numstrings_} + 1 + count;
    if (need <= maxentries_) return;
    // A whole number of growth steps: a known count is not rounded up to a
    // power of two, which could nearly double the tables.
    std::uint64_t newmax = (need + kGrowth - 1) / kGrowth * kGrowth;
    newmax = std::min<std::uint64_t>(newmax, kMaxSlots);
    if (newmax > maxentries_) Resize(static_cast<zblulong>(newmax));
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

void ZblStringDatabase::kill(zblulong handle) {
    if (handle == 0) return;
    const zblulong slot = handle - 1;
    if (!Live(slot)) {
        globalError.Set(kErrString, "zblstring : release of a handle not valid");
        return;
    }
    Entry& e = list_[slot];
    if (e.links == kMaxLinks) return;
    if (--e.links > 0) return;

    EraseBucket(BucketOf(handle));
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

    // Give memory back once fewer than a quarter of the slots are used:
    // halved until that holds no longer, so that growing again after a
    // shrink takes as many inserts as the shrink took releases.
    zblulong newmax = maxentries_;
    while (newmax > kGrowth && entries_ < newmax / 4) newmax = std::max(newmax / 2, kGrowth);
    if (newmax != maxentries_) Resize(newmax);  // on failure the old tables stay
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
    return handle != 0 && Live(handle - 1);
}

int ZblStringDatabase::search(const char* text, zbllong* pos) const {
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
    std::fprintf(f, "\nFull Dump of Stringbase %s", TimeStamp());
    std::fprintf(f, "\n indices[1..%u] \n", static_cast<unsigned>(numstrings_));
    for (const zblulong slot : SortedSlots()) std::fprintf(f, "%5u ", static_cast<unsigned>(slot));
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

void ZblStringDatabase::tokstart(std::string_view text) {
    const std::string_view t = UpToNul(text);
    tokText_.assign(t.begin(), t.end());
    tokPos_ = 0;
    tokActive_ = true;
}

zblulong ZblStringDatabase::toknext(const char* seps) {
    if (!tokActive_) return 0;
    const std::string_view text(tokText_.data(), tokText_.size());
    const std::size_t begin = text.find_first_not_of(seps, tokPos_);
    if (begin == std::string_view::npos) {
        tokActive_ = false;
        return 0;
    }
    std::size_t end = text.find_first_of(seps, begin);
    if (end == std::string_view::npos) {
        end = text.size();
        tokPos_ = end;
    } else {
        tokPos_ = end + 1;
    }
    // insert copies the token before anything else can change the buffer.
    return insert(text.substr(begin, end - begin));
}

// ---- zblstring ----

zblstring& zblstring::operator=(const zblstring& other) {
    if (this == &other) return *this;
    zblulong h = other.h_;
    if (!zorbelbase.add(h)) h = 0;  // the new reference is taken before the old one goes
    const zblulong old = h_;
    h_ = h;
    zorbelbase.kill(old);
    return *this;
}

zblstring& zblstring::operator=(zblstring&& other) noexcept {
    if (this == &other) return *this;
    const zblulong old = h_;
    h_ = other.h_;
    other.h_ = 0;
    zorbelbase.kill(old);
    return *this;
}

std::string zblstring::tostr() const {
    if (h_ == 0) {
        globalError.Set(kErrString, "Dup from NULL");
        return std::string();
    }
    return std::string(view());
}

void zblstring::internAll(const std::string_view* texts, std::size_t n, zblstring* out) {
    static_assert(sizeof(zblstring) == sizeof(zblulong));
    // In chunks, so that no work vector is needed.
    constexpr std::size_t kChunk = 256;
    zblulong handles[kChunk];
    for (std::size_t at = 0; at < n; at += kChunk) {
        const std::size_t m = std::min(kChunk, n - at);
        zorbelbase.insert(texts + at, m, handles);
        for (std::size_t i = 0; i < m; ++i) out[at + i] = zblstring(Adopt{}, handles[i]);
    }
}

void zblstring::print() const {
    std::fprintf(stderr, "%u ", static_cast<unsigned>(h_));
}

zbllong zblstring::zblstrlen() const {
    return SizeToLong(view().size());
}

double zblstring::zblatof() const {
    return z4atof(view());
}

float zblstring::zblstrtof() const {
    const double d = zblatof();
    // Round to nearest: from FLT_MAX plus half its unit in the last place on,
    // the float result is an infinity (a plain cast would be undefined there).
    constexpr double kFloatOverflow = 0x1.ffffffp+127;
    if (std::fabs(d) >= kFloatOverflow && !std::isnan(d)) {
        constexpr float kInf = std::numeric_limits<float>::infinity();
        return d > 0 ? kInf : -kInf;
    }
    return static_cast<float>(d);
}

zbllong zblstring::zblatoi() const {
    return ClampToLong(std::strtoll(tocstr(), nullptr, 10));
}

zbllong zblstring::zblstrtol(int base) const {
    return ClampToLong(std::strtoll(tocstr(), nullptr, base));
}

zblulong zblstring::zblstrtoul(int base) const {
    // strtoul of a 32-bit unsigned long: a minus sign negates modulo 2^32, a
    // magnitude beyond 32 bits gives the largest value.
    const char* p = tocstr();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        // A second sign or a blank after the sign ends the number at once.
        if (*p == '+' || *p == '-' || std::isspace(static_cast<unsigned char>(*p))) return 0;
    }
    errno = 0;
    const unsigned long long v = std::strtoull(p, nullptr, base);
    if (errno == ERANGE || v > UINT32_MAX) return UINT32_MAX;
    const auto u = static_cast<zblulong>(v);
    return negative ? static_cast<zblulong>(0u - u) : u;
}

zblstring zblstring::zblstrdup() const {
    if (h_ == 0) {
        globalError.Set(kErrString);
        return Intern(" ");
    }
    return *this;
}

zblstring zblstring::zblstrcpy(const zblstring& s) const {
    return Intern(s.view());
}
zblstring zblstring::zblstrcpy(const char* s) const {
    return Intern(ArgText(s));
}

namespace {
zblstring Join(std::string_view a, std::string_view b) {
    // The joined text is held twice for a moment: here and in the store.
    if (!BlockFitsBudget(2 * (std::uint64_t{a.size()} + b.size() + 1))) {
        globalError.Set(kErrNoMemory, "zblstring : text too long for the memory budget");
        return zblstring();
    }
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined.append(a).append(b);
    return zblstring(std::string_view(joined));
}

// At most n bytes of s; nothing past its terminator is read.
std::string_view Head(const char* s, zblulong n) {
    std::size_t len = 0;
    while (len < n && s[len] != '\0') ++len;
    return std::string_view(s, len);
}
}  // namespace

zblstring zblstring::zblstrcat(const zblstring& s) const {
    return Join(view(), s.view());
}
zblstring zblstring::zblstrcat(const char* s) const {
    return Join(view(), ArgText(s));
}

zblstring zblstring::zblstrncpy(const zblstring& s, zblulong n) const {
    return Intern(s.view().substr(0, n));
}
zblstring zblstring::zblstrncpy(const char* s, zblulong n) const {
    return Intern(Head(ArgText(s), n));
}

zblstring zblstring::zblstrncat(const zblstring& s, zblulong n) const {
    return Join(view(), s.view().substr(0, n));
}
zblstring zblstring::zblstrncat(const char* s, zblulong n) const {
    return Join(view(), Head(ArgText(s), n));
}

zblstring zblstring::zblstrchr(int c) const {
    const std::string_view t = view();
    const char ch = static_cast<char>(c);
    if (ch == '\0') return Intern(std::string_view());  // the terminator: the empty tail
    const std::size_t at = t.find(ch);
    return at == std::string_view::npos ? zblstring() : Intern(t.substr(at));
}

zblstring zblstring::zblstrrchr(int c) const {
    const std::string_view t = view();
    const char ch = static_cast<char>(c);
    if (ch == '\0') return Intern(std::string_view());
    const std::size_t at = t.rfind(ch);
    return at == std::string_view::npos ? zblstring() : Intern(t.substr(at));
}

zblstring zblstring::zblstrpbrk(const zblstring& s) const {
    return zblstrpbrk(s.tocstr());
}
zblstring zblstring::zblstrpbrk(const char* s) const {
    const char* set = ArgText(s);
    const std::string_view t = view();
    const std::size_t at = t.find_first_of(set);
    return at == std::string_view::npos ? zblstring() : Intern(t.substr(at));
}

zblstring zblstring::zblstrstr(const zblstring& s) const {
    const std::string_view t = view();
    const std::size_t at = t.find(s.view());
    return at == std::string_view::npos ? zblstring() : Intern(t.substr(at));
}
zblstring zblstring::zblstrstr(const char* s) const {
    const std::string_view t = view();
    const std::size_t at = t.find(ArgText(s));
    return at == std::string_view::npos ? zblstring() : Intern(t.substr(at));
}

zblstring zblstring::NextToken(const char* seps) const {
    return zblstring(Adopt{}, zorbelbase.toknext(seps));
}

zblstring zblstring::zblstrtok(const zblstring& s) const {
    return zblstrtok(s.tocstr());
}
zblstring zblstring::zblstrtok(const char* s) const {
    const char* seps = ArgText(s);
    zorbelbase.tokstart(view());
    return NextToken(seps);
}

zblstring zblstring::zblstrtoknull(const zblstring& s) const {
    return NextToken(s.tocstr());
}
zblstring zblstring::zblstrtoknull(const char* s) const {
    return NextToken(ArgText(s));
}

int zblstring::zblstrcmp(const zblstring& s) const {
    return zblstrcmp(s.tocstr());
}
int zblstring::zblstrcmp(const char* s) const {
    const char* other = ArgText(s);
    return Sign(std::strcmp(tocstr(), other));
}

int zblstring::zblstrncmp(const zblstring& s, zblulong n) const {
    return zblstrncmp(s.tocstr(), n);
}
int zblstring::zblstrncmp(const char* s, zblulong n) const {
    const char* other = ArgText(s);
    return Sign(std::strncmp(tocstr(), other, n));
}

zbllong zblstring::zblstrcspn(const zblstring& s) const {
    return zblstrcspn(s.tocstr());
}
zbllong zblstring::zblstrcspn(const char* s) const {
    const char* set = ArgText(s);
    return SizeToLong(std::strcspn(tocstr(), set));
}

zbllong zblstring::zblstrspn(const zblstring& s) const {
    return zblstrspn(s.tocstr());
}
zbllong zblstring::zblstrspn(const char* s) const {
    const char* set = ArgText(s);
    return SizeToLong(std::strspn(tocstr(), set));
}

namespace {

// Digits of |value| as "%.*e" writes them (correctly rounded), the position
// of the decimal point, and the sign. Non-finite values give "NaN" or "Inf".
std::string CvtDigits(double value, int ndigit, bool fixed, int* decpt, int* sign) {
    int point = 0;
    const int negative = !std::isnan(value) && std::signbit(value);
    std::string digits;
    ndigit = std::clamp(ndigit, 0, zblstring::kMaxCvtDigits);
    const double a = std::fabs(value);
    if (std::isnan(value)) {
        digits = "NaN";
    } else if (std::isinf(value)) {
        digits = "Inf";
    } else if (!fixed) {
        // One digit before the point and ndigit - 1 after it: ndigit significant digits.
        const std::string e = StrPrintf("%.*e", ndigit > 0 ? ndigit - 1 : 0, a);
        const std::size_t epos = e.find('e');
        for (std::size_t i = 0; i < epos; ++i) {
            if (e[i] != '.') digits += e[i];
        }
        point = a == 0.0 ? 1 : std::atoi(e.c_str() + epos + 1) + 1;
        if (ndigit == 0) digits.clear();
    } else {
        // ndigit digits after the point; leading zeros of a value below 1 are
        // dropped and move the point to the left.
        const std::string f = StrPrintf("%.*f", ndigit, a);
        const std::size_t dot = f.find('.');
        const std::string whole = f.substr(0, dot);
        const std::string all = whole + (dot == std::string::npos ? "" : f.substr(dot + 1));
        if (a == 0.0 || whole != "0") {
            digits = all;
            point = static_cast<int>(whole.size());
            if (a == 0.0) point = 1;
        } else {
            const std::size_t first = all.find_first_not_of('0');
            const std::size_t dropped = first == std::string::npos ? all.size() : first;
            digits = all.substr(dropped);
            point = 1 - static_cast<int>(dropped);
        }
    }
    if (decpt) *decpt = point;
    if (sign) *sign = negative;
    return digits;
}

}  // namespace

zblstring zblstring::zblecvt(double value, int ndigit, int* decpt, int* sign) const {
    return zblstring(std::string_view(CvtDigits(value, ndigit, false, decpt, sign)));
}

zblstring zblstring::zblfcvt(double value, int ndigit, int* decpt, int* sign) const {
    return zblstring(std::string_view(CvtDigits(value, ndigit, true, decpt, sign)));
}

bool zblstring::operator<(const zblstring& o) const {
    const std::string_view a = view();
    const std::string_view b = o.view();
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<signed char>(a[i]);
        const auto y = static_cast<signed char>(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

bool zblstring::operator>(const zblstring& o) const {
    return o < *this;
}

zblstring zblstring::operator+(const zblstring&) const {
    globalError.Set(kErrNeverUsed, " zblstring operator+ (zblstring &)");
    return zblstring();
}

zblstring zblstring::operator+(zbllong) const {
    globalError.Set(kErrNeverUsed, " zblstring operator+ (long)");
    return zblstring();
}

zblstring zblstring::operator*(const zblstring&) const {
    globalError.Set(kErrNeverUsed, " zblstring operator* (zblstring &)");
    return zblstring();
}

// ---- element-type primitives ----

zbllong memcopy(zblstring* dst, const zblstring* src, zbllong n) {
    if (n <= 0) return 0;
    for (zbllong i = 0; i < n; ++i) dst[i] = src[i];
    return n;
}

std::string format(const zblstring*) {
    return "%s";
}

std::string z4format(const char* fmt, const zblstring& v) {
    const char* text = "";
    if (v.zblisnull()) {
        globalError.Set(kErrString, "Dup from NULL");
    } else {
        text = v.tocstr();
    }
    if (!fmt) return std::string();
    const std::optional<std::string> checked = CheckFormat(fmt, {FmtArg::String});
    if (!checked) return std::string(fmt);
    return StrPrintf(checked->c_str(), text);
}

int z4fprintf(std::FILE* file, const char* fmt, const zblstring& v) {
    const char* text = v.tocstr();
    if (!file) return -1;
    if (!fmt) return 0;
    const std::optional<std::string> checked = CheckFormat(fmt, {FmtArg::String});
    return z4fputs(file, checked ? StrPrintf(checked->c_str(), text) : std::string(fmt));
}

}  // namespace zbl
