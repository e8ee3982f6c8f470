// The external library table against the test libraries (tests/testlib):
// search along the dll lists, open counts, re-opens, name forms, dispatch by
// handle and by name; and the typed buffers of the external calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "../common/error_record_test.h"
#include "directory.h"
#include "dllbuffer.h"
#include "dlllist.h"
#include "object.h"
#include "xchar.h"
#include "xreal.h"
#include "zblerror.h"

namespace zbl {
namespace {

const std::string kDll = std::string(ZBL_TESTLIB_DIR) + "/dll";
const std::string kDll2 = std::string(ZBL_TESTLIB_DIR) + "/dll2";

Z4Directory& HomeDll() {
    return z4dir[DirSlot(kGroupHome, kKindDll)];
}

class Table : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        HomeDll().paths = {kDll};
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        HomeDll().clear();
    }
    int Call(zbllong h, const char* f) { return t.call(h, f, 0, nullptr); }

    Dlllist t{16};
};

TEST_F(Table, OpenCountsAndCloses) {
    EXPECT_EQ(t.open("zbltest.so"), 0);
    EXPECT_EQ(t.gethandle("zbltest.so"), 0);
    EXPECT_EQ(t.gethandle("ZBLTEST.so"), -1);  // byte for byte
    EXPECT_EQ(t.entry(0)->location(), kDll + "/zbltest.so");
    EXPECT_EQ(t.open(zbllong{0}), 0);
    EXPECT_EQ(t.getcount()[0], 2);
    Dll* d = const_cast<Dll*>(t.entry(0));
    EXPECT_EQ(d->close(), 1);
    EXPECT_EQ(Call(0, "zt_seven"), 7);  // still loaded
    EXPECT_EQ(d->close(), 0);           // released now
    EXPECT_FALSE(d->loaded());
    EXPECT_EQ(d->location(), "");
    EXPECT_EQ(d->close(), 0);  // was not open: nothing changes
    EXPECT_EQ(d->count(), 0);
    EXPECT_EQ(Call(0, "zt_seven"), -1);  // a released entry finds no entry point
    // The same slot is loaded again.
    EXPECT_EQ(t.open(zbllong{0}), 0);
    EXPECT_EQ(Call(0, "zt_seven"), 7);
    // Slots that are not occupied.
    EXPECT_EQ(t.open(zbllong{5}), -1);
    EXPECT_EQ(t.close(16), -1);
    EXPECT_EQ(t.getcount()[5], -1);
}

TEST_F(Table, FailedOpensKeepTheirSlot) {
    EXPECT_EQ(t.open("nosuch.so"), -1);
    EXPECT_EQ(t.getname()[0], "nosuch.so");
    EXPECT_EQ(t.getcount()[0], 0);
    EXPECT_EQ(t.getlocation()[0], "");
    EXPECT_EQ(t.open("../dll/zbltest.so"), -1);  // never found
    EXPECT_EQ(t.open("libc.so.6"), -1);          // no system search
    EXPECT_EQ(t.open("zbltest.so"), 3);
}

TEST_F(Table, ReopenLoadsTheStoredLocationWhileLoaded) {
    ASSERT_EQ(t.open("zbltest.so"), 0);
    HomeDll().paths = {kDll2, kDll};  // another file of that name comes first now
    EXPECT_EQ(t.open(zbllong{0}), 0);
    EXPECT_EQ(Call(0, "zt_id"), 1);
    EXPECT_EQ(t.entry(0)->location(), kDll + "/zbltest.so");
    t.close(0);
    t.close(0);
    // Released: the next open searches again.
    EXPECT_EQ(t.open(zbllong{0}), 0);
    EXPECT_EQ(Call(0, "zt_id"), 3);
    EXPECT_EQ(t.entry(0)->location(), kDll2 + "/zbltest.so");
}

TEST_F(Table, GrowsByDoubling) {
    Dlllist small(2);
    EXPECT_EQ(small.open("zbltest.so"), 0);
    EXPECT_EQ(small.open("zbltest2.so"), 1);
    EXPECT_EQ(small.open("nosuch.so"), -1);  // took slot 2 of 4
    EXPECT_EQ(small.size(), 4);
    EXPECT_EQ(small.gethandle("nosuch.so"), 2);
    EXPECT_EQ(small.call(0, "zt_id", 0, nullptr), 1);
    EXPECT_EQ(small.call(1, "zt_id", 0, nullptr), 2);
}

