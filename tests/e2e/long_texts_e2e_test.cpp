// Long texts in a script: the interpreter's text store keeps texts of 1,024
// characters and more in blocks of their own and shorter ones in shared
// blocks. Names and text literals of lengths around that bound, as the first,
// a middle and the last text of a fresh engine's first script, must be
// stored and read back, whatever text follows them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"

namespace {

using zble2e::CliRun;
using zble2e::RunZbl;
using zble2e::Session;

enum class Place { kFirst, kMiddle, kLast };

const char* PlaceName(Place p) {
    return p == Place::kFirst ? "first" : p == Place::kMiddle ? "middle" : "last";
}

struct Script {
    std::string text;
    std::string wantOut;  // a part of zbl's output that shows the text was read back
};

// zbl's printed form of a one-element value v named name.
std::string Printed(const std::string& name, double v) {
    char cell[32];
    std::snprintf(cell, sizeof cell, "% 8.5g", v);
    return "Contents of " + name + "\n\n[1,] " + cell + " \n";
}

// A long name n in a script whose other texts are short: the name's value
// printed shows the name stored and found again.
Script WithName(const std::string& n, Place p) {
    switch (p) {
        case Place::kFirst:
            return {n + " = 7\nb = 2\nc = " + n + " + b\nc\n", Printed("c", 9)};
        case Place::kMiddle:
            return {"b = 2\n" + n + " = 7\nc = " + n + " + b\nc\n", Printed("c", 9)};
        default:
            return {"b = 2\nc = 7\n" + n + " = c + b\n" + n + "\n", Printed(n, 9)};
    }
}

// A long text literal t, measured (a text row of a thousand characters or
// more is not printed whole).
Script WithLiteral(const std::string& t, Place p) {
    const std::string quoted = "\"" + t + "\"";
    const std::string want = Printed("c", static_cast<double>(t.size()));
    switch (p) {
        case Place::kFirst:
            return {quoted + "\nb = 2\nt = " + quoted + "\nc = strlen(t)\nc\n", want};
        case Place::kMiddle:
            return {"b = 2\nt = " + quoted + "\nc = strlen(t)\nc\n", want};
        default:
            return {"b = 2\nc = 0\nc = strlen(" + quoted + ")\nc\n", want};
    }
}

TEST(LongTextsE2E, NamesAndLiteralsAroundTheBlockBound) {
    for (const std::size_t length : {1023u, 1024u, 1025u, 5000u}) {
        for (const Place place : {Place::kFirst, Place::kMiddle, Place::kLast}) {
            for (const bool name : {true, false}) {
                const Script s = name ? WithName(std::string(length, 'a'), place)
                                      : WithLiteral(std::string(length, 'q'), place);
                SCOPED_TRACE(std::string(name ? "name" : "literal") + " of " +
                             std::to_string(length) + " characters as the " + PlaceName(place) +
                             " text");
                Session session;
                ASSERT_TRUE(session.ok());
                std::ofstream(std::filesystem::path(session.dir()) / "t.zbl", std::ios::binary)
                    << s.text;
                const CliRun r = RunZbl({"t.zbl"}, session.dir());
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_NE(r.out.find(s.wantOut), std::string::npos) << r.out << r.err;
            }
        }
    }
}

}  // namespace
