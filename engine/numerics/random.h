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
// All generator state of the process is one record in random.cpp; the engine
// has one thread and takes no locks. ResetRandomState returns every generator
// to its state at process start.
#pragma once

#include <cstdint>

namespace zbl {

// Every generator back to its state at process start.
void ResetRandomState();

// Seeds the system generator: state = floor(fmod(|seed|, 62748517)), and a
// pending second normal deviate is dropped. A NaN or infinite seed changes
// nothing and gives false (it would leave no whole-number state).
bool initrandom(double seed);

// Next value of the system generator, in [0, 1); 0 exactly when the new state
// is 0.
double uniformrandom();
// Standard normal deviate by the polar method, pairs cached.
double normalrandom();

// Seeding entry points: a negative seed, or the first use of the generator,
// (re)initialises it from the seed; ran0, ran1 and ran3 then set the seed to
// 1, ran2 stores its running value there. Each call also returns one draw in
// [0, 1).
double ran0(std::int32_t* seed);
double ran1(std::int32_t* seed);
double ran2(std::int32_t* seed);
double ran3(std::int32_t* seed);
// One draw, passing seed 0 (initialisation from 0 on first use).
double ran0();
double ran1();
double ran2();
double ran3();

// Exponential deviate of mean 1 from the uniform generator gen: -log(u) for
// the first draw u that is not zero.
double expdev_base(double (*gen)());
// Standard normal deviate from gen, polar method without cache (the second
// deviate of the pair is discarded).
double gasdev_base(double (*gen)());
double expdev();   // over uniformrandom
double expdev0();  // over ran0() ...
double expdev1();
double expdev2();
double expdev3();
double gasdev();
double gasdev0();
double gasdev1();
double gasdev2();
double gasdev3();

// The generator kinds of the array method random:
//   1 uniformrandom, 2-5 ran0-ran3, 6 normalrandom, 11 expdev,
//   12-15 expdev0-expdev3, 21 gasdev, 22-25 gasdev0-gasdev3.
bool IsRandomKind(int kind);
// Fills out[0..n-1] in order with one draw each of the kind's generator.
// A kind without a generator writes nothing and gives false.
bool FillRandom(int kind, double* out, std::int64_t n);
// Seeds the kind's generator: kinds 1 and 6 through initrandom (both the one
// shared state); kinds 2-5 call ran0-ran3 with -|seed| truncated toward zero
// (saturating at -2^31) and discard the draw, so a seed of magnitude below 1
// does not restart them; other kinds do nothing. A NaN or infinite seed
// changes nothing and gives false.
bool SeedRandom(int kind, double seed);

}  // namespace zbl
