/*
 * Checks a tracking allocator that records each block with its size, three names and the
 * generation current when it was made. Blocks come from newptr and go back through delptr; both
 * report on standard error, and dump lists the recorded blocks there too, so the tests capture
 * that output and compare it as text. Incrementing or decrementing the list moves its current
 * generation, which decides what dump shows. The last tests cover the process-wide list xmem and
 * the owning pointer ZblPtr.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <type_traits>

#include "xnew.h"
#include "zblerror.h"

using namespace zbl;

namespace {

// The form of %p depends on the platform, so expected texts are built with the same conversion,
// not written out.
std::string Addr(const void* p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// Runs f and returns what it wrote to standard error; standard output must
// stay untouched.
template <class F>
std::string Stderr(F f) {
    // Google Test allows one capture per stream at a time, so f must not call Stderr itself.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    return err;
}

const char* const kHead0 = "\nPointerdump (0)\n\n";

}  // namespace

TEST(XNew, NewListDumpsOnlyItsFrame) {
    XMemory m;
    EXPECT_EQ(Stderr([&] { m.dump(0); }), std::string(kHead0) + "\n\n");
    EXPECT_EQ(m.count(), 0);
}

TEST(XNew, BlocksAreZeroFilledAndRecorded) {
    XMemory m;
    void* p = nullptr;
    // 4 items of 4 bytes make the 16 bytes that are checked for zero and shown in the dump below.
    const std::string said = Stderr([&] { p = m.newptr(4, 4, "cls", "proc", "var"); });
    EXPECT_EQ(said, "New Ptr: " + Addr(p) + "\n");
    ASSERT_NE(p, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << i;
    // Size and class are right-aligned in ten columns; the procedure is left-aligned in ten,
    // followed by a space and the variable name.
    EXPECT_EQ(Stderr([&] { m.dump(-1); }), std::string(kHead0) + "Pointer " + Addr(p) +
                                               " (        16):        cls::proc       var\n\n\n");
    EXPECT_EQ(Stderr([&] { m.delptr(p); }), "Del Ptr: " + Addr(p) + "\n");
    EXPECT_EQ(m.count(), 0);
}

TEST(XNew, GenerationsChooseWhatIsListed) {
    XMemory m;
    void* a = nullptr;
    void* b = nullptr;
    void* c = nullptr;
    // The returned text is dropped; the wrapper only keeps the allocation messages out of the test
    // output.
    Stderr([&] {
        a = m.newptr(1, 8, "A", "p", "a");
        b = m.newptr(2, 8, "B", "p", "b");
        // The operator returns a status of 0, not the new generation, which is 1 from here on. So
        // a and b belong to generation 0 and c to generation 1.
        EXPECT_EQ(++m, 0);
        c = m.newptr(3, 8, "C", "p", "c");
    });
    EXPECT_EQ(m.generation(), 1);
    // Gives the letters of the listed blocks, always in the order a, b, c whatever the order of
    // the dump. The space after the address keeps one address from matching as the start of a
    // longer one.
    auto listed = [&](int level) {
        const std::string d = Stderr([&] { m.dump(level); });
        std::string who;
        for (const void* p : {a, b, c})
            if (d.find("Pointer " + Addr(p) + " ") != std::string::npos)
                who += p == a ? 'a' : p == b ? 'b' : 'c';
        return who;
    };
    EXPECT_EQ(listed(0), "c");
    EXPECT_EQ(listed(-1), "abc");
    EXPECT_EQ(listed(1), "c");
    EXPECT_EQ(Stderr([&] { m.dump(0); }).substr(0, 18), "\nPointerdump (1)\n\n");
    // A positive level lists its own generation and later ones, and the
    // current generation and later ones.
    EXPECT_EQ(++m, 0);
    EXPECT_EQ(listed(0), "");
    EXPECT_EQ(listed(1), "c");
    EXPECT_EQ(listed(-1), "abc");
    EXPECT_EQ(--m, 0);
    EXPECT_EQ(--m, 0);
    EXPECT_EQ(m.generation(), 0);
    // Back at generation 0, level 0 shows c as well: it lists the current generation and later
    // ones, and stepping back releases nothing.
    EXPECT_EQ(listed(0), "abc");

    // Releasing the middle block unlinks only it.
    EXPECT_EQ(Stderr([&] { m.delptr(b); }), "Del Ptr: " + Addr(b) + "\n");
    EXPECT_EQ(listed(-1), "ac");
    Stderr([&] {
        m.delptr(a);
        m.delptr(c);
    });
    EXPECT_EQ(m.count(), 0);
}

TEST(XNew, UnknownBlocksAreReportedAndKept) {
    XMemory m;
    EXPECT_EQ(Stderr([&] { m.delptr(nullptr); }), "Pointer not found: " + Addr(nullptr) + "\n");
    int local = 0;
    // An address that isn't in the list is only reported, never released, which is why a stack
    // variable can be passed here.
    EXPECT_EQ(Stderr([&] { m.delptr(&local); }), "Pointer not found: " + Addr(&local) + "\n");
}

TEST(XNew, RefusesSizesBeyondTheSizeField) {
    // The error record is shared by the whole process, so it is cleared first to be sure the code
    // comes from the call under test.
    globalError.Clear();
    XMemory m;
    EXPECT_EQ(m.newptr(-1, 8, "c", "p", "v"), nullptr);
    EXPECT_EQ(globalError.code, 2);
    globalError.Clear();
    // 65536 * 65536 is 2^32, one more than an unsigned 32-bit size can hold; a product cut to 32
    // bits would be 0 and look valid.
    EXPECT_EQ(m.newptr(65536, 65536, "c", "p", "v"), nullptr);
    EXPECT_EQ(globalError.code, 2);
    globalError.Clear();
    EXPECT_EQ(m.count(), 0);
    // An empty block is still a distinct, recorded block.
    void* p = nullptr;
    // Null names are accepted and appear in the dump as blank columns.
    Stderr([&] { p = m.newptr(0, 8, nullptr, nullptr, nullptr); });
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(m.count(), 1);
    EXPECT_EQ(Stderr([&] { m.dump(-1); }), std::string(kHead0) + "Pointer " + Addr(p) +
                                               " (         0): " + std::string(10, ' ') +
                                               "::" + std::string(10, ' ') + " \n\n\n");
    Stderr([&] { m.delptr(p); });
}

TEST(XNew, ProcessListIsAlive) {
    // Other code may already have blocks in this list, so only the change in the count is checked.
    const zbllong before = xmem.count();
    void* p = nullptr;
    Stderr([&] { p = xmem.newptr(2, 2, "t", "p", "v"); });
    EXPECT_EQ(xmem.count(), before + 1);
    Stderr([&] { xmem.delptr(p); });
    EXPECT_EQ(xmem.count(), before);
}

TEST(XNew, OwningPointerIndexesItsBlock) {
    // A copy would leave two owners releasing the same block, so copying must fail at compile
    // time.
    static_assert(!std::is_copy_constructible_v<ZblPtr<double>>);
    static_assert(!std::is_copy_assignable_v<ZblPtr<double>>);
    ZblPtr<zbllong> p;
    EXPECT_EQ(p.get(), nullptr);
    p.xmalloc(5, "c", "p", "v");
    ASSERT_NE(p.get(), nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(p[i], 0) << i;
    for (int i = 0; i < 5; ++i) p[i] = 10 * i;
    EXPECT_EQ(*p, 0);
    EXPECT_EQ(p[3], 30);
    EXPECT_EQ(*(p + 4), 40);
    EXPECT_EQ(p + 2, p.get() + 2);
    // Allocating again replaces the block: p[1] held 10 before, and 0 shows that the new one is
    // zero-filled.
    p.xmalloc(2);
    EXPECT_EQ(p[1], 0);
    p.xfree();
    EXPECT_EQ(p.get(), nullptr);
}
