// Neural-network methods of numeric arrays: the shape tests and the
// marshalling around nnet.h (the process's trained network) and nnfunc.h
// (networks given as tables). Each records its first failure in globalError
// (code 21 for the trained network, 3 or 18 for the tables) and then returns
// false with its outputs unchanged.
#pragma once

#include "xreal.h"

namespace zbl {

bool NnrSetNetOf(const ZblReal<double>& param, const ZblReal<double>& nconn,
                 const ZblReal<double>& conn);
bool NnrSetTrainOf(const ZblReal<double>& ntr, const ZblReal<double>& xy,
                   const ZblReal<double>& weights);
// The trained weights (wts's shape) and the criterion there (1 x 1).
bool NnrDovmOf(const ZblReal<double>& param, const ZblReal<double>& wts, ZblReal<double>& nwts,
               ZblReal<double>& nval);
// Predictions (rows(xy) x param[1]) and the Hessian (rows(wts) x rows(wts)).
bool NnrTestOf(const ZblReal<double>& param, const ZblReal<double>& xy, const ZblReal<double>& wts,
               ZblReal<double>& result, ZblReal<double>& hess);

// Evaluation order of the connection table w (u's shape is tested only).
bool NnInitOf(const ZblReal<double>& w, const ZblReal<double>& u, ZblReal<double>& order);
// Outputs of the table network for every row of x.
bool NnFuncOf(const ZblReal<double>& w, const ZblReal<double>& u, const ZblReal<double>& x,
              ZblReal<double>& out);
// Positions fitted to target distances, and the terms of the fit.
bool NnVisuOf(const ZblReal<double>& d, const ZblReal<double>& p, ZblReal<double>& xvd,
              ZblReal<double>& ver);

}  // namespace zbl
