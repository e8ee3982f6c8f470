// Assignment across shapes and kinds: a variable takes the shape and kind of
// each value assigned to it, also when the value is a single number computed
// by an expression (the engine copies such a number into the variable's
// array when both hold one element only).
#include <gtest/gtest.h>

#include "harness.h"

namespace {

using namespace zble2e;

TEST(AssignmentE2E, ReassignmentAcrossShapesWithComputedValues) {
    RunCases({
        // A matrix variable gets a computed single number: one element.
        {.script = "x = 1:3\nx = 2 + 3\nx", .output = Scalar("x", 5)},
        {.script = "x = 1:3\nx = 2 + 3\nrows(x)", .output = Scalar("rows", 1)},
        {.script = "x = 1:3\ny = 4\nx = y * 2\nx", .output = Scalar("x", 8)},
        {.script = "x = (1 ~ 2) | (3 ~ 4)\nx = -(1 + 1)\nx", .output = Scalar("x", -2)},
        {.script = "x = 1:3\nx = sum(x)\nx", .output = Scalar("x", 6)},
        {.script = "x = 1:3\nx = x[2] + 10\nx", .output = Scalar("x", 12)},
        // A single number gets a computed matrix, and back again.
        {.script = "x = 7\nx = (1:3) * 2\nx", .output = Column("x", {2, 4, 6})},
        {.script = "x = 7\nx = (1:2) ~ (3:4)\nx\nx = 1 + 1\nx",
         .output = Shown("x", {{1, 3}, {2, 4}}) + Scalar("x", 2)},
        // Single numbers stay single numbers.
        {.script = "x = 1\nx = x + 1\nx = x * 10\nx", .output = Scalar("x", 20)},
        // In a loop the variable is reassigned over and over.
        {.script = "proc(x) = g(n)\n  x = 1:4\n  i = 0\n  while (i < n)\n    x = i + 1\n"
                   "    i = i + 1\n  endo\nendp\ng(3)",
         .output = Scalar("x", 3)},
        // Another kind: a text variable gets a computed number, and back.
        {.script = "x = \"a\" | \"b\"\nx = 1 + 1\nx", .output = Scalar("x", 2)},
        {.script = "x = 1 + 1\nx = \"a\"\nx = 2 * 3\nx", .output = Scalar("x", 6)},
        // Inside a procedure, on a local and on the returned value.
        {.script = "proc(y) = f(a)\n  y = 1:3\n  y = a + 1\nendp\nf(4)", .output = Scalar("y", 5)},
    });
}

// A component reached through a name chain: the object that bears the name
// takes the component's new value as its default (a number, then a text that
// no arithmetic accepts).
TEST(AssignmentE2E, ChainAssignmentRenewsTheDefaultOfTheNamedObject) {
    RunCases({
        {.script = "x = 1:2\ny = 3\nappend(x, y)\nx.x = 10\nx + 1", .output = Scalar("_tmp", 11)},
        {.script = "x = 1:2\ny = 3\nappend(x, y)\nx.x = \"a\"\nx * 2",
         .error = "Empty Object  \nin CommandLine line: 5\nx"},
    });
}

}  // namespace
