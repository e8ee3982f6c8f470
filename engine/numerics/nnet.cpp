/*
 * Trains and evaluates a feed-forward network whose units are numbered so that connections run
 * from lower to higher numbers: unit 0 is a constant 1, then come inputs, hidden units and
 * outputs. A forward pass adds a case's error, a backward pass adds its slopes, and the
 * variable-metric search repeats both over the training set. NetDefine must come first, then
 * NetSetTraining, before training, criterion or test calls are accepted. Every pass overwrites the
 * weights, outputs and sums inside NetState, so one state cannot serve two computations at once. A
 * second-derivative matrix is built from the same passes for networks without hidden-to-hidden
 * connections.
 */
#include "nnet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "z4math.h"

namespace zbl {

namespace {

// Beyond 15 either way the result is exactly 0 or 1, which makes both derivative functions below
// exactly 0 there. A NaN passes both tests and reaches z4exp.
double Sigmoid(double x) {
    if (x < -15.0) return 0.0;
    if (x > 15.0) return 1.0;
    return 1.0 / (1.0 + z4exp(-x));
}
// Takes the unit's output y = Sigmoid(x), not its net input x: y = 0.5 gives 0.25.
double SigmoidPrime(double y) {
    return (1.0 - y) * y;
}
// The second derivative with respect to the net input, again from the output y: 0 at y = 0.5, and
// 0.5 * 0.75 * 0.25 = 0.09375 at y = 0.25.
double SigmoidPrimePrime(double y) {
    return (1.0 - 2.0 * y) * (1.0 - y) * y;
}

// The entropy error is measured relative to the target, so it is about 0 at y = t. The guards on t
// leave out the terms whose limit is 0 and which would divide by 0. The 1e-80 keeps the
// logarithm's argument above 0 when Sigmoid returned exactly 0 or 1: y = 0 with t = 1 costs about
// 184.2 instead of infinity.
double CaseError(const NetState& net, double y, double t) {
    if (!net.entropy) return (y - t) * (y - t);
    double e = 0.0;
    if (t > 0.0) e -= t * z4log((y + 1e-80) / t);
    if (t < 1.0) e -= (1.0 - t) * z4log((1.0 - y + 1e-80) / (1.0 - t));
    return e;
}

// Adds to totalError without clearing it, so the caller sets it to 0 before the first case. One
// ascending sweep is enough because NetDefine accepts only connections whose source is below their
// target. Here outputs[0] is not written; it keeps the 1 from NetDefine.
void ForwardPass(NetState& net, const double* input, const double* goal, double c) {
    for (int i = 0; i < net.ninputs; ++i) net.outputs[i + 1] = input[i];
    for (int j = net.firstHidden; j < net.nunits; ++j) {
        double s = 0.0;
        for (int a = net.nconn[j]; a < net.nconn[j + 1]; ++a)
            s += net.outputs[net.conn[a]] * net.wts[a];
        net.outputs[j] = j < net.nsunits ? Sigmoid(s) : s;
    }
    // Subtracting the largest output q makes every exponent at most 0 and the largest term 1, so
    // the exponentials cannot overflow and the sum is at least 1. Outputs 1000 and 999 become 1
    // and 0.368, giving probabilities 0.731 and 0.269.
    if (net.softmax) {
        double q = net.outputs[net.firstOutput];
        for (int k = net.firstOutput + 1; k < net.nunits; ++k) q = std::max(q, net.outputs[k]);
        double sum = 0.0;
        for (int k = net.firstOutput; k < net.nunits; ++k) {
            net.probs[k] = z4exp(net.outputs[k] - q);
            sum += net.probs[k];
        }
        for (int k = net.firstOutput; k < net.nunits; ++k) {
            net.probs[k] /= sum;
            const double t = goal[k - net.firstOutput];
            // A target of 0 contributes nothing, the limit of t log t, and skipping it avoids the
            // logarithm of 0.
            if (t > 0.0) net.totalError += c * t * z4log(t / net.probs[k]);
        }
    } else {
        for (int k = net.firstOutput; k < net.nunits; ++k)
            net.totalError += c * CaseError(net, net.outputs[k], goal[k - net.firstOutput]);
    }
}

// Must follow ForwardPass for the same case, whose outputs and probs it reads. It leaves in errors
// the derivative of the unweighted case error by each unit's net input; the case weight c enters
// only the slopes, which are added to and must be started by the caller.
void BackwardPass(NetState& net, const double* goal, double c) {
    double targetSum = 0.0;
    if (net.softmax)
        for (int k = net.firstOutput; k < net.nunits; ++k) targetSum += goal[k - net.firstOutput];
    for (int k = net.firstOutput; k < net.nunits; ++k) {
        const double t = goal[k - net.firstOutput];
        if (net.softmax) {
            // The derivative of the sum of t log(t / p) by output k is T p[k] - t with T the sum
            // of all targets, so targets need not add up to 1 here.
            net.errorSums[k] = targetSum * net.probs[k] - t;
        } else if (net.entropy) {
            // For a sigmoid output the factor y (1 - y) cancels against the denominator of the
            // entropy derivative, so no SigmoidPrime is applied.
            net.errorSums[k] = net.outputs[k] - t;
        } else {
            net.errorSums[k] = 2.0 * (net.outputs[k] - t);
            if (k < net.nsunits) net.errorSums[k] *= SigmoidPrime(net.outputs[k]);
        }
    }
    // Output sums were just assigned, hidden sums are only added to and need the reset. Sums of
    // the constant and input units also grow in the loop below but are not read by it.
    for (int j = net.firstHidden; j < net.firstOutput; ++j) net.errorSums[j] = 0.0;
    // Descending order matters: a unit's sum is complete only after all units it feeds, which have
    // higher numbers, have been handled.
    for (int j = net.nunits - 1; j >= net.firstHidden; --j) {
        net.errors[j] = net.errorSums[j];
        // Output units already had their derivative factor worked into errorSums above, so only
        // hidden units are multiplied here.
        if (j < net.firstOutput) net.errors[j] *= SigmoidPrime(net.outputs[j]);
        for (int a = net.nconn[j]; a < net.nconn[j + 1]; ++a) {
            net.errorSums[net.conn[a]] += net.errors[j] * net.wts[a];
            net.slopes[a] += c * net.errors[j] * net.outputs[net.conn[a]];
        }
    }
}

// The stored set is laid out case after case, so the returned pointer gives ninputs consecutive
// values. It is invalidated when NetSetTraining swaps in another set.
const double* CaseIn(const NetState& net, std::int64_t i) {
    return net.trainIn.data() + i * net.ninputs;
}
const double* CaseOut(const NetState& net, std::int64_t i) {
    return net.trainOut.data() + i * net.noutputs;
}

// Elements of work a case of a pass counts for the stop test: one per
// weight and per unit.
std::int64_t CaseWork(const NetState& net) {
    return std::int64_t{net.nweights} + net.nunits + 1;
}

// The criterion at p into *value, asking stop per block of cases.
KernelStatus Criterion(NetState& net, const double* p, double* value, StopTest stop) {
    // The passes read net.wts, not p, so the weights are copied in first. On a stop *value is left
    // unwritten.
    std::copy(p, p + net.nweights, net.wts.begin());
    net.totalError = 0.0;
    StopPacer pacer(stop);
    const std::int64_t work = CaseWork(net);
    for (std::int64_t i = 0; i < net.ntrain; ++i) {
        if (pacer.Ask(work)) return kStopped;
        ForwardPass(net, CaseIn(net, i), CaseOut(net, i), net.caseWeights[i]);
    }
    // The penalty covers all weights, including those from the constant unit: decay 0.01 with
    // weights 3 and -4 adds 0.01 * 25 = 0.25.
    double sum = 0.0;
    for (int a = 0; a < net.nweights; ++a) sum += p[a] * p[a];
    *value = net.totalError + net.decay * sum;
    return kFinished;
}

// The gradient at p into df, asking stop per block of cases.
KernelStatus Gradient(NetState& net, const double* p, double* df, StopTest stop) {
    std::copy(p, p + net.nweights, net.wts.begin());
    // Starting from the derivative of the decay term also discards the slopes of an earlier call;
    // for decay 0.01 and weight 3 the start is 0.06.
    for (int a = 0; a < net.nweights; ++a) net.slopes[a] = 2.0 * net.decay * p[a];
    net.totalError = 0.0;
    StopPacer pacer(stop);
    const std::int64_t work = 2 * CaseWork(net);
    for (std::int64_t i = 0; i < net.ntrain; ++i) {
        if (pacer.Ask(work)) return kStopped;
        ForwardPass(net, CaseIn(net, i), CaseOut(net, i), net.caseWeights[i]);
        BackwardPass(net, CaseOut(net, i), net.caseWeights[i]);
    }
    std::copy(net.slopes.begin(), net.slopes.begin() + net.nweights, df);
    return kFinished;
}

// Variable-metric minimisation with BFGS updates of the inverse Hessian
// (lower triangle), backtracking line search and restarts.
// NOLINTNEXTLINE(readability-function-size): Nash's Algorithm 21 as published
KernelStatus VariableMetric(NetState& net, int n, double* b, double* fmin, std::int64_t maxit,
                            StopTest stop) {
    // kStepRedn shrinks a rejected step, kAcctol is the share of the predicted decrease a step
    // must reach, and kReltest sets how small a move counts as none. A value at or below kAbstol,
    // or one not below kReltol times the previous one, counts as no further progress.
    constexpr double kStepRedn = 0.2, kAcctol = 0.0001, kReltest = 10.0;
    constexpr double kAbstol = 0.0001, kReltol = 0.99999999;
    std::vector<double> g(n), t(n), X(n), c(n);
    std::vector<std::vector<double>> B(n);
    for (int i = 0; i < n; ++i) B[i].assign(i + 1, 0.0);
    // Only the lower triangle is stored, row i with i + 1 elements; indices above the diagonal are
    // mirrored.
    auto Bij = [&](int i, int j) -> double& { return i >= j ? B[i][j] : B[j][i]; };

    double f = 0.0;
    if (Criterion(net, b, &f, stop).stopped()) return kStopped;
    *fmin = f;
    if (Gradient(net, b, g.data(), stop).stopped()) return kStopped;
    // ilast is the gradient count at the last restart. Setting ilast = gradcount is the request
    // for a restart: the next round then resets B to the identity and searches along the negative
    // gradient.
    std::int64_t gradcount = 1, iter = 1, ilast = gradcount;
    int count = 0;
    // The products with the inverse Hessian and its updates are n^2 each: a
    // network of many weights asks within them, per row.
    StopPacer pacer(stop);
    do {
        if (stop()) return kStopped;
        if (ilast == gradcount) {
            for (int i = 0; i < n; ++i) {
                if (pacer.Ask(i + 1)) return kStopped;
                for (int j = 0; j <= i; ++j) B[i][j] = (i == j) ? 1.0 : 0.0;
            }
        }
        // X and c keep the starting point and its gradient for this round. After an accepted step
        // both are reused, c for the gradient change and X for B times that change.
        std::copy(b, b + n, X.begin());
        std::copy(g.begin(), g.end(), c.begin());
        double gradproj = 0.0;
        for (int i = 0; i < n; ++i) {
            if (pacer.Ask(n)) return kStopped;
            double s = 0.0;
            for (int j = 0; j < n; ++j) s -= Bij(i, j) * g[j];
            t[i] = s;
            gradproj += s * g[i];
        }
        // gradproj is the slope along t; only a negative one promises a decrease. Zero, positive
        // and NaN slopes go to the else branch.
        if (gradproj < 0.0) {
            double steplength = 1.0;
            bool accpoint = false;
            do {
                count = 0;
                for (int i = 0; i < n; ++i) {
                    b[i] = X[i] + steplength * t[i];
                    // Adding 10 to both sides hides changes below roughly 1e-15, so a coordinate
                    // near 0 can count as unmoved. When all n count, the search ends without
                    // evaluating the point.
                    if (kReltest + X[i] == kReltest + b[i]) ++count;
                }
                if (count < n) {
                    if (Criterion(net, b, &f, stop).stopped()) return kStopped;
                    // With *fmin = 2, slope -4 and step 0.2, f must be at most 2 - 0.00008 =
                    // 1.99992. A NaN value is refused like a value too high, and the steps run 1,
                    // 0.2, 0.04 and so on.
                    accpoint = !std::isnan(f) && f <= *fmin + gradproj * steplength * kAcctol;
                    if (!accpoint) steplength *= kStepRedn;
                }
                // A direction with infinite or NaN parts never reaches a
                // point that does not move: at a step of 0 the search ends
                // where it started.
                if (!(steplength > 0.0)) {
                    std::copy(X.begin(), X.end(), b);
                    f = *fmin;
                    count = n;
                }
            } while (!(count == n || accpoint));
            const bool enough = f > kAbstol && f < kReltol * *fmin;
            // From here count == n means that the round brought no useful progress, whether the
            // point stood still or the value hardly fell.
            if (!enough) count = n;
            if (count < n) {
                *fmin = f;
                if (Gradient(net, b, g.data(), stop).stopped()) return kStopped;
                ++gradcount;
                ++iter;
                double d1 = 0.0;
                for (int i = 0; i < n; ++i) {
                    // t becomes the step really taken and c the change of the gradient over it; d1
                    // is their product.
                    t[i] *= steplength;
                    c[i] = g[i] - c[i];
                    d1 += t[i] * c[i];
                }
                // Only a positive d1 keeps the updated B positive definite, and it is also the
                // divisor below. Otherwise the update is dropped and a restart requested.
                if (d1 > 0.0) {
                    double d2 = 0.0;
                    for (int i = 0; i < n; ++i) {
                        if (pacer.Ask(n)) return kStopped;
                        double s = 0.0;
                        for (int j = 0; j < n; ++j) s += Bij(i, j) * c[j];
                        X[i] = s;
                        d2 += s * c[i];
                    }
                    // The BFGS update with X = B c. For n = 1, B = 1, t = 1, c = 2: d1 = 2, X = 2,
                    // d2 = 1 + 4 / 2 = 3, and B gains (3 - 2 - 2) / 2 = -0.5, giving 0.5 = t / c.
                    d2 = 1.0 + d2 / d1;
                    for (int i = 0; i < n; ++i) {
                        if (pacer.Ask(i + 1)) return kStopped;
                        for (int j = 0; j <= i; ++j)
                            B[i][j] += (d2 * t[i] * t[j] - X[i] * t[j] - t[i] * X[j]) / d1;
                    }
                } else {
                    ilast = gradcount;
                }
            } else if (ilast < gradcount) {
                // Progress ended with an updated B, so the search gets another round from the
                // identity; clearing count keeps the loop running. If B was already fresh, count
                // stays n and the loop ends.
                count = 0;
                ilast = gradcount;
            }
        } else {
            count = 0;
            // With B the identity the slope is minus the squared gradient length, so failing the
            // test means a zero or NaN gradient and the search ends. With an updated B the
            // direction is at fault, and a restart is requested instead.
            if (ilast == gradcount) {
                count = n;
            } else {
                ilast = gradcount;
            }
        }
        // iter starts at 1 and grows per accepted step, so maxit = 100 allows 99 of them. The test
        // comes after the round, so one round runs even for maxit below 1.
        if (iter >= maxit) break;
        // Forces a restart once more than 2n gradients have passed since the last one: for n = 3,
        // at the seventh.
        if (gradcount - ilast > 2 * std::int64_t{n}) ilast = gradcount;
    } while (count != n || ilast != gradcount);
    // The criterion of the weights returned, so that both belong together.
    return Criterion(net, b, fmin, stop);
}

// The curvature terms of a case for the Hessian, after its forward pass: of
// the criterion at each output, or with softmax the output weights of each
// unit weighted by the probabilities (W: the output weights, nu x nu).
void CaseCurvatures(const NetState& net, const double* goal, const std::vector<double>& W,
                    std::vector<double>& h) {
    const int nu = net.nunits;
    const auto& y = net.outputs;
    // Without softmax h[k] is the second derivative of output k's error by its net input. Linear
    // outputs are tested first, giving 2 whatever entropy says.
    if (!net.softmax) {
        for (int k = net.firstOutput; k < nu; ++k) {
            if (net.linout) {
                h[k] = 2.0;
            } else if (net.entropy) {
                h[k] = y[k] * (1.0 - y[k]);
            } else {
                // The product rule applied to 2 (y - t) y': for y = 0.5 and t = 1 the first term
                // is 0 and the second 2 * 0.0625 = 0.125.
                h[k] = 2.0 * SigmoidPrimePrime(y[k]) * (y[k] - goal[k - net.firstOutput]) +
                       2.0 * SigmoidPrime(y[k]) * SigmoidPrime(y[k]);
            }
        }
        return;
    }
    for (int j = 0; j < nu; ++j) {
        // The mean weight from unit j to the outputs: weights 1 and 3 with probabilities 0.25 and
        // 0.75 give 2.5. Units that feed no output get 0.
        double s = 0.0;
        for (int k = net.firstOutput; k < nu; ++k)
            s += W[static_cast<std::size_t>(j) * nu + k] * net.probs[k];
        h[j] = s;
    }
}

// The exact Hessian over the training set, row by row into out; stop is
// asked per block of cases.
KernelStatus Hessian(NetState& net, const double* p, double* out, StopTest stop) {
    std::copy(p, p + net.nweights, net.wts.begin());
    const int nu = net.nunits, nw = net.nweights;
    std::vector<double> H(static_cast<std::size_t>(nw) * (nw + 1) / 2, 0.0);
    // Packed lower triangle, valid only for a >= b: element (2, 1) lies at 3 + 1 = 4.
    auto Hab = [&](int a, int b) -> double& {
        return H[static_cast<std::size_t>(a) * (a + 1) / 2 + b];
    };
    std::vector<double> W(static_cast<std::size_t>(nu) * nu, 0.0), h(nu, 0.0);
    auto w = [&](int j, int k) -> double& { return W[static_cast<std::size_t>(j) * nu + k]; };
    for (int k = net.firstOutput; k < nu; ++k)
        for (int a = net.nconn[k]; a < net.nconn[k + 1]; ++a) w(net.conn[a], k) = net.wts[a];
    // nconn finds the connections of a unit; target is the reverse, the unit each connection leads
    // into.
    std::vector<int> target(nw);
    for (int j = net.firstHidden; j < nu; ++j)
        for (int a = net.nconn[j]; a < net.nconn[j + 1]; ++a) target[a] = j;

    StopPacer pacer(stop);
    const std::int64_t work = 2 * CaseWork(net) + std::int64_t{nw} * (nw + 1) / 2;
    for (std::int64_t cs = 0; cs < net.ntrain; ++cs) {
        if (pacer.Ask(work)) return kStopped;
        const double c = net.caseWeights[cs];
        const double* goal = CaseOut(net, cs);
        net.totalError = 0.0;
        // Both passes run with weight 1 because the case weight c is applied once, when v is added
        // to the matrix.
        ForwardPass(net, CaseIn(net, cs), goal, 1.0);
        BackwardPass(net, goal, 1.0);
        const auto& y = net.outputs;
        const auto& d = net.errors;
        const auto& pr = net.probs;
        CaseCurvatures(net, goal, W, h);
        for (int a = 0; a < nw; ++a) {
            const int i = target[a], r = net.conn[a];
            const bool iOut = i >= net.firstOutput;
            for (int b = 0; b <= a; ++b) {
                const int j = target[b], q = net.conn[b];
                const bool jOut = j >= net.firstOutput;
                double v = 0.0;
                if (iOut && jOut) {
                    // Without softmax each output's error depends on its own net input only, so
                    // weights into different outputs have no joint curvature.
                    if (!net.softmax) {
                        if (i == j) v = h[i] * y[r] * y[q];
                    } else {
                        // The factor is the derivative of probability i by output j: probabilities
                        // 0.3 and 0.7 give 0.21 for equal outputs and -0.21 across.
                        v = y[r] * y[q] * ((i == j ? pr[i] : 0.0) - pr[i] * pr[j]);
                    }
                } else if (!iOut && !jOut) {
                    // Both connections lead into hidden units. D is the output error carried back
                    // to unit i, needed only when both share that unit; S joins the two units'
                    // effects through all outputs.
                    double D = 0.0, S = 0.0;
                    for (int k = net.firstOutput; k < nu; ++k) {
                        D += d[k] * w(i, k);
                        S += w(i, k) * w(j, k) * (net.softmax ? pr[k] : h[k]);
                    }
                    // Subtracting the product of the mean weights turns the weighted sum of
                    // products into a covariance under the probabilities.
                    if (net.softmax) S -= h[i] * h[j];
                    v = y[r] * y[q] *
                        (SigmoidPrime(y[i]) * SigmoidPrime(y[j]) * S +
                         (i == j ? SigmoidPrimePrime(y[i]) * D : 0.0));
                } else if (!iOut && jOut) {
                    const double A = net.softmax ? pr[j] * (w(i, j) - h[i]) : w(i, j) * h[j];
                    v = SigmoidPrime(y[i]) * y[r] * (y[q] * A + (q == i ? d[j] : 0.0));
                } else {
                    // Connection a leads into output i and b into hidden unit j. The extra d[i]
                    // appears when a starts at that same unit j, because its weight then also
                    // scales the error carried back to j.
                    const double A = net.softmax ? pr[i] * (w(j, i) - h[j]) : w(j, i) * h[i];
                    v = SigmoidPrime(y[j]) * y[q] * (y[r] * A + (r == j ? d[i] : 0.0));
                }
                Hab(a, b) += c * v;
            }
        }
    }
    // The decay term's second derivative is 2 decay for each weight by itself and 0 between
    // different weights.
    for (int a = 0; a < nw; ++a) Hab(a, a) += 2.0 * net.decay;
    for (int a = 0; a < nw; ++a) {
        // A row of the full matrix written.
        if (pacer.Ask(nw)) return kStopped;
        for (int b = 0; b < nw; ++b)
            out[static_cast<std::size_t>(a) * nw + b] = Hab(std::max(a, b), std::min(a, b));
    }
    return kFinished;
}

// Returns "" when training data fit the network. Comparing the counts recorded with the set
// catches a network redefined with other input or output counts; hidden units may change freely.
std::string TrainingMatches(const NetState& net, const char* op) {
    if (!net.defined) return std::string(op) + ": no network defined";
    if (!net.trained || net.trainInputs != net.ninputs || net.trainOutputs != net.noutputs) {
        return std::string(op) + ": training set does not match network";
    }
    return {};
}

}  // namespace

// All checks come before the first assignment, so a refused definition leaves the previous network
// intact.
std::string NetDefine(NetState& net, const NetDefinition& def) {
    if (def.ninputs < 0 || def.nhidden < 0 || def.noutputs < 1) {
        return "nnrsetnet: unit counts must be >= 0 with at least one output";
    }
    // The extra 1 is the constant unit 0. With 2 inputs, 3 hidden units and 1 output there are 7
    // units, the first hidden is 3 and the output is 6.
    const std::int64_t units = def.ninputs + def.nhidden + def.noutputs + 1;
    if (units > kNetMaxUnits) return "Too many units";
    const std::int64_t firstHidden = def.ninputs + 1, firstOutput = def.ninputs + 1 + def.nhidden;
    if (static_cast<std::int64_t>(def.nconn.size()) < units + 1) {
        return "nnrsetnet: rows(nconn) < units + 1";
    }
    // The constant and input units receive no connections, so their ranges must be empty. With the
    // ordering check that follows, this also rules out negative offsets.
    for (std::int64_t j = 0; j <= firstHidden; ++j)
        if (def.nconn[j] != 0) return "nnrsetnet: nconn must be 0 up to the first hidden unit";
    for (std::int64_t j = 0; j < units; ++j)
        if (def.nconn[j + 1] < def.nconn[j]) return "nnrsetnet: nconn must not decrease";
    const std::int64_t nweights = def.nconn[units];
    if (nweights > kNetMaxWeights) return "nnrsetnet: more than 3334 connections";
    if (static_cast<std::int64_t>(def.conn.size()) < nweights)
        return "nnrsetnet: rows(conn) < nconn[units]";
    for (std::int64_t j = firstHidden; j < units; ++j)
        for (std::int64_t a = def.nconn[j]; a < def.nconn[j + 1]; ++a)
            if (def.conn[a] < 0 || def.conn[a] >= j)
                return "nnrsetnet: connection source not below its target";
    // Outputs are either all linear or all sigmoid; hidden units are always sigmoid.
    if (def.nsunits != firstOutput && def.nsunits != units) {
        return "nnrsetnet: param[3] must be the first output unit or the unit count";
    }
    net.defined = true;
    net.nunits = static_cast<int>(units);
    net.ninputs = static_cast<int>(def.ninputs);
    net.firstHidden = static_cast<int>(firstHidden);
    net.firstOutput = static_cast<int>(firstOutput);
    net.noutputs = static_cast<int>(def.noutputs);
    net.nsunits = static_cast<int>(def.nsunits);
    net.nweights = static_cast<int>(nweights);
    net.entropy = def.entropy;
    net.softmax = def.softmax;
    net.linout = net.nsunits < net.nunits;
    net.decay = def.decay;
    net.totalError = 0.0;
    net.outputs.fill(0.0);
    net.outputs[0] = 1.0;
    net.nconn.fill(0);
    for (std::int64_t j = 0; j <= units; ++j) net.nconn[j] = static_cast<int>(def.nconn[j]);
    for (std::int64_t a = 0; a < nweights; ++a) net.conn[a] = static_cast<int>(def.conn[a]);
    return {};
}

std::string NetSetTraining(NetState& net, std::int64_t ntr, const double* xy, std::int64_t nxy,
                           const double* weights, std::int64_t nweights, StopTest stop,
                           bool* stopped) {
    // A stop also returns "", so the caller has to look at *stopped to tell it from success.
    if (stopped != nullptr) *stopped = false;
    if (!net.defined) return "nnrsettrain: no network defined";
    if (ntr < 1) return "nnrsettrain: ntr < 1";
    const std::int64_t cols = net.ninputs + net.noutputs;
    if (nxy < ntr * cols) return "nnrsettrain: xy holds fewer than ntr * (inputs + outputs) values";
    if (nweights < ntr) return "nnrsettrain: fewer weights than cases";
    // The new set is made beside the old one, case by case into reserved
    // room (no fill first), so that a stop leaves the network as it was.
    std::vector<double> in, out, w;
    in.reserve(static_cast<std::size_t>(ntr * net.ninputs));
    out.reserve(static_cast<std::size_t>(ntr * net.noutputs));
    w.reserve(static_cast<std::size_t>(ntr));
    const std::int64_t nin = net.ninputs, nout = net.noutputs;
    // xy is column-major with ntr rows, inputs before outputs, and is turned into case order here.
    // With ntr = 100 and 2 inputs, the first output of case 5 is read from xy[205].
    const KernelStatus copied = ForEachStopBlock(ntr, stop, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i)
            for (std::int64_t j = 0; j < nin; ++j) in.push_back(xy[j * ntr + i]);
        for (std::int64_t i = lo; i < hi; ++i)
            for (std::int64_t j = 0; j < nout; ++j) out.push_back(xy[(nin + j) * ntr + i]);
        w.insert(w.end(), weights + lo, weights + hi);
    });
    if (copied.stopped()) {
        if (stopped != nullptr) *stopped = true;
        return {};
    }
    // The first change to the network; swapping hands over the finished vectors without copying,
    // and the old ones are released on return.
    net.ntrain = ntr;
    net.trainIn.swap(in);
    net.trainOut.swap(out);
    net.caseWeights.swap(w);
    net.trained = true;
    net.trainInputs = net.ninputs;
    net.trainOutputs = net.noutputs;
    return {};
}

