/*
 * Checks the shapes of array arguments, turns their doubles into the counts, flags and vectors the
 * network kernels take, and hands the kernels' results back as arrays. Two groups share this
 * pattern: the nnr methods work on one network that persists between calls, while the nn methods
 * get their network as tables on each call and keep nothing of it. Control runs the same way
 * throughout: shape tests, memory requests, kernel call, error and stop tests, and only then the
 * outputs. An interrupted kernel therefore leaves no partial result in an output.
 */
#include "nnetarray.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cast.h"
#include "enginerandom.h"
#include "nnet.h"
#include "nnfunc.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "arraycheck.h"
#include "workarea.h"
#include "zblerror.h"

namespace zbl {

namespace {

// Element i through DoubleToLong, or 0 when i lies past the end or the array has no block, so a
// parameter that is absent reads as 0 instead of being an error here.
zbllong Whole(const ZblReal<double>& a, zbllong i) {
    return i < a.size() && a.hasdata() ? DoubleToLong(a[i]) : 0;
}

// Converts every element in storage order; an empty array gives an empty vector. There is no
// hasdata test as in Whole, so a non-empty array must come with its block.
std::vector<std::int64_t> WholeColumn(const ZblReal<double>& a) {
    std::vector<std::int64_t> v(static_cast<std::size_t>(a.shape().total64()));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = DoubleToLong(a[static_cast<zbllong>(i)]);
    return v;
}

// The engine's one network: nnrsetnet defines it, nnrsettrain gives it its
// training set, nnrdovm and nnrtest use both.
NetState& EngineNetwork() {
    // Built on the first call and alive until the process ends, which is what lets a definition
    // made in one call serve training and testing in later ones.
    static NetState net;
    return net;
}

}  // namespace

// Unpacks param by position: (2, 3, 1, 0, 0, 1, 0.01) gives 2 inputs, 3 hidden, 1 output, nsunits
// 0, entropy off, softmax on and decay 0.01. The tests are chained with ||, so the first failure
// ends them and is the one recorded.
bool NnrSetNetOf(const ZblReal<double>& param, const ZblReal<double>& nconn,
                 const ZblReal<double>& conn) {
    if (!Check(param.dimension(0) == 7, kErrNnr, "nnrsetnet: rows(param) <> 7") ||
        !Check(param.dimension(1) == 1, kErrNnr, "nnrsetnet: cols(param) <> 1") ||
        !Check(nconn.dimension(1) == 1, kErrNnr, "nnrsetnet: cols(nconn) <> 1") ||
        !Check(conn.dimension(1) == 1, kErrNnr, "nnrsetnet: cols(conn) <> 1") ||
        !SingleLayers({{&param.shape(), "nnrsetnet: layer(param) <> 1"},
                       {&nconn.shape(), "nnrsetnet: layer(nconn) <> 1"},
                       {&conn.shape(), "nnrsetnet: layer(conn) <> 1"}},
                      kErrNnr)) {
        return false;
    }
    NetDefinition def;
    def.ninputs = Whole(param, 0);
    def.nhidden = Whole(param, 1);
    def.noutputs = Whole(param, 2);
    def.nsunits = Whole(param, 3);
    def.entropy = Whole(param, 4) != 0;
    def.softmax = Whole(param, 5) != 0;
    // Read directly because decay is a fraction, which Whole would lose; index 6 exists since
    // rows(param) was tested to be 7.
    def.decay = param[6];
    def.nconn = WholeColumn(nconn);
    def.conn = WholeColumn(conn);
    // NetDefine answers with a message, and an empty one means success; the text itself becomes
    // the recorded error.
    const std::string e = NetDefine(EngineNetwork(), def);
    return Check(e.empty(), kErrNnr, e);
}

bool NnrSetTrainOf(const ZblReal<double>& ntr, const ZblReal<double>& xy,
                   const ZblReal<double>& weights) {
    if (!Check(ntr.dimension(0) == 1, kErrNnr, "nnrsettrain: rows(ntr)<>1") ||
        !Check(ntr.dimension(1) == 1, kErrNnr, "nnrsettrain: cols(ntr)<>1") ||
        !Check(weights.dimension(1) == 1, kErrNnr, "nnrsettrain: cols(weights)<>1") ||
        !SingleLayers({{&ntr.shape(), "nnrsettrain: layer(ntr) <> 1"},
                       {&xy.shape(), "nnrsettrain: layer(xy) <> 1"},
                       {&weights.shape(), "nnrsettrain: layer(weights) <> 1"}},
                      kErrNnr)) {
        return false;
    }
    // The network keeps a copy of the training set: asked of the budget first.
    const NetState& net = EngineNetwork();
    const std::int64_t cases = Whole(ntr, 0);
    // The estimate is made only for a defined network and a case count between 1 and the size of
    // xy. This keeps a negative count from turning into a huge unsigned one; other counts go on to
    // NetSetTraining unestimated. With 2 inputs, 1 output and 100 cases it asks for 100 * (2 + 1 +
    // 1) * 8 = 3200 bytes.
    if (net.defined && cases >= 1 && cases <= xy.shape().total64()) {
        const auto bytes = static_cast<std::uint64_t>(cases) *
                           static_cast<std::uint64_t>(net.ninputs + net.noutputs + 1) *
                           sizeof(double);
        if (!Check(BlockFitsBudget(bytes), kErrNoMemory, "nnrsettrain: no memory")) return false;
    }
    bool stopped = false;
    const std::string e =
        NetSetTraining(EngineNetwork(), cases, xy.getptr(), xy.shape().total64(), weights.getptr(),
                       weights.shape().total64(), InterruptStop(), &stopped);
    // Tested ahead of the message, so that an interrupt is recorded as such and not as a network
    // error.
    if (stopped) return RecordInterrupt();
    return Check(e.empty(), kErrNnr, e);
}

bool NnrDovmOf(const ZblReal<double>& param, const ZblReal<double>& wts, ZblReal<double>& nwts,
               ZblReal<double>& nval) {
    if (!Check(param.dimension(0) == 3, kErrNnr, "nnrdovm: rows(param) <> 3") ||
        !Check(param.dimension(1) == 1, kErrNnr, "nnrdovm: cols(param) <> 1") ||
        !Check(wts.dimension(1) == 1, kErrNnr, "nnrdovm: cols(wts) <> 1") ||
        !SingleLayers({{&param.shape(), "nnrdovm: layer(param) <> 1"},
                       {&wts.shape(), "nnrdovm: layer(wts) <> 1"}},
                      kErrNnr)) {
        return false;
    }
    const zbllong n = Whole(param, 0);
    // Guarantees that the copy below, which takes n elements from the block of wts, stays inside
    // it.
    if (!Check(wts.dimension(0) == n, kErrNnr, "nnrdovm: rows(wts) <> param[0]")) return false;
    // NetTrain works in this copy: it goes in with the starting weights and comes back with the
    // trained ones, while wts stays as it was.
    std::vector<double> b(wts.getptr(), wts.getptr() + n);
    double fmin = 0.0;
    std::string e;
    const KernelStatus status =
        NetTrain(EngineNetwork(), n, b.data(), &fmin, Whole(param, 1), &e, InterruptStop());
    if (!Check(e.empty(), kErrNnr, e)) return false;
    if (status.stopped()) return RecordInterrupt();
    // The && keeps the order: nval is handed over only after nwts succeeded.
    return HandValues(nwts, wts.shape(), b) && HandValues(nval, ZblIndex(), {fmin});
}

bool NnrTestOf(const ZblReal<double>& param, const ZblReal<double>& xy, const ZblReal<double>& wts,
               ZblReal<double>& result, ZblReal<double>& hess) {
    if (!Check(param.dimension(0) == 2, kErrNnr, "nnrtest: rows(param) <> 2") ||
        !Check(param.dimension(1) == 1, kErrNnr, "nnrtest: cols(param) <> 1") ||
        !Check(wts.dimension(1) == 1, kErrNnr, "nnrtest: cols(wts) <> 1") ||
        !SingleLayers({{&param.shape(), "nnrtest: layer(param) <> 1"},
                       {&wts.shape(), "nnrtest: layer(wts) <> 1"},
                       {&xy.shape(), "nnrtest: layer(xy) <> 1"}},
                      kErrNnr)) {
        return false;
    }
    // nout comes from the caller and may be negative; the count below clamps it to 0, and the
    // product is formed in 64 bits. For 5 rows and 2 outputs, out holds 10 doubles; for 9 weights,
    // h holds 81.
    const zbllong ntest = Whole(param, 0), nout = Whole(param, 1), nw = wts.dimension(0);
    if (!Check(ntest == xy.dimension(0), kErrNnr, "nnrtest: param[0] <> rows(xy)")) return false;
    // Both results are taken through the budget and filled in place.
    const std::int64_t outCount =
        std::int64_t{std::max<zbllong>(ntest, 0)} * std::max<zbllong>(nout, 0);
    // A zero-length block stands in when there is nothing to store, so a null pointer means only
    // that memory was refused.
    std::unique_ptr<double[]> out =
        outCount > 0 ? NewValues(outCount, "nnrtest: no memory") : std::make_unique<double[]>(0);
    // After a refusal of out no second request is made; h gets the zero-length block and the test
    // below returns with the first error.
    std::unique_ptr<double[]> h = out != nullptr && nw > 0
                                      ? NewValues(std::int64_t{nw} * nw, "nnrtest: no memory")
                                      : std::make_unique<double[]>(0);
    if (out == nullptr || h == nullptr) return false;
    std::string e;
    const KernelStatus status =
        NetTest(EngineNetwork(), ntest, nout, xy.getptr(), xy.shape().total64(), wts.getptr(), nw,
                out.get(), h.get(), &e, InterruptStop());
    if (!Check(e.empty(), kErrNnr, e)) return false;
    if (status.stopped()) return RecordInterrupt();
    HandBlock(result, ZblIndex(ntest, nout), out);
    HandBlock(hess, ZblIndex(nw, nw), h);
    return true;
}

// Shape faults carry kErrNotConformable here, unlike in NnFuncOf, which reports the same faults as
// kErrNn; a table that NetworkOrder rejects gives kErrNn. The result has one element per row of w.
bool NnInitOf(const ZblReal<double>& w, const ZblReal<double>& u, ZblReal<double>& order) {
    if (!Check(w.dimension(1) == 3, kErrNotConformable, "nninit : cols(w) <> 3") ||
        !Check(u.dimension(1) == 2, kErrNotConformable, "nninit : cols(u) <> 2") ||
        !SingleLayers(
            {{&u.shape(), "nninit : layer(u) <> 1"}, {&w.shape(), "nninit : layer(w) <> 1"}},
            kErrNotConformable)) {
        return false;
    }
    std::vector<double> ord;
    if (!Check(NetworkOrder(w.getptr(), w.dimension(0), ord), kErrNn, "No feed forward network"))
        return false;
    return HandValues(order, ZblIndex(w.dimension(0), 1), ord);
}

bool NnFuncOf(const ZblReal<double>& w, const ZblReal<double>& u, const ZblReal<double>& x,
              ZblReal<double>& out) {
    if (!Check(w.dimension(1) == 3, kErrNn, "nnfunc : cols(w)<>3") ||
        !Check(u.dimension(1) == 2, kErrNn, "nnfunc : cols(u)<>2") ||
        !SingleLayers({{&w.shape(), "nnfunc : layer(w)<>1"}, {&u.shape(), "nnfunc : layer(u)<>1"}},
                      kErrNn)) {
        return false;
    }
    std::string e;
    // The number of outputs must be known before the result can be sized. It follows from the two
    // tables and cols(x), and faults found in them are reported here, before any memory is
    // requested. With 100 rows in x and 2 outputs the result is 100 x 2.
    const std::int64_t outputs = NetworkOutputCount(w.getptr(), w.dimension(0), u.getptr(),
                                                    u.dimension(0), x.dimension(1), &e);
    if (!Check(e.empty(), kErrNn, e)) return false;
    // The outputs are written straight into the result's block, asked of
    // the budget (and filled) a stop block at a time.
    const ZblIndex shape(x.dimension(0), static_cast<zbllong>(outputs));
    if (!shape.checksize("nnfunc")) return false;
    std::unique_ptr<double[]> block = NewValues(shape.total64(), "nnfunc: no memory");
    if (block == nullptr) return false;
    if (NetworkOutputs(w.getptr(), w.dimension(0), u.getptr(), u.dimension(0), x.getptr(),
                       x.dimension(0), x.dimension(1), block.get(), InterruptStop())
            .stopped()) {
        return RecordInterrupt();
    }
    HandBlock(out, shape, block);
    return true;
}

// Fits the positions p to the distances in d, one per row. The fit draws from the shared generator
// and advances it, so a repeated call gives the same positions only from the same generator state.
bool NnVisuOf(const ZblReal<double>& d, const ZblReal<double>& p, ZblReal<double>& xvd,
              ZblReal<double>& ver) {
    if (!Check(d.dimension(1) == 3, kErrNn, "nnvisu : cols(d)<>3") ||
        !SingleLayers({{&d.shape(), "nnvisu : layer(d)<>1"}, {&p.shape(), "nnvisu : layer(p)<>1"}},
                      kErrNn)) {
        return false;
    }
    // The terms are written into the result's block; the positions' copy
    // and the placement's own areas are asked of the budget after it.
    const std::int64_t k = d.dimension(0);
    // One element more than there are distances: 6 rows in d give 7 terms, matching the (rows(d) +
    // 1) x 1 shape of ver below.
    std::unique_ptr<double[]> terms = NewValues(k + 1, "nnvisu: no memory");
    if (terms == nullptr) return false;
    if (!WorkAreaFits(p.shape().total64() + PlaceByDistancesWorkDoubles(p.shape().total64(), k),
                      "nnvisu: no memory")) {
        return false;
    }
    // Starts as a copy of p and is overwritten by the placement with the fitted positions, which
    // then take p's shape in xvd.
    std::vector<double> pos(p.getptr(), p.getptr() + p.shape().total64());
    const KernelStatus status = PlaceByDistances(d.getptr(), k, pos, p.dimension(0), p.dimension(1),
                                                 EngineRandom(), terms.get(), InterruptStop());
    if (!Check(status.code() == 0, kErrNn, "nnvisu : distance index out of range")) return false;
    if (status.stopped()) return RecordInterrupt();
    // The step that can still fail comes first, so ver is left alone when xvd cannot be made.
    if (!HandValues(xvd, p.shape(), pos)) return false;
    HandBlock(ver, ZblIndex(d.dimension(0) + 1, 1), terms);
    return true;
}

}  // namespace zbl
