// An array's element block made piece by piece, for results that are
// written a piece at a time between stop questions.
//
// An array block is new T[n] (xarray.h), value-initialised at once: for a
// large result that first touch of all its memory (120 MB for 30 million
// texts, a quarter of a second to a second) comes before the loop that
// writes it can ask anything. A PiecewiseBlock takes the memory of
// new T[n] untouched and value-initialises the elements as the caller
// reaches them (makeUpTo). A block whose n elements are all made is handed
// to an array with take() and ZblArray::setptr(), and is then what new T[n]
// gives: for a T with a destructor the element count stands in the array
// cookie before the elements (arraycookie.h). A block not taken is given up
// by the destructor: the elements made are destroyed, last first, and the
// memory is freed.
//
// The memory is refused (data() null, nothing recorded) for a count below
// 1, beyond PTRDIFF_MAX bytes or beyond the memory budget (membudget.h),
// and when the heap has none.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "arraycookie.h"
#include "membudget.h"
#include "xstring.h"
#include "zblassert.h"

namespace zbl {

template <class T>
class PiecewiseBlock {
    // The memory comes from the plain operator new[], which delete[] pairs
    // with only for a T of at most the default alignment.
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  public:
    explicit PiecewiseBlock(std::int64_t n) {
        if (n <= 0 || static_cast<std::uint64_t>(n) > (PTRDIFF_MAX - kCookie) / sizeof(T)) return;
        const std::size_t bytes = kCookie + static_cast<std::size_t>(n) * sizeof(T);
        if (!BlockFitsBudget(bytes)) return;
        const std::new_handler previous = std::set_new_handler(nullptr);
        raw_ = ::operator new[](bytes, std::nothrow);
        std::set_new_handler(previous);
        if (raw_ == nullptr) return;
        data_ = array_cookie::BlockOf<T>(raw_, static_cast<std::size_t>(n));
        n_ = n;
    }
    PiecewiseBlock(const PiecewiseBlock&) = delete;
    PiecewiseBlock& operator=(const PiecewiseBlock&) = delete;
    ~PiecewiseBlock() {
        if (raw_ == nullptr) return;
        for (std::int64_t i = made_; i-- > 0;) data_[i].~T();
        ::operator delete[](raw_);
    }

    // The elements (made or not), null when the memory was refused.
    T* data() const noexcept { return data_; }
    // Elements made: those before this index.
    std::int64_t made() const noexcept { return made_; }
    // Value-initialises the elements from made() up to (not including)
    // count, at most the block's count.
    void makeUpTo(std::int64_t count) {
        count = std::min(count, n_);
        for (; made_ < count; ++made_) ::new (static_cast<void*>(data_ + made_)) T();
    }
    // Frees the block without destroying the elements made: for elements
    // that hold nothing to release (text handles whose references were
    // never taken), so that giving up a large block costs no pass over it.
    void discard() noexcept { made_ = 0; }
    // Hands the block over as it stands, for a caller that releases the
    // made() elements itself: the allocation, to be freed with operator
    // delete[]; this object then holds nothing.
    void* release() noexcept {
        void* raw = raw_;
        raw_ = nullptr;
        data_ = nullptr;
        n_ = made_ = 0;
        return raw;
    }
    // The block, all of whose elements must be made, as new T[n] gives it;
    // this object then holds nothing.
    T* take() noexcept {
        ZBL_ASSERT(made_ == n_ && "PiecewiseBlock: elements not made");
        T* block = data_;
        raw_ = nullptr;
        data_ = nullptr;
        n_ = made_ = 0;
        return block;
    }

  private:
    static constexpr std::size_t kCookie = array_cookie::kBytes<T>;

    void* raw_ = nullptr;
    T* data_ = nullptr;
    std::int64_t n_ = 0;
    std::int64_t made_ = 0;
};

// Gives up a block of texts whose made elements hold references: the texts
// go back to the store in one pass with the block, or after the statement's
// answer when an interrupt ends it (ZblStringDatabase::releaseBlock).
inline void ReleaseTexts(PiecewiseBlock<zblstring>& block) {
    zblstring* const elems = block.data();
    const auto made = static_cast<std::size_t>(block.made());
    if (elems == nullptr) return;
    zorbelbase.releaseBlock(block.release(), elems, made);
}

}  // namespace zbl
