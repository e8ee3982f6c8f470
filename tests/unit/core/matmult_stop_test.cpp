// The matrix products hear the stop test: on several threads every block of
// work asks it (a stop at any question ends the product, and blocks taken
// after it do no work), and the products of arrays, double and integer,
// plain and transposed, end with error 4000 and no result when the
// interrupt flag is raised.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "matmulkernel.h"
#include "xmatmult.h"
#include "xnumber.h"
#include "xstop.h"
#include "zblerror.h"

namespace zbl {
namespace {

std::vector<double> Values(std::int64_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = u(gen);
    return v;
}

std::vector<MatMulIsa> Isas() {
    std::vector<MatMulIsa> isas;
    for (MatMulIsa isa : {MatMulIsa::kPortable, MatMulIsa::kAvx2, MatMulIsa::kAvx512})
        if (MatMulIsaAvailable(isa)) isas.push_back(isa);
    return isas;
}

// 400 x 300 times 300 x 500 on three and eight threads: blocks of rows and
// columns on the worker pool, each with its own questions.
TEST(MatMulStop, EveryQuestionOnTheWorkerThreadsStopsTheProduct) {
    const std::int64_t m = 400, k = 300, n = 500;
    const std::vector<double> a = Values(m * k, 1), b = Values(k * n, 2);
    for (const MatMulIsa isa : Isas()) {
        for (const int threads : {3, 8}) {
            std::string where("isa ");
            where.append(std::to_string(static_cast<int>(isa)))
                .append(", threads ")
                .append(std::to_string(threads));
            std::vector<double> want(static_cast<std::size_t>(m * n));
            MatMulKernelWith(isa, threads, a.data(), b.data(), want.data(), m, k, n);
            // Counted but never stopped: the same product bit for bit.
            StopCounter counter;
            std::vector<double> c(want.size());
            EXPECT_FALSE(MatMulKernelWith(isa, threads, a.data(), b.data(), c.data(), m, k, n,
                                          StopTest(&counter))
                             .stopped())
                << where;
            EXPECT_EQ(std::memcmp(c.data(), want.data(), sizeof(double) * want.size()), 0) << where;
            const std::int64_t questions = counter.asked.load();
            EXPECT_GE(questions, threads) << where << ": the workers do not ask";
            for (std::int64_t at = 1; at <= questions; ++at) {
                StopCounter stopper;
                stopper.stopAt = at;
                EXPECT_TRUE(MatMulKernelWith(isa, threads, a.data(), b.data(), c.data(), m, k, n,
                                             StopTest(&stopper))
                                .stopped())
                    << where << ": told to stop at question " << at << " of " << questions;
                // Every block still to come asks once and ends; none works on.
                EXPECT_LE(stopper.asked.load(), questions) << where << ", stop at " << at;
            }
        }
    }
}

// The flag raised before the call: no path forms any tile.
TEST(MatMulStop, RaisedFlagStopsEveryPathAtOnce) {
    const std::int64_t m = 200, k = 100, n = 300;
    const std::vector<double> a = Values(m * k, 3), b = Values(k * n, 4);
    InterruptFlag flag{1};
    for (const MatMulIsa isa : Isas()) {
        for (const int threads : {1, 4}) {
            std::vector<double> c(static_cast<std::size_t>(m * n), 7.0);
            EXPECT_TRUE(MatMulKernelWith(isa, threads, a.data(), b.data(), c.data(), m, k, n,
                                         StopTest(&flag))
                            .stopped())
                << static_cast<int>(isa) << " " << threads;
            EXPECT_EQ(c, std::vector<double>(c.size(), 7.0)) << "a tile formed after the stop";
        }
    }
    std::vector<double> c(static_cast<std::size_t>(m * n));
    EXPECT_TRUE(
        MatMulKernelPortable(a.data(), b.data(), c.data(), m, k, n, StopTest(&flag)).stopped());
    EXPECT_TRUE(MatMulKernel(a.data(), b.data(), c.data(), m, k, n, StopTest(&flag)).stopped());
}

template <class T>
ZblNumber<T> Filled(zbllong rows, zbllong cols, zbllong layers) {
    ZblNumber<T> x(ZblIndex(rows, cols, layers));
    for (std::int64_t i = 0; i < x.shape().total64(); ++i)
        x.getptr()[i] = static_cast<T>((i * 37) % 11 - 5);
    return x;
}

// The array products: with the flag raised each records error 4000, takes
// the flag and gives no result; without it each gives its product (element
// (0, 0) of the last layer checked against the plain sum).
TEST(MatMulStop, ArrayProductsHearTheInterrupt) {
    const ZblNumber<double> xd = Filled<double>(60, 40, 3), yd = Filled<double>(40, 50, 3);
    const ZblNumber<double> td = Filled<double>(40, 60, 3);
    const ZblNumber<zbllong> xl = Filled<zbllong>(60, 40, 3), yl = Filled<zbllong>(40, 50, 3);
    const ZblNumber<zbllong> tl = Filled<zbllong>(40, 60, 3);
    // Element (0, 0) of layer 2: x(0, l) = x[2 * 2400 + 60 l], y(l, 0) = y[2 * 2000 + l].
    double want = 0.0;
    for (std::int64_t l = 0; l < 40; ++l)
        want += static_cast<double>((2 * 2400 + 60 * l) * 37 % 11 - 5) *
                static_cast<double>((2 * 2000 + l) * 37 % 11 - 5);
    // x' of td: td(l, 0) = td[2 * 2400 + l].
    double wantT = 0.0;
    for (std::int64_t l = 0; l < 40; ++l)
        wantT += static_cast<double>((2 * 2400 + l) * 37 % 11 - 5) *
                 static_cast<double>((2 * 2000 + l) * 37 % 11 - 5);
    struct Case {
        const char* name;
        std::function<bool(double*)> run;  // true with a result; its element (0, 0, 2)
        double first;
    };
    // Whether r has a result; if so, its element (0, 0, 2) into *v.
    const auto element = [](const auto& r, double* v) {
        if (r.hasdata()) *v = static_cast<double>(r.getptr()[2 * 3000]);
        return r.hasdata();
    };
    const Case cases[] = {
        {"matmult double", [&](double* v) { return element(matmult(xd, yd), v); }, want},
        {"tmatmult double", [&](double* v) { return element(tmatmult(td, yd), v); }, wantT},
        {"matmult long", [&](double* v) { return element(matmult(xl, yl), v); }, want},
        {"tmatmult long", [&](double* v) { return element(tmatmult(tl, yl), v); }, wantT},
    };
    for (const Case& c : cases) {
        globalError.Clear();
        double first = 0.0;
        EXPECT_TRUE(c.run(&first)) << c.name;
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_FALSE(globalError.isSet) << c.name;
        interruptFlag = 1;
        EXPECT_FALSE(c.run(&first)) << c.name << ": a result after the interrupt";
        EXPECT_EQ(globalError.code, 4000) << c.name << ": did not hear the interrupt";
        EXPECT_EQ(interruptFlag.load(), 0) << c.name << ": left the flag raised";
        interruptFlag = 0;
        globalError.Clear();
    }
}

}  // namespace
}  // namespace zbl
