// The command-line client zbl against the real engine: what a person sees on
// standard output and standard error, and the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace zble2e;

// A script file s.zbl in a fresh directory, run through zbl with args.
CliRun RunScript(const std::string& script, std::vector<std::string> args = {},
                 std::string* dirOut = nullptr, Session* keep = nullptr) {
    Session local;
    Session& s = keep != nullptr ? *keep : local;
    std::FILE* f = std::fopen((s.dir() + "/s.zbl").c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    args.push_back("s.zbl");
    if (dirOut != nullptr) *dirOut = s.dir();
    return RunZbl(args, s.dir());
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ZblE2E, ErrorsGoToStandardErrorWithStatusOne) {
    struct Case {
        const char* script;
        const char* err;  // must occur on standard error
    } cases[] = {
        // No location note: the engine's report tells it from output.
        {"endo\n", "endo"},
        {"x = 1\nendo\n", "endo"},
        // With a location note.
        {"y = nosuch + 1\n", "line: 1"},
        {"write(7, \"f.dat\", \"w\", \"%s%n\")\n", "Format refused for writing : f.dat"},
    };
    for (const Case& c : cases) {
        const CliRun r = RunScript(c.script);
        EXPECT_EQ(r.status, 1) << c.script << r.err;
        EXPECT_EQ(r.out, "") << c.script;
        EXPECT_TRUE(Has(r.err, c.err)) << c.script << r.err;
        EXPECT_FALSE(Has(r.err, "zorbelsrv: error")) << r.err;  // the mark is not shown
    }
    // Output before the error stays on standard output.
    const CliRun r = RunScript("x = 5\nx\nendo\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, "Contents of x")) << r.out;
    EXPECT_FALSE(Has(r.out, "endo")) << r.out;
    EXPECT_TRUE(Has(r.err, "endo")) << r.err;
}

TEST(ZblE2E, RefusedWriteFormatLeavesNoFile) {
    Session s;
    std::string dir;
    const CliRun r = RunScript("write(1 ~ 2, \"f.dat\", \"w\", \"%d %d\")\n", {}, &dir, &s);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "Format wrong")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/f.dat"));
}

TEST(ZblE2E, WarningsAreShownUnlessHidden) {
    const std::string script = "x = 1:3\ny = x + (1:2)\n";
    CliRun r = RunScript(script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Has(r.err, "Dimensions not conformable")) << r.err;
    EXPECT_TRUE(Has(r.err, "in s.zbl line: 2")) << r.err;
    r = RunScript(script, {"-q"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // A clean script says nothing on standard error.
    r = RunScript("x = 1\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(ZblE2E, BadTimeoutIsAUsageError) {
    Session s;
    for (const char* value : {"abc", "0", "-3", "86401", "", "5s", "99999999999999999999"}) {
        const CliRun r = RunZbl({"--timeout", value, "s.zbl"}, s.dir());
        EXPECT_EQ(r.status, 2) << '"' << value << '"';
        EXPECT_TRUE(Has(r.err, "usage: zbl")) << value;
    }
    // A timeout without its value is a usage error too.
    EXPECT_EQ(RunZbl({"--timeout"}, s.dir()).status, 2);
    std::FILE* f = std::fopen((s.dir() + "/s.zbl").c_str(), "w");
    std::fputs("x = 1\n", f);
    std::fclose(f);
    EXPECT_EQ(RunZbl({"--timeout", "30", "s.zbl"}, s.dir()).status, 0);
}

}  // namespace

namespace {

// The display and dialog commands shown to a person, and dialogs answered
// from standard input or with their defaults.
const char kDisplayScript[] =
    "d = createdisplay(2, 3)\n"
    "x = (1|2) ~ (4|5)\n"
    "setmaskp(x, 4, 5, 9)\n"
    "show(d, 1, 2, x)\n"
    "setgopt(d, 1, 2, \"title\", \"Plot\", \"xaxis\", 0)\n"
    "axeson()\n"
    "r = readvalue(\"a\" | \"b\", 1 | 2)\n"
    "r\n"
    "s = selectitem(\"Pick\", \"u\" | \"v\" | \"w\")\n"
    "s\n";

// A column as zbl shows it: the printer's form with LF line ends.
std::string ShownColumn(const std::string& name, const std::vector<double>& v) {
    std::string text;
    for (char c : zble2e::Column(name, v))
        if (c != '\r') text += c;
    return text;
}

TEST(ZblE2E, DisplayCommandsAreShownReadably) {
    const CliRun r = RunScript(kDisplayScript);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* part : {
             "[display 1 created: 2 x 3 cells]\n",
             "[show in display 1 cell 1,2 of \"d\": 1 data set(s), 2-D]\n",
             "    1: (1, 4) colour #FF0000 style 5 size 9\n",
             "    2: (2, 5) colour #FF0000 style 5 size 9\n",
             "[plot options of display 1 cell 1,2]\n  title \"Plot\"\n  x axis hidden\n",
             "[axes on]\n",
             // Input closed: every dialog takes its defaults.
             "[dialog \"a\": 2 value(s)]\n  a [1]: (default)\n  b [2]: (default)\n",
             "[dialog \"Pick\": choose from 1=u 2=v 3=w]\n",
         }) {
        EXPECT_TRUE(Has(r.out, part)) << part << "\n--- got:\n" << r.out;
    }
    EXPECT_TRUE(Has(r.out, ShownColumn("r", {1, 2}))) << r.out;
    EXPECT_TRUE(Has(r.out, ShownColumn("s", {0, 0, 0}))) << r.out;
}

TEST(ZblE2E, DialogsAreAnsweredFromStandardInput) {
    Session s;
    std::FILE* f = std::fopen((s.dir() + "/s.zbl").c_str(), "w");
    std::fputs(kDisplayScript, f);
    std::fclose(f);
    // readvalue: 7, then an empty line (the default 2); selectitem: items 1 and 3.
    const CliRun r = RunZbl({"s.zbl"}, s.dir(), "7\n\n1 3\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "  a [1]: 7\n  b [2]: (default)\n")) << r.out;
    EXPECT_TRUE(Has(r.out, ShownColumn("r", {7, 2}))) << r.out;
    EXPECT_TRUE(Has(r.out, ShownColumn("s", {1, 0, 1}))) << r.out;
}

}  // namespace