TEST_F(Table, NameForms) {
    ASSERT_EQ(t.open("zbltest.so"), 0);
    const struct {
        const char* name;
        int result;
    } cases[] = {
        {"zt_seven", 7},   {"zt_lead", 11}, {"zt_trail", 12}, {"zt_wrap", 13}, {"zt_lead2", 14},
        {"zt_trail2", 15}, {"zt_both", 21}, {"_zt_both", 22}, {"nosuch", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(0, c.name), c.result) << c.name;
    // Over-long names are refused, whatever they hold.
    EXPECT_EQ(Call(0, std::string(254, 'a').c_str()), -1);
    EXPECT_EQ(Call(0, (std::string(247, '_') + "zt_seven").c_str()), -1);
}

TEST_F(Table, DoubleBuffers) {
    ASSERT_EQ(t.open("zbltest.so"), 0);
    double n = 3, x[] = {1, 2, 3};
    double* two[] = {&n, x};
    EXPECT_EQ(t.call(0, "zt_twice", 2, two), 3);
    EXPECT_EQ(x[2], 6);
    double v[16];
    double* p[16];
    for (int k = 0; k < 16; ++k) {
        v[k] = k + 1;
        p[k] = &v[k];
    }
    EXPECT_EQ(t.call(0, "zt_fill15", 15, p), 120);
    EXPECT_EQ(v[0], 101);
    EXPECT_EQ(v[14], 1515);
    EXPECT_EQ(t.call(0, "zt_fill15", 16, p), -2);
    EXPECT_EQ(v[0], 101);  // not called
    EXPECT_EQ(t.call(0, "nosuch", 16, p), -1);
}

TEST_F(Table, ByNameRunsOnceInTheFirstLibraryThatExportsIt) {
    ASSERT_EQ(t.open("zbltest.so"), 0);
    ASSERT_EQ(t.open("zbltest2.so"), 1);
    double b = 0, *p = &b;
    // A negative result is the function's own: it runs once, in slot 0.
    EXPECT_EQ(t.call(-1, "zt_bump", 1, &p), -5);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(t.lastused(), 0);
    // The library used last comes first.
    EXPECT_EQ(Call(1, "zt_id"), 2);
    EXPECT_EQ(Call(-1, "zt_id"), 2);
    EXPECT_EQ(Call(-1, "nosuch"), -3);
    // Handles that are no occupied slot.
    EXPECT_EQ(Call(7, "zt_id"), -3);
    EXPECT_EQ(Call(99, "zt_id"), -3);
    // A released library that was used last is skipped.
    t.close(1);
    EXPECT_EQ(Call(-1, "zt_id"), 1);
    int types[] = {8};
    void* ptrs[] = {&b};
    EXPECT_EQ(t.callex(-1, "zt_count", 1, types, ptrs), 1);
    EXPECT_EQ(t.callex(-1, "nosuch", 1, types, ptrs), -3);
    EXPECT_EQ(t.callex(0, "nosuch", 1, types, ptrs), -1);
}

TEST_F(Table, CloseAllClosesEveryCount) {
    ASSERT_EQ(t.open("zbltest.so"), 0);
    ASSERT_EQ(t.open(zbllong{0}), 0);
    ASSERT_EQ(t.open(zbllong{0}), 0);
    ASSERT_EQ(t.open("nosuch.so"), -1);
    EXPECT_EQ(t.close(), 0);
    EXPECT_EQ(t.getcount()[0], 0);
    EXPECT_EQ(t.getlocation()[0], "");
    EXPECT_EQ(t.getname()[1], "nosuch.so");
    EXPECT_EQ(t.getcount()[1], 0);
}

// ---- typed buffers -------------------------------------------------------------

// A numeric component of the given extents holding values in storage order.
Component Numbers(std::initializer_list<double> values, zbllong r, zbllong c, zbllong l = 1) {
    auto* a = new ZblReal<double>(r, c, l);
    std::size_t i = 0;
    for (double v : values) a->getptr()[i++] = v;
    return Component(a, "x");
}

Component Texts(std::initializer_list<const char*> values) {
    auto* a = new ZblChar(static_cast<zbllong>(values.size()));
    std::size_t i = 0;
    for (const char* v : values) {
        if (v != nullptr) a->getptr()[i] = zblstring(v);
        ++i;
    }
    return Component(a, "t");
}

template <class T>
T At(const ExternalBuffer& b, std::size_t i) {
    T v;
    std::memcpy(&v, b.data.get() + i * sizeof(T), sizeof(T));
    return v;
}

class Buffers : public zbl_test::ErrorRecordTest {};

TEST_F(Buffers, StorageAndRowOrder) {
    Component c = Numbers({1, 4, 2, 5, 3, 6}, 2, 3);  // rows (1 2 3) and (4 5 6)
    ExternalBuffer b;
    ASSERT_EQ(comp2ptr(&c, 8, 0, b), BufferStatus::kOk);
    EXPECT_EQ(b.size, 48u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(At<double>(b, i), c.real()->getptr()[i]);
    ASSERT_EQ(comp2ptr(&c, -4, 1, b), BufferStatus::kOk);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(At<std::int32_t>(b, i), i + 1);
    // Written back: each value returns to its own place.
    std::int32_t changed[6] = {10, 20, 30, 40, 50, 60};
    std::memcpy(b.data.get(), changed, sizeof changed);
    ptr2comp(&c, -4, 1, b);
    const double expected[] = {10, 40, 20, 50, 30, 60};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.real()->getptr()[i], expected[i]);

    // Two layers: layer 0 row by row, then layer 1.
    Component d = Numbers({1, 3, 2, 4, 5, 7, 6, 8}, 2, 2, 2);
    ASSERT_EQ(comp2ptr(&d, 8, 1, b), BufferStatus::kOk);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(At<double>(b, i), i + 1);
    ptr2comp(&d, 8, 1, b);
    const double same[] = {1, 3, 2, 4, 5, 7, 6, 8};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(d.real()->getptr()[i], same[i]);
}

TEST_F(Buffers, NumericCodes) {
    const double nan = std::nan("");
    Component c = Numbers({0.1, 300, -1.7, 40000, nan, 3e9}, 6, 1);
    ExternalBuffer b;
    // The float nearest to 0.1 is 13421773 / 2^27.
    ASSERT_EQ(comp2ptr(&c, 4, 0, b), BufferStatus::kOk);
    EXPECT_EQ(b.size, 24u);
    EXPECT_EQ(static_cast<double>(At<float>(b, 0)), 13421773.0 / 134217728.0);
    ptr2comp(&c, 4, 0, b);
    EXPECT_EQ(c.real()->getptr()[0], 13421773.0 / 134217728.0);

    const struct {
        int type;
        std::size_t bytes;
        double values[6];  // as read back from the buffer
    } cases[] = {
        // 300 = 256 + 44; 40000 - 65536 = -25536; NaN and 3e9 give -2^31.
        {-1, 6, {0, 44, -1, 64, 0, 0}},
        {-2, 12, {0, 300, -1, -25536, 0, 0}},
        {-4, 24, {0, 300, -1, 40000, -2147483648.0, -2147483648.0}},
        {-8, 24, {0, 300, -1, 40000, -2147483648.0, -2147483648.0}},
    };
    for (const auto& k : cases) {
        Component x = Numbers({0.1, 300, -1.7, 40000, nan, 3e9}, 6, 1);
        ASSERT_EQ(comp2ptr(&x, k.type, 0, b), BufferStatus::kOk) << k.type;
        EXPECT_EQ(b.size, k.bytes) << k.type;
        ptr2comp(&x, k.type, 0, b);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(x.real()->getptr()[i], k.values[i]) << k.type << " " << i;
    }
    for (int type : {0, 1, 2, 16, -16, 3})
        EXPECT_EQ(comp2ptr(&c, type, 0, b), BufferStatus::kNotOffered);
}

TEST_F(Buffers, Texts) {
    Component t = Texts({"ab", "c"});
    ExternalBuffer b;
    ASSERT_EQ(comp2ptr(&t, -1, 0, b), BufferStatus::kOk);
    ASSERT_EQ(b.size, 5u);
    EXPECT_EQ(std::memcmp(b.data.get(), "ab\0c\0", 5), 0);
    // A zero byte over the b: the second text starts right after it.
    b.data[1] = 0;
    ptr2comp(&t, -1, 0, b);
    EXPECT_EQ(t.text()->getptr()[0].tostr(), "a");
    EXPECT_EQ(t.text()->getptr()[1].tostr(), "");
    // No terminator left: the texts that find none are empty, nothing is
    // read beyond the buffer.
    std::memcpy(b.data.get(), "xyzwv", 5);
    ptr2comp(&t, -1, 0, b);
    EXPECT_EQ(t.text()->getptr()[0].tostr(), "");
    EXPECT_EQ(t.text()->getptr()[1].tostr(), "");
    EXPECT_FALSE(globalError.isSet);

    for (int type : {8, 4, -2, -4, -8})
        EXPECT_EQ(comp2ptr(&t, type, 0, b), BufferStatus::kNotOffered);
    Component n = Texts({"a", nullptr});
    EXPECT_EQ(comp2ptr(&n, -1, 0, b), BufferStatus::kNullText);
    EXPECT_FALSE(globalError.isSet);
    EXPECT_EQ(comp2ptr(nullptr, 8, 0, b), BufferStatus::kNotOffered);
}

}  // namespace
}  // namespace zbl
