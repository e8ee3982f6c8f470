// zbl shows the engine's diagnostics (written to the engine's standard error
// at once) in their place among its text output (sent through the protocol
// on its standard output, in batches): each one after the output of the
// statements before it, whether both streams go to one file (2>&1), to a
// terminal, or to two files, where each keeps its own order.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "terminal.h"

namespace {

namespace fs = std::filesystem;
using namespace zble2e;

std::string ZblPath() {
    const std::string engine = EnginePath();
    return engine.substr(0, engine.rfind('/')) + "/zbl";
}

// A text zbl shows, and the stream it belongs on.
struct Piece {
    std::string text;
    bool diagnostic;  // standard error (a diagnostic or an error); else standard output
};

Piece Out(std::string text) {
    return {std::move(text), false};
}
Piece Err(std::string text) {
    return {std::move(text), true};
}

struct OrderCase {
    const char* name;
    std::string script;
    std::vector<Piece> order;               // as the statements produce them
    std::vector<std::string> options = {};  // zbl's, before the script
};

// Where the pieces of order (only those of one stream when stream is 0 or 1)
// are not found one after the other in text: "" when they are.
std::string OrderFault(const std::string& text, const std::vector<Piece>& order, int stream) {
    std::size_t at = 0;
    for (const Piece& p : order) {
        if (stream >= 0 && p.diagnostic != (stream == 1)) continue;
        const std::size_t found = text.find(p.text, at);
        if (found == std::string::npos)
            return "\"" + p.text + "\" missing after byte " + std::to_string(at) +
                   (text.find(p.text) != std::string::npos ? " (it comes too early)" : "");
        at = found + p.text.size();
    }
    return {};
}

// A long text line, printed many times before a diagnostic.
const std::string kLine(99, 'z');

std::vector<OrderCase> Cases() {
    // 2000 text outputs of more than 100 bytes each, then a warning.
    const std::string loop = "proc() = p()\n  i = 0\n  while (i < 2000)\n    i = i + 1\n    \"" +
                             kLine + "\"\n  endo\nendp\np()\nx = 1:3\ny = x + (1:2)\n" +
                             "\"after the loop\"\n";
    return {
        {"an assignment that makes no variable",
         "x = 1:2\nx\ny = sd(x)\n",
         {Out("Contents of x"), Err("Variable y not generated")}},
        {"a warning between outputs",
         "\"first\"\nx = 1:3\ny = x + (1:2)\n\"second\"\n",
         {Out("first"), Err("Dimensions not conformable"), Out("second")}},
        // The error text comes with an error mark; the diagnostic before it
        // without.
        {"a warning, then an error",
         "\"first\"\nx = 1:3\ny = x + (1:2)\nz = sd(x)\n",
         {Out("first"), Err("Dimensions not conformable"), Err("Variable z not generated"),
          Err("Can not find")}},
        // The warning is shown at the end of the statement that called f.
        {"a warning inside a procedure",
         "proc(w) = f(v)\n  \"in f\"\n  w = v + (1:2)\nendp\n\"before\"\nr = f(1:3)\n"
         "\"after f\"\n",
         {Out("before"), Out("in f"), Err("Dimensions not conformable"), Out("after f")}},
        {"200 KB of prints, then a warning",
         loop,
         {Out(kLine), Err("Dimensions not conformable"), Out("after the loop")}},
        // Events other than texts: a display's creation (standard output)
        // and, with -v, the status lines of a procedure call (zbl's own lines
        // on standard error), each after the warning before it and before
        // the warning after it (that of f, shown as the call ends).
        {"warnings around a display and a call's status lines",
         "proc() = f()\n  \"in f\"\n  y = (1:3) + (1:2)\nendp\nx = 1:3\ny = x + (1:2)\n"
         "d = createdisplay(1, 2)\ny = x + (1:2)\nf()\n",
         {Err("line: 6"), Out("[display 1 created"), Err("line: 8"),
          Err("zbl: status \"Entering tavel: f\""), Out("in f"),
          Err("zbl: status \"Leaving tavel: f\""), Err("line: 3 (procedure f)")},
         {"-v"}},
    };
}

// All 2000 lines come before the warning: none of the output before the
// diagnostic is left behind it.
bool LoopWhole(const std::string& text) {
    std::size_t count = 0;
    const std::size_t warning = text.find("Dimensions not conformable");
    for (std::size_t at = text.find(kLine); at != std::string::npos && at < warning;
         at = text.find(kLine, at + kLine.size()))
        ++count;
    return count == 2000;
}

TEST(ZblOrder, DiagnosticsFollowTheOutputBeforeThemInOneFileAndInTwo) {
    for (const OrderCase& c : Cases()) {
        Session s;
        std::ofstream(fs::path(s.dir()) / "s.zbl") << c.script;
        // Both streams into one file, as a shell's 2>&1 puts them.
        std::vector<std::string> args = c.options;
        args.emplace_back("s.zbl");
        std::vector<std::string> shell = {"-c", R"(exec "$ZBL" "$@" >all.txt 2>&1)", "sh"};
        shell.insert(shell.end(), args.begin(), args.end());
        const CliRun merged = RunProgram("/bin/sh", shell, s.dir(), "", {{"ZBL", ZblPath()}});
        std::ifstream in(fs::path(s.dir()) / "all.txt", std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        EXPECT_EQ(OrderFault(all, c.order, -1), "") << c.name << "\n" << all.substr(0, 2000);
        if (c.script.find("while") != std::string::npos) {
            EXPECT_TRUE(LoopWhole(all)) << c.name;
        }
        // Two files: each stream in its own order.
        const CliRun apart = RunZbl(args, s.dir());
        EXPECT_EQ(OrderFault(apart.out, c.order, 0), "") << c.name << "\n" << apart.out;
        EXPECT_EQ(OrderFault(apart.err, c.order, 1), "") << c.name << "\n" << apart.err;
        EXPECT_EQ(merged.status, apart.status) << c.name;
    }
}

TEST(ZblOrder, DiagnosticsFollowTheOutputBeforeThemOnATerminal) {
    for (const OrderCase& c : Cases()) {
        Session s;
        std::ofstream(fs::path(s.dir()) / "s.zbl") << c.script;
        std::vector<std::string> args = c.options;
        args.emplace_back("s.zbl");
        Terminal t(s.dir(), args);
        ASSERT_TRUE(t.ok());
        EXPECT_TRUE(t.until(c.order.back().text)) << c.name << "\n" << t.seen();
        // What follows the last piece (an error's note), up to zbl's end.
        t.until("\x01", std::chrono::milliseconds(500));
        t.wait();
        const std::string seen = t.take();
        // The terminal turns each line feed into CR LF.
        std::string text;
        for (char ch : seen)
            if (ch != '\r') text += ch;
        EXPECT_EQ(OrderFault(text, c.order, -1), "") << c.name << "\n" << text.substr(0, 2000);
    }
}

}  // namespace
