// Random number generators of the engine.
//
// The system generator is the linear congruential generator
//     s = (27132 s + 7) mod 62748517,  draw = s / 62748517,
// whose state is a whole number 0..62748516 (0 when the process starts, so an
// unseeded run draws as after seed 0). Its period is at most 62748517 draws:
// enough for scripts and examples, short for large simulations, and of no
// use where unpredictability matters.
// The normal generator is Marsaglia's polar method over the system generator,
// handing out the second deviate of each accepted pair on the next call.
// ran0 to ran3 are the four uniform generators of Press, Flannery, Teukolsky
// and Vetterling, Numerical Recipes in C (first edition, 1988), section 7.1:
// ran0 shuffles the run-time generator (here the engine's own 15-bit linear
// congruential generator s = 214013 s + 2531011, bits 16 to 30, so that the
// sequence is the same on every platform), ran1 combines three congruential
// generators with a shuffle table, ran2 shuffles one congruential generator,
// ran3 is Knuth's subtractive generator. expdev and gasdev give exponential
// (mean 1) and standard normal deviates over any of the uniform generators.
//
// All generator state is one RandomState record that the caller owns and
// passes in; a default-constructed record is the state at process start.
// The kernels keep no state of their own.
#pragma once

#include <cstdint>

namespace zbl {

// Every generator's state (index 0 of the tables is unused, as in the
// published routines, so the 1-based steps read as printed).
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

// Seeds the system generator: state = floor(fmod(|seed|, 62748517)), and a
// pending second normal deviate is dropped. A NaN or infinite seed changes
// nothing and gives false (it would leave no whole-number state).
bool initrandom(RandomState& st, double seed);

// Next value of the system generator, in [0, 1); 0 exactly when the new state
// is 0.
double uniformrandom(RandomState& st);
// Standard normal deviate by the polar method, pairs cached.
double normalrandom(RandomState& st);

// Seeding entry points: a negative seed, or the first use of the generator,
// (re)initialises it from the seed; ran0, ran1 and ran3 then set the seed to
// 1, ran2 stores its running value there. Each call also returns one draw in
// [0, 1).
double ran0(RandomState& st, std::int32_t* seed);
double ran1(RandomState& st, std::int32_t* seed);
double ran2(RandomState& st, std::int32_t* seed);
double ran3(RandomState& st, std::int32_t* seed);
// One draw, passing seed 0 (initialisation from 0 on first use).
double ran0(RandomState& st);
double ran1(RandomState& st);
double ran2(RandomState& st);
double ran3(RandomState& st);

// A uniform generator over a state: uniformrandom or one of ran0 to ran3.
using UniformGenerator = double (*)(RandomState&);

// Exponential deviate of mean 1 from the uniform generator gen: -log(u) for
// the first draw u that does not count as zero under the tolerance zero
// (IsZeroWithin, zerotest.h: with 0 an exact test).
double expdev_base(RandomState& st, UniformGenerator gen, double zero);
// Standard normal deviate from gen, polar method without cache (the second
// deviate of the pair is discarded); a pair whose squared radius counts as
// zero under the tolerance is drawn again.
double gasdev_base(RandomState& st, UniformGenerator gen, double zero);

// The generator kinds of the array method random:
//   1 uniformrandom, 2-5 ran0-ran3, 6 normalrandom, 11 expdev over
//   uniformrandom, 12-15 expdev over ran0-ran3, 21 gasdev over
//   uniformrandom, 22-25 gasdev over ran0-ran3.
bool IsRandomKind(int kind);
// Fills out[0..n-1] in order with one draw each of the kind's generator
// (zero: the tolerance of the exponential and normal deviates). A kind
// without a generator writes nothing and gives false.
bool FillRandom(RandomState& st, int kind, double* out, std::int64_t n, double zero);
// Seeds the kind's generator: kinds 1 and 6 through initrandom (both the one
// shared state); kinds 2-5 call ran0-ran3 with -|seed| truncated toward zero
// (saturating at -2^31) and discard the draw, so a seed of magnitude below 1
// does not restart them; other kinds do nothing. A NaN or infinite seed
// changes nothing and gives false.
bool SeedRandom(RandomState& st, int kind, double seed);

}  // namespace zbl
