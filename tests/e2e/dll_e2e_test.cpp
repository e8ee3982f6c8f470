// The external-library commands against the real engine and the test
// libraries of tests/testlib: dlopen, dlclose and dlquery with their open
// counts, the search along the dll directories, dlcall with buffers of
// doubles, dlcallex with typed buffers of every code by columns and by rows,
// the values written back into the variables, and the errors.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "zblclient.h"

namespace {

namespace fs = std::filesystem;
using namespace zble2e;

const std::string kDll = std::string(ZBL_TESTLIB_DIR) + "/dll";
const std::string kDll2 = std::string(ZBL_TESTLIB_DIR) + "/dll2";
// The test libraries' directory as the only home dll directory.
const std::string kIni = "zbl4dll=" + kDll;

// Lists made of arrays: procedures with several outputs give composed
// objects, one component per output.
const std::string kLists =
    "proc(a, b) = L2(x, y)\n  a = x\n  b = y\nendp\n"
    "proc(k, d, o) = L3(x, y, z)\n  k = x\n  d = y\n  o = z\nendp\n"
    "proc(type, byrow) = opts(t, r)\n  type = t\n  byrow = r\nendp\n"
    "proc(type, other) = types(t)\n  type = t\n  other = 0\nendp\n";

std::string Output(Session& s, const std::string& script) {
    const zblclient::Transcript t = zble2e::Script(s, script);
    EXPECT_FALSE(t.hasError()) << script << "\n" << t.describe();
    return t.output();
}

std::string Error(Session& s, const std::string& script) {
    const zblclient::Transcript t = zble2e::Script(s, script);
    EXPECT_TRUE(t.hasError()) << script << "\n" << t.describe();
    return t.error();
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// ---- dlopen, dlclose, dlquery -----------------------------------------------------

TEST(DllE2E, OpenCountsAndClose) {
    Session s({.ini = kIni});
    ASSERT_TRUE(s.ok());
    // Right after start: 16 free slots.
    EXPECT_EQ(Output(s, "q = dlquery()\nrows(q.count) ~ sum(q.count) ~ rows(q.name)"),
              Shown("_tmp", {{16, -16, 16}}));
    // The same name twice: the same handle, counted twice.
    EXPECT_EQ(Output(s, "h = dlopen(\"zbltest.so\")\nh\ndlopen(\"zbltest.so\")"),
              Scalar("h", 0) + Scalar("dlopen", 0));
    EXPECT_EQ(Output(s, "q = dlquery()\nq.count[1:2]\nq.name[1]\nq.location[1]"),
              Column("_tmp", {2, -1}) + Texts("_tmp", {"zbltest.so"}) +
                  Texts("_tmp", {kDll + "/zbltest.so"}));
    // One close leaves the library loaded.
    EXPECT_EQ(Output(s, "dlclose(h)\ndlcall(h, \"zt_seven\")\nq = dlquery()\nq.count[1]"),
              Scalar("dlcall", 7) + Scalar("_tmp", 1));
    // Closed by name: released, the handle stays in the table.
    EXPECT_EQ(Output(s, "dlclose(\"zbltest.so\")\nq = dlquery()\nq.count[1]\nq.location[1]"),
              Scalar("_tmp", 0) + Texts("_tmp", {""}));
    EXPECT_NE(Error(s, "dlcall(h, \"zt_seven\")").find("dlcall: zt_seven function not found"),
              std::string::npos);
    // Closing again changes nothing; a free slot is left alone.
    EXPECT_EQ(Output(s, "dlclose(h)\ndlclose(5)\nq = dlquery()\nq.count[1] ~ q.count[6]"),
              Shown("_tmp", {{0, -1}}));
    // Opened again in the same slot.
    EXPECT_EQ(Output(s, "dlopen(\"zbltest.so\")\ndlcall(0, \"zt_seven\")"),
              Scalar("dlopen", 0) + Scalar("dlcall", 7));
    // dlclose() closes every count of every library.
    EXPECT_EQ(Output(s,
                     "h2 = dlopen(\"zbltest2.so\")\nh = dlopen(\"zbltest.so\")\n"
                     "dlclose()\nq = dlquery()\nq.count[1:2]"),
              Column("_tmp", {0, 0}));
    EXPECT_EQ(s.finish(), 0);
}

TEST(DllE2E, SearchAlongTheDllDirectories) {
    const std::string id = "dlcall(\"zbltest.so\", \"zt_id\")";
    zble2e::RunCases({
        // zbltest.so of dll is build 1, that of dll2 build 3; the first
        // directory of the list that holds the file wins.
        {.script = id, .output = Scalar("dlcall", 1), .ini = "zbl4dll=" + kDll + ";" + kDll2},
        {.script = id, .output = Scalar("dlcall", 3), .ini = "zbl4dll=" + kDll2 + ";" + kDll},
        // The home list before the system list.
        {.script = id,
         .output = Scalar("dlcall", 1),
         .ini = "zbl4dll=" + kDll + "\nzbl4sysdll=" + kDll2},
        {.script = id,
         .output = Scalar("dlcall", 3),
         .ini = "zbl4dll=/nonexistent\nzbl4sysdll=" + kDll2},
        // The output list, when a script sets it, comes first; dlquery shows
        // the file that was loaded.
        {.script =
             "setenv(\"zbl4outdll\", \"" + kDll2 + "\")\n" + id + "\nq = dlquery()\nq.location[1]",
         .output = Scalar("dlcall", 3) + Texts("_tmp", {kDll2 + "/zbltest.so"}),
         .ini = kIni},
        // Names that climb out of the directories, and names that only the
        // system's library paths know, are not found.
        {.script = "dlopen(\"../dll/zbltest.so\")",
         .error = "dlopen: Can not find \"../dll/zbltest.so\".\r\nCheck ZBL4DLL!",
         .ini = "zbl4dll=" + kDll2},
        {.script = "dlopen(\"~/zbltest.so\")", .error = "Can not find", .ini = kIni},
        {.script = "dlopen(\"libc.so.6\")",
         .error = "Can't load DLL \nin CommandLine line: 1\ndlopen: Can not find \"libc.so.6\"",
         .ini = kIni},
        // Without a setting the home dll directory is "dll" in the current
        // directory.
        {.script = "dlopen(\"zbltest.so\")", .error = "Can not find"},
    });
}

TEST(DllE2E, FailedOpens) {
    Session s({.files = {{"dll/bad.so", "not a library\n"}}});
    ASSERT_TRUE(s.ok());
    const std::string badPath = s.dir() + "/dll/bad.so";
    EXPECT_NE(Error(s, "dlopen(\"bad.so\")")
                  .find("dlopen: Can not open\r\nbad.so.\r\nCheck if it is dynamic link library!"),
              std::string::npos);
    EXPECT_EQ(Output(s, "q = dlquery()\nq.name[1]\nq.location[1]\nq.count[1]"),
              Texts("_tmp", {"bad.so"}) + Texts("_tmp", {badPath}) + Scalar("_tmp", 0));
    // A second open of the same name fails again and says so.
    EXPECT_NE(Error(s, "dlopen(\"bad.so\")").find("Can not open"), std::string::npos);
    EXPECT_NE(Error(s, "dlopen(\"late.so\")").find("Can not find \"late.so\""), std::string::npos);
    EXPECT_EQ(Output(s, "q = dlquery()\nq.name[2]\nq.location[2]\nq.count[2]"),
              Texts("_tmp", {"late.so"}) + Texts("_tmp", {""}) + Scalar("_tmp", 0));
    // The file arrives: the next open loads it in the slot of the name.
    fs::copy_file(kDll + "/zbltest.so", s.dir() + "/dll/late.so");
    EXPECT_EQ(Output(s, "dlopen(\"late.so\")\ndlcall(\"zt_seven\")"),
              Scalar("dlopen", 1) + Scalar("dlcall", 7));
    EXPECT_EQ(s.finish(), 0);
}

TEST(DllE2E, TheTableGrowsBeyondSixteen) {
    const std::string lib = ReadFile(kDll + "/zbltest.so");
    ASSERT_FALSE(lib.empty());
    zble2e::Settings settings;
    std::string script;
    for (int i = 1; i <= 17; ++i) {
        settings.files["dll/lib" + std::to_string(i) + ".so"] = lib;
        script += "h = dlopen(\"lib" + std::to_string(i) + ".so\")\n";
    }
    Session s(settings);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(Output(s, script + "h\nq = dlquery()\nrows(q.count)\nsum(q.count)\n"
                                 "dlcall(0, \"zt_seven\") + dlcall(16, \"zt_seven\")"),
              Scalar("h", 16) + Scalar("rows", 32) + Scalar("sum", 17 - 15) + Scalar("_tmp", 14));
    EXPECT_EQ(s.finish(), 0);
}

TEST(DllE2E, LibraryCommandErrors) {
    zble2e::RunCases({
        {.script = "dlopen(1)",
         .error = "Wrong argument type\nMust be text \nin CommandLine line: 1\n"
                  "dlopen:  first argument"},
        {.script = "dlopen(\"a\", \"b\")",
         .error = "Wrong number of arguments \nin CommandLine "
                  "line: 1\ndlopen:  Must be 1"},
        {.script = "dlopen()", .error = "dlopen:  Must be 1"},
        {.script = "dlclose(1, 2)", .error = "dlclose:  expect no or one argument"},
        {.script = "dlclose(16)",
         .error = "Wrong argument type \nin CommandLine line: 1\n"
                  "dlclose:  first argument"},
        {.script = "dlclose(-1)", .error = "dlclose:  first argument"},
        {.script = "dlclose(NaN)", .error = "dlclose:  first argument"},
        {.script = "dlclose(\"never\")", .error = "dlclose:  first argument"},
        {.script = "dlclose(0)\ndlclose()", .output = ""},
        {.script = "dlquery(1)", .error = "dlquery:  No argument expected"},
    });
}

// ---- dlcall ------------------------------------------------------------------------

std::string Fifteen(int count) {
    std::string s;
    for (int k = 1; k <= count; ++k) {
        s.append("b").append(std::to_string(k));
        s.append(" = ").append(std::to_string(k)).append("\n");
    }
    return s;
}
std::string FifteenArgs(int count) {
    std::string s;
    for (int k = 1; k <= count; ++k) s += ", b" + std::to_string(k);
    return s;
}

TEST(DllE2E, DlcallWithDoubleBuffers) {
    const std::string open = "h = dlopen(\"zbltest.so\")\n";
    zble2e::RunCases(
        {
            // A function name alone; no data.
            {.script = open + "dlcall(\"zt_seven\")", .output = Scalar("dlcall", 7)},
            // Library and function: the changed values reach the variable.
            {.script = "x = 1:4\ndlcall(\"zbltest.so\", \"zt_twice\", 4, x)\nx",
             .output = Scalar("dlcall", 4) + Column("x", {2, 4, 6, 8})},
            {.script = open + "m = (1~2)|(3~4)\ndlcall(h, \"zt_twice\", 4, m)\nm",
             .output = Scalar("dlcall", 4) + Shown("m", {{2, 4}, {6, 8}})},
            // The library form opens the library once; it stays open.
            {.script = "dlcall(\"zbltest.so\", \"zt_seven\")\ndlcall(\"zbltest.so\", "
                       "\"zt_seven\")\nq = dlquery()\nq.count[1]",
             .output = Scalar("dlcall", 7) + Scalar("dlcall", 7) + Scalar("_tmp", 1)},
            // Fifteen buffers, in order.
            {.script = Fifteen(15) + "dlcall(\"zbltest.so\", \"zt_fill15\"" + FifteenArgs(15) +
                       ")\nb1 ~ b2 ~ b15",
             .output = Scalar("dlcall", 120) + Shown("_tmp", {{101, 202, 1515}})},
            {.script = Fifteen(16) + open + "dlcall(h, \"zt_fill15\"" + FifteenArgs(16) + ")",
             .error = "Can't load symbol \nin CommandLine line: 18\n"
                      "dlcall: too many parameters for zt_fill15 (<=15)"},
            {.script = Fifteen(16) + open + "dlcall(\"zt_fill15\"" + FifteenArgs(16) + ")",
             .error = "dlcall: too many parameters for zt_fill15 (<=15)"},
            // The decorated names.
            {.script = open + "dlcall(\"zt_lead\") ~ dlcall(\"zt_trail\") ~ dlcall(\"zt_wrap\") ~ "
                              "dlcall(\"zt_lead2\") ~ dlcall(\"zt_trail2\") ~ dlcall(\"zt_both\")",
             .output = Shown("_tmp", {{11, 12, 13, 14, 15, 21}})},
            // By name alone: the function runs once, in the first library
            // that exports it, and its negative result is the result.
            {.script = open + "h2 = dlopen(\"zbltest2.so\")\nb = 0\ndlcall(\"zt_bump\", b)\nb",
             .output = Scalar("dlcall", -5) + Scalar("b", 1)},
            {.script = open + "h2 = dlopen(\"zbltest2.so\")\ndlcall(\"zt_id\")\n"
                              "dlcall(h2, \"zt_id\")\ndlcall(\"zt_id\")",
             .output = Scalar("dlcall", 1) + Scalar("dlcall", 2) + Scalar("dlcall", 2)},
            // A constant is never changed.
            {.script = open + "dlcall(\"zt_twice\", 1, pi)\npi",
             .output = Scalar("dlcall", 1) + Scalar("pi", 3.141592653589793)},
            {.script = open + "dlcall(\"zt_twice\", 1, 5)", .output = Scalar("dlcall", 1)},
        },
        {.ini = kIni});
}

TEST(DllE2E, DlcallErrors) {
    const std::string open = "h = dlopen(\"zbltest.so\")\n";
    zble2e::RunCases(
        {
            {.script = "dlcall()",
             .error = "Wrong number of arguments \nin CommandLine line: 1\n"
                      "dlcall:  Must be > 0"},
            {.script = "dlcall(1)",
             .error = "Can't load symbol \nin CommandLine line: 1\n"
                      "dlcall: no handle"},
            {.script = open + "dlcall(0, 5)", .error = "dlcall: no handle"},
            {.script = open + "dlcall(16, \"zt_seven\")", .error = "dlcall: no handle"},
            {.script = open + "dlcall(NaN, \"zt_seven\")", .error = "dlcall: no handle"},
            {.script = open + "dlcall(3, \"zt_seven\")", .error = "dlcall: invalid handle"},
            {.script = open + "dlcall(\"zt_twice\", 1:3, \"a\")",
             .error = "Wrong argument type\nMust be numeric \nin CommandLine line: 2\n"
                      "dlcall: 1 argument"},
            {.script = open + "dlcall(h, \"zt_twice\", \"a\")", .error = "dlcall: 0 argument"},
            {.script = open + "dlcall(\"nosuch\")", .error = "dlcall: invalid handle"},
            {.script = "dlcall(\"zt_seven\")", .error = "dlcall: invalid handle"},
            {.script = open + "dlcall(h, \"nosuch\")",
             .error = "dlcall: nosuch function not found"},
            {.script = open + "dlcall(h, \"" + std::string(300, 'f') + "\")",
             .error = std::string(300, 'f') + " function not found"},
            // A function name followed by a text: read as library and
            // function; the failed library stays listed.
            {.script = "dlcall(\"zt_seven\", \"x\")", .error = "dlcall: no handle"},
            // A released library is not opened again by its name.
            {.script = open + "dlclose(h)\ndlcall(\"zbltest.so\", \"zt_seven\")",
             .error = "dlcall: zt_seven function not found"},
        },
        {.ini = kIni});
}

TEST(DllE2E, DlcallWritesBackAlsoWhenTheCallFails) {
    Session s({.ini = kIni});
    ASSERT_TRUE(s.ok());
    EXPECT_NE(Error(s, "x = 0\ndlcall(\"zbltest.so\", \"zt_minus1\", x)")
                  .find("dlcall: zt_minus1 function not found"),
              std::string::npos);
    EXPECT_EQ(Output(s, "x"), Scalar("x", 99));
    Error(s, "dlcall(\"zt_seven\", \"x\")");
    EXPECT_EQ(Output(s, "q = dlquery()\nq.name[2]\nq.count[1:2]"),
              Texts("_tmp", {"zt_seven"}) + Column("_tmp", {1, 0}));
    EXPECT_EQ(s.finish(), 0);
}

// A library that writes to standard output while it is loaded, called and
// released: its bytes go to the engine's standard error, the channel carries
// only the protocol, and the session goes on.
TEST(DllE2E, WhatALibraryPrintsNeverReachesTheChannel) {
    Session s({.ini = kIni});
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(Output(s, "h = dlopen(\"zbltestprint.so\")\nx = 0\ndlcall(h, \"zt_print\", x)\nx"),
              Scalar("dlcall", 3) + Scalar("x", 3));
    EXPECT_EQ(Output(s, kLists + "l = L2(1, 2)\ndlcallex(h, \"zt_printex\", l)"),
              Scalar("dlcallex", 2));
    EXPECT_EQ(Output(s, "dlclose(h)\nafter = 5\nafter"), Scalar("after", 5));
    EXPECT_EQ(s.finish(), 0);
    EXPECT_TRUE(zble2e::ProtocolOnly(s.engine()));
    for (const char* text : {"zt loaded", "zt_print", "zt_printex", "zt released"}) {
        for (const char* way : {" by printf\n", " by cout\n", " by write\n"}) {
            EXPECT_NE(s.engine().stderrText().find(std::string(text) + way), std::string::npos)
                << text << way;
        }
    }
}

// ---- dlcallex ----------------------------------------------------------------------

// zt_read of a 2 x 3 matrix with a code and a row flag: the buffer's
// elements in its order, and the result 100 + code.
Case ReadCase(int code, int byrow, const std::vector<double>& order) {
    const std::string c = std::to_string(code), r = std::to_string(byrow);
    return {.script = kLists +
                      "l = L3(6, (1~2~3)|(4~5~6), zeros(6))\n"
                      "dlcallex(\"zbltest.so\", \"zt_read\", l, opts(-4|" +
                      c + "|8, 0|" + r + "|0))\nl.o",
            .output = Scalar("dlcallex", 100 + code) + Column("o", order)};
}

// zt_write of 1..6 into a 2 x 3 matrix: where each buffer element lands.
Case WriteCase(int code, int byrow, const std::vector<std::vector<double>>& rows) {
    const std::string c = std::to_string(code), r = std::to_string(byrow);
    return {.script = kLists +
                      "l = L3(6, zeros(2, 3), 1:6)\n"
                      "dlcallex(\"zbltest.so\", \"zt_write\", l, opts(-4|" +
                      c + "|8, 0|" + r + "|0))\nl.d",
            .output = Scalar("dlcallex", 100 + code) + Shown("d", rows)};
}

TEST(DllE2E, DlcallexEveryCodeByColumnsAndByRows) {
    std::vector<Case> cases;
    const std::vector<double> columns = {1, 4, 2, 5, 3, 6}, rows = {1, 2, 3, 4, 5, 6};
    const std::vector<std::vector<double>> byColumns = {{1, 3, 5}, {2, 4, 6}},
                                           byRows = {{1, 2, 3}, {4, 5, 6}};
    for (int code : {8, 4, -1, -2, -4, -8}) {
        cases.push_back(ReadCase(code, 0, columns));
        cases.push_back(ReadCase(code, 1, rows));
        cases.push_back(WriteCase(code, 0, byColumns));
        cases.push_back(WriteCase(code, 1, byRows));
    }
    zble2e::RunCases(cases, {.ini = kIni});
}

TEST(DllE2E, DlcallexConversions) {
    // zt_read of a column under a code: the values the function sees.
    auto read = [](const std::string& values, int n, int code, const std::string& shown) {
        return kLists + "l = L3(" + std::to_string(n) + ", " + values + ", zeros(" +
               std::to_string(n) + "))\ndlcallex(\"zbltest.so\", \"zt_read\", l, types(-4|" +
               std::to_string(code) + "|8))\n" + shown;
    };
    auto write = [](const std::string& values, int n, int code) {
        return kLists + "l = L3(" + std::to_string(n) + ", zeros(" + std::to_string(n) + "), " +
               values + ")\ndlcallex(\"zbltest.so\", \"zt_write\", l, types(-4|" +
               std::to_string(code) + "|8))\nl.d";
    };
    zble2e::RunCases(
        {
            // The float nearest to 0.1 is 13421773 / 2^27 = 0.100000001490116...;
            // it differs from 0.1 by 1.490116e-9. Written back unchanged, the
            // variable holds that float.
            {.script = read("0.1", 1, 4, "(l.o - 0.1) * 1e9\n(l.d - 0.1) * 1e9"),
             .output = Scalar("dlcallex", 104) + Scalar("_tmp", 1.4901161193847656) +
                       Scalar("_tmp", 1.4901161193847656)},
            // Low 8 bits: 300 = 256 + 44; truncation toward zero: -1.7 gives -1.
            {.script = read("300|-1.7|NaN", 3, -1, "l.o"),
             .output = Scalar("dlcallex", 99) + Column("o", {44, -1, 0})},
            // Low 16 bits: 40000 - 65536.
            {.script = read("40000|-3.9", 2, -2, "l.o"),
             .output = Scalar("dlcallex", 98) + Column("o", {-25536, -3})},
            {.script = read("NaN|3e9|-2.5", 3, -4, "l.o"),
             .output = Scalar("dlcallex", 96) + Column("o", {-2147483648.0, -2147483648.0, -2})},
            // -8 is a 32-bit integer as well.
            {.script = read("7|-7", 2, -8, "l.o"),
             .output = Scalar("dlcallex", 92) + Column("o", {7, -7})},
            // Back from the buffer: sign-extended.
            {.script = write("200|-100", 2, -1),
             .output = Scalar("dlcallex", 99) + Column("d", {-56, -100})},
            {.script = write("40000|1.5", 2, -2),
             .output = Scalar("dlcallex", 98) + Column("d", {-25536, 1})},
        },
        {.ini = kIni});
}

TEST(DllE2E, DlcallexTextsAndLayers) {
    zble2e::RunCases(
        {
            // The texts one after the other, each with its zero byte.
            {.script = kLists + "l = L3(5, \"ab\"|\"c\", zeros(5))\n"
                                "dlcallex(\"zbltest.so\", \"zt_read\", l, types(-4|-1|8))\nl.o",
             .output = Scalar("dlcallex", 99) + Column("o", {97, 98, 0, 99, 0})},
            {.script = kLists + "t = \"ab\"|\"c\"\nu = L2(t, 2)\n"
                                "dlcallex(\"zbltest.so\", \"zt_upper\", u, types(-1|-4))\nu.a",
             .output = Scalar("dlcallex", 3) + Texts("a", {"AB", "C"})},
            // A zero byte over the b: the second text starts right after it.
            {.script = kLists + "l = L3(5, \"ab\"|\"c\", 97|0|0|99|0)\n"
                                "dlcallex(\"zbltest.so\", \"zt_write\", l, types(-4|-1|8))\nl.d",
             .output = Scalar("dlcallex", 99) + Texts("d", {"a", ""})},
            // No zero byte left: no text is terminated.
            {.script = kLists + "l = L3(5, \"ab\"|\"c\", 120|121|122|119|118)\n"
                                "dlcallex(\"zbltest.so\", \"zt_write\", l, types(-4|-1|8))\nl.d",
             .output = Scalar("dlcallex", 99) + Texts("d", {"", ""})},
            // Two layers by rows: layer 1 row by row, then layer 2.
            {.script = kLists + "l = L3(8, zeros(2, 2, 2), 1:8)\n"
                                "dlcallex(\"zbltest.so\", \"zt_write\", l, opts(-4|8|8, 0|1|0))\n"
                                "d = l.d\nd[1,2,1] ~ d[2,1,1] ~ d[1,1,2] ~ d[2,2,2]",
             .output = Scalar("dlcallex", 108) + Shown("_tmp", {{2, 3, 5, 8}})},
            // Defaults: code 8 for every item; one array is one item.
            {.script =
                 kLists + "l = L2(1, zeros(2))\ndlcallex(\"zbltest.so\", \"zt_types\", l)\nl.b",
             .output = Scalar("dlcallex", 2) + Column("b", {8, 8})},
            {.script = kLists + "l = L2(1, zeros(2))\n"
                                "dlcallex(\"zbltest.so\", \"zt_types\", l, types(-2|8))\nl.b",
             .output = Scalar("dlcallex", 2) + Column("b", {-2, 8})},
            {.script = "x = 0|0\ndlcallex(\"zbltest.so\", \"zt_types\", x)\nx",
             .output = Scalar("dlcallex", 1) + Column("x", {8, 0})},
            {.script = kLists + "h = dlopen(\"zbltest.so\")\ndlcallex(\"zt_count\", L3(1, 2, 3))",
             .output = Scalar("dlcallex", 3)},
        },
        {.ini = kIni});
}

TEST(DllE2E, DlcallexErrors) {
    const std::string open = kLists + "h = dlopen(\"zbltest.so\")\n";
    zble2e::RunCases(
        {
            {.script = "dlcallex()",
             .error = "Wrong number of arguments \nin CommandLine line: 1\n"
                      "dlcallex:  Must be > 0"},
            {.script = "dlcallex(1)",
             .error = "Can't load symbol \nin CommandLine line: 1\n"
                      "dlcallex: no handle"},
            {.script = open + "dlcallex(\"zt_count\", \"x\")", .error = "dlcallex: no handle"},
            {.script = open + "dlcallex(\"zt_count\")",
             .error = "dlcallex: empty or unsupported parameter"},
            {.script = open + "dlcallex(\"zt_count\", 1:3, 8)",
             .error = "dlcallex: uncomposed optionlist"},
            {.script = open + "dlcallex(\"zt_count\", L2(1, 2), types(8|8|8))",
             .error = "dlcallex: opt.xxx length <> size(list)"},
            {.script = open + "dlcallex(\"zt_count\", L2(1, 2), types(\"a\"))",
             .error = "dlcallex: opt.type has to be numeric"},
            // The row flags' failure is the one reported.
            {.script = open + "dlcallex(\"zt_count\", L2(1, 2), opts(8|8|8, \"a\"))",
             .error = "dlcallex: opt.byrow has to be numeric"},
            {.script = open + "dlcallex(\"zt_count\", L2(1, 2), opts(8|8|8, 0|0))",
             .error = "dlcallex: opt.xxx length <> size(list)"},
            // Texts need code -1; numbers have no code 3.
            {.script = open + "dlcallex(\"zt_count\", L2(1, \"a\"))",
             .error = "dlcallex: conversion failed before call"},
            {.script = open + "dlcallex(\"zt_count\", L2(1, 2), types(8|3))",
             .error = "dlcallex: conversion failed before call"},
            {.script = open + "dlcallex(\"nosuch\", 1)", .error = "dlcallex: invalid handle"},
            {.script = open + "dlcallex(h, \"nosuch\", 1)",
             .error = "dlcallex: nosuch function not found"},
            {.script = open + "dlcallex(5, \"zt_count\", 1)", .error = "dlcallex: invalid handle"},
        },
        {.ini = kIni});
}

TEST(DllE2E, DlcallexWritesNothingBackAfterAFailedCall) {
    Session s({.ini = kIni});
    ASSERT_TRUE(s.ok());
    EXPECT_NE(Error(s, "x = 5\ndlcallex(\"zbltest.so\", \"zt_minus2\", x)")
                  .find("dlcallex: too many parameters for zt_minus2 (<=15)"),
              std::string::npos);
    EXPECT_EQ(Output(s, "x"), Scalar("x", 5));
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace

// ---- an interrupt while the library runs ------------------------------------------

// The library writes 99 into b's buffer and then runs a second; the interrupt
// comes meanwhile. The statement says "Interrupted" and stores nothing: b
// keeps 5 and e its old value. The library's own code cannot ask the flag,
// so the answer follows its return (the second it runs), not the promise.
// The recorder of the gaps between the interrupt's questions sees that
// second: the check the interrupt tables make of every command would fail a
// command that ran so.
TEST(DllE2E, InterruptedCallStoresNothing) {
    const char* calls[] = {"e = dlcall(\"zbltest.so\", \"zt_spin\", b)\n",
                           "e = dlcallex(\"zbltest.so\", \"zt_spinex\", b)\n"};
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        const auto start = [] {
            auto s = std::make_unique<Session>(zble2e::Settings{.ini = kIni, .stopGaps = true});
            if (s->ok()) zble2e::Script(*s, "h = dlopen(\"zbltest.so\")\nb = 5\ne = 7\n");
            return s;
        };
        const zble2e::SignalledTry t = zble2e::InterruptWithItsMoment(start, call);
        ASSERT_TRUE(t.session->ok());
        Session& s = *t.session;
        const zble2e::StoppedCall& c = t.call;
        EXPECT_GE(c.longestGap, 0.9) << c.gaps;
        EXPECT_TRUE(c.signalled) << c.transcript.describe();
        EXPECT_NE(c.transcript.error().find("Interrupted"), std::string::npos)
            << c.transcript.describe();
        EXPECT_EQ(Output(s, "b\ne\n"), Scalar("b", 5) + Scalar("e", 7));
        EXPECT_EQ(s.finish(), 0);
    }
}
