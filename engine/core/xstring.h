// The string store and text elements.
//
// Every text value of the language is stored once, in one process-wide store
// of interned, reference-counted texts (ZblStringDatabase, the instance
// zorbelbase). A text element (zblstring) is a 32-bit handle into that store,
// so equal texts have equal handles and text equality is an integer compare.
//
// Handles: handle h >= 1 names slot h - 1; slot 0 is never used, so the first
// text a store issues gets handle 2. Handle 0 is the null text, the missing
// value of texts; using it where a text is needed records error 14 and reads
// as one blank (" "). Released slots are reused lowest first.
//
// Handles are checked on every use: a handle that names no live text (never
// issued, already released, or read from a damaged file) records error 14
// instead of touching freed memory.
//
// Texts are NUL-terminated byte strings without embedded NULs; a text given as
// a string_view ends at its first NUL.
//
// Sources: xstringstore.cpp (the slot and hash tables, the hash),
// xstringslab.cpp (the texts' memory), xstring.cpp (the text elements).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "xnan.h"
#include "xstop.h"
#include "zbltypes.h"

namespace zbl {

class zblstring;

class ZblStringDatabase {
  public:
    // The tables start with this many slots and double when they are full;
    // reserve sizes them to a whole number of these steps, and releases halve
    // them (never below this size) once fewer than a quarter are in use.
    // Small, so that the first text of a session takes a few kB of the
    // budget, not a megabyte that no later array could use.
    static constexpr zblulong kGrowth = 256;
    // Largest number of slots; beyond it the store reports that it cannot grow.
    static constexpr zblulong kMaxSlots = zblulong{1} << 30;
    // Longest text the store accepts, in bytes.
    static constexpr std::size_t kMaxTextLength = 0x7ffffffe;

    // An empty store. The tables are allocated by the first insert, so the
    // process-wide store is ready before any static initialiser runs.
    constexpr ZblStringDatabase() noexcept = default;
    // Frees the tables and every text still held.
    ~ZblStringDatabase();
    ZblStringDatabase(const ZblStringDatabase&) = delete;
    ZblStringDatabase& operator=(const ZblStringDatabase&) = delete;

    // Interns a text: an equal text already held gets one more reference,
    // otherwise the text is copied into the lowest free slot with one
    // reference. Returns the handle, or 0 with error 1 when the store cannot
    // grow or copy the text. A null pointer records error 14 and gives 0.
    zblulong insert(const char* text);
    zblulong insert(std::string_view text);
    // Texts of at least kLongText bytes are long: an insert hashes and copies
    // them a piece of kLongTextPiece bytes at a time, asking the interrupt
    // between pieces (unless a change in progress defers it), so that one
    // text of hundreds of megabytes does not hold the interrupt back. An
    // insert that the interrupt stops stores nothing, takes the interrupt
    // (error 4000) and gives 0; while that error is pending every later
    // long insert gives 0 at once, so that a loop over many long texts,
    // which cannot end from inside one of them, ends soon.
    static constexpr std::size_t kLongText = std::size_t{1} << 20;
    static constexpr std::size_t kLongTextPiece = std::size_t{4} << 20;
    // A long text made in place: a block of room bytes and a NUL, asked of
    // the budget (null and error 1 when refused), for the maker of one long
    // text to fill (asking the interrupt as it goes); insertBlock then takes
    // the block as the text's copy, so the text is never copied again.
    char* newTextBlock(std::size_t room);
    // Interns the first len bytes of a block of newTextBlock (len <= room,
    // no NUL among them), as insert(std::string_view) does; the block goes
    // to the store or back to the heap.
    zblulong insertBlock(char* block, std::size_t len);
    // Gives back a block of newTextBlock that is not inserted.
    static void freeTextBlock(char* block);
    // Interns the long text a followed by b (each cut at its first NUL),
    // written a piece at a time straight into the text's block.
    zblulong insertJoined(std::string_view a, std::string_view b);

