// zbl's usage errors name what is wrong with the command line before the
// usage line, and run nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "programs.h"

namespace {

// Each row passes a program on standard input that would print "ran", so an empty standard output
// shows that nothing ran.
TEST(ZblUsage, UsageErrorsNameTheirCause) {
    const struct {
        std::vector<std::string> args;
        const char* first;  // the first line of standard error
    } cases[] = {
        {{"--bogus"}, "zbl: unknown option '--bogus'"},
        {{"-x", "s.zbl"}, "zbl: unknown option '-x'"},
        {{"s.zbl", "--engine"}, "zbl: option --engine needs a value"},
        {{"--timeout"}, "zbl: option --timeout needs a value"},
        {{"--timeout", "0", "s.zbl"},
         "zbl: --timeout takes whole seconds from 1 to 86400, not '0'"},
        {{"--timeout", "5s"}, "zbl: --timeout takes whole seconds from 1 to 86400, not '5s'"},
    };
    // The directory stays empty: s.zbl is never created, so the rows naming it expect the option's
    // error, not one about a missing file.
    const zble2e::TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const zble2e::CliRun r = zble2e::RunZbl(c.args, tmp.path(), "\"ran\"\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Without a newline, find gives npos and substr keeps the whole text.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first);
        // The leading newline makes the usage start a later line, after the cause.
        EXPECT_NE(r.err.find("\nusage: zbl [OPTION ...] [FILE ...]\n"), std::string::npos) << r.err;
    }
}

// "--" ends the options: a file may be called like an option.
TEST(ZblUsage, DoubleDashEndsTheOptions) {
    const zble2e::TempDir tmp;
    // An empty path would put the files below in the root directory, as "/-q".
    ASSERT_FALSE(tmp.path().empty());
    // The temporary stream closes at the semicolon, so the text is on file before zbl starts.
    std::ofstream(tmp.path() + "/-q") << "\"dash q\"\n";
    std::ofstream(tmp.path() + "/--") << "\"dash dash\"\n";
    const struct {
        // In the second row the first "--" ends the options and the next names a file; "-" still
        // means standard input after "--".
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--", "-q"}, "dash q"},
        {{"-v", "--", "--", "-q"}, "dash dash"},
        {{"--", "-"}, "from stdin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const zble2e::CliRun r = zble2e::RunZbl(c.args, tmp.path(), "\"from stdin\"\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
}

}  // namespace
