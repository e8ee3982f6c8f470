// Removal of rows with missing values, and what the cleaned object carries.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "object.h"
#include "remnan.h"
#include "xinterrupt.h"
#include "setmask.h"
#include "xmask.h"
#include "xreal.h"
#include "zblerror.h"

namespace {

using zbl::Component;
using zbl::zbllong;
using zbl::ZblObject;
using Real = zbl::ZblReal<double>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Columns given one after the other, each of the same length.
Real* Cols(const std::vector<std::vector<double>>& cols) {
    const zbllong r = static_cast<zbllong>(cols[0].size());
    auto* a = new Real(r, static_cast<zbllong>(cols.size()));
    for (std::size_t j = 0; j < cols.size(); ++j)
        for (zbllong i = 0; i < r; ++i) (*a)[i + static_cast<zbllong>(j) * r] = cols[j][i];
    return a;
}

std::vector<double> Values(const Real* a) {
    return a != nullptr ? std::vector<double>(a->getptr(), a->getptr() + a->size())
                        : std::vector<double>{};
}

// Five points; rows 2 and 4 (1-based) are missing.
ZblObject* FivePoints(const char* name = "x") {
    return new ZblObject(Cols({{1, kNaN, 3, 4, 5}, {10, 20, kInf, 40, 50}}), name);
}

class RemoveNaNTest : public zbl_test::ErrorRecordTest {};

TEST_F(RemoveNaNTest, CompleteRowsAndLayersGiveTheSameObject) {
    std::unique_ptr<ZblObject> a(new ZblObject(Cols({{1, 2}, {3, 4}}), "a"));
    EXPECT_EQ(zbl::RemoveNaN(a.get()), a.get());
    // A NaN in the second layer alone removes nothing.
    auto* layered = new Real(2, 1, 2);
    (*layered)[0] = 1;
    (*layered)[1] = 2;
    (*layered)[2] = kNaN;
    (*layered)[3] = kNaN;
    std::unique_ptr<ZblObject> b(new ZblObject(layered, "b"));
    EXPECT_EQ(zbl::RemoveNaN(b.get()), b.get());
    // An object without a numeric array is returned as it is.
    std::unique_ptr<ZblObject> e(new ZblObject("e"));
    EXPECT_EQ(zbl::RemoveNaN(e.get()), e.get());
    EXPECT_FALSE(zbl::globalError.isSet);
}

// Large data are scanned for missing values in blocks that ask the
// interrupt: with it pending the call gives null, records error 4000 and
// takes the flag, whether rows are missing or not.
TEST_F(RemoveNaNTest, APendingInterruptStopsTheCleaning) {
    constexpr zbllong kRows = 3 * zbl::kStopBlock + 7;
    for (const bool withMissing : {false, true}) {
        auto* a = new Real(kRows, 2);
        for (zbllong i = 0; i < 2 * kRows; ++i) (*a)[i] = static_cast<double>(i);
        if (withMissing) (*a)[kRows - 1] = kNaN;
        std::unique_ptr<ZblObject> x(new ZblObject(a, "x"));
        zbl::interruptFlag = 1;
        EXPECT_EQ(zbl::RemoveNaN(x.get()), nullptr) << withMissing;
        EXPECT_EQ(zbl::globalError.code, 4000) << withMissing;
        EXPECT_EQ(zbl::interruptFlag.load(), 0) << withMissing;
        zbl::interruptFlag = 0;
        zbl::globalError.Clear();
        // Without it, the last row alone is dropped.
        std::unique_ptr<ZblObject> cleaned;
        ZblObject* r = zbl::RemoveNaN(x.get());
        if (r != x.get()) cleaned.reset(r);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->defaultDouble->dimension(0), withMissing ? kRows - 1 : kRows);
        EXPECT_FALSE(zbl::globalError.isSet);
    }
}

TEST_F(RemoveNaNTest, MissingAndInfiniteRowsAreDropped) {
    std::unique_ptr<ZblObject> x(FivePoints());
    std::unique_ptr<ZblObject> r(zbl::RemoveNaN(x.get()));
    ASSERT_NE(r.get(), x.get());
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->Name(), "x");
    EXPECT_EQ(Values(r->defaultDouble), (std::vector<double>{1, 4, 5, 10, 40, 50}));
    EXPECT_EQ(r->defaultDouble->dimension(0), 3);
    EXPECT_EQ(Values(x->defaultDouble).size(), 10u);  // the input is unchanged
    std::unique_ptr<ZblObject> unnamed(new ZblObject(Cols({{1, kNaN}}), nullptr));
    std::unique_ptr<ZblObject> u(zbl::RemoveNaN(unnamed.get()));
    EXPECT_STREQ(u->Name(), "_tmp");
}

TEST_F(RemoveNaNTest, AllRowsMissingIsRefused) {
    std::unique_ptr<ZblObject> x(new ZblObject(Cols({{kNaN}, {1}}), "x"));
    EXPECT_EQ(zbl::RemoveNaN(x.get()), nullptr);
    EXPECT_NE(ErrorText().find("there are only NaNs!"), std::string::npos);
}