KernelStatus NetTrain(NetState& net, std::int64_t n, double* b, double* fmin, std::int64_t maxit,
                      std::string* error, StopTest stop) {
    *error = TrainingMatches(net, "nnrdovm");
    // A fault is reported through *error together with kFinished, so the status alone does not
    // show that training ran. Once n equals nweights, the later cast to int cannot lose anything.
    if (error->empty() && n != net.nweights) *error = "nnrdovm: param[0] <> number of weights";
    if (error->empty() && n < 1) *error = "nnrdovm: the network has no weights";
    if (!error->empty()) return kFinished;
    return VariableMetric(net, static_cast<int>(n), b, fmin, maxit, stop);
}

std::string NetCriterion(NetState& net, const double* p, std::int64_t nw, double* value,
                         double* gradient) {
    if (std::string e = TrainingMatches(net, "nnr"); !e.empty()) return e;
    if (nw != net.nweights) return "nnr: wrong number of weights";
    // Both calls use the same p, so value and gradient belong together; the gradient needs room
    // for one element per weight.
    static_cast<void>(Criterion(net, p, value, StopTest()));
    static_cast<void>(Gradient(net, p, gradient, StopTest()));
    return {};
}

namespace {

// The fault of NetTest's arguments, "" when none.
std::string NetTestFault(const NetState& net, std::int64_t ntest, std::int64_t nout,
                         std::int64_t nxy, std::int64_t nw) {
    if (!net.defined || net.nweights == 0) return "nnrtest: no network defined";
    if (std::string e = TrainingMatches(net, "nnrtest"); !e.empty()) return e;
    if (nout != net.noutputs) return "nnrtest: param[1] <> number of outputs";
    if (nw != net.nweights) return "nnrtest: rows(wts) <> number of weights";
    if (ntest < 0 || nxy < ntest * net.ninputs)
        return "nnrtest: xy holds fewer than param[0] * inputs values";
    // The curvature formulas follow a hidden unit straight to the outputs, so a hidden unit fed by
    // another hidden unit is refused. Direct input-to-output connections are allowed.
    for (int j = net.firstHidden; j < net.firstOutput; ++j)
        for (int a = net.nconn[j]; a < net.nconn[j + 1]; ++a)
            if (net.conn[a] >= net.firstHidden)
                return "nnrtest: the Hessian needs a layered network";
    return {};
}

}  // namespace