    // Grows the tables (to a whole number of growth steps) so that count
    // more texts fit without a further growth; for callers that know how
    // many texts come. Records nothing; on failure the tables stay and
    // the inserts grow them as usual.
    void reserve(zblulong count);
    // Grows the tables as the inserts would (by doublings) so that count
    // more new texts fit without a growth, asking stop while the tables are
    // copied and rehashed (a growth of tens of millions of slots takes up to
    // a second): for loops that intern texts a block at a time and ask stop
    // between blocks. False when stop said stop (the store unchanged);
    // true otherwise, also when the tables could not grow (the inserts then
    // report it as usual). Records nothing.
    bool makeRoom(zblulong count, StopTest stop);
    // Interns n texts in order, the same as n single inserts (the same
    // handles, counts and errors), with handles[i] the handle of texts[i];
    // the hash buckets of the texts ahead are fetched while a text is
    // interned, so a long run of new texts does not wait on each bucket.
    void insert(const std::string_view* texts, std::size_t n, zblulong* handles);

    // Adds a reference to a live text. Handle 0 or a handle that names no
    // live text records error 14 and changes nothing; the result tells
    // whether the reference was taken.
    bool add(zblulong handle);
    // Adds count references to a live text at once, as count calls of
    // add(handle) would (the count saturating as theirs does): for blocks
    // that name one text many times.
    bool add(zblulong handle, zblulong count);
    // Releases one reference; the last release frees the text and its slot.
    // Handle 0 does nothing; a handle that names no live text records error
    // 14 and changes nothing.
    void kill(zblulong handle);
    // Releases the reference of each of n elements, the same as n single
    // releases (the same texts, counts, free slots and errors), and makes
    // each element the null text. When most of the store's texts go, they
    // are freed in a row and the hash table is built anew from the texts
    // that stay, instead of taking each out of its probe run.
    void kill(zblstring* elems, std::size_t n);
    // Releases count references of one text, the same as count single
    // releases (the same counts and errors), in one step: for callers that
    // counted the elements naming each of a few texts.
    void kill(zblulong handle, zblulong count);

    // Deferred releases. The release of tens of millions of texts takes about
    // a second (30 ns a text); once the interrupt has been taken, that time
    // would stand between the interrupt and the statement's answer. So a
    // block of at least kDeferredRelease elements released while the
    // interrupt's error is pending is kept whole instead, its texts and
    // memory held (and counted in the memory budget) until
    // releaseDeferred, which the engine calls once it has written the
    // answer. The threshold: a smaller block is released in at most about
    // 30 ms, so that only a frame of more than a dozen such blocks comes
    // near the interrupt's half second, while every block that takes longer
    // is kept; smaller ones go at once, so that the memory of the many
    // ordinary results is not held back.
    static constexpr std::size_t kDeferredRelease = std::size_t{1} << 20;
    // Releases the texts of elems[0..n-1], as kill(elems, n), and frees the
    // block: allocation is what operator new[] gave, and goes back with
    // operator delete[] (the elements need no destructor once null). A
    // large block released after the interrupt was taken is kept instead.
    void releaseBlock(void* allocation, zblstring* elems, std::size_t n);
    // Releases the kept blocks, oldest first, as their releases would have
    // at once: the same texts, counts, free slots and table sizes after it.
    // An error a release records (a handle that names no live text) would
    // have been recorded while the interrupt's error was pending, which
    // stays first, so it is dropped here. Every read of the store's totals
    // and every insert does this first; the memory budget does it before it
    // refuses a request (ReleaseDeferredTextsForRequest).
    void releaseDeferred();
    // Elements in kept blocks (records nothing, releases nothing).
    std::size_t deferredElements() const { return deferredElems_; }
    // References released since the store was made (each element of a bulk
    // release that held a text, and each of a counted release): for tests
    // that count releases.
    std::uint64_t releasedReferences() const { return released_; }

    // The store's own text of a handle, valid while a reference is held.
    // Handle 0 or a dead handle records error 14 and gives " ".
    const char* operator[](zblulong handle) const;
    // The same as a view (the length is kept, so this costs no scan).
    std::string_view view(zblulong handle) const;

    // Looks a text up without taking a reference: 1 when it is held, with
    // *pos set to its place in the byte order (strcmp) of the live texts;
    // otherwise 0, with *pos set to the place where it would go. The place is
    // found by counting, so this is for diagnostics, not for inner loops.
    int search(const char* text, zbllong* pos) const;

