// The program zblhelp: the converter run from the command line, its exit
// status (the run's result) and the run log's path on a failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "programs.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const char* const kSource =
    "&cmd; abs\n&group; math Mathematical functions\n&desc; Absolute values.\n"
    "&usage; y = abs(x)\n&xin;\n&var; x\n&def; numeric array\n&see; abs\n";

TEST(ZblhelpE2E, ExitStatusAndLogPath) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;  // "" as text: a directory
        std::vector<std::string> args;
        int status;
        std::string err;                   // "" means none; else the message's start
        std::vector<std::string> written;  // files the run must have written
        std::string log;                   // must occur in the run log
    };
    const Case cases[] = {
        {"a help tree to HTML and text pages",
         {{"t/hlp2/abs.hlp2", kSource}, {"t/lib", ""}, {"t/help/text", ""}},
         {"-html", "-ascii", "t"},
         0,
         "",
         {"t/help/abs.html", "t/help/0A.html", "t/help/text/abs.txt"},
         "Writing ASCII page(s) to t/help/text"},
        {"a source without a file name is a serious error",
         {{"t/hlp2/.hlp2", kSource}, {"t/lib", ""}},
         {"-dump", "t"},
         2,
         "zblhelp: serious errors, please check '",
         {},
         "    error: no filename found\r\n"},
        {"a run log that cannot be created",
         {{"t/hlp2/abs.hlp2", kSource}, {"makehelp.log", ""}, {"t/help/text", ""}},
         {"-ascii", "t"},
         1,
         "zblhelp: could not open '",
         {"t/help/text/abs.txt"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const zble2e::TempDir tmp;
        const std::string& dir = tmp.path();
        ASSERT_FALSE(dir.empty());
        for (const auto& [name, text] : c.files) {
            const fs::path p = fs::path(dir) / name;
            if (std::string(text).empty()) {
                fs::create_directories(p);
            } else {
                fs::create_directories(p.parent_path());
                std::ofstream(p, std::ios::binary) << text;
            }
        }
        const zble2e::CliRun r = zble2e::RunBuiltProgram("zblhelp", c.args, dir);
        EXPECT_EQ(r.status, c.status);
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            // The message names the log by its full path.
            const std::string want = c.err + (fs::canonical(dir) / "makehelp.log").string() + "'\n";
            EXPECT_EQ(r.err, want);
        }
        for (const std::string& f : c.written) EXPECT_TRUE(fs::exists(fs::path(dir) / f)) << f;
        if (!c.log.empty()) {
            EXPECT_NE(ReadAll(fs::path(dir) / "makehelp.log").find(c.log), std::string::npos);
        }
    }
}

}  // namespace
