// The array cookie as the compiler writes and reads it: the count that
// new T[n] stores is the one array_cookie reads, a block made with
// array_cookie::BlockOf is released by delete[] element by element, and the
// capacity found behind the cookie bounds an array's shape.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>

#include "arraycookie.h"
#include "xarray.h"
#include "xchar.h"

using namespace zbl;

namespace {

int destroyed = 0;

struct Counted {
    ~Counted() { ++destroyed; }
    int v = 7;
};
struct alignas(32) Wide {
    ~Wide() { ++destroyed; }
    double v[4] = {};
};

template <class T>
void CheckCookie() {
    for (const std::size_t n : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
        T* p = new T[n];
        EXPECT_EQ(array_cookie::CountOf(p), n);
        destroyed = 0;
        delete[] p;
        EXPECT_EQ(destroyed, static_cast<int>(n));

        // Taken as new T[n] takes it: the aligned form for an over-aligned T.
        const std::size_t bytes = array_cookie::kBytes<T> + n * sizeof(T);
        void* raw = alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__
                        ? ::operator new[](bytes, std::align_val_t{alignof(T)})
                        : ::operator new[](bytes);
        T* block = array_cookie::BlockOf<T>(raw, n);
        EXPECT_EQ(array_cookie::AllocationOf(block), raw);
        for (std::size_t i = 0; i < n; ++i) ::new (static_cast<void*>(block + i)) T();
        destroyed = 0;
        delete[] block;  // the sanitizer build checks that this pairs with the allocation
        EXPECT_EQ(destroyed, static_cast<int>(n));
    }
}

TEST(ArrayCookie, TheCompilersLayout) {
    static_assert(array_cookie::kBytes<double> == 0);
    static_assert(array_cookie::kBytes<Counted> == sizeof(std::size_t));
    static_assert(array_cookie::kBytes<Wide> == 32);
    CheckCookie<Counted>();
    CheckCookie<Wide>();
    zblstring* texts = new zblstring[5];
    EXPECT_EQ(array_cookie::CountOf(texts), 5u);
    delete[] texts;
}

// The capacity read behind the cookie holds the shape a block was made for,
// and not a much larger one.
TEST(ArrayCookie, BlockCapacityOfTexts) {
    for (const zbllong n : {2, 100, 100000}) {
        ZblChar a;
        a.setdim(ZblIndex(n));
        a.setptr(new zblstring[static_cast<std::size_t>(n)]);
        EXPECT_TRUE(a.BlockHoldsShape()) << n;
        a.setdim(ZblIndex(2 * n + 64));
        EXPECT_FALSE(a.BlockHoldsShape()) << n;
        a.setdim(ZblIndex(n));
    }
}

}  // namespace