    // The totals and the counts below are those after the kept blocks'
    // releases (releaseDeferred), which they do first.
    // High-water mark: no slot at or above it is in use.
    zblulong entries() const {
        Settle();
        return entries_;
    }
    // Number of live texts.
    zblulong numstrings() const {
        Settle();
        return numstrings_;
    }
    // Number of slots allocated.
    zblulong maxentries() const {
        Settle();
        return maxentries_;
    }
    // Reference count of a live text; 0 for any other handle. Records nothing.
    zblulong links(zblulong handle) const;
    // 1 when the handle names a live text. Records nothing.
    bool islive(zblulong handle) const;

    // Diagnostic listings. dump appends the slot table and the sorted index to
    // the named file; sdump writes the live texts in byte order with their
    // slots and counts, opening the file with the given mode ("w" when null).
    // A file that cannot be opened records error 7.
    void dump(const char* filename) const;
    void sdump(const char* filename, const char* mode) const;

  private:
    struct Entry {
        const char* txt;  // owned text, kFreeMark when released, null in slot 0
        zblulong links;   // reference count
        zblulong len;     // length of txt in bytes
    };
    // Open-addressing hash table (linear probing) from texts to handles. The
    // hash is kept with the handle, so a probe compares bytes only when the
    // hashes agree, and a rehash reads the buckets alone.
    struct Bucket {
        zblulong handle;  // 0: empty
        zblulong hash;
    };

    // Texts of at most kArenaMaxLength bytes are kept in slabs: blocks taken
    // from the counted heap (z4malloc), each cut into chunks of one size
    // class (8 to 128 bytes in steps of 8). A chunk holds the number of its
    // slab (4 bytes), then the text and its NUL, so that a text costs a chunk
    // instead of a heap block of its own. Released chunks are reused within
    // their slab; a slab whose chunks are all released goes back to the heap
    // unless it is the only one of its class with room. Longer texts are heap
    // blocks of their own.
    static constexpr std::size_t kChunkStep = 8;
    static constexpr std::size_t kChunkHeader = sizeof(std::uint32_t);
    static constexpr std::size_t kArenaClasses = 16;
    static constexpr std::size_t kArenaMaxLength = kArenaClasses * kChunkStep - kChunkHeader - 1;
    // A class's slabs grow from the smallest to the largest size by doublings.
    static constexpr std::size_t kSlabMinBytes = std::size_t{4} << 10;
    static constexpr std::size_t kSlabMaxBytes = std::size_t{64} << 10;
    static constexpr std::uint32_t kNoChunk = 0xffffffff;
    struct Slab {
        char* base = nullptr;               // null: the record is not in use
        std::uint32_t chunks = 0;           // chunks the slab holds
        std::uint32_t bump = 0;             // chunks below it were handed out before
        std::uint32_t live = 0;             // chunks in use
        std::uint32_t freeHead = kNoChunk;  // last released chunk
        std::uint32_t prev = 0;             // neighbours in the list of its class's
        std::uint32_t next = 0;             // slabs with room (numbers, 0 ends)
        std::uint32_t cls = 0;
        bool listed = false;
    };
    static std::size_t ClassOf(std::size_t len) {
        return (len + kChunkHeader + kChunkStep) / kChunkStep - 1;
    }
    // Room for a text of len bytes and its NUL, or null when the memory
    // budget or the heap refuses; FreeText gives it back.
    char* AllocText(std::size_t len);
    void FreeText(const char* txt, std::size_t len);
    char* AllocChunk(std::size_t cls);
    std::uint32_t NewSlab(std::size_t cls);
    void ListSlab(std::uint32_t id);
    void UnlistSlab(std::uint32_t id);

    // A block kept by releaseBlock.
    struct DeferredBlock {
        void* allocation;
        zblstring* elems;
        std::size_t n;
    };
    // Does the kept blocks' releases first, for the readers of the totals:
    // their texts then count as released (the store is never a const
    // object: zorbelbase and the tests' stores are not).
    void Settle() const {
        if (!deferred_.empty()) [[unlikely]]
            const_cast<ZblStringDatabase*>(this)->releaseDeferred();
    }
    // The store's own requests to the memory budget: while one is asked, the
    // budget does not do the kept releases (the store may be in the middle
    // of a change).
    bool FitsBudget(std::uint64_t bytes);
    friend void ReleaseDeferredTextsForRequest();