KernelStatus NetTest(NetState& net, std::int64_t ntest, std::int64_t nout, const double* xy,
                     std::int64_t nxy, const double* wts, std::int64_t nw, double* out,
                     double* hess, std::string* error, StopTest stop) {
    *error = NetTestFault(net, ntest, nout, nxy, nw);
    if (!error->empty()) return kFinished;
    // The predictions use the caller's wts, whatever weights an earlier training run left in the
    // network.
    std::copy(wts, wts + nw, net.wts.begin());
    // ForwardPass wants targets for its error sum, but that sum is not used here, so the constant
    // 0.5 has no effect on the predictions.
    std::vector<double> input(static_cast<std::size_t>(net.ninputs)),
        goal(static_cast<std::size_t>(net.noutputs), 0.5);
    // A case's forward pass is one element of work per weight and unit,
    // besides its inputs read and its outputs written.
    StopPacer pacer(stop);
    const std::int64_t work = CaseWork(net) + net.ninputs + net.noutputs;
    for (std::int64_t i = 0; i < ntest; ++i) {
        if (pacer.Ask(work)) return kStopped;
        for (int j = 0; j < net.ninputs; ++j) input[j] = xy[j * ntest + i];
        net.totalError = 0.0;
        ForwardPass(net, input.data(), goal.data(), 1.0);
        for (int k = 0; k < net.noutputs; ++k) {
            const int u = net.firstOutput + k;
            // out is column-major, ntest rows by noutputs columns, like xy.
            out[k * ntest + i] = net.softmax ? net.probs[u] : net.outputs[u];
        }
    }
    // The Hessian is taken over the stored training set, not the test cases, so it is computed
    // even for ntest = 0. A stop in it leaves the predictions already written.
    return Hessian(net, wts, hess, stop);
}

}  // namespace zbl