TEST_F(RemoveNaNTest, PolyEntriesAreRenumbered) {
    // Rows 1..5 map to 1, 0, 2, 0, 3 (rows 2 and 4 are missing).
    struct Case {
        std::vector<double> poly;
        std::vector<double> expect;
        bool bad;
    };
    const Case cases[] = {
        {{1, 3, 4, 5}, {1, 2, 0, 3}, false},
        {{3.7, 2.9, 0, -0.5}, {2, 0, 0, 0}, false},  // truncated toward zero
        {{1, 6, -1, 5}, {1, 0, 0, 3}, true},         // outside 0..5: 0 and an error
    };
    for (const Case& c : cases) {
        zbl::globalError.Clear();
        std::unique_ptr<ZblObject> x(
            new ZblObject(Cols({{1, kNaN, 3, kNaN, 5}, {1, 1, 1, 1, 1}}), "x"));
        x->InsertComponent(1, new Component(Cols({c.poly}), "_poly"));
        std::unique_ptr<ZblObject> r(zbl::RemoveNaN(x.get()));
        ASSERT_NE(r, nullptr);
        Component* poly = r->GetComponent("_poly");
        ASSERT_NE(poly, nullptr);
        EXPECT_EQ(Values(poly->real()), c.expect) << c.poly[0];
        EXPECT_EQ(ErrorText().find("lines vector is bad") != std::string::npos, c.bad);
        // The result's default numeric array is still the cleaned data.
        EXPECT_EQ(r->defaultDouble->dimension(0), 3);
    }
}

TEST_F(RemoveNaNTest, MasksFollowTheRows) {
    std::unique_ptr<ZblObject> x(FivePoints());
    auto* pm = new zbl::ZblMask(5, 1);
    for (zbllong i = 0; i < 5; ++i) (*pm)[i] = zbl::zblmask(static_cast<int>(i), 0, 0);
    x->InsertComponent(1, new Component(pm, "_pmask"));
    x->InsertComponent(2, new Component(new zbl::ZblMask(1, 1), "_lmask"));  // no _poly
    std::unique_ptr<ZblObject> r(zbl::RemoveNaN(x.get()));
    Component* m = r->GetComponent("_pmask");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->mask()->dimension(0), 3);
    EXPECT_EQ((*m->mask())[1].Word(), zbl::zblmask(3, 0, 0).Word());
    EXPECT_EQ(r->GetComponent("_lmask"), nullptr);  // not carried without _poly
    EXPECT_FALSE(zbl::globalError.isSet);

    // A mask of three rows for five data rows is bad; _poly is still carried.
    std::unique_ptr<ZblObject> y(FivePoints());
    y->InsertComponent(1, new Component(new zbl::ZblMask(3, 1), "_pmask"));
    y->InsertComponent(2, new Component(Cols({{1, 5}}), "_poly"));
    std::unique_ptr<ZblObject> s(zbl::RemoveNaN(y.get()));
    EXPECT_EQ(s->GetComponent("_pmask"), nullptr);
    EXPECT_NE(s->GetComponent("_poly"), nullptr);
    EXPECT_NE(ErrorText().find("pmask is bad"), std::string::npos);
}

TEST_F(RemoveNaNTest, GraphicDataObjectKeepsItsAttributesInStep) {
    // x: "data" then per-point colours and styles, and one polyline over all points.
    std::unique_ptr<ZblObject> x(new ZblObject("x"));
    auto add = [&](Real* a, const char* name) {
        x->InsertComponent(x->ComponentCount(), new Component(new ZblObject(a, name)));
    };
    add(Cols({{1, kNaN, 3, 4, 5}, {1, 2, 3, 4, 5}}), "data");
    add(Cols({{0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}, {9, 9, 9, 9, 9}}), "pcolor");
    add(Cols({{5, 6, 7, 8, 9}}), "pstyle");
    add(Cols({{8}}), "psize");  // one row stands for all
    add(Cols({{1}, {2}, {3}, {0}, {4}}), "lines");
    add(Cols({{1}, {2}, {3}}), "lcolor");
    std::unique_ptr<ZblObject> r(zbl::RemoveNaN(x.get()));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r.get(), x.get());
    EXPECT_EQ(r->type, zbl::kObjComposed);
    EXPECT_EQ(Values(zbl::AttributeReal(r.get(), "data")),
              (std::vector<double>{1, 3, 4, 5, 1, 3, 4, 5}));
    EXPECT_EQ(r->defaultDouble, zbl::AttributeReal(r.get(), "data"));
    EXPECT_EQ(Values(zbl::AttributeReal(r.get(), "pcolor")),
              (std::vector<double>{0, 2, 3, 4, 0, 0, 0, 0, 9, 9, 9, 9}));
    EXPECT_EQ(Values(zbl::AttributeReal(r.get(), "pstyle")), (std::vector<double>{5, 7, 8, 9}));
    EXPECT_EQ(Values(zbl::AttributeReal(r.get(), "psize")), (std::vector<double>{8}));
    // Point 2 is gone: the line breaks there, the later points move up.
    EXPECT_EQ(Values(zbl::AttributeReal(r.get(), "lines")), (std::vector<double>{1, 0, 2, 0, 3}));
    EXPECT_EQ(Values(zbl::AttributeReal(r.get(), "lcolor")), (std::vector<double>{1, 2, 3}));
    EXPECT_FALSE(zbl::globalError.isSet);
}

}  // namespace