    bool Live(zblulong slot) const {
        return slot < entries_ && list_[slot].txt != nullptr && list_[slot].txt != kFreeMark &&
               list_[slot].links > 0;
    }
    static zblulong Hash(std::string_view text);
    // Interns a text already cut at its first NUL, whose hash is given. A
    // block of newTextBlock that holds the text (built) becomes its copy;
    // otherwise the text is copied, a piece at a time asking stop (false
    // from stop: nothing stored, 0 returned and *stopped set).
    zblulong InsertHashed(std::string_view text, zblulong hash, char* built = nullptr,
                          StopTest stop = StopTest(), bool* stopped = nullptr);
    // Interns a long text (see kLongText), built in a block of newTextBlock
    // or not (null).
    zblulong InsertLong(std::string_view text, char* built);
    // Bucket of a text: where it is held, or the empty bucket that ends its probe sequence.
    std::size_t Probe(std::string_view text, zblulong hash) const;
    // Bucket that holds the given live handle.
    std::size_t BucketOf(zblulong handle) const;
    void EraseBucket(std::size_t index);
    // Takes every bucket whose slot is marked in gone out of the hash table
    // in one sweep: each probe run that loses a member is laid out again
    // from the members that stay, in their order.
    void EraseMarkedBuckets(const std::vector<bool>& gone);
    // Frees the text of a slot whose last reference went, and the slot.
    void Remove(zblulong slot);
    // The slot count the tables shrink to for the slots in use (see kill).
    zblulong SparseSize() const;
    void ShrinkIfSparse();
    // Enters every live slot below entries_ of list into the empty hash
    // table buckets (mask: its size - 1), hashing the texts again.
    void PlaceLiveTexts(const Entry* list, Bucket* buckets, std::size_t mask) const;
    // Lowest free slot below entries_, or entries_.
    zblulong NextFree();
    void PushFree(zblulong slot);
    // Allocates both tables at the new size first and commits only when both
    // allocations succeed; returns false (store unchanged) otherwise. The
    // hash table is filled from the old one, or from the live slots' texts
    // when fromTexts is set (the old one then may name released slots).
    // The copy and the rehash ask stop per block; when it says stop, the
    // new tables are freed, *stopped is set and false returned.
    bool Resize(zblulong newmax, bool fromTexts = false, StopTest stop = StopTest(),
                bool* stopped = nullptr);
    // Live slots in byte order of their texts.
    std::vector<zblulong> SortedSlots() const;

    static constexpr const char kFreeMark[] = " ";

    Entry* list_ = nullptr;
    Bucket* buckets_ = nullptr;
    std::size_t bucketMask_ = 0;  // bucket count - 1 (a power of two)
    zblulong entries_ = 0;
    zblulong maxentries_ = 0;
    zblulong numstrings_ = 0;
    // Min-heap of released slots; entries at or above entries_, or whose slot
    // is in use again, are stale and dropped when they come to the top.
    std::vector<zblulong> free_;
    // Slab records (slab number n is slabs_[n - 1]), the numbers of unused
    // records, and per class the first slab with room and the slab count.
    std::vector<Slab> slabs_;
    std::vector<std::uint32_t> spareSlabs_;
    std::uint32_t roomy_[kArenaClasses] = {};
    std::uint32_t slabCount_[kArenaClasses] = {};
    // Blocks kept by releaseBlock, oldest first, and their elements.
    std::vector<DeferredBlock> deferred_;
    std::size_t deferredElems_ = 0;
    std::uint64_t released_ = 0;
    bool draining_ = false;      // in releaseDeferred
    bool askingBudget_ = false;  // in FitsBudget
    bool keepNone_ = false;      // the engine is ending: every release at once
    friend void ReleaseDeferredTextsAtExit();
};

// Before the memory budget refuses a request: the kept releases of
// zorbelbase, when this thread kept them (the store's thread; a kernel's
// worker thread never touches the store) and the store is not asking the
// budget itself.
void ReleaseDeferredTextsForRequest();
// At the engine's exit: the kept releases of zorbelbase, and every release
// at once from then on.
void ReleaseDeferredTextsAtExit();

// The engine has written a statement's answer and its completion to the
// client: the kept releases are done now, before the next request is read.
void AnswerWritten();

// For tests: with the environment variable ZBL_TEXT_RELEASES naming a file
// at start-up (ArmTextReleaseRecord), the first top-level statement after an
// answer writes the line "<released> <kept> <texts>" to the file as it
// starts (WriteTextReleaseRecord): the text references released from the
// interrupt being taken (NoteInterruptTaken) to that answer (0 when no
// interrupt was taken), the elements kept until after the answer, and the
// live texts as the statement starts. Written then, the record is in the
// file once the client has that statement's answer.
void ArmTextReleaseRecord(const char* file);
void NoteInterruptTaken();
void WriteTextReleaseRecord();

// The process-wide store. It is constant-initialised and never destroyed, so
// texts held by static objects may be created and released at any time,
// also during static initialisation and destruction.
extern ZblStringDatabase& zorbelbase;

// A text element: one handle into zorbelbase, counted like a shared reference.
class zblstring {
  public:
    // The null text.
    constexpr zblstring() noexcept = default;
    // Interns the text (the null text when the store cannot take it).
    zblstring(const char* text) : h_(zorbelbase.insert(text)) {}
    explicit zblstring(std::string_view text) : h_(zorbelbase.insert(text)) {}
    // The null text: a number has no text (readers build text elements this way).
    explicit constexpr zblstring(double) noexcept {}
    // Shares the other's text; copying the null text records error 14 and
    // gives the null text.
    zblstring(const zblstring& other) : h_(other.h_) {
        if (!zorbelbase.add(h_)) h_ = 0;
    }
    zblstring(zblstring&& other) noexcept : h_(other.h_) { other.h_ = 0; }
    ~zblstring() {
        if (h_ != 0) zorbelbase.kill(h_);
    }

