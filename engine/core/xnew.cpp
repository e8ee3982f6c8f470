/*
 * Hands out zeroed memory blocks and keeps a linked list of records saying which class, procedure
 * and variable asked for each. A request fills the empty record at the list's tail and appends a
 * new empty one; a release finds the record by its address, unlinks it and frees the block.
 * Records carry the generation current at their creation, which the dump uses to choose what to
 * print. Outside the lifetime of the process-wide list, blocks are allocated and freed without
 * records.
 */
#include "xnew.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "diagnostic.h"
#include "zblerror.h"
#include "zformat.h"

namespace zbl {

namespace {

// True from the construction of xmem to its destruction. A plain bool with
// constant initialisation: it is valid for the whole run of the process.
constinit bool xmemAlive = false;

void Say(const std::string& text) {
    WriteDiagnostic(text.c_str());
}

// A null pointer must not reach a %s conversion.
const char* Tag(const char* t) {
    return t != nullptr ? t : "";
}

}  // namespace

XMemory xmem;

// ---- XPtr ----------------------------------------------------------------------

XPtr* XPtr::set(void* block, const char* cls, const char* proc, const char* var, zbllong generation,
                zbllong bytes) {
    block_ = block;
    class_ = cls;
    proc_ = proc;
    var_ = var;
    generation_ = generation;
    size_ = bytes;
    Say(StrPrintf("New Ptr: %p\n", block));
    // The caller must store the returned record as its new tail.
    next_ = new XPtr();
    return next_;
}

// ---- XMemory -------------------------------------------------------------------

bool XMemory::Alive() const noexcept {
    // Only the process-wide list can be used outside its lifetime.
    return this != &xmem || xmemAlive;
}

XMemory::XMemory() {
    if (this == &xmem) {
        if (xmemAlive) {
            Say("ERROR: id had magic number !!!\nERROR: pointer list corrupted !!!\n"
                "ERROR: crahes may occur !!!");
        }
        xmemAlive = true;
    }
    head_ = tail_ = new XPtr();
}

XMemory::~XMemory() {
    // Cleared first, so a release during later static destruction frees its block without touching
    // the deleted records.
    if (this == &xmem) xmemAlive = false;
    // The blocks belong to their owners; only the records go.
    for (XPtr* p = head_; p != nullptr;) {
        XPtr* next = p->getnext();
        delete p;
        p = next;
    }
    head_ = tail_ = nullptr;
}

void* XMemory::newptr(zbllong count, zbllong elemsize, const char* cls, const char* proc,
                      const char* var) {
    // Multiplied in 64 bits: 70000 * 70000 gives 4900000000, which is refused instead of wrapping.
    const std::int64_t bytes = std::int64_t{count} * elemsize;
    if (count < 0 || elemsize < 0 || bytes > INT32_MAX) {
        globalError.Set(kErrTooBig, "newptr : size wrong");
        return nullptr;
    }
    // A request for zero bytes still gets one byte, hence its own address, but is recorded with
    // size 0.
    void* block = new unsigned char[static_cast<std::size_t>(bytes > 0 ? bytes : 1)]();
    if (Alive())
        tail_ = tail_->set(block, cls, proc, var, generation_, static_cast<zbllong>(bytes));
    return block;
}

void XMemory::delptr(void* block) {
    if (!Alive()) {
        delete[] static_cast<unsigned char*>(block);
        return;
    }
    XPtr* prev = nullptr;
    // The walk stops before the empty tail record, so unlinking never has to move tail_.
    for (XPtr* p = head_; p != tail_; prev = p, p = p->getnext()) {
        if (!p->has(block)) continue;
        if (prev == nullptr)
            head_ = p->getnext();
        else
            prev->setnext(p->getnext());
        delete p;
        delete[] static_cast<unsigned char*>(block);
        Say(StrPrintf("Del Ptr: %p\n", block));
        return;
    }
    Say(StrPrintf("Pointer not found: %p\n", block));
}

void XMemory::dump(int level) const {
    if (!Alive()) return;
    std::string out = StrPrintf("\nPointerdump (%i)\n\n", static_cast<int>(generation_));
    for (const XPtr* p = head_; p != tail_; p = p->getnext()) {
        const zbllong g = p->getval();
        // With generation 3, level 0 lists records from 3 up, level 2 those from 2 up, and a
        // negative level everything.
        const bool chosen = level < 0 || g >= generation_ || (level > 0 && g >= level);
        if (!chosen) continue;
        out += StrPrintf("Pointer %p (%10li): %10s::%-10s %s\n", p->getptr(),
                         static_cast<long>(p->getsize()), Tag(p->getclass()), Tag(p->getproc()),
                         Tag(p->getvar()));
    }
    out += "\n\n";
    Say(out);
}

int XMemory::operator++() {
    // Unsigned arithmetic lets the counter wrap without signed overflow.
    generation_ = static_cast<zbllong>(static_cast<zblulong>(generation_) + 1u);
    return 0;
}

int XMemory::operator--() {
    generation_ = static_cast<zbllong>(static_cast<zblulong>(generation_) - 1u);
    return 0;
}

zbllong XMemory::count() const {
    zbllong n = 0;
    for (const XPtr* p = head_; p != tail_; p = p->getnext()) ++n;
    return n;
}

}  // namespace zbl
