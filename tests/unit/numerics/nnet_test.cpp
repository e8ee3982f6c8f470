/*
 * Checks the feed-forward network kernels, the network described by a connection table, and the
 * placing of points by their distances. The trained networks live in a NetState that is filled in
 * order: NetDefine sets the structure, NetSetTraining copies cases that fit its counts, and the
 * criterion, training and test kernels then work on both. The derivatives are compared with finite
 * differences, and stop counters interrupt the long runs at each of their questions. Faults come
 * back as text, with an empty string for success, while a stop is reported apart from them.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nnet.h"
#include "nnfunc.h"

namespace zbl {
namespace {

// The kernels without a stop test run to their end: their argument fault
// ("" when none), with the status checked.
std::string NetTest(NetState& net, std::int64_t ntest, std::int64_t nout, const double* xy,
                    std::int64_t nxy, const double* wts, std::int64_t nw, double* out,
                    double* hess) {
    std::string e;
    // The qualified name reaches the kernel and not this wrapper, since a declaration made
    // directly in zbl is found ahead of one in the unnamed namespace. Without zbl:: the wrapper's
    // name would hide it.
    EXPECT_FALSE(zbl::NetTest(net, ntest, nout, xy, nxy, wts, nw, out, hess, &e).stopped());
    return e;
}

std::string NetworkOutputs(const double* w, std::int64_t K, const double* u, std::int64_t U,
                           const double* x, std::int64_t N, std::int64_t P,
                           std::vector<double>& out, std::int64_t& outputs) {
    std::string e;
    // The count comes first because the caller must size the result, N rows for each output,
    // before the kernel fills it. This step also finds the faults of the table, and the kernel
    // runs only when there are none.
    outputs = zbl::NetworkOutputCount(w, K, u, U, P, &e);
    out.assign(static_cast<std::size_t>(N * outputs), 0.0);
    if (e.empty()) {
        EXPECT_FALSE(zbl::NetworkOutputs(w, K, u, U, x, N, P, out.data()).stopped());
    }
    return e;
}

// 2 inputs, 2 hidden units, `outputs` outputs, all layers fully connected,
// plus skip-layer connections from the inputs to the outputs when skip.
NetDefinition Layered(int outputs, bool logisticOut, bool entropy, bool softmax, double decay,
                      bool skip) {
    NetDefinition d;
    d.ninputs = 2;
    d.nhidden = 2;
    d.noutputs = outputs;
    // Unit 0 is the bias, 1 and 2 are the inputs, 3 and 4 the hidden units, and the outputs start
    // at 5.
    const int units = 1 + 2 + 2 + outputs, firstOutput = 5;
    // Units from nsunits on are linear. Setting it to the unit count leaves no linear unit, and
    // setting it to 5 makes just the outputs linear.
    d.nsunits = logisticOut ? units : firstOutput;
    d.entropy = entropy;
    d.softmax = softmax;
    d.decay = decay;
    d.nconn.assign(units + 1, 0);
    // The bias and the inputs receive no connections, so nconn stays 0 up to entry 3 and the loop
    // starts at the first hidden unit.
    for (int j = 3; j < units; ++j) {
        const std::vector<int> sources =
            j < firstOutput ? std::vector<int>{0, 1, 2}
                            : (skip ? std::vector<int>{0, 1, 2, 3, 4} : std::vector<int>{0, 3, 4});
        for (int s : sources) d.conn.push_back(s);
        // The sources of unit j are the entries of conn from nconn[j] up to, but not including,
        // nconn[j + 1]. For one output without skip connections nconn ends as 0, 0, 0, 0, 3, 6, 9,
        // and its last entry is the number of weights.
        d.nconn[j + 1] = static_cast<std::int64_t>(d.conn.size());
    }
    return d;
}

struct Data {
    std::int64_t n;
    // xy is stored by columns: n values of the first input, n of the second, then n for each
    // target. w holds one weight per case.
    std::vector<double> xy, w;
};

// Cases on a 4 x 4 grid in [0, 1]^2; targets in [0, 1] (probabilities that
// sum to 1 for two outputs).
Data Cases(int outputs, bool binary) {
    Data d{16, {}, {}};
    std::vector<double> x1, x2, t1, t2;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            x1.push_back(i / 3.0);
            x2.push_back(j / 3.0);
            // The test on i + j is x1 + x2 >= 1 in whole numbers, so rounding of the thirds cannot
            // move a case across the border. The other targets run from 0.2 to 0.8 and stay clear
            // of 0 and 1.
            const double p = binary ? ((i + j >= 3) ? 1.0 : 0.0) : 0.2 + 0.6 * i / 3.0 * j / 3.0;
            t1.push_back(p);
            t2.push_back(1 - p);
        }
    d.xy = x1;
    d.xy.insert(d.xy.end(), x2.begin(), x2.end());
    d.xy.insert(d.xy.end(), t1.begin(), t1.end());
    if (outputs == 2) d.xy.insert(d.xy.end(), t2.begin(), t2.end());
    // The weights cycle through 0.5, 0.75 and 1, so a kernel that ignored them or paired them with
    // the wrong cases would give a different criterion.
    for (int i = 0; i < 16; ++i) d.w.push_back(0.5 + (i % 3) * 0.25);
    return d;
}

std::vector<double> Weights(std::int64_t n, unsigned seed) {
    // The fixed seed makes a failure repeatable. Random starts also keep the two hidden units
    // different; with equal weights they would receive equal gradients and remain copies of each
    // other.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> w(n);
    for (double& v : w) v = u(gen);
    return w;
}

struct Variant {
    const char* name;
    int outputs;
    bool logisticOut, entropy, softmax, skip;
};
const Variant kVariants[] = {
    {"least squares, logistic", 1, true, false, false, false},
    {"least squares, linear, skip layer", 1, false, false, false, true},
    {"entropy, logistic", 1, true, true, false, false},
    {"softmax", 2, false, false, true, false},
    {"softmax, skip layer", 2, false, false, true, true},
};

TEST(NeuralNet, GradientAndHessianMatchFiniteDifferences) {
    for (const Variant& v : kVariants) {
        NetState net;
        const NetDefinition def =
            Layered(v.outputs, v.logisticOut, v.entropy, v.softmax, 0.01, v.skip);
        ASSERT_EQ(NetDefine(net, def), "") << v.name;
        const Data data = Cases(v.outputs, false);
        ASSERT_EQ(NetSetTraining(net, data.n, data.xy.data(), data.xy.size(), data.w.data(),
                                 data.w.size()),
                  "");
        // There is one weight per connection, so the last entry of nconn is also the length of the
        // gradient and the side of the Hessian.
        const std::int64_t nw = def.nconn.back();
        const std::vector<double> p = Weights(nw, 3);
        double f;
        std::vector<double> g(nw);
        ASSERT_EQ(NetCriterion(net, p.data(), nw, &f, g.data()), "");
        const double eps = 1e-5;
        // gp[a] and gm[a] keep the whole gradient with weight a raised and lowered by eps. One
        // pass of criterion calls thus serves both checks: the values test the gradient and the
        // stored gradients test the Hessian.
        std::vector<std::vector<double>> gp(nw, std::vector<double>(nw)), gm = gp;
        for (std::int64_t a = 0; a < nw; ++a) {
            // A fresh copy for each weight, so that p differs in one place only and no rounding is
            // left behind from moving a weight back.
            std::vector<double> q = p;
            double fp, fm;
            q[a] = p[a] + eps;
            NetCriterion(net, q.data(), nw, &fp, gp[a].data());
            q[a] = p[a] - eps;
            NetCriterion(net, q.data(), nw, &fm, gm[a].data());
            EXPECT_NEAR(g[a], (fp - fm) / (2 * eps), 1e-6) << v.name << " weight " << a;
        }
        // Outputs are stored by columns, 16 cases for each output. The test call below reads 32
        // values of xy, the two input columns that stand before the targets.
        std::vector<double> out(16 * v.outputs), hess(nw * nw);
        ASSERT_EQ(
            NetTest(net, 16, v.outputs, data.xy.data(), 32, p.data(), nw, out.data(), hess.data()),
            "");
        for (std::int64_t a = 0; a < nw; ++a) {
            for (std::int64_t b = 0; b < nw; ++b) {
                // Element (a, b) is the change of gradient component a as weight b moves, hence
                // the swapped indices.
                const double fd = (gp[b][a] - gm[b][a]) / (2 * eps);
                EXPECT_NEAR(hess[a * nw + b], fd, 1e-5) << v.name << " H(" << a << "," << b << ")";
                // The two halves must match bit for bit, which a tolerance would not show.
                EXPECT_EQ(hess[a * nw + b], hess[b * nw + a]);
            }
        }
        if (v.softmax) {
            for (int i = 0; i < 16; ++i) EXPECT_NEAR(out[i] + out[16 + i], 1.0, 1e-15);
        }
    }
}

TEST(NeuralNet, TrainsASeparableProblem) {
    // y = 1 when x1 + x2 >= 1 (on the 4 x 4 grid): entropy criterion, small
    // decay; the trained network classifies every case right.
    NetState net;
    const NetDefinition def = Layered(1, true, true, false, 1e-4, false);
    ASSERT_EQ(NetDefine(net, def), "");
    Data data = Cases(1, true);
    // Equal weights let each of the 16 cases count the same in the training.
    std::fill(data.w.begin(), data.w.end(), 1.0);
    ASSERT_EQ(
        NetSetTraining(net, data.n, data.xy.data(), data.xy.size(), data.w.data(), data.w.size()),
        "");
    const std::int64_t nw = def.nconn.back();
    std::vector<double> b = Weights(nw, 11);
    double before, fmin;
    std::vector<double> g(nw);
    // The criterion at the random start, kept to show that training lowered it.
    NetCriterion(net, b.data(), nw, &before, g.data());
    std::string trained;
    EXPECT_FALSE(NetTrain(net, nw, b.data(), &fmin, 500, &trained).stopped());
    ASSERT_EQ(trained, "");
    EXPECT_LT(fmin, 1.0);
    EXPECT_LT(fmin, before);
    double check;
    NetCriterion(net, b.data(), nw, &check, g.data());
    EXPECT_EQ(check, fmin);  // the weights and the value returned belong together
    std::vector<double> out(16), hess(nw * nw);
    ASSERT_EQ(NetTest(net, 16, 1, data.xy.data(), 32, b.data(), nw, out.data(), hess.data()), "");
    // The target column starts at 32, after two input columns of 16. An output and its target must
    // lie on the same side of 0.5.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i] > 0.5, data.xy[32 + i] > 0.5) << i;
}

// Training and testing over a training set of 20000 cases ask the stop test
// within every pass over it, not only between iterations: stopped at each
// question in turn, every run ends stopped and asks no more.
TEST(NeuralNet, EveryQuestionOfTrainingAndTestingStopsThem) {
    NetState net;
    const NetDefinition def = Layered(1, true, false, false, 0.01, false);
    ASSERT_EQ(NetDefine(net, def), "");
    const std::int64_t n = 20000;
    std::vector<double> xy(3 * n), w(n, 1.0);
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (std::int64_t i = 0; i < n; ++i) {
        xy[i] = unit(gen);
        xy[n + i] = unit(gen);
        // The sum of the two inputs decides the class, as on the small grid, but here the inputs
        // are random.
        xy[2 * n + i] = xy[i] + xy[n + i] >= 1.0 ? 1.0 : 0.0;
    }
    ASSERT_EQ(NetSetTraining(net, n, xy.data(), 3 * n, w.data(), n), "");
    const std::int64_t nw = def.nconn.back();
    const std::vector<double> start = Weights(nw, 11);
    const struct {
        const char* name;
        std::function<bool(StopTest)> run;  // true when stopped
    } runs[] = {
        {"NetTrain",
         [&](StopTest stop) {
             // Training overwrites the weights, so each run takes its own copy. All runs then
             // follow the same path and ask the same questions, which the count taken beforehand
             // relies on.
             std::vector<double> b = start;
             double f = 0.0;
             std::string e;
             return NetTrain(net, nw, b.data(), &f, 3, &e, stop).stopped();
         }},
        {"NetTest",
         [&](StopTest stop) {
             std::vector<double> out(n), hess(nw * nw);
             std::string e;
             return zbl::NetTest(net, n, 1, xy.data(), 2 * n, start.data(), nw, out.data(),
                                 hess.data(), &e, stop)
                 .stopped();
         }},
    };
    for (const auto& r : runs) {
        // The first run never stops and just counts the questions; the loop then stops a new run
        // at each of those numbers.
        StopCounter all;
        EXPECT_FALSE(r.run(StopTest(&all))) << r.name;
        const std::int64_t questions = all.asked.load();
        // Once per iteration, or per 16 K predictions, would be at most 4.
        EXPECT_GT(questions, 10) << r.name;
        for (std::int64_t at = 1; at <= questions; ++at) {
            StopCounter c;
            c.stopAt = at;
            EXPECT_TRUE(r.run(StopTest(&c))) << r.name << " at " << at;
            // The count must end exactly at the stop: a higher one means that some inner loop went
            // on asking after it had been told to end.
            EXPECT_EQ(c.asked.load(), at) << r.name << ": asked on after stop at " << at;
        }
    }
}

// A training set of 200000 cases is copied asking the stop test per block;
// a stop at any question leaves the former set in place.
TEST(NeuralNet, AStoppedTrainingSetKeepsTheFormerOne) {
    NetState net;
    ASSERT_EQ(NetDefine(net, Layered(1, true, false, false, 0.0, false)), "");
    const Data small = Cases(1, false);
    ASSERT_EQ(NetSetTraining(net, 16, small.xy.data(), 48, small.w.data(), 16), "");
    // Copies of the small set, to be compared with the state after every stopped attempt.
    const std::vector<double> in = net.trainIn, out = net.trainOut, w = net.caseWeights;
    const std::int64_t n = 200000;
    std::vector<double> xy(3 * n), weights(n, 2.0);
    // Neighbouring values differ because they run through the remainders of 7, so a block copied
    // to a shifted position shows.
    for (std::int64_t k = 0; k < 3 * n; ++k) xy[k] = static_cast<double>(k % 7);
    StopCounter all;
    bool stopped = true;
    // The large set goes into a copy, because net must still hold the 16 cases when the loop below
    // starts from it.
    NetState copy = net;
    ASSERT_EQ(
        NetSetTraining(copy, n, xy.data(), 3 * n, weights.data(), n, StopTest(&all), &stopped), "");
    EXPECT_FALSE(stopped);
    EXPECT_EQ(copy.ntrain, n);
    // The state stores the inputs case by case, two values each, while xy holds them by columns.
    // Index 2 * 12345 + 1 must therefore equal xy[n + 12345].
    EXPECT_EQ(copy.trainIn[2 * 12345 + 1], xy[n + 12345]);  // case 12345, second input
    EXPECT_EQ(copy.trainOut[12345], xy[2 * n + 12345]);
    const std::int64_t questions = all.asked.load();
    EXPECT_GE(questions, 3);  // 200000 cases: before every block of 64 K but the first
    for (std::int64_t at = 1; at <= questions; ++at) {
        StopCounter c;
        c.stopAt = at;
        NetState s = net;
        // A stop is not a fault: the message stays empty and the flag alone reports it.
        EXPECT_EQ(NetSetTraining(s, n, xy.data(), 3 * n, weights.data(), n, StopTest(&c), &stopped),
                  "");
        EXPECT_TRUE(stopped) << at;
        EXPECT_EQ(s.ntrain, 16) << at;
        EXPECT_EQ(s.trainIn, in) << at;
        EXPECT_EQ(s.trainOut, out) << at;
        EXPECT_EQ(s.caseWeights, w) << at;
    }
}

TEST(NeuralNet, DoublingCaseWeightsAndDecayDoublesCriterion) {
    for (const Variant& v : kVariants) {
        NetState net;
        NetDefinition def = Layered(v.outputs, v.logisticOut, v.entropy, v.softmax, 0.05, v.skip);
        NetDefine(net, def);
        Data data = Cases(v.outputs, false);
        NetSetTraining(net, data.n, data.xy.data(), data.xy.size(), data.w.data(), data.w.size());
        const std::int64_t nw = def.nconn.back();
        const std::vector<double> p = Weights(nw, 5);
        double f1, f2;
        std::vector<double> g1(nw), g2(nw);
        NetCriterion(net, p.data(), nw, &f1, g1.data());
        // The criterion is a weighted sum over the cases plus a decay term, so it doubles only
        // when both factors do. Raising decay from 0.05 to 0.1 while leaving the case weights
        // alone would not give 2 * f1.
        def.decay = 0.1;
        NetDefine(net, def);
        // Doubled in place, after the first criterion has been taken; the training set has to be
        // passed again because the state works on its own copy.
        for (double& w : data.w) w *= 2;
        NetSetTraining(net, data.n, data.xy.data(), data.xy.size(), data.w.data(), data.w.size());
        NetCriterion(net, p.data(), nw, &f2, g2.data());
        EXPECT_NEAR(f2, 2 * f1, 1e-12 * f2) << v.name;
        for (std::int64_t a = 0; a < nw; ++a) EXPECT_NEAR(g2[a], 2 * g1[a], 1e-12) << v.name;
    }
}

TEST(NeuralNet, DefinitionsAndSizesAreCheckedAndAFailureKeepsTheNetwork) {
    NetState net;
    double f;
    std::vector<double> g(20), out(4), hess(400);
    EXPECT_EQ(NetTest(net, 1, 1, out.data(), 4, out.data(), 0, out.data(), hess.data()),
              "nnrtest: no network defined");
    NetDefinition good = Layered(1, true, false, false, 0, false);
    ASSERT_EQ(NetDefine(net, good), "");
    const struct {
        const char* what;
        void (*spoil)(NetDefinition&);
        // The sound network has 6 units and nconn 0, 0, 0, 0, 3, 6, 9. With 97 hidden units the
        // count is 1 + 2 + 97 + 1 = 101, and nconn is then too short as well, so the unit limit
        // has to be tested first. Setting nconn[5] to 2 puts it below the 3 before it, and conn[0]
        // = 3 makes unit 3 its own source. An nsunits of 4 fails because only 5 and 6 are
        // accepted.
        const char* error;
    } bad[] = {
        {"101 units", [](NetDefinition& d) { d.nhidden = 97; }, "Too many units"},
        {"short nconn", [](NetDefinition& d) { d.nconn.pop_back(); },
         "nnrsetnet: rows(nconn) < units + 1"},
        {"decreasing nconn", [](NetDefinition& d) { d.nconn[5] = 2; },
         "nnrsetnet: nconn must not decrease"},
        {"input with a connection", [](NetDefinition& d) { d.nconn[1] = 1; },
         "nnrsetnet: nconn must be 0 up to the first hidden unit"},
        {"source not below target", [](NetDefinition& d) { d.conn[0] = 3; },
         "nnrsetnet: connection source not below its target"},
        {"negative source", [](NetDefinition& d) { d.conn[0] = -1; },
         "nnrsetnet: connection source not below its target"},
        {"short conn", [](NetDefinition& d) { d.conn.pop_back(); },
         "nnrsetnet: rows(conn) < nconn[units]"},
        {"too many weights", [](NetDefinition& d) { d.nconn.back() = 4000; },
         "nnrsetnet: more than 3334 connections"},
        {"bad nsunits", [](NetDefinition& d) { d.nsunits = 4; },
         "nnrsetnet: param[3] must be the first output unit or the unit count"},
    };
    for (const auto& c : bad) {
        // Each entry spoils a new copy, so the faults do not add up and the message belongs to one
        // change.
        NetDefinition d = good;
        c.spoil(d);
        EXPECT_EQ(NetDefine(net, d), c.error) << c.what;
    }
    // Every refusal kept the network: training data for its counts fit.
    {
        const Data data = Cases(1, false);
        ASSERT_EQ(NetSetTraining(net, 16, data.xy.data(), 48, data.w.data(), 16), "");
        // Nine weights, three for each hidden unit and three for the output.
        std::vector<double> b(9, 0.1);
        std::string trained;
        EXPECT_FALSE(NetTrain(net, 9, b.data(), &f, 3, &trained).stopped());
        EXPECT_EQ(trained, "");
    }
    // 100 units (99 + bias) are accepted.
    NetDefinition big;
    // 1 + 50 + 40 + 9 = 100 units, the largest count allowed. nconn is all zeros, so this network
    // has no connections and no weights.
    big.ninputs = 50, big.nhidden = 40, big.noutputs = 9, big.nsunits = 100;
    big.nconn.assign(101, 0);
    EXPECT_EQ(NetDefine(net, big), "");
    // The training set belongs to the counts it was made for.
    std::string e0;
    // A weight count of 0 is right for the large network, so the fault must come from the training
    // set, which was made for 2 inputs and 1 output.
    EXPECT_FALSE(NetTrain(net, 0, g.data(), &f, 10, &e0).stopped());
    EXPECT_EQ(e0, "nnrdovm: training set does not match network");
    ASSERT_EQ(NetDefine(net, good), "");
    const Data data = Cases(1, false);
    // 16 cases of 2 inputs and 1 output need 48 values, and 40 are offered.
    EXPECT_EQ(NetSetTraining(net, 16, data.xy.data(), 40, data.w.data(), 16),
              "nnrsettrain: xy holds fewer than ntr * (inputs + outputs) values");
    ASSERT_EQ(NetSetTraining(net, 16, data.xy.data(), 48, data.w.data(), 16), "");
    std::string e8;
    EXPECT_FALSE(NetTrain(net, 8, g.data(), &f, 10, &e8).stopped());
    EXPECT_EQ(e8, "nnrdovm: param[0] <> number of weights");
    EXPECT_EQ(NetTest(net, 2, 2, data.xy.data(), 4, g.data(), 9, out.data(), hess.data()),
              "nnrtest: param[1] <> number of outputs");
    // Two cases of two inputs need 4 values, and 3 are offered.
    EXPECT_EQ(NetTest(net, 2, 1, data.xy.data(), 3, g.data(), 9, out.data(), hess.data()),
              "nnrtest: xy holds fewer than param[0] * inputs values");
}

TEST(TableNetwork, OrderOutputsAndPlacement) {
    // Rows (2, 3, .5), (1, 2, .5): the connection into 2 must come first.
    const std::vector<double> w = {2, 1, 3, 2, 0.5, 0.5};
    std::vector<double> order;
    ASSERT_TRUE(NetworkOrder(w.data(), 2, order));
    // The order lists row numbers counted from 1, so row 2, the connection from 1 into 2, precedes
    // row 1.
    EXPECT_EQ(order, (std::vector<double>{2, 1}));
    // The rows lead from 2 to 3 and from 3 back to 2, so neither can come first and no order
    // exists.
    const std::vector<double> cycle = {2, 3, 3, 2, 0.5, 0.5};
    EXPECT_FALSE(NetworkOrder(cycle.data(), 2, order));

    // Inputs 1, 2 (identity), hidden 3 (logistic), output 4 (identity):
    // out = 2 * logistic(x1 + x2), worked by hand.
    const std::vector<double> net = {1, 2, 3, 3, 3, 4, 1, 1, 2};
    // Two columns for the 4 units. The first holds -1 for an input, 0 for a hidden unit and 1 for
    // an output; the second selects the function, here 2 for the logistic and 0 for the identity.
    const std::vector<double> u = {-1, -1, 0, 1, 0, 0, 2, 0};
    // Stored by columns, so the two cases are (0, 0) and (1, 2). Their sums are 0 and 3, which
    // gives 2 * 0.5 = 1 and 2 / (1 + exp(-3)).
    const std::vector<double> x = {0, 1, 0, 2};
    std::vector<double> out;
    std::int64_t outputs = 0;
    ASSERT_EQ(NetworkOutputs(net.data(), 3, u.data(), 4, x.data(), 2, 2, out, outputs), "");
    EXPECT_EQ(outputs, 1);
    EXPECT_DOUBLE_EQ(out[0], 1.0);
    EXPECT_DOUBLE_EQ(out[1], 2.0 / (1.0 + std::exp(-3.0)));
    // Unit numbers outside the table, inputs beyond the columns, no outputs.
    std::vector<double> wild = net;
    // The third connection now starts at unit 9, while the unit table has 4 rows.
    wild[2] = 9;
    EXPECT_EQ(NetworkOutputs(wild.data(), 3, u.data(), 4, x.data(), 2, 2, out, outputs),
              "nnfunc : unit number out of range");
    EXPECT_EQ(NetworkOutputs(net.data(), 3, u.data(), 4, x.data(), 2, 1, out, outputs),
              "nnfunc : Number of input units > cols(x)");
    // The last unit is marked hidden instead of output, which leaves none to report.
    const std::vector<double> noOut = {-1, -1, 0, 0, 0, 0, 2, 0};
    EXPECT_EQ(NetworkOutputs(net.data(), 3, noOut.data(), 4, x.data(), 2, 2, out, outputs),
              "nnfunc : No output units found");

    // Three points with target distances 3, 4, 5 (a right triangle): the fit
    // keeps the terms' layout and centres every coordinate on its midrange.
    const std::vector<double> d = {1, 1, 2, 2, 3, 3, 3, 4, 5};
    // The points (0, 0), (1, 0) and (0, 1), by columns, are the start and are replaced by the
    // fitted positions. terms has one place per pair and one for the sum; squares cannot be
    // negative, so a -1 left over shows an unwritten place.
    std::vector<double> p = {0, 1, 0, 0, 0, 1}, terms(4, -1.0);
    RandomState random;
    ASSERT_EQ(PlaceByDistances(d.data(), 3, p, 3, 2, random, terms.data()), kFinished);
    // The terms belong to the positions handed back (centring moves no
    // distance): per pair (target - dist)^2 / dist^2, then the plain sum.
    const int from[] = {0, 0, 1}, to[] = {1, 2, 2};
    double squares = 0;
    for (int r = 0; r < 3; ++r) {
        double s = 0;
        for (int c = 0; c < 2; ++c) s += std::pow(p[c * 3 + from[r]] - p[c * 3 + to[r]], 2);
        const double diff2 = std::pow(d[6 + r] - std::sqrt(s), 2);
        // s is the squared distance in the fitted layout, so dividing by it gives the term
        // relative to the fitted distance, not to the target.
        EXPECT_NEAR(terms[r], diff2 / s, 1e-12) << "pair " << r;
        squares += diff2;
    }
    EXPECT_NEAR(terms[3], squares, 1e-12);
    for (int c = 0; c < 2; ++c) {
        const double lo = std::min({p[c * 3], p[c * 3 + 1], p[c * 3 + 2]});
        const double hi = std::max({p[c * 3], p[c * 3 + 1], p[c * 3 + 2]});
        // Smallest and largest value cancel exactly when the midrange of the coordinate is 0.
        EXPECT_NEAR(lo + hi, 0.0, 1e-12);
    }
    // A single row that names point 4, while p holds just three points.
    const std::vector<double> outside = {1, 4, 3};
    EXPECT_EQ(PlaceByDistances(outside.data(), 1, p, 3, 2, random, terms.data()), KernelStatus(1));
}

}  // namespace
}  // namespace zbl