    // Shares the source's text and releases the old one; a null source
    // records error 14 and leaves the null text.
    zblstring& operator=(const zblstring& other);
    zblstring& operator=(zblstring&& other) noexcept;

    // Releases the text; the element becomes the null text.
    void kill() {
        const zblulong old = h_;
        h_ = 0;
        zorbelbase.kill(old);
    }
    // Forgets the handle without releasing its reference (for blocks whose
    // references are managed elsewhere).
    void setnull() { h_ = 0; }
    int zblisnull() const { return h_ == 0; }
    zblulong handle() const { return h_; }

    // A copy of the text; the null text records error 14 "Dup from NULL" and
    // gives the empty text.
    std::string tostr() const;
    // The store's own text, valid while this element holds it; the null text
    // records error 14 and gives " ".
    const char* tocstr() const { return zorbelbase[h_]; }
    std::string_view view() const { return zorbelbase.view(h_); }
    // Diagnostic: writes the handle number and a blank to standard error.
    void print() const;
    // Interns n texts into out[0..n-1], which hold the null text (fresh
    // elements), as n assignments of zblstring(texts[i]) would.
    static void internAll(const std::string_view* texts, std::size_t n, zblstring* out);
    // Releases the texts of elems[0..n-1] in one pass of the store (see
    // ZblStringDatabase::kill), as n calls of kill() would; each element
    // becomes the null text.
    static void killAll(zblstring* elems, std::size_t n);
    // Takes over n handles that each carry a reference (as the store's
    // inserts give them) into out[0..n-1], which hold the null text.
    static void adoptAll(const zblulong* handles, std::size_t n, zblstring* out) {
        for (std::size_t i = 0; i < n; ++i) out[i].h_ = handles[i];
    }

    // Conversions. Each reads the text as tocstr does.
    zbllong zblstrlen() const;
    double zblatof() const;  // z4atof: NaN for what is not a number
    double zblstrtod() const { return zblatof(); }
    float zblstrtof() const;  // overflow gives an infinity
    // Decimal integer as atoi reads it; out of range saturates to the 32-bit limits.
    zbllong zblatoi() const;
    zbllong zblatol() const { return zblatoi(); }
    // strtol and strtoul in the given base, with the 32-bit limits.
    zbllong zblstrtol(int base) const;
    zblulong zblstrtoul(int base) const;

