#include "distributions.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "chi2.h"
#include "finv.h"
#include "special.h"

namespace zbl {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;

::testing::AssertionResult RelNear(double got, double want, double tol) {
    if (got == want) return ::testing::AssertionSuccess();
    if (std::fabs(got - want) <= tol * std::fabs(want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want << " (rel "
                                         << std::fabs(got - want) / std::fabs(want) << ")";
}

// ---- Densities ----------------------------------------------------------------------

TEST(Densities, ClosedFormsAndR) {
    struct Case {
        const char* what;
        double got, want;
    };
    const Case cases[] = {
        {"pdfn(0) = 1/sqrt(2 pi)", NormalPdf(0.0), 0.3989422804014327},
        {"pdfn(3)", NormalPdf(3.0), 0.0044318484119380075},  // R: dnorm(3)
        {"pdft(x, 1) Cauchy", TPdf(2.0, 1.0), 1.0 / (kPi * 5.0)},
        {"pdft(1.5, 4)", TPdf(1.5, 4.0), 0.12288},                   // R: dt(1.5, 4)
        {"pdft(-2, 30)", TPdf(-2.0, 30.0), 0.056852275047197975},    // R: dt(-2, 30)
        {"pdft(100, 3)", TPdf(100.0, 3.0), 3.3059894813029192e-08},  // R: dt(100, 3)
        {"pdfc(x, 2) = exp(-x/2)/2", ChiSquarePdf(3.0, 2.0), 0.5 * std::exp(-1.5)},
        {"pdfc(2, 3)", ChiSquarePdf(2.0, 3.0), 0.20755374871029733},    // R: dchisq(2, 3)
        {"pdfc(0.5, 1)", ChiSquarePdf(0.5, 1.0), 0.43939128946772243},  // R: dchisq(0.5, 1)
        {"pdff(1.5, 4, 9)", FPdf(1.5, 4.0, 9.0), 0.26502360280095794},  // R: df(1.5, 4, 9)
        {"pdff(0.2, 1, 1)", FPdf(0.2, 1.0, 1.0), 0.59313545284764746},  // R: df(0.2, 1, 1)
        {"pdff(x, 2, 2) = 1/(1+x)^2", FPdf(3.0, 2.0, 2.0), 1.0 / 16.0},
        {"pdfb(0.3, 2, 5)", BetaPdf(0.3, 2.0, 5.0), 2.1609},  // R: dbeta(0.3, 2, 5)
        {"pdfb(0.01, .5, .5)", BetaPdf(0.01, 0.5, 0.5),
         3.1991347258556524},  // R: dbeta(0.01, .5, .5)
        {"pdfb(x, 1, 1) = 1", BetaPdf(0.7, 1.0, 1.0), 1.0},
    };
    for (const auto& c : cases) EXPECT_TRUE(RelNear(c.got, c.want, 1e-13)) << c.what;
}

TEST(Densities, EdgesAndDomain) {
    EXPECT_EQ(NormalPdf(kInf), 0.0);
    EXPECT_EQ(NormalPdf(-kInf), 0.0);
    EXPECT_EQ(TPdf(kInf, 3.0), 0.0);
    EXPECT_EQ(ChiSquarePdf(-1.0, 3.0), 0.0);
    EXPECT_EQ(ChiSquarePdf(0.0, 3.0), 0.0);
    EXPECT_EQ(FPdf(0.0, 3.0, 4.0), 0.0);
    EXPECT_EQ(BetaPdf(0.0, 2.0, 3.0), 0.0);
    EXPECT_EQ(BetaPdf(1.0, 2.0, 3.0), 0.0);
    EXPECT_EQ(BetaPdf(0.5, 0.0, 3.0), 0.0);  // shapes <= 0: outside the support
    const double nans[] = {
        NormalPdf(kNaN),         TPdf(kNaN, 3.0),         TPdf(1.0, 0.0),
        TPdf(1.0, -kInf),        TPdf(1.0, kNaN),         ChiSquarePdf(1.0, 0.0),
        ChiSquarePdf(kNaN, 2.0), ChiSquarePdf(1.0, kNaN), FPdf(1.0, 0.0, 3.0),
        FPdf(1.0, 3.0, kNaN),    BetaPdf(kNaN, 2.0, 3.0), BetaPdf(0.5, kNaN, 3.0),
    };
    for (double v : nans) EXPECT_TRUE(std::isnan(v));
    EXPECT_TRUE(RelNear(TPdf(1.3, kInf), NormalPdf(1.3), 1e-15));
}

// ---- Distribution functions -----------------------------------------------------------

TEST(DistributionFunctions, MatchR) {
    struct Case {
        const char* what;
        double got, want;
    };
    const Case cases[] = {
        {"cdfn(-37.5)", NormalCdf(-37.5), 4.6053530095819552e-308},  // R: pnorm(-37.5)
        {"cdfn(-9)", NormalCdf(-9.0), 1.1285884059538408e-19},       // R: pnorm(-9)
        {"cdfn(-5)", NormalCdf(-5.0), 2.8665157187919391e-07},       // R: pnorm(-5)
        {"cdfn(-1)", NormalCdf(-1.0), 0.15865525393145705},          // R: pnorm(-1)
        {"cdfn(1.96)", NormalCdf(1.96), 0.97500210485177963},        // R: pnorm(1.96)
        {"cdfn(8)", NormalCdf(8.0), 0.99999999999999933},            // R: pnorm(8)
        {"cdft(-3, 5)", TCdf(-3.0, 5.0), 0.015049623948731284},      // R: pt(-3, 5)
        {"cdft(-50, 3)", TCdf(-50.0, 3.0), 8.8085760206359757e-06},  // R: pt(-50, 3)
        {"cdft(2, 10)", TCdf(2.0, 10.0), 0.96330598261462974},       // R: pt(2, 10)
        {"cdft(-1e5, 4)", TCdf(-1e5, 4.0), 2.9999999979999907e-20},  // R: pt(-1e5, 4)
        {"cdft(0.1, 100)", TCdf(0.1, 100.0), 0.53972773445207434},   // R: pt(0.1, 100)
        {"cdft(x, 1) Cauchy", TCdf(-7.0, 1.0), 0.5 + std::atan(-7.0) / kPi},
        {"cdfc(0.001, 5)", ChiSquareCdf(0.001, 5.0), 1.6814877189706274e-09},  // R: pchisq(.001, 5)
        {"cdfc(3.5, 4)", ChiSquareCdf(3.5, 4.0), 0.52212165551127598},         // R: pchisq(3.5, 4)
        {"cdfc(1e-6, 1)", ChiSquareCdf(1e-6, 1.0), 0.00079788442782212506},    // R: pchisq(1e-6, 1)
        {"cdfc(x, 2) = 1 - exp(-x/2)", ChiSquareCdf(1e-3, 2.0), -std::expm1(-5e-4)},
        {"cdff(0.01, 3, 7)", FCdf(0.01, 3.0, 7.0), 0.0015047529598882989},  // R: pf(0.01, 3, 7)
        {"cdff(2.5, 5, 10)", FCdf(2.5, 5.0, 10.0), 0.89799772335573025},    // R: pf(2.5, 5, 10)
        {"cdff(100, 4, 6)", FCdf(100.0, 4.0, 6.0), 0.9999872328148145},     // R: pf(100, 4, 6)
        {"cdff(1e-4, 10, 10)", FCdf(1e-4, 10.0, 10.0),
         1.2589504948268103e-18},  // R: pf(1e-4, 10, 10)
        {"cdff(x, 2, 2) = x/(1+x)", FCdf(3.0, 2.0, 2.0), 0.75},
        {"cdfb(0.25, 2, 3)", BetaCdf(0.25, 2.0, 3.0), 0.26171875},  // R: pbeta(.25, 2, 3)
        {"cdfb(0.999, .5, 4)", BetaCdf(0.999, 0.5, 4.0),
         0.99999999999972644},  // R: pbeta(.999, .5, 4)
        {"cdfb(1e-5, 3, .7)", BetaCdf(1e-5, 3.0, 0.7),
         5.3550120488126628e-16},  // R: pbeta(1e-5, 3, .7)
    };
    for (const auto& c : cases) EXPECT_TRUE(RelNear(c.got, c.want, 1e-12)) << c.what;
}

TEST(DistributionFunctions, SymmetryAndIdentities) {
    for (double x : {0.01, 0.7, 2.0, 6.0, 30.0}) {
        EXPECT_NEAR(NormalCdf(x) + NormalCdf(-x), 1.0, 1e-15) << x;
        for (double df : {1.0, 3.0, 12.5, 200.0}) {
            EXPECT_NEAR(TCdf(x, df) + TCdf(-x, df), 1.0, 1e-15) << x << " " << df;
            // T^2 is F(1, df).
            EXPECT_NEAR(FCdf(x * x, 1.0, df), TCdf(x, df) - TCdf(-x, df), 1e-14) << x << " " << df;
            // F(d1, d2) at x and F(d2, d1) at 1/x are complements.
            EXPECT_NEAR(FCdf(x, df, 4.0) + FCdf(1.0 / x, 4.0, df), 1.0, 1e-14) << x << " " << df;
        }
        // Z^2 is chi-square with one degree of freedom.
        EXPECT_NEAR(ChiSquareCdf(x * x, 1.0), NormalCdf(x) - NormalCdf(-x), 1e-14) << x;
    }
    EXPECT_EQ(NormalCdf(0.0), 0.5);
    EXPECT_EQ(TCdf(0.0, 7.0), 0.5);
}

TEST(DistributionFunctions, EdgesAndDomain) {
    EXPECT_EQ(NormalCdf(-kInf), 0.0);
    EXPECT_EQ(NormalCdf(kInf), 1.0);
    EXPECT_EQ(NormalCdf(-1e200), 0.0);
    EXPECT_EQ(NormalCdf(1e200), 1.0);
    EXPECT_EQ(TCdf(-kInf, 3.0), 0.0);
    EXPECT_EQ(TCdf(kInf, 3.0), 1.0);
    EXPECT_EQ(TCdf(-1e300, 3.0), 0.0);
    EXPECT_EQ(ChiSquareCdf(0.0, 3.0), 0.0);
    EXPECT_EQ(ChiSquareCdf(-2.0, 3.0), 0.0);
    EXPECT_EQ(ChiSquareCdf(kInf, 3.0), 1.0);
    EXPECT_EQ(FCdf(0.0, 2.0, 3.0), 0.0);
    EXPECT_EQ(FCdf(1e300, 2.0, 3.0), 1.0);
    EXPECT_EQ(BetaCdf(0.0, 2.0, 3.0), 0.0);
    EXPECT_EQ(BetaCdf(1.0, 2.0, 3.0), 1.0);
    const double nans[] = {
        NormalCdf(kNaN),         TCdf(kNaN, 3.0),         TCdf(1.0, 0.0),
        TCdf(1.0, kNaN),         ChiSquareCdf(1.0, 0.0),  ChiSquareCdf(1.0, kNaN),
        ChiSquareCdf(kNaN, 3.0), FCdf(1.0, -1.0, 3.0),    FCdf(kNaN, 1.0, 3.0),
        BetaCdf(1.5, 2.0, 3.0),  BetaCdf(-0.1, 2.0, 3.0), BetaCdf(0.5, 0.0, 3.0),
        BetaCdf(0.5, 2.0, kNaN),
    };
    for (double v : nans) EXPECT_TRUE(std::isnan(v));
}

// ---- Quantiles -------------------------------------------------------------------------

TEST(NormalQuantile, AccuracyOfAs70AndEdges) {
    struct Case {
        double p, want;
    };
    const Case cases[] = {
        {1e-10, -6.3613409024040557},     // R: qnorm(1e-10)
        {0.025, -1.9599639845400538},     // R: qnorm(0.025)
        {0.8, 0.84162123357291441},       // R: qnorm(0.8)
        {1 - 1e-10, 6.3613408896974208},  // R: qnorm(1 - 1e-10)
    };
    // AS 70 promises an absolute error below 1.5e-8.
    for (const auto& c : cases) EXPECT_NEAR(NormalQuantile(c.p), c.want, 1.5e-8) << c.p;
    EXPECT_EQ(NormalQuantile(0.5), 0.0);
    EXPECT_EQ(NormalQuantile(0.0), -kInf);
    EXPECT_EQ(NormalQuantile(5e-13), -kInf);
    EXPECT_EQ(NormalQuantile(1.0), kInf);
    for (double p : {-0.1, 1.1, kNaN, -kInf, kInf}) EXPECT_TRUE(std::isnan(NormalQuantile(p))) << p;
    for (double p : {0.01, 0.3, 0.77})
        EXPECT_NEAR(NormalQuantile(p), -NormalQuantile(1.0 - p), 1e-9);
}

TEST(TQuantile, MatchesRToTheRequiredAccuracy) {
    struct Case {
        double p, df, want;
    };
    const Case cases[] = {
        {1e-10, 3, -2225.7692846830946},      // R: qt(1e-10, 3)
        {0.01, 3, -4.5407028585681335},       // R: qt(0.01, 3)
        {0.3, 3, -0.58438972743981865},       // R: qt(0.3, 3)
        {0.9, 3, 1.6377443536962091},         // R: qt(0.9, 3)
        {0.9999, 3, 22.203742273205002},      // R: qt(0.9999, 3)
        {1 - 1e-10, 3, 2225.7692232960758},   // R: qt(1 - 1e-10, 3)
        {1e-10, 5, -156.82559270889428},      // R: qt(1e-10, 5)
        {0.01, 5, -3.3649299989072183},       // R: qt(0.01, 5)
        {0.3, 5, -0.55942964446936105},       // R: qt(0.3, 5)
        {0.9, 5, 1.4758840488244804},         // R: qt(0.9, 5)
        {0.9999, 5, 9.6775663008828143},      // R: qt(0.9999, 5)
        {1 - 1e-10, 5, 156.82559011328078},   // R: qt(1 - 1e-10, 5)
        {1e-10, 10, -25.466008021697721},     // R: qt(1e-10, 10)
        {0.01, 10, -2.7637694581126961},      // R: qt(0.01, 10)
        {0.3, 10, -0.54152803875501587},      // R: qt(0.3, 10)
        {0.9, 10, 1.3721836411103356},        // R: qt(0.9, 10)
        {0.9999, 10, 5.6938201014575931},     // R: qt(0.9999, 10)
        {1 - 1e-10, 10, 25.466007808016009},  // R: qt(1 - 1e-10, 10)
        {1e-10, 30, -9.377489780407144},      // R: qt(1e-10, 30)
        {0.01, 30, -2.4572615424005919},      // R: qt(0.01, 30)
        {0.3, 30, -0.53001900390650458},      // R: qt(0.3, 30)
        {0.9, 30, 1.3104150253913955},        // R: qt(0.9, 30)
        {0.9999, 30, 4.2339859572720613},     // R: qt(0.9999, 30)
        {1 - 1e-10, 30, 9.3774897460797746},  // R: qt(1 - 1e-10, 30)
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(RelNear(TQuantile(c.p, c.df), c.want, 1e-9))
            << "p = " << c.p << ", df = " << c.df;
    }
}

TEST(TQuantile, ClosedFormsAndEdges) {
    // One degree of freedom: the Cauchy quantile tan((p - 1/2) pi).
    EXPECT_NEAR(TQuantile(0.75, 1.0), 1.0, 1e-15);
    EXPECT_TRUE(RelNear(TQuantile(1e-10, 1.0), -3183098861.8379073, 1e-13));  // R: qt(1e-10, 1)
    EXPECT_EQ(TQuantile(0.3, 1.9), TQuantile(0.3, 1.0));                      // df truncated
    // Two: (2p - 1) / sqrt(2 p (1 - p)).
    EXPECT_TRUE(RelNear(TQuantile(0.9, 2.0), 1.8856180831641267, 1e-14));  // R: qt(0.9, 2)
    EXPECT_TRUE(RelNear(TQuantile(1e-10, 2.0), -70710.678115, 1e-10));     // R: qt(1e-10, 2)
    EXPECT_EQ(TQuantile(0.5, 10.0), 0.0);
    EXPECT_TRUE(std::signbit(TQuantile(0.5, 10.0)));  // -0: negated for p <= 0.5
    EXPECT_EQ(TQuantile(0.0, 4.0), -kInf);
    EXPECT_EQ(TQuantile(5e-13, 4.0), -kInf);
    EXPECT_EQ(TQuantile(1.0, 4.0), kInf);
    EXPECT_TRUE(RelNear(TQuantile(0.975, kInf), NormalQuantile(0.975), 1e-15));
    for (const auto& [p, df] : {std::pair{0.3, 0.5},
                                {-0.1, 3.0},
                                {1.1, 3.0},
                                {kNaN, 3.0},
                                {0.3, kNaN},
                                {0.3, -kInf},
                                {0.0, 0.5},
                                {1.0, 0.5}}) {
        EXPECT_TRUE(std::isnan(TQuantile(p, df))) << p << " " << df;
    }
}

TEST(ChiSquareQuantile, MatchesRAndNeverFails) {
    struct Case {
        double p, df, want;
    };
    const Case cases[] = {
        {1e-10, 1, 1.5707963267948935e-20},    // R: qchisq(1e-10, 1)
        {1e-7, 1, 1.5707963267948872e-14},     // R: qchisq(1e-7, 1)
        {0.05, 1, 0.0039321400000195249},      // R: qchisq(0.05, 1)
        {0.95, 1, 3.841458820694124},          // R: qchisq(0.95, 1)
        {0.999999, 1, 23.928126976879472},     // R: qchisq(0.999999, 1)
        {1 - 1e-10, 1, 41.82145620298261},     // R: qchisq(1 - 1e-10, 1)
        {1e-10, 3, 5.2093976214344798e-07},    // R: qchisq(1e-10, 3)
        {1e-7, 3, 5.2094513550813501e-05},     // R: qchisq(1e-7, 3)
        {0.05, 3, 0.35184631774927144},        // R: qchisq(0.05, 3)
        {0.95, 3, 7.8147279032511792},         // R: qchisq(0.95, 3)
        {0.999999, 3, 30.664849706154268},     // R: qchisq(0.999999, 3)
        {1 - 1e-10, 3, 49.542155758766185},    // R: qchisq(1 - 1e-10, 3)
        {1e-10, 10, 0.052331065631905406},     // R: qchisq(1e-10, 10)
        {1e-7, 10, 0.21110411584887973},       // R: qchisq(1e-7, 10)
        {0.05, 10, 3.9402991361190605},        // R: qchisq(0.05, 10)
        {0.95, 10, 18.307038053275146},        // R: qchisq(0.95, 10)
        {0.999999, 10, 46.863046846715683},    // R: qchisq(0.999999, 10)
        {1 - 1e-10, 10, 68.16761795190402},    // R: qchisq(1 - 1e-10, 10)
        {1e-10, 100, 34.399823909124819},      // R: qchisq(1e-10, 100)
        {1e-7, 100, 42.881109725820167},       // R: qchisq(1e-7, 100)
        {0.05, 100, 77.929465165017263},       // R: qchisq(0.05, 100)
        {0.95, 100, 124.34211340400408},       // R: qchisq(0.95, 100)
        {0.999999, 100, 182.12677711942615},   // R: qchisq(0.999999, 100)
        {1 - 1e-10, 100, 217.71420284120424},  // R: qchisq(1 - 1e-10, 100)
        // Huge degrees of freedom (once NaN).
        {0.5, 2e9, 1999999999.3333333},     // R: qchisq(0.5, 2e9)
        {0.1, 1e10, 9999818761.6677685},    // R: qchisq(0.1, 1e10)
        {1e-7, 1e12, 999992647043.63135},   // R: qchisq(1e-7, 1e12)
        {0.9, 1e17, 100000000573127280.0},  // R: qchisq(0.9, 1e17)
        {0.5, 1e300, 1e300},                // R: qchisq(0.5, 1e300)
    };
    for (const auto& c : cases) {
        // AS 91 stops at a relative change of 5e-7; outside its range the
        // Newton steps reach far more.
        const bool as91 = c.p >= 2e-6 && c.p <= 0.999998;
        EXPECT_TRUE(RelNear(ChiSquareQuantile(c.df, c.p), c.want, as91 ? 1e-6 : 1e-10))
            << "p = " << c.p << ", df = " << c.df;
    }
    // Closed form with two degrees of freedom: -2 ln(1 - p).
    EXPECT_TRUE(RelNear(ChiSquareQuantile(2.0, 0.5), 2.0 * std::log(2.0), 1e-6));
    EXPECT_TRUE(RelNear(ChiSquareQuantile(2.0, 1e-7), -2.0 * std::log1p(-1e-7), 1e-10));
}

TEST(ChiSquareQuantile, Edges) {
    EXPECT_EQ(ChiSquareQuantile(3.0, 0.0), 0.0);
    EXPECT_EQ(ChiSquareQuantile(3.0, 1e-13), 0.0);
    EXPECT_EQ(ChiSquareQuantile(3.0, 1.0), kInf);
    for (const auto& [df, p] : {std::pair{0.5, 0.5},
                                {3.0, -0.1},
                                {3.0, 1.1},
                                {kNaN, 0.5},
                                {3.0, kNaN},
                                {-kInf, 0.5},
                                {0.5, 1.0}}) {
        EXPECT_TRUE(std::isnan(ChiSquareQuantile(df, p))) << df << " " << p;
    }
}

TEST(FQuantile, MatchesRAndClosedForms) {
    struct Case {
        double p, m, n, want;
    };
    const Case cases[] = {
        {1e-10, 3, 3, 1.5139127351737613e-07},     // R: qf(1e-10, 3, 3)
        {0.05, 3, 3, 0.10779778853817668},         // R: qf(0.05, 3, 3)
        {0.9, 3, 3, 5.3907732803297836},           // R: qf(0.9, 3, 3)
        {1 - 1e-10, 3, 3, 6605400.1804958778},     // R: qf(1 - 1e-10, 3, 3)
        {1e-10, 3, 12, 1.669231100009938e-07},     // R: qf(1e-10, 3, 12)
        {0.05, 3, 12, 0.11435575671012632},        // R: qf(0.05, 3, 12)
        {0.9, 3, 12, 2.6055249208306783},          // R: qf(0.9, 3, 12)
        {1 - 1e-10, 3, 12, 217.83945624623419},    // R: qf(1 - 1e-10, 3, 12)
        {1e-10, 7, 100, 0.00078143878026816699},   // R: qf(1e-10, 7, 100)
        {0.05, 7, 100, 0.30535426518905701},       // R: qf(0.05, 7, 100)
        {0.9, 7, 100, 1.7777646910821288},         // R: qf(0.9, 7, 100)
        {1 - 1e-10, 7, 100, 11.612720223924672},   // R: qf(1 - 1e-10, 7, 100)
        {1e-10, 20, 3, 0.014492286347853977},      // R: qf(1e-10, 20, 3)
        {0.05, 20, 3, 0.32274813977059624},        // R: qf(0.05, 20, 3)
        {0.9, 20, 3, 5.184481683280211},           // R: qf(0.9, 20, 3)
        {1 - 1e-10, 20, 3, 5899868.0662358496},    // R: qf(1 - 1e-10, 20, 3)
        {1e-10, 20, 12, 0.028842143794410011},     // R: qf(1e-10, 20, 12)
        {0.9, 20, 12, 2.0596773456823336},         // R: qf(0.9, 20, 12)
        {1 - 1e-10, 20, 100, 6.4054600366998944},  // R: qf(1 - 1e-10, 20, 100)
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(RelNear(FQuantile(c.p, c.m, c.n), c.want, 1e-7))
            << "p = " << c.p << ", m = " << c.m << ", n = " << c.n;
    }
    // R: y = qbeta(1e-10, 0.5, 25); 50 * y / (1 - y)   (F(1, 50) through its beta variable)
    EXPECT_TRUE(RelNear(FQuantile(1e-10, 1.0, 50.0), 1.5865820351197681e-20, 1e-7));
    // Closed forms, written without cancellation: (1, 1) tan^2(pi p / 2);
    // (2, n) n (1 - y) / (2 y), y = (1 - p)^(2/n); (m, 2) 2 y / (m (1 - y)), y = p^(2/m).
    for (double p : {1e-10, 0.2, 0.5, 0.95, 1 - 1e-9}) {
        const double t = p < 0.5 ? std::tan(kPi * p / 2.0) : 1.0 / std::tan(kPi * (1.0 - p) / 2.0);
        EXPECT_TRUE(RelNear(FQuantile(p, 1.0, 1.0), t * t, 1e-9)) << p;
        const double ly = 0.2 * std::log1p(-p);  // ln y, n = 10
        EXPECT_TRUE(RelNear(FQuantile(p, 2.0, 10.0), 5.0 * -std::expm1(ly) / std::exp(ly), 1e-9))
            << p;
        const double lz = 0.4 * std::log(p);  // ln y, m = 5
        EXPECT_TRUE(
            RelNear(FQuantile(p, 5.0, 2.0), 2.0 * std::exp(lz) / (5.0 * -std::expm1(lz)), 1e-9))
            << p;
    }
}

TEST(FQuantile, Edges) {
    EXPECT_EQ(FQuantile(0.0, 3.0, 4.0), 0.0);
    EXPECT_EQ(FQuantile(1.0, 3.0, 4.0), kInf);
    EXPECT_EQ(FQuantile(1.0, 0.5, 0.5), kInf);  // +Inf whatever the degrees of freedom
    EXPECT_EQ(FQuantile(0.4, 3.9, 4.2), FQuantile(0.4, 3.0, 4.0));  // truncated
    for (const auto& c : {std::array{0.5, 0.5, 3.0},
                          {0.5, 3.0, 0.0},
                          {-0.1, 3.0, 4.0},
                          {1.1, 3.0, 4.0},
                          {kNaN, 3.0, 4.0},
                          {0.5, kNaN, 4.0},
                          {1.0, kNaN, 4.0},
                          {0.5, 3.0, -kInf}}) {
        EXPECT_TRUE(std::isnan(FQuantile(c[0], c[1], c[2]))) << c[0] << " " << c[1] << " " << c[2];
    }
    // Degrees of freedom beyond the 32-bit range: solved, not truncated to garbage.
    EXPECT_NEAR(FQuantile(0.5, 1e10, 1e10), 1.0, 1e-6);
}

// cdf(q(p)) = p: the smaller tail at the quantile, against the wanted one,
// to within a relative quantile error tolX (the first-order change of the
// tail is x * density * tolX).
void ExpectInverts(double x, double tail, double target, double xdens, double tolX) {
    EXPECT_TRUE(x >= 0.0 || tail >= 0.0);
    EXPECT_LE(std::fabs(tail - target), tolX * xdens + 1e-300)
        << "x = " << x << ", tail " << tail << ", target " << target;
}

TEST(QuantileProperty, QuantilesInvertTheirDistributionFunctions) {
    const double ps[] = {1e-10, 1e-7, 1e-4, 0.01,   0.1,      0.3,      0.5,
                         0.7,   0.9,  0.99, 0.9999, 1 - 1e-7, 1 - 1e-10};
    for (double p : ps) {
        SCOPED_TRACE(::testing::Message() << "p = " << p);
        const double q = p < 0.5 ? p : 1.0 - p;
        for (double df : {3.0, 4.0, 7.0, 15.0, 50.0, 300.0, 1e4, 1e6}) {
            SCOPED_TRACE(::testing::Message() << "t, df = " << df);
            const double t = TQuantile(p, df);
            ASSERT_TRUE(std::isfinite(t));
            ExpectInverts(t, TCdf(-std::fabs(t), df), q, std::fabs(t) * TPdf(t, df), 1e-10);
        }
        for (double df : {1.0, 2.0, 3.0, 5.5, 10.0, 100.0, 1000.0, 2500.0, 1e5}) {
            SCOPED_TRACE(::testing::Message() << "chi-square, df = " << df);
            const double x = ChiSquareQuantile(df, p);
            ASSERT_TRUE(x >= 0.0 && std::isfinite(x));
            double lower = 0, upper = 0;
            IncompleteGamma(df / 2, x / 2, &lower, &upper);
            ExpectInverts(x, p < 0.5 ? lower : upper, q, x * ChiSquarePdf(x, df), 2e-6);
        }
        for (const auto& [m, n] : {std::pair{1.0, 1.0},
                                   {1.0, 7.0},
                                   {2.0, 5.0},
                                   {3.0, 1.0},
                                   {4.0, 9.0},
                                   {12.0, 3.0},
                                   {30.0, 60.0},
                                   {200.0, 150.0}}) {
            SCOPED_TRACE(::testing::Message() << "F, m = " << m << ", n = " << n);
            const double x = FQuantile(p, m, n);
            ASSERT_TRUE(x > 0.0 && std::isfinite(x));
            const double tail = p < 0.5 ? FCdf(x, m, n) : FCdf(1.0 / x, n, m);
            ExpectInverts(x, tail, q, x * FPdf(x, m, n), 1e-7);
        }
    }
}

// ---- Layer kernels -----------------------------------------------------------------

TEST(LayerKernels, ParametersBroadcastByRowAndColumn) {
    const std::vector<double> x = {0.5, 1.0, 2.0, 3.0, 4.0, 5.0};  // 3 x 2, column-major
    auto run = [&](std::vector<double> a, std::int64_t ar, std::int64_t ac) {
        std::vector<double> out = x;
        MatPdfc(out.data(), 3, 2, a.data(), ar, ac, nullptr, 0, 0);
        return out;
    };
    auto check = [&](const std::vector<double>& got, auto dfOf) {
        for (int c = 0; c < 2; ++c) {
            for (int r = 0; r < 3; ++r) {
                EXPECT_EQ(got[r + 3 * c], ChiSquarePdf(x[r + 3 * c], dfOf(r, c))) << r << "," << c;
            }
        }
    };
    check(run({3.0}, 1, 1), [](int, int) { return 3.0; });
    check(run({1.0, 2.0, 3.0}, 3, 1), [](int r, int) { return 1.0 + r; });
    check(run({4.0, 7.0}, 1, 2), [](int, int c) { return c == 0 ? 4.0 : 7.0; });
    check(run({1, 2, 3, 4, 5, 6}, 3, 2), [](int r, int c) { return 1.0 + r + 3 * c; });
}

TEST(LayerKernels, TwoParametersAndAtan2) {
    std::vector<double> x = {0.2, 0.5, 0.9, 0.3};  // 2 x 2
    double a[] = {2.0, 3.0};                       // per row
    double b[] = {4.0, 0.5};                       // per column
    std::vector<double> out = x;
    MatCdfb(out.data(), 2, 2, a, 2, 1, b, 1, 2);
    EXPECT_EQ(out[0], BetaCdf(0.2, 2.0, 4.0));
    EXPECT_EQ(out[1], BetaCdf(0.5, 3.0, 4.0));
    EXPECT_EQ(out[2], BetaCdf(0.9, 2.0, 0.5));
    EXPECT_EQ(out[3], BetaCdf(0.3, 3.0, 0.5));
    std::vector<double> y = {1.0, 1.0, -1.0};
    double one[] = {-1.0};
    MatAtan2(y.data(), 3, 1, one, 1, 1, nullptr, 0, 0);
    EXPECT_DOUBLE_EQ(y[0], 3.0 * kPi / 4.0);  // atan2(1, -1)
    EXPECT_DOUBLE_EQ(y[2], -3.0 * kPi / 4.0);
}

}  // namespace
}  // namespace zbl
