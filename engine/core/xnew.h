// Tracked allocations: a debugging aid for memory.
//
// XMemory is a list of the blocks handed out through it, each recorded with
// its address, its size, three tags naming who asked for it (class,
// procedure, variable) and the generation in which it was made. Raising the
// generation marks a point of the run; dump(0) then lists only the blocks
// made since. The process-wide list is xmem. Every message goes to standard
// error (standard output belongs to the client protocol).
//
// The owning pointer to a block of numbers, ZblPtr<T>, is defined with the
// array template in xarray.h (included here): it cannot be copied, indexes
// its block through its conversion to T*, and releases the block when it
// goes.
#pragma once

#include <cstddef>
#include <cstdio>

#include "xarray.h"
#include "zbltypes.h"

namespace zbl {

// One record of the list. The tags are the caller's texts, not copies: the
// caller keeps them alive while the record exists.
class XPtr {
  public:
    XPtr() = default;
    XPtr(const XPtr&) = delete;
    XPtr& operator=(const XPtr&) = delete;

    // Fills this (empty) record, writes "New Ptr: <address>\n" to standard
    // error, and appends a new empty record, which it returns.
    XPtr* set(void* block, const char* cls, const char* proc, const char* var, zbllong generation,
              zbllong bytes);

    void* getptr() const { return block_; }
    const char* getclass() const { return class_; }
    const char* getproc() const { return proc_; }
    const char* getvar() const { return var_; }
    zbllong getval() const { return generation_; }
    zbllong getsize() const { return size_; }
    XPtr* getnext() const { return next_; }
    void setnext(XPtr* next) { next_ = next; }
    // 1 when p is this record's block.
    int has(const void* p) const { return p == block_ ? 1 : 0; }

  private:
    void* block_ = nullptr;
    const char* class_ = nullptr;
    const char* proc_ = nullptr;
    const char* var_ = nullptr;
    XPtr* next_ = nullptr;
    zbllong generation_ = 0;
    zbllong size_ = 0;
};

class XMemory {
  public:
    // An empty list (one empty record), generation 0.
    XMemory();
    // Releases the records; the blocks stay with their owners.
    ~XMemory();
    XMemory(const XMemory&) = delete;
    XMemory& operator=(const XMemory&) = delete;

    // A zero-filled block of count * elemsize bytes, recorded with the
    // current generation while the list is alive. A negative size, or one
    // beyond the 32-bit size field, records error 2 and gives null; a size
    // of 0 gives a block of one byte.
    void* newptr(zbllong count, zbllong elemsize, const char* cls, const char* proc,
                 const char* var);
    // Releases a recorded block ("Del Ptr: <address>\n"); a block that is
    // not recorded is reported ("Pointer not found: <address>\n") and kept.
    // When the list is no longer alive the block is released silently.
    void delptr(void* block);
    // Lists the records on standard error: level < 0 all, level 0 those of
    // the current generation or later, level > 0 those of generation level
    // or later or of the current generation or later.
    void dump(int level) const;
    // Raise and lower the generation; both answer 0.
    int operator++();
    int operator--();

    zbllong generation() const { return generation_; }
    // Number of recorded blocks.
    zbllong count() const;

  private:
    // The process-wide list can be reached by static constructors and
    // destructors of other files before it is built or after it is gone;
    // its state is then told by a flag outside the object, never by the
    // object's own (not yet or no longer living) fields.
    bool Alive() const noexcept;

    XPtr* head_;
    XPtr* tail_;  // the empty record that ends the list
    zbllong generation_ = 0;
};

// The process's list of tracked allocations.
extern XMemory xmem;

}  // namespace zbl
