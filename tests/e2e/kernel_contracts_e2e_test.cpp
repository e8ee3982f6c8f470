// Edge cases of kernel commands that a careless bound would refuse.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

using zble2e::Scalar;
using zble2e::Shown;

TEST(KernelContractsE2E, AgglomAcceptsZeroDistances) {
    zble2e::RunCases({
        // Points 1 and 2 coincide: distance 0 to each other, 5 to point 3.
        // Single linkage merges them at height 0, then point 3 at 5.
        {.script = "a = agglom(distance((1~1)|(1~1)|(4~5)), \"single\", 2)\na.p'\na.d",
         .output = Shown("_tmp", {{1, 1, 2}}) + Scalar("d", 5)},
        // The same distances packed; Ward with unit weights: the first
        // height is half the distance, 0.
        {.script = "a = agglom(0|5|5, \"WARD\", 2, 1|1|1)\na.p'\na.g[2, 1]",
         .output = Shown("_tmp", {{1, 1, 2}}) + Scalar("_tmp", 0)},
    });
}

}  // namespace
