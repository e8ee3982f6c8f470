// The program zblhelp as a user meets it: its usage, the words it refuses
// before touching any file, the output folders it makes, a page it could not
// write, and a symbolic link in its output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "programs.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

bool Has(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

const char* const kSource =
    "&cmd; abs\n&group; math Mathematical functions\n&desc; Absolute values.\n"
    "&usage; y = abs(x)\n&xin;\n&var; x\n&def; numeric array\n&see; abs\n";

// A directory holding the help tree t with one source and nothing else: no
// lib/, no help/.
struct Tree {
    zble2e::TempDir tmp;
    fs::path dir{tmp.path()};
    Tree() { Write(dir / "t/hlp2/abs.hlp2", kSource); }
};

TEST(ZblhelpCli, UsageAndRefusedWords) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* out;  // start of standard output ("" none)
        const char* err;  // must occur in standard error ("" none)
    } cases[] = {
        {{}, 2, "", "usage: zblhelp"},
        {{"-h"}, 0, "usage: zblhelp", ""},
        {{"--help"}, 0, "usage: zblhelp", ""},
        {{"-html", "-h"}, 0, "usage: zblhelp", ""},
        {{"mean"}, 2, "", "zblhelp: 'mean' is neither a directory nor"},
        {{"-html", "mean"}, 2, "", "zblhelp: 'mean' is neither a directory nor"},
        {{"-html", "t/hlp2/abs.txt"}, 2, "", "zblhelp: 't/hlp2/abs.txt' is neither"},
        {{"-nosuch", "t"}, 2, "", "zblhelp: unknown option '-nosuch'"},
        {{"-HTML", "t"}, 2, "", "zblhelp: unknown option '-HTML'"},
        {{"t"}, 2, "", "zblhelp: no output option given"},
        {{"-m3", "-simple"}, 2, "", "zblhelp: no output option given"},
        {{"-html", "t", "t"}, 2, "", "zblhelp: more than one help tree or file: 't'"},
    };
    for (const auto& c : cases) {
        const Tree tree;
        Write(tree.dir / "t/hlp2/abs.txt", "not a help source\n");
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        SCOPED_TRACE(what);
        const zble2e::CliRun r = zble2e::RunBuiltProgram("zblhelp", c.args, tree.dir.string());
        EXPECT_EQ(r.status, c.status);
        if (*c.out == '\0') {
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
        }
        if (*c.err == '\0') {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_TRUE(Has(r.err, c.err)) << r.err;
        }
        // A refused command line runs nothing: no log, no page.
        EXPECT_FALSE(fs::exists(tree.dir / "makehelp.log"));
        EXPECT_FALSE(fs::exists(tree.dir / "t/help"));
    }
}

// Standard output that cannot take the usage fails the run with the reason.
TEST(ZblhelpCli, UsageToAFullStandardOutputFails) {
    const Tree tree;
    const std::string engine = zble2e::EnginePath();
    const std::string zblhelp = engine.substr(0, engine.rfind('/') + 1) + "zblhelp";
    const zble2e::CliRun r =
        zble2e::RunProgram("/bin/sh", {"-c", "exec \"$0\" -h >/dev/full", zblhelp}, tree.dir);
    EXPECT_NE(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "zblhelp: cannot write standard output: No space left on device"))
        << r.err;
}

TEST(ZblhelpCli, OutputFoldersAreMadeWhenMissing) {
    const Tree tree;
    const zble2e::CliRun r =
        zble2e::RunBuiltProgram("zblhelp", {"-html", "-ascii", "t"}, tree.dir.string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(Has(ReadAll(tree.dir / "t/help/abs.html"), "Absolute values."));
    EXPECT_TRUE(Has(ReadAll(tree.dir / "t/help/text/abs.txt"), "y = abs(x)"));
    EXPECT_FALSE(Has(ReadAll(tree.dir / "makehelp.log"), "can not open file"));
}

// A page that cannot be written (its name is taken by a directory) fails the
// run after every other page is written, and the message names the log.
TEST(ZblhelpCli, APageNotWrittenFailsTheRunNamingTheLog) {
    const Tree tree;
    fs::create_directories(tree.dir / "t/help/text/abs.txt");
    const zble2e::CliRun r =
        zble2e::RunBuiltProgram("zblhelp", {"-html", "-ascii", "t"}, tree.dir.string());
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "zblhelp: 1 file could not be written, see '" +
                         (fs::canonical(tree.dir) / "makehelp.log").string() + "'\n");
    EXPECT_TRUE(fs::exists(tree.dir / "t/help/abs.html"));
    EXPECT_TRUE(Has(ReadAll(tree.dir / "makehelp.log"), "abs.txt\r\n    can not open file\r\n"));
}

// A symbolic link in the output folder (and the log's name in the working
// directory) is replaced by the page; the file it pointed to keeps its bytes.
TEST(ZblhelpCli, ALinkInTheOutputFolderIsReplacedNotFollowed) {
    const Tree tree;
    Write(tree.dir / "elsewhere/victim.html", "precious\n");
    Write(tree.dir / "elsewhere/victim.log", "precious log\n");
    fs::create_directories(tree.dir / "t/help");
    fs::create_symlink(tree.dir / "elsewhere/victim.html", tree.dir / "t/help/abs.html");
    fs::create_symlink(tree.dir / "elsewhere/victim.log", tree.dir / "makehelp.log");
    const zble2e::CliRun r = zble2e::RunBuiltProgram("zblhelp", {"-html", "t"}, tree.dir.string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadAll(tree.dir / "elsewhere/victim.html"), "precious\n");
    EXPECT_EQ(ReadAll(tree.dir / "elsewhere/victim.log"), "precious log\n");
    for (const char* name : {"t/help/abs.html", "makehelp.log"}) {
        EXPECT_FALSE(fs::is_symlink(tree.dir / name)) << name;
        EXPECT_TRUE(fs::is_regular_file(tree.dir / name)) << name;
    }
    EXPECT_TRUE(Has(ReadAll(tree.dir / "t/help/abs.html"), "Absolute values."));
}

}  // namespace
