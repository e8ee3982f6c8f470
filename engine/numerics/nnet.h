// The feed-forward neural network of the process: one layer of logistic
// hidden units, optional skip-layer connections, linear, logistic or softmax
// outputs, fitted by least squares, entropy or the softmax criterion with
// case weights and weight decay; a variable-metric (BFGS) minimiser with
// backtracking line search; predictions and the exact Hessian of the
// criterion.
// Ripley, Pattern Recognition and Neural Networks (1996), ch. 5, and the
// minimiser of Nash, Compact Numerical Methods (1990), Algorithm 21.
//
// The state (definition, training set, pass values) is a NetState that the
// caller owns and passes to every call; it persists between calls. Every call
// validates its sizes against the state first and returns an error text
// without changing anything when they do not agree; an empty text means
// success.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "xstop.h"

namespace zbl {

inline constexpr int kNetMaxUnits = 100;     // bias unit included
inline constexpr int kNetMaxWeights = 3334;  // connections

// A network definition as the caller gives it.
struct NetDefinition {
    std::int64_t ninputs = 0, nhidden = 0, noutputs = 0;
    std::int64_t nsunits = 0;  // units below it are logistic
    bool entropy = false, softmax = false;
    double decay = 0.0;
    std::vector<std::int64_t> nconn;  // first connection of each unit, then the total
    std::vector<std::int64_t> conn;   // source unit of each connection
};

// A network with its training set and the values of the last pass; a
// default-constructed state has no network.
struct NetState {
    // Definition.
    bool defined = false;
    int nunits = 0, ninputs = 0, firstHidden = 0, firstOutput = 0, noutputs = 0, nsunits = 0;
    int nweights = 0;
    bool entropy = false, softmax = false, linout = false;
    double decay = 0.0;
    std::array<int, kNetMaxUnits + 1> nconn{};
    std::array<int, kNetMaxWeights> conn{};
    // Pass values.
    double totalError = 0.0;
    std::array<double, kNetMaxUnits> outputs{}, probs{}, errorSums{}, errors{};
    std::array<double, kNetMaxWeights> wts{}, slopes{};
    // Training set, with the counts it was made for.
    bool trained = false;
    int trainInputs = 0, trainOutputs = 0;
    std::int64_t ntrain = 0;
    std::vector<double> trainIn, trainOut, caseWeights;  // row per case

    void Reset() { *this = NetState{}; }
};

// Replaces the network after checking every table: at most 100 units,
// nconn with units + 1 non-decreasing starts that are 0 up to the first
// hidden unit, at most 3334 connections, every source below its target, and
// nsunits the first output unit or the unit count.
std::string NetDefine(NetState& net, const NetDefinition& def);

// Replaces the training set: ntr cases, xy read column by column (the input
// columns, then the target columns, each ntr values), one weight per case.
// stop is asked per block of 64 K cases; when it says stop, *stopped (when
// given) becomes true and the network keeps its former training set.
std::string NetSetTraining(NetState& net, std::int64_t ntr, const double* xy, std::int64_t nxy,
                           const double* weights, std::int64_t nweights, StopTest stop = {},
                           bool* stopped = nullptr);

// Trains from the starting weights b (n = the network's number of weights),
// at most maxit iterations: b receives the final weights and fmin the
// criterion there; *error the fault of the arguments ("" when none, then
// nothing was trained). stop is asked before every iteration, per block of
// cases of every pass over the training set and per block of rows of the
// products with the inverse Hessian and its updates; when it says stop the
// training ends there, stopped (b and fmin then unfinished).
KernelStatus NetTrain(NetState& net, std::int64_t n, double* b, double* fmin, std::int64_t maxit,
                      std::string* error, StopTest stop = {});

// Predictions for ntest cases of xy (read column by column, one column per
// input) with the weights wts (nw = the number of weights), into out
// (ntest x nout, nout = the number of outputs, column by column), and the
// Hessian of the training criterion at wts into hess (nw x nw); *error the
// fault of the arguments ("" when none, then nothing was computed). stop is
// asked per block of cases of the predictions (a case counts its weights,
// units, inputs and outputs) and of the Hessian, and per block of its rows
// written; when it says stop the run ends there, stopped.
KernelStatus NetTest(NetState& net, std::int64_t ntest, std::int64_t nout, const double* xy,
                     std::int64_t nxy, const double* wts, std::int64_t nw, double* out,
                     double* hess, std::string* error, StopTest stop = {});

// The criterion and its gradient at the weights p over the training set
// (for tests and the minimiser).
std::string NetCriterion(NetState& net, const double* p, std::int64_t nw, double* value,
                         double* gradient);

}  // namespace zbl
