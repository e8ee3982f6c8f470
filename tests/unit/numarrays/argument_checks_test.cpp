// The argument tests of the array adapters: each refusal records the
// operation's code and text and gives no result.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "../common/error_record_test.h"
#include "clusterarray.h"
#include "contourarray.h"
#include "distarray.h"
#include "linalgarray.h"
#include "nnetarray.h"
#include "smootharray.h"
#include "transformarray.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {
namespace {

// Elements run 1, 2, 3, ... over the linear index, so the data is finite and nonzero whatever the
// shape. A case that needs a NaN writes it in afterwards.
ZblReal<double> Filled(zbllong r, zbllong c = 1, zbllong l = 1) {
    ZblReal<double> a(r, c, l);
    for (zbllong i = 0; i < a.size(); ++i) a[i] = static_cast<double>(i + 1);
    return a;
}

class ArgumentChecks : public zbl_test::ErrorRecordTest {};

// Each case breaks one argument rule of one adapter and lists the exact code expected, because
// refusals differ in code as well as in text.
TEST_F(ArgumentChecks, RefusalsRecordTheOperationsCodeAndText) {
    // call gives whether the adapter answered success (true, or a result).
    struct Case {
        // Names the case in failure messages, since all cases share one loop.
        const char* what;
        // Adapters that return bool are passed straight through; those that return a result are
        // compared with nullptr, so false means refusal for both kinds.
        std::function<bool()> call;
        zbllong code;
        // Compared with the end of the recorded text, so the record may carry a prefix.
        const char* text;
    } cases[] = {
        {"kmeans, too few rows",
         [] {
             ZblReal<double> g, c, v, s;
             ZblArray<zbllong> b(2);
             b[0] = 1, b[1] = 2;
             return KmeansOf(Filled(2, 2), b, nullptr, nullptr, nullptr, g, c, v, s);
         },
         kErrParameter, "kmeans: rows(x)<3"},
        {"kmeans, layered optional weights after plain x and b",
         [] {
             ZblReal<double> g, c, v, s;
             ZblArray<zbllong> b(4);
             // The two rows of w match the two columns of x, which leaves its second layer as what
             // is wrong with it.
             const ZblReal<double> w = Filled(2, 1, 2);
             return KmeansOf(Filled(4, 2), b, nullptr, &w, nullptr, g, c, v, s);
         },
         kErrNotConformable, "kmeans: layer(w)<>1"},
        {"fwtin, two columns (tested from the second dimension)",
         [] {
             ZblReal<double> out;
             ZblArray<zbllong> depth(1);
             // The text speaks of layers although x is 8 by 2 with a single layer; the second
             // column is what triggers it.
             depth[0] = 2;
             return FwtinOf(Filled(8, 2), depth, Filled(4), out);
         },
         kErrNotConformable, "fwtin: layer(x)<>1"},
        {"nnrsetnet, layered conn",
         [] { return NnrSetNetOf(Filled(7), Filled(5), Filled(2, 1, 2)); }, kErrNnr,
         "nnrsetnet: layer(conn) <> 1"},
        {"distance, weights of the wrong length",
         [] {
             ZblReal<double> out;
             // x has two columns and w three rows, so the lengths disagree.
             const ZblReal<double> w = Filled(3);
             return DistanceOf(Filled(4, 2), 1, &w, out);
         },
         kErrNotConformable, "distance: rows(w)<>cols(x)"},
        {"distribution parameter rows",
         [] {
             // Three rows against the two of x: neither equal nor 1. The text states the accepted
             // condition, and starts with the function name passed in the call.
             const ZblReal<double> a = Filled(3);
             return DistributionOf(Filled(2, 2), &a, nullptr, nullptr, "cdfx") != nullptr;
         },
         kErrNotConformable, "cdfx: rows(a) == rows(x) or 1"},
        {"atan2 layers", [] { return Atan2Of(Filled(2, 2), Filled(2, 2, 2)) != nullptr; },
         kErrNotConformable, "atan2: layer(y) != layer(x)"},
        {"eigsm, not square",
         [] {
             ZblReal<double> vec, val;
             return EigsmOf(Filled(2, 3), vec, val);
         },
         kErrNotConformable, "eigsm : cols(x) <> rows(x)"},
        {"svd, more columns than rows",
         [] {
             ZblReal<double> u, l, v;
             return SvdOf(Filled(2, 3), u, l, v);
         },
         kErrNotConformable, "svd : rows(x) > cols(x) or cols(x)/rows(x) less than 1"},
        {"sknn, rows differ", [] { return SknnOf(Filled(5), Filled(4), 3, 1) != nullptr; },
         kErrNotConformable, "sknn: rows(x)<>rows(y)"},
        {"sknn, even window", [] { return SknnOf(Filled(5), Filled(5), 2, 1) != nullptr; },
         kErrUnexpected, "sknn: odd k expected"},
        {"spline, NaN alpha",
         [] { return SplineOf(Filled(5), Filled(5), nullptr, std::nan(""), nullptr) != nullptr; },
         kErrValue, "spline: alpha is NaN"},
        {"rmed, even window in the column loop",
         [] {
             ZblNumber<zbllong> k(1);
             // 2 is positive but even, so it breaks the odd half of the rule.
             k[0] = 2;
             return RmedOf(Filled(5), k) != nullptr;
         },
         kErrNotConformable, "rmed: k has to be an positive odd number"},
        {"lowess, NaN in x in the column loop",
         [] {
             ZblReal<double> x = Filled(5);
             // Just x gets the NaN and y stays finite, so the text has to name x.
             x[2] = std::nan("");
             return LowessOf(x, Filled(5), nullptr) != nullptr;
         },
         kErrNotConformable, "lowess: NaN in x"},
        {"nninit, layered u",
         [] {
             ZblReal<double> order;
             // The row counts agree at 2; u is 2 by 2 by 2 and fails on its layers.
             return NnInitOf(Filled(2, 3), Filled(2, 2, 2), order);
         },
         kErrNotConformable, "nninit : layer(u) <> 1"},
        {"fft, three columns", [] { return FftOf(Filled(4, 3)) != nullptr; }, kErrNotConformable,
         "fft : cols(x) <> 2"},
        {"invfwtin, depth of two rows",
         [] {
             ZblReal<double> out;
             ZblArray<zbllong> depth(2);
             // Both rows hold a plain depth of 2, so the row count is what is refused and not a
             // value.
             depth[0] = 2, depth[1] = 2;
             return InvFwtinOf(Filled(8, 2), depth, Filled(4), out);
         },
         kErrNotConformable, "invfwtin: rows(depth<>1"},
        {"contour2, two columns",
         [] {
             ZblReal<double> l, p;
             return Contour2Of(Filled(4, 2), Filled(1), l, p);
         },
         kErrTooBig, "contour2 : cols(x)<>3"},
    };
    for (const Case& c : cases) {
        // Without this a record left by the previous case could satisfy the checks of a call that
        // recorded nothing.
        globalError.Clear();
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(globalError.code, c.code) << c.what;
        // Must be fatal: building a std::string from a null pointer is undefined behaviour. A
        // failure here also ends the loop, so later cases do not run.
        ASSERT_NE(globalError.text, nullptr) << c.what;
        const std::string text = globalError.text;
        const std::string want = c.text;
        // The size test has to come first. With a shorter text the unsigned difference would wrap
        // round and compare would throw out_of_range.
        EXPECT_TRUE(text.size() >= want.size() &&
                    text.compare(text.size() - want.size(), want.size(), want) == 0)
            << c.what << ": " << text;
    }
}

TEST_F(ArgumentChecks, NoConvergenceWithoutText) {
    // eigsm records error 9 without text when a layer does not converge: a
    // NaN keeps the off-diagonal sum from ever reaching 0.
    ZblReal<double> x = Filled(3, 3), vec, val;
    // Index 3 lies off the diagonal of a 3 by 3 matrix in either storage order, since the diagonal
    // sits at 0, 4 and 8.
    x[3] = std::nan("");
    EXPECT_FALSE(EigsmOf(x, vec, val));
    EXPECT_EQ(globalError.code, kErrNoConvergence);
    // The null text tells this failure apart from the refusals above, which must all carry one.
    EXPECT_EQ(globalError.text, nullptr);
}

}  // namespace
}  // namespace zbl
