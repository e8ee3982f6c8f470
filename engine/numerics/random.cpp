// Random number generators: see random.h.
// Numerical Recipes in C, first edition (1988), section 7.1 (ran0, ran1,
// ran2, ran3), section 7.2 (expdev) and section 7.3 (gasdev); Marsaglia and
// Bray (1964) for the polar method.
#include "random.h"

#include <cmath>
#include <cstdint>

#include "xnan.h"
#include "z4math.h"

namespace zbl {

namespace {

constexpr std::int64_t kSysModulus = 62748517;
constexpr std::int64_t kSysMultiplier = 27132;
constexpr std::int64_t kSysIncrement = 7;

// The engine's own run-time generator for ran0: the 15-bit output of
// s = 214013 s + 2531011 (mod 2^32), bits 16 to 30.
constexpr std::uint32_t kRandMultiplier = 214013u;
constexpr std::uint32_t kRandIncrement = 2531011u;
constexpr double kRan0Max = 32768.0;  // largest output + 1

// ran1: three congruential generators.
constexpr std::int64_t kM1 = 259200, kA1 = 7141, kC1 = 54773;
constexpr std::int64_t kM2 = 134456, kA2 = 8121, kC2 = 28411;
constexpr std::int64_t kM3 = 243000, kA3 = 4561, kC3 = 51349;
// ran2: one congruential generator.
constexpr std::int64_t kM = 714025, kA = 1366, kC = 150889;
// ran3: subtractive generator.
constexpr std::int64_t kMBig = 1000000000, kMSeed = 161803398;

// Every generator state of the process (index 0 of the tables is unused, as
// in the published routines, so the 1-based steps read as printed).
struct RandomState {
    // System generator and the cached second normal deviate.
    std::int64_t sys = 0;
    double nrand = 0.0;
    bool nset = false;
    // ran0
    bool ran0Set = false;
    std::uint32_t rand = 0;
    double ran0V[98] = {};
    double ran0Y = 0.0;
    // ran1
    bool ran1Set = false;
    std::int64_t ix1 = 0, ix2 = 0, ix3 = 0;
    double ran1R[98] = {};
    // ran2
    bool ran2Set = false;
    std::int64_t ran2S = 0, ran2Y = 0;
    std::int64_t ran2Ir[98] = {};
    // ran3
    bool ran3Set = false;
    std::int64_t ma[56] = {};
    int inext = 0, inextp = 0;
};

RandomState g_state;

// One uniform value from the system state, written as a quotient so that it
// equals state / 62748517 exactly (the product with the reciprocal may differ
// in the last bit).
inline double NextUniformExact(RandomState& st) {
    st.sys = (kSysMultiplier * st.sys + kSysIncrement) % kSysModulus;
    return static_cast<double>(st.sys) / 62748517.0;
}

inline double NextNormal(RandomState& st) {
    if (st.nset) {
        st.nset = false;
        return st.nrand;
    }
    double u1, u2, s;
    do {
        u1 = 2.0 * NextUniformExact(st) - 1.0;
        u2 = 2.0 * NextUniformExact(st) - 1.0;
        s = u2 * u2 + u1 * u1;
    } while (!(s < 1.0));
    // s > 0: the system generator never yields exactly 0.5, so the log is
    // finite.
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    st.nrand = u1 * f;
    st.nset = true;
    return u2 * f;
}

inline int SysRand(RandomState& st) {
    st.rand = st.rand * kRandMultiplier + kRandIncrement;
    return static_cast<int>((st.rand >> 16) & 0x7fffu);
}

double Ran0(RandomState& st, std::int32_t* seed) {
    if (*seed < 0 || !st.ran0Set) {
        st.ran0Set = true;
        st.rand = static_cast<std::uint32_t>(*seed);  // srand(seed)
        *seed = 1;
        for (int j = 1; j <= 97; ++j) SysRand(st);
        for (int j = 1; j <= 97; ++j) st.ran0V[j] = SysRand(st);
        st.ran0Y = SysRand(st);
    }
    const int j = 1 + static_cast<int>(97.0 * st.ran0Y / kRan0Max);
    st.ran0Y = st.ran0V[j];
    st.ran0V[j] = SysRand(st);
    return st.ran0Y / kRan0Max;
}

double Ran1(RandomState& st, std::int32_t* seed) {
    if (*seed < 0 || !st.ran1Set) {
        st.ran1Set = true;
        // 64-bit arithmetic: kC1 - (-2^31) does not fit in 32 bits.
        st.ix1 = (kC1 - std::int64_t{*seed}) % kM1;
        st.ix1 = (kA1 * st.ix1 + kC1) % kM1;
        st.ix2 = st.ix1 % kM2;
        st.ix1 = (kA1 * st.ix1 + kC1) % kM1;
        st.ix3 = st.ix1 % kM3;
        for (int j = 1; j <= 97; ++j) {
            st.ix1 = (kA1 * st.ix1 + kC1) % kM1;
            st.ix2 = (kA2 * st.ix2 + kC2) % kM2;
            st.ran1R[j] = (static_cast<double>(st.ix1) +
                           static_cast<double>(st.ix2) / static_cast<double>(kM2)) /
                          static_cast<double>(kM1);
        }
        *seed = 1;
    }
    st.ix1 = (kA1 * st.ix1 + kC1) % kM1;
    st.ix2 = (kA2 * st.ix2 + kC2) % kM2;
    st.ix3 = (kA3 * st.ix3 + kC3) % kM3;
    const std::int64_t j = 1 + (97 * st.ix3) / kM3;
    const double r = st.ran1R[j];
    st.ran1R[j] =
        (static_cast<double>(st.ix1) + static_cast<double>(st.ix2) / static_cast<double>(kM2)) /
        static_cast<double>(kM1);
    return r;
}

double Ran2(RandomState& st, std::int32_t* seed) {
    if (*seed < 0 || !st.ran2Set) {
        st.ran2Set = true;
        std::int64_t s = (kC - std::int64_t{*seed}) % kM;
        if (s < 0) s = -s;
        for (int j = 1; j <= 97; ++j) {
            s = (kA * s + kC) % kM;
            st.ran2Ir[j] = s;
        }
        s = (kA * s + kC) % kM;
        st.ran2Y = s;
        st.ran2S = s;
    }
    const int j =
        1 + static_cast<int>(97.0 * static_cast<double>(st.ran2Y) / static_cast<double>(kM));
    st.ran2Y = st.ran2Ir[j];
    st.ran2S = (kA * st.ran2S + kC) % kM;
    st.ran2Ir[j] = st.ran2S;
    *seed = static_cast<std::int32_t>(st.ran2S);
    return static_cast<double>(st.ran2Y) / static_cast<double>(kM);
}

double Ran3(RandomState& st, std::int32_t* seed) {
    if (*seed < 0 || !st.ran3Set) {
        st.ran3Set = true;
        const std::int64_t mag = *seed < 0 ? -std::int64_t{*seed} : std::int64_t{*seed};
        // C's truncating remainder, as published: a seed above kMSeed in
        // magnitude gives a negative mj, which the loops below carry on with.
        std::int64_t mj = (kMSeed - mag) % kMBig;
        st.ma[55] = mj;
        std::int64_t mk = 1;
        for (int i = 1; i <= 54; ++i) {
            const int ii = (21 * i) % 55;
            st.ma[ii] = mk;
            mk = mj - mk;
            if (mk < 0) mk += kMBig;
            mj = st.ma[ii];
        }
        for (int k = 1; k <= 4; ++k) {
            for (int i = 1; i <= 55; ++i) {
                st.ma[i] -= st.ma[1 + (i + 30) % 55];
                if (st.ma[i] < 0) st.ma[i] += kMBig;
            }
        }
        st.inext = 0;
        st.inextp = 31;
        *seed = 1;
    }
    if (++st.inext == 56) st.inext = 1;
    if (++st.inextp == 56) st.inextp = 1;
    std::int64_t mj = st.ma[st.inext] - st.ma[st.inextp];
    if (mj < 0) mj += kMBig;
    st.ma[st.inext] = mj;
    return static_cast<double>(mj) * 1e-9;
}

// -|seed| truncated toward zero, saturating at -2^31.
std::int32_t NegativeSeed(double seed) {
    const double m = -std::fabs(seed);
    if (m <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(m);
}

template <class Gen>
void Fill(double* out, std::int64_t n, Gen gen) {
    for (std::int64_t i = 0; i < n; ++i) out[i] = gen();
}

}  // namespace

void ResetRandomState() {
    g_state = RandomState{};
}

bool initrandom(double seed) {
    if (!std::isfinite(seed)) return false;
    g_state.sys = static_cast<std::int64_t>(
        std::floor(std::fmod(std::fabs(seed), static_cast<double>(kSysModulus))));
    g_state.nset = false;
    return true;
}

double uniformrandom() {
    return NextUniformExact(g_state);
}

double normalrandom() {
    return NextNormal(g_state);
}

double ran0(std::int32_t* seed) {
    return Ran0(g_state, seed);
}
double ran1(std::int32_t* seed) {
    return Ran1(g_state, seed);
}
double ran2(std::int32_t* seed) {
    return Ran2(g_state, seed);
}
double ran3(std::int32_t* seed) {
    return Ran3(g_state, seed);
}

double ran0() {
    std::int32_t s = 0;
    return ran0(&s);
}
double ran1() {
    std::int32_t s = 0;
    return ran1(&s);
}
double ran2() {
    std::int32_t s = 0;
    return ran2(&s);
}
double ran3() {
    std::int32_t s = 0;
    return ran3(&s);
}

double expdev_base(double (*gen)()) {
    double u;
    do {
        u = gen();
    } while (isZero(u));
    return -z4log(u);
}

double gasdev_base(double (*gen)()) {
    double u1, u2, s;
    do {
        u1 = 2.0 * gen() - 1.0;
        u2 = 2.0 * gen() - 1.0;
        s = u2 * u2 + u1 * u1;
    } while (!(s < 1.0) || isZero(s));
    return u2 * std::sqrt(-2.0 * z4log(s) / s);
}

double expdev() {
    return expdev_base(uniformrandom);
}
double expdev0() {
    return expdev_base(static_cast<double (*)()>(ran0));
}
double expdev1() {
    return expdev_base(static_cast<double (*)()>(ran1));
}
double expdev2() {
    return expdev_base(static_cast<double (*)()>(ran2));
}
double expdev3() {
    return expdev_base(static_cast<double (*)()>(ran3));
}
double gasdev() {
    return gasdev_base(uniformrandom);
}
double gasdev0() {
    return gasdev_base(static_cast<double (*)()>(ran0));
}
double gasdev1() {
    return gasdev_base(static_cast<double (*)()>(ran1));
}
double gasdev2() {
    return gasdev_base(static_cast<double (*)()>(ran2));
}
double gasdev3() {
    return gasdev_base(static_cast<double (*)()>(ran3));
}

bool IsRandomKind(int kind) {
    return (kind >= 1 && kind <= 6) || (kind >= 11 && kind <= 15) || (kind >= 21 && kind <= 25);
}

bool FillRandom(int kind, double* out, std::int64_t n) {
    RandomState& st = g_state;
    switch (kind) {
        // The two generators of the commands run inline on the state.
        case 1:
            Fill(out, n, [&] { return NextUniformExact(st); });
            return true;
        case 6:
            Fill(out, n, [&] { return NextNormal(st); });
            return true;
        case 2:
            Fill(out, n, [] { return ran0(); });
            return true;
        case 3:
            Fill(out, n, [] { return ran1(); });
            return true;
        case 4:
            Fill(out, n, [] { return ran2(); });
            return true;
        case 5:
            Fill(out, n, [] { return ran3(); });
            return true;
        case 11:
            Fill(out, n, expdev);
            return true;
        case 12:
            Fill(out, n, expdev0);
            return true;
        case 13:
            Fill(out, n, expdev1);
            return true;
        case 14:
            Fill(out, n, expdev2);
            return true;
        case 15:
            Fill(out, n, expdev3);
            return true;
        case 21:
            Fill(out, n, gasdev);
            return true;
        case 22:
            Fill(out, n, gasdev0);
            return true;
        case 23:
            Fill(out, n, gasdev1);
            return true;
        case 24:
            Fill(out, n, gasdev2);
            return true;
        case 25:
            Fill(out, n, gasdev3);
            return true;
        default:
            return false;
    }
}

bool SeedRandom(int kind, double seed) {
    if (!std::isfinite(seed)) return false;
    std::int32_t s = NegativeSeed(seed);
    switch (kind) {
        case 1:
        case 6:
            initrandom(seed);
            break;
        case 2:
            ran0(&s);
            break;
        case 3:
            ran1(&s);
            break;
        case 4:
            ran2(&s);
            break;
        case 5:
            ran3(&s);
            break;
        default:
            break;
    }
    return true;
}

}  // namespace zbl