    // The family of string operations. Results are interned; "not found"
    // gives the null text. An argument that is the null text (or a null
    // pointer) records error 14 and reads as " ".
    zblstring zblstrdup() const;                    // the same text again; the null text gives " "
    zblstring zblstrcpy(const zblstring& s) const;  // s
    zblstring zblstrcpy(const char* s) const;
    zblstring zblstrcat(const zblstring& s) const;  // this followed by s
    zblstring zblstrcat(const char* s) const;
    zblstring zblstrncpy(const zblstring& s, zblulong n) const;  // at most n bytes of s
    zblstring zblstrncpy(const char* s, zblulong n) const;
    zblstring zblstrncat(const zblstring& s, zblulong n) const;  // this and at most n of s
    zblstring zblstrncat(const char* s, zblulong n) const;
    zblstring zblstrchr(int c) const;                // tail from the first c
    zblstring zblstrrchr(int c) const;               // tail from the last c
    zblstring zblstrpbrk(const zblstring& s) const;  // tail from the first byte in s
    zblstring zblstrpbrk(const char* s) const;
    zblstring zblstrstr(const zblstring& s) const;  // tail from the first s
    zblstring zblstrstr(const char* s) const;
    // First token of this text, separated by the bytes of s; zblstrtoknull
    // continues with the next token of the text last given to zblstrtok.
    zblstring zblstrtok(const zblstring& s) const;
    zblstring zblstrtok(const char* s) const;
    zblstring zblstrtoknull(const zblstring& s) const;
    zblstring zblstrtoknull(const char* s) const;
    // strcmp and strncmp: -1, 0 or 1.
    int zblstrcmp(const zblstring& s) const;
    int zblstrcmp(const char* s) const;
    int zblstrncmp(const zblstring& s, zblulong n) const;
    int zblstrncmp(const char* s, zblulong n) const;
    zbllong zblstrcspn(const zblstring& s) const;
    zbllong zblstrcspn(const char* s) const;
    zbllong zblstrspn(const zblstring& s) const;
    zbllong zblstrspn(const char* s) const;
    // Digit texts of a number as ecvt (ndigit significant digits) and fcvt
    // (ndigit digits after the point) make them: the position of the decimal
    // point goes to *decpt and 1 for a negative number (else 0) to *sign.
    // The digit count is taken in 0..kMaxCvtDigits; NaN and infinities give
    // "NaN" and "Inf". This element's own text is not used.
    static constexpr int kMaxCvtDigits = 348;
    zblstring zblecvt(double value, int ndigit, int* decpt, int* sign) const;
    zblstring zblfcvt(double value, int ndigit, int* decpt, int* sign) const;

    // Equal handles are equal texts; the null text equals only itself.
    bool operator==(const zblstring& o) const { return h_ == o.h_; }
    bool operator!=(const zblstring& o) const { return h_ != o.h_; }
    // Sort order: bytes compared as signed 8-bit values, a proper prefix first.
    bool operator<(const zblstring& o) const;
    bool operator>(const zblstring& o) const;

    // Not supported: record error 17 and give the null text.
    zblstring operator+(const zblstring&) const;
    zblstring operator+(zbllong) const;
    zblstring operator*(const zblstring&) const;

  private:
    struct Adopt {};
    // Takes over a handle that already carries its reference.
    zblstring(Adopt, zblulong h) noexcept : h_(h) {}
    static zblstring Intern(std::string_view text) {
        return zblstring(Adopt{}, zorbelbase.insert(text));
    }
    zblstring NextToken(const char* seps) const;

    zblulong h_ = 0;
};

static_assert(sizeof(zblstring) == sizeof(zblulong), "a text element is one 32-bit handle");

// Element-type primitives for texts (the other element types are in xnan.h).

// Sets the null text without releasing anything (for fresh blocks).
inline void SetNaN(zblstring* x) {
    x->setnull();
}
// 1 for the null text.
inline int isNaN(const zblstring& x) {
    return x.zblisnull();
}
// Assigns elements 0..n-1 in ascending order, so reference counts follow;
// returns the number copied (0 when n <= 0).
zbllong memcopy(zblstring* dst, const zblstring* src, zbllong n);
inline int zbltypeid(const zblstring*) {
    return kTypeString;
}
std::string format(const zblstring*);
// One text formatted with a format that may come from settings or scripts:
// the format must hold exactly one %s conversion (zformat.h) or it is written
// literally. The null text records error 14 "Dup from NULL" and formats the
// empty text.
std::string z4format(const char* fmt, const zblstring& v);
// The same into an open file, with the store's text (the null text records
// error 14 and writes " "); returns the bytes written, or -1 on a write error
// or without a file.
int z4fprintf(std::FILE* file, const char* fmt, const zblstring& v);

}  // namespace zbl
