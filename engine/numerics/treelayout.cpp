/*
 * Walks the pre-order code with an explicit stack and appends connector polylines to out as
 * subtrees complete. A pass of the loop either opens the node of the top frame or, when delivered
 * is set, hands the finished subtree in done to the frame waiting for it. Leaves take x = 0, 1, 2
 * in the order met.
 */
#include "treelayout.h"

#include <cmath>
#include <limits>

namespace zbl {

namespace {

struct Placed {
    double x, y;
    std::int64_t pos, end;  // code position of the node and of its subtree's last entry
};

struct Frame {
    std::int64_t pos;
    int stage;  // 0: not looked at, 1: left subtree pending, 2: right subtree pending
    double v;
    Placed left;
};

}  // namespace

bool LayoutTree(const double* code, std::int64_t ncode, const TreeLayoutSettings& s,
                TreeLayoutPoints& out) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto point = [&](double x, double y, double idx) {
        out.x.push_back(x);
        out.y.push_back(y);
        out.index.push_back(idx);
    };
    double leaves = 0.0;
    std::vector<Frame> stack;
    stack.push_back({0, 0, 0.0, {}});
    Placed done{};  // the subtree completed last
    bool delivered = false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (delivered) {
            delivered = false;
            if (f.stage == 1) {
                f.left = done;
                f.stage = 2;
                // The right subtree starts right after the left one's last entry: in 5, NaN, NaN
                // with cut 0 the left leaf ends at 1, so the right starts at 2.
                const std::int64_t next = done.end + 1;
                // push_back may move the frames, so f must not be used after it.
                stack.push_back({next, 0, 0.0, {}});
                continue;
            }
            // Both subtrees placed: the node and its connector.
            const Placed& l = f.left;
            const Placed& r = done;
            const double x = l.x + (r.x - l.x) * s.form * 0.5;
            // Points are written for children only, so a lone leaf succeeds without any points.
            point(l.x, l.y, static_cast<double>(l.pos));
            if (s.triangle) {
                point((l.x + r.x) * 0.5, f.v, 0.0);
            } else {
                point(l.x, f.v, 0.0);
                point(r.x, f.v, 0.0);
            }
            point(r.x, r.y, static_cast<double>(r.pos));
            point(nan, nan, 0.0);
            done = {x, f.v, f.pos, r.end};
            stack.pop_back();
            delivered = true;
            continue;
        }
        if (f.pos >= ncode) return false;
        const double v = code[f.pos];
        // The comparison is strict: a height equal to cut is an inner node.
        const bool leaf = std::isnan(v) || (s.greater ? v > s.cut : v < s.cut);
        if (leaf) {
            done = {leaves, s.cut, f.pos, f.pos};
            leaves += 1.0;
            stack.pop_back();
            delivered = true;
            continue;
        }
        f.v = v;
        f.stage = 1;
        stack.push_back({f.pos + 1, 0, 0.0, {}});
    }
    return true;
}

}  // namespace zbl
