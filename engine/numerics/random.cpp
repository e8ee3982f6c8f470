// Random number generators: see random.h.
// Numerical Recipes in C, first edition (1988), section 7.1 (ran0, ran1,
// ran2, ran3), section 7.2 (expdev) and section 7.3 (gasdev); Marsaglia and
// Bray (1964) for the polar method.
#include "random.h"

#include <cmath>
#include <cstdint>

#include "zerotest.h"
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

// The seeding of ran1, kept out of line so that a draw inlines into its loop.
[[gnu::noinline]] void SeedRan1(RandomState& st, std::int32_t* seed) {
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
        st.ran1R[j] =
            (static_cast<double>(st.ix1) + static_cast<double>(st.ix2) / static_cast<double>(kM2)) /
            static_cast<double>(kM1);
    }
    *seed = 1;
}

inline double Ran1(RandomState& st, std::int32_t* seed) {
    if (*seed < 0 || !st.ran1Set) [[unlikely]]
        SeedRan1(st, seed);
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

bool initrandom(RandomState& st, double seed) {
    if (!std::isfinite(seed)) return false;
    st.sys = static_cast<std::int64_t>(
        std::floor(std::fmod(std::fabs(seed), static_cast<double>(kSysModulus))));
    st.nset = false;
    return true;
}

double uniformrandom(RandomState& st) {
    return NextUniformExact(st);
}

double normalrandom(RandomState& st) {
    return NextNormal(st);
}

double ran0(RandomState& st, std::int32_t* seed) {
    return Ran0(st, seed);
}
double ran1(RandomState& st, std::int32_t* seed) {
    return Ran1(st, seed);
}
double ran2(RandomState& st, std::int32_t* seed) {
    return Ran2(st, seed);
}
double ran3(RandomState& st, std::int32_t* seed) {
    return Ran3(st, seed);
}

double ran0(RandomState& st) {
    std::int32_t s = 0;
    return Ran0(st, &s);
}
double ran1(RandomState& st) {
    std::int32_t s = 0;
    return Ran1(st, &s);
}
double ran2(RandomState& st) {
    std::int32_t s = 0;
    return Ran2(st, &s);
}
double ran3(RandomState& st) {
    std::int32_t s = 0;
    return Ran3(st, &s);
}

double expdev_base(RandomState& st, UniformGenerator gen, double zero) {
    double u;
    do {
        u = gen(st);
    } while (IsZeroWithin(u, zero));
    return -z4log(u);
}

double gasdev_base(RandomState& st, UniformGenerator gen, double zero) {
    double u1, u2, s;
    do {
        u1 = 2.0 * gen(st) - 1.0;
        u2 = 2.0 * gen(st) - 1.0;
        s = u2 * u2 + u1 * u1;
    } while (!(s < 1.0) || IsZeroWithin(s, zero));
    return u2 * std::sqrt(-2.0 * z4log(s) / s);
}

bool IsRandomKind(int kind) {
    return (kind >= 1 && kind <= 6) || (kind >= 11 && kind <= 15) || (kind >= 21 && kind <= 25);
}

bool FillRandom(RandomState& st, int kind, double* out, std::int64_t n, double zero) {
    // The uniform generators in the order of the kinds 2-5, 12-15 and 22-25.
    constexpr UniformGenerator kShuffled[] = {ran0, ran1, ran2, ran3};
    if (kind == 1) {
        // The two generators of the commands run inline on the state.
        Fill(out, n, [&] { return NextUniformExact(st); });
    } else if (kind == 6) {
        Fill(out, n, [&] { return NextNormal(st); });
    } else if (kind >= 2 && kind <= 5) {
        // Each generator in a loop of its own, so that it is inlined there.
        const auto each = [&](auto draw) {
            Fill(out, n, [&] {
                std::int32_t s = 0;
                return draw(st, &s);
            });
        };
        switch (kind) {
            case 2:
                each([](RandomState& r, std::int32_t* s) { return Ran0(r, s); });
                break;
            case 3:
                each([](RandomState& r, std::int32_t* s) { return Ran1(r, s); });
                break;
            case 4:
                each([](RandomState& r, std::int32_t* s) { return Ran2(r, s); });
                break;
            default:
                each([](RandomState& r, std::int32_t* s) { return Ran3(r, s); });
                break;
        }
    } else if (kind >= 11 && kind <= 15) {
        const UniformGenerator gen = kind == 11 ? uniformrandom : kShuffled[kind - 12];
        Fill(out, n, [&] { return expdev_base(st, gen, zero); });
    } else if (kind >= 21 && kind <= 25) {
        const UniformGenerator gen = kind == 21 ? uniformrandom : kShuffled[kind - 22];
        Fill(out, n, [&] { return gasdev_base(st, gen, zero); });
    } else {
        return false;
    }
    return true;
}

bool SeedRandom(RandomState& st, int kind, double seed) {
    if (!std::isfinite(seed)) return false;
    std::int32_t s = NegativeSeed(seed);
    switch (kind) {
        case 1:
        case 6:
            initrandom(st, seed);
            break;
        case 2:
            Ran0(st, &s);
            break;
        case 3:
            Ran1(st, &s);
            break;
        case 4:
            Ran2(st, &s);
            break;
        case 5:
            Ran3(st, &s);
            break;
        default:
            break;
    }
    return true;
}

}  // namespace zbl
