// The usable bytes of a heap block read from the allocator's size word agree
// with the allocator's own figure for small, middling and mapped blocks.

#include <malloc.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <new>

#include "membudget.h"
#include "z4memory.h"

namespace zbl {
namespace {

TEST(UsableBytes, AgreeWithTheAllocator) {
    for (const std::size_t n : {std::size_t{1}, std::size_t{24}, std::size_t{25}, std::size_t{1000},
                                std::size_t{200} << 10, std::size_t{5} << 20}) {
        void* a = ::operator new(n);
        void* b = z4malloc(n);
        char* c = new char[n];
        for (void* p : {a, b, static_cast<void*>(c)}) {
            EXPECT_EQ(z4usablebytes(p), ::malloc_usable_size(p)) << n;
            EXPECT_GE(z4usablebytes(p), n);
            EXPECT_EQ(BlockUsableBytes(p), ::malloc_usable_size(p)) << n;
        }
        ::operator delete(a);
        z4free(b);
        delete[] c;
    }
}

}  // namespace
}  // namespace zbl
