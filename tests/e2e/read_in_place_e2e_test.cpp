// Commands that only read their text argument read a variable's texts in
// place: they ask the memory budget for no copy of it. A copy of a variable
// of 2^20 texts (a block of their handles, a reference counted per text and
// released after the call) asks the budget as e = t does, so the requests
// of the call on the variable must be fewer than those of the same call on
// a selection of all its texts (a temporary, which no command copies), less
// the selection's own, plus those of a copy: whatever the result asks.
// Each statement runs once before it is counted, so that blocks kept from
// one statement to the next serve both runs alike.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

using zble2e::RefusingEngine;

struct ReadRow {
    const char* name;
    const char* call;  // the command's call, its text argument written as ARG
};

std::string WithArgument(std::string call, const std::string& argument) {
    call.replace(call.find("ARG"), 3, argument);
    return call;
}

TEST(ReadInPlaceE2E, TextCommandsAskNoCopyOfTheirVariable) {
    const ReadRow rows[] = {
        {"strlen", "e = strlen(ARG)"},
        {"substr", "e = substr(ARG, 1, 3)"},
        {"atof", "e = atof(ARG)"},
    };
    const std::string all = "t[1:1048576]";
    RefusingEngine e;
    ASSERT_TRUE(e.ok());
    zble2e::Script(e.session(), "t = string(\"%g\", 1:1048576)\n");
    // The requests of a statement's second run (a count past every request
    // refuses nothing).
    const auto requests = [&e](const std::string& statement) {
        long long counted = -1;
        for (int run = 0; run < 2; ++run) {
            zble2e::Script(e.session(), "e = 0\n");
            e.Refuse(1000000000);
            const zblclient::Transcript t = e.session().run(statement + "\n");
            EXPECT_TRUE(t.completed && t.error().empty()) << statement << "\n" << t.describe();
            counted = e.Requests();
            e.Refuse(0);
        }
        return counted;
    };
    const long long selection = requests("e = " + all), copy = requests("e = t");
    EXPECT_GT(selection, 0);
    EXPECT_GT(copy, 0);
    for (const ReadRow& row : rows) {
        const long long onVariable = requests(WithArgument(row.call, "t"));
        const long long onSelection = requests(WithArgument(row.call, all));
        EXPECT_GE(onVariable, 0) << row.name;
        EXPECT_LT(onVariable, onSelection - selection + copy)
            << row.name << ": " << onVariable << " requests on the variable, " << onSelection
            << " on a selection that itself asked " << selection << ", " << copy
            << " for a copy of the variable";
    }
}

}  // namespace
