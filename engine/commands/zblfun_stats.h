// Handlers of the random number, sequence and moment commands: uniform,
// normal, randomize, aseq, mseq, mean, var, median and cov.
//
// uniform(e1, ..., ek) and normal(e1, ..., ek), k = 1 to 8: a new array of
// the rounded extents (each at least 1, at most 2^31 - 1 elements in all),
// filled in storage order with uniform draws in [0, 1) or standard normal
// draws of the process's one generator state (engine/numerics/random.h);
// results "runif" and "rnorm". randomize(seed) seeds that state from a
// finite seed and returns nothing; a NaN or infinite seed is refused with
// 1014 and leaves the state as it was.
// aseq(start, n, step) and mseq(start, n, factor): an n x 1 column, n
// rounded. mean(x, d, g) and var(x, d, g): along the 1-based dimension d
// (the first without d), by the groups of g (truncated toward zero, >= 0),
// with the group rules of the reductions. median(x, flag): column medians;
// cov(x, m): per layer the covariance matrix of the columns, leaving out the
// rows whose flag in m is not 0 pair by pair. The work and its own errors
// are the methods' of ZblReal<double> (xreal.h).
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* runif(Liste<ZblObject*>* args);
ZblObject* rnorm(Liste<ZblObject*>* args);
ZblObject* InitRandom(Liste<ZblObject*>* args);
ZblObject* xaAseq(Liste<ZblObject*>* args);
ZblObject* xaMseq(Liste<ZblObject*>* args);
ZblObject* xaMean(Liste<ZblObject*>* args);
ZblObject* xaVar(Liste<ZblObject*>* args);
ZblObject* xaMedian(Liste<ZblObject*>* args);
ZblObject* xaCov(Liste<ZblObject*>* args);

}  // namespace zbl
