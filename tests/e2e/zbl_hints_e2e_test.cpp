// What a new user meets in zbl's messages: a name that is no command or
// procedure gets a line pointing to the help pages, and a recursion that
// reaches the engine's limit of 128 frames shows its cause and its depth in a
// few lines instead of hundreds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace zble2e;

// Runs s.zbl holding script; inner, when given, is the file inner.zbl beside it.
CliRun RunScript(const std::string& script, std::vector<std::string> args = {},
                 const std::string& inner = {}) {
    Session s;
    for (const auto& [name, text] : {std::pair{"/s.zbl", script}, std::pair{"/inner.zbl", inner}}) {
        if (text.empty()) continue;
        std::FILE* f = std::fopen((s.dir() + name).c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    args.push_back("s.zbl");
    return RunZbl(args, s.dir());
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ZblHints, UnknownNamesPointToTheHelpPages) {
    struct Case {
        const char* script;
        std::vector<std::string> err;  // parts of standard error, in this order
    } cases[] = {
        {"x = 1:5\nsd(x)\n",
         {"Can not find tavel", "in s.zbl line: 2\nsd\n",
          "zbl: no command or procedure is called \"sd\"; the standard deviation is "
          "sqrt(var(x)) (zbl --help var)\n"}},
        {"x = 1:5\ny = nrow(x)\n",
         {"in s.zbl line: 2\nnrow\n",
          "zbl: no command or procedure is called \"nrow\"; the number of rows is rows(x) "
          "(zbl --help rows)\n"}},
        {"c(1, 2)\n", {"\nc\n", "zbl: no command or procedure is called \"c\""}},
        {"Mean(1:3)\n",
         {"zbl: no command or procedure is called \"Mean\" (names are told apart by case); "
          "help pages for the word: mean"}},
        // Found by the check of a procedure before its body runs.
        {"proc(y) = g(x)\n  y = sd(x)\nendp\nz = g(1:3)\n",
         {"\tCannot find tavel \nsd\n", "zbl: no command or procedure is called \"sd\""}},
    };
    for (const Case& c : cases) {
        const CliRun r = RunScript(c.script);
        EXPECT_EQ(r.status, 1) << c.script << r.err;
        std::size_t at = 0;
        for (const std::string& part : c.err) {
            const std::size_t found = r.err.find(part, at);
            EXPECT_NE(found, std::string::npos) << c.script << "no \"" << part << "\" in order in\n"
                                                << r.err;
            if (found != std::string::npos) at = found + part.size();
        }
        EXPECT_EQ(Occurrences(r.err, "zbl: no command or procedure"), 1u) << r.err;
    }
    // Other errors get no such line.
    for (const char* script : {"y = nosuch + 1\n", "x = 1\nx.q\n", "endo\n"}) {
        const CliRun r = RunScript(script);
        EXPECT_EQ(r.status, 1) << script;
        EXPECT_FALSE(Has(r.err, "no command or procedure")) << script << r.err;
    }
}

// The line under an error is chosen by what the engine says of the name, not
// by its shape: a variable followed by "(" (the engine's "VAR followd by (")
// is told its element with the user's own name and index; an undefined name
// or procedure is told there is none; a name that is no call in its line
// (the file execfile did not find) gets no line. An assignment of what a
// command does not give is told what to write instead.
TEST(ZblHints, TheLineFollowsWhatTheEngineSays) {
    struct Case {
        const char* script;
        const char* line;  // the zbl line under the error, whole; "" for none
    } cases[] = {
        {"v = 1:9\nv(7)\n", "zbl: v is a variable, not a command: its element is v[7], not v(7)\n"},
        {"dat = 1:3\ndat(2)\n",
         "zbl: dat is a variable, not a command: its element is dat[2], not dat(2)\n"},
        {"data = 1:3\ny = data(2) + 1\n",
         "zbl: data is a variable, not a command: its element is data[2], not data(2)\n"},
        {"m = (1 ~ 2) | (3 ~ 4)\nm(2, 1)\n",
         "zbl: m is a variable, not a command: its element is m[2, 1], not m(2, 1)\n"},
        // The variable is v; q, called first, is none.
        {"v = 1:3\ny = q(2) + v(1)\n",
         "zbl: no command or procedure is called \"q\"; info() lists the commands\n"},
        // In a procedure the same: a parameter, a local named before (the
        // line that calls it, not the one that names it first), a global's
        // copy; a name of the same line that is no variable is none.
        {"proc(y) = f(x)\n  y = x(2)\nendp\nf(1:3)\n",
         "zbl: x is a variable, not a command: its element is x[2], not x(2)\n"},
        {"proc(y) = f(x)\n  v = x\n  y = v(2, 1)\nendp\nf(1:3)\n",
         "zbl: v is a variable, not a command: its element is v[2, 1], not v(2, 1)\n"},
        {"g = 1:3\nproc(y) = f()\n  g = getglobal(\"g\")\n  y = g(2)\nendp\nf()\n",
         "zbl: g is a variable, not a command: its element is g[2], not g(2)\n"},
        {"proc(y) = f(x)\n  y = q(2) + x(1)\nendp\nf(1:3)\n",
         "zbl: no command or procedure is called \"q\"; info() lists the commands\n"},
        // Undefined: no variable, no element.
        {"q(7)\n", "zbl: no command or procedure is called \"q\"; info() lists the commands\n"},
        {"y = h(1)\n", "zbl: no command or procedure is called \"h\"; info() lists the commands\n"},
        // The name is the file execfile did not find, no call.
        {"execfile(\"x\")\n", ""},
        {"l = list(1)\nx = 2\nl = append(l, x)\n",
         "zbl: append changes its list in place and gives no value: write append(l, x)\n"},
        {"y = print(1)\n",
         "zbl: print gives no value and shows nothing; a statement that is a bare name or "
         "expression shows it: write y = 1, then y\n"},
        {"x = 1:5\nsd(x)\n",
         "zbl: no command or procedure is called \"sd\"; the standard deviation is "
         "sqrt(var(x)) (zbl --help var)\n"},
        {"x = 1:5\nn = length(x)\n",
         "zbl: no command or procedure is called \"length\"; the number of elements is size(x), "
         "of rows rows(x) (zbl --help size)\n"},
        {"y = rep(1, 3)\n",
         "zbl: no command or procedure is called \"rep\"; n copies of a number x are x * "
         "matrix(n); a column v twice is v | v, side by side v ~ v (zbl --help matrix)\n"},
        {"x = 1:5\ny = apply(x)\n",
         "zbl: no command or procedure is called \"apply\"; sum, mean, var, min, max and the like "
         "reduce each column of x by themselves, and each row with 2: mean(x, 2) "
         "(zbl --help mean)\n"},
        // R's apply with its function written bare, as R writes it: the
        // engine stops at the name (no variable), the line is apply's.
        {"x = 1:5\ny = apply(x, 1, sum)\n",
         "zbl: no command or procedure is called \"apply\"; sum, mean, var, min, max and the like "
         "reduce each column of x by themselves, and each row with 2: mean(x, 2) "
         "(zbl --help mean)\n"},
        {"x = 1:5\ny = sapply(x, mean)\n",
         "zbl: no command or procedure is called \"sapply\"; sum, mean, var, min, max and the "
         "like reduce each column of x by themselves, and each row with 2: mean(x, 2) "
         "(zbl --help mean)\n"},
        // A name that is no variable elsewhere gets no line.
        {"y = sum + 1\n", ""},
        {"x = 1:5\ny = apply(x, sum, 1)\n", ""},
        // The lines the engine puts below the error (the changes a command
        // made in place, the frames the error left) hide nothing.
        {"l = list(1, 2)\nz = sd(append(l, 3))\n",
         "zbl: no command or procedure is called \"sd\"; the standard deviation is "
         "sqrt(var(x)) (zbl --help var)\n"},
        {"l = list(1, 2)\nz = sd(insert(l, 1, 3))\n",
         "zbl: no command or procedure is called \"sd\"; the standard deviation is "
         "sqrt(var(x)) (zbl --help var)\n"},
        {"l = list(1, 2)\nz = q(delete(l, 1))\n",
         "zbl: no command or procedure is called \"q\"; info() lists the commands\n"},
        {"l = list(1, 2)\nz = q(free(l))\n",
         "zbl: no command or procedure is called \"q\"; info() lists the commands\n"},
        {"l = list(1, 2)\nv = 1:3\nz = v(append(l, 3))\n",
         "zbl: v is a variable, not a command: its element is v[append(l, 3)], not "
         "v(append(l, 3))\n"},
        {"l = list(1, 2)\nx = #(3, -1, 2)\nz = append(l, 3) + x[x > 0]\n",
         "zbl: indices count from 1, and a mask of 1 and 0 is no index: x[x > 0] reads it as row "
         "numbers; paf(x, x > 0) keeps the rows where it is 1 (zbl --help paf)\n"},
        {"proc(y) = g(x)\n  y = x[0]\nendp\nz = g(1:3)\n",
         "zbl: indices count from 1, and a mask of 1 and 0 is no index: x[x > 0] reads it as row "
         "numbers; paf(x, x > 0) keeps the rows where it is 1 (zbl --help paf)\n"},
    };
    for (const Case& c : cases) {
        const CliRun r = RunScript(c.script);
        EXPECT_EQ(r.status, 1) << c.script << r.err;
        // The line, and no other of zbl's (a warning may follow it).
        const std::size_t at = r.err.find("zbl: ");
        const std::string line = at == std::string::npos
                                     ? std::string()
                                     : r.err.substr(at, r.err.find('\n', at) + 1 - at);
        EXPECT_EQ(line, c.line) << c.script << r.err;
        EXPECT_EQ(Occurrences(r.err, "zbl: "), *c.line == '\0' ? 0u : 1u) << c.script << r.err;
    }
}

// A command's argument that a help page calls the name of a procedure, as
// a text, and the arguments of its call before the name's, as the page's
// usage names them.
struct NameArgumentPage {
    std::string command;
    std::vector<std::string> arguments;  // the usage's, up to the last required
    std::size_t at = 0;                  // the name's, from 0
};

// The arguments the pages in dir say are the name of a procedure as a text
// ("&def; text: the name of the procedure ..."), one per argument.
std::vector<NameArgumentPage> ProcedureNameArguments(const std::string& dir) {
    std::vector<NameArgumentPage> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".hlp2") continue;
        std::ifstream in(entry.path());
        std::string command, usage, var, def, line;
        std::vector<std::pair<std::string, std::string>> vars;
        auto endVar = [&] {
            if (!var.empty()) vars.emplace_back(var, def);
            var.clear();
            def.clear();
        };
        bool inDef = false;
        while (std::getline(in, line)) {
            if (line.starts_with("&")) inDef = false;
            if (line.starts_with("&cmd; ")) command = line.substr(6);
            if (line.starts_with("&usage; ")) usage = line.substr(8);
            if (line.starts_with("&var; ")) {
                endVar();
                var = line.substr(6);
            } else if (line.starts_with("&def; ")) {
                def = line.substr(6);
                inDef = true;
            } else if (inDef) {
                def += " " + line;
            }
        }
        endVar();
        const std::size_t open = usage.find(command + "(");
        if (command.empty() || open == std::string::npos) continue;
        std::vector<std::string> args;
        std::size_t required = 0;
        std::string arg;
        bool optional = false;
        for (const char c : usage.substr(open + command.size() + 1)) {
            if (c == '[') optional = true;
            if (c != ',' && c != ')') {
                if (c != ' ' && c != '[' && c != ']') arg += c;
                continue;
            }
            if (!arg.empty()) args.push_back(arg);
            if (!arg.empty() && !optional) required = args.size();
            arg.clear();
            if (c == ')') break;
        }
        for (const auto& [name, text] : vars) {
            const bool names = text.starts_with("text") &&
                               (text.find("name of the procedure") != std::string::npos ||
                                text.find("name of a procedure") != std::string::npos);
            const auto it = std::find(args.begin(), args.end(), name);
            if (!names || it == args.end()) continue;
            const std::size_t at = static_cast<std::size_t>(it - args.begin());
            found.push_back(
                {command, {args.begin(), args.begin() + std::max(required, at + 1)}, at});
        }
    }
    return found;
}

// A procedure's name written bare where a command takes it as a text, as
// R passes a function, is read as a variable that is not there: the line
// under the error says to quote it, with the call as written; quoted, the
// call gets no line. The arguments come from the commands' pages, so that a
// command added with such an argument is covered or fails here.
TEST(ZblHints, ABareProcedureNameIsToldToQuoteIt) {
    const std::vector<NameArgumentPage> uses = ProcedureNameArguments(ZBL_HELP_SOURCE_DIR);
    // nelmin, bfgs (two), simpsonint, sker: a page that stops saying so fails.
    EXPECT_GE(uses.size(), 5u);
    const std::string sq = "proc(y) = sq(x)\n  y = x .* x\nendp\n";
    for (const NameArgumentPage& u : uses) {
        std::string bare, quoted;
        for (std::size_t i = 0; i < u.arguments.size(); ++i) {
            bare += (i == 0 ? "" : ", ") + std::string(i == u.at ? "sq" : "1");
            quoted += (i == 0 ? "" : ", ") + std::string(i == u.at ? "\"sq\"" : "1");
        }
        const std::string call = u.command + "(" + bare + ")";
        SCOPED_TRACE(call);
        const CliRun r = RunScript(sq + "r = " + call + "\n");
        EXPECT_EQ(r.status, 1) << r.err;
        const std::size_t at = r.err.find("zbl: " + u.command + " takes ");
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        EXPECT_TRUE(line.ends_with(" as a text, in quotes: " + u.command + "(" + quoted + ")"))
            << line;
        EXPECT_EQ(Occurrences(r.err, "zbl: "), 1u) << r.err;
        // Quoted: whatever the engine says of the other arguments, no line.
        const CliRun q = RunScript(sq + "r = " + u.command + "(" + quoted + ")\n");
        EXPECT_EQ(Occurrences(q.err, "zbl: "), 0u) << q.err;
    }
    // In a procedure, found by its check before it runs.
    const CliRun r = RunScript(sq + "proc(y) = g(x)\n  y = nelmin(x, sq)\nendp\nz = g(1)\n");
    EXPECT_TRUE(Has(r.err,
                    "zbl: nelmin takes the name of the procedure to minimise as a text, "
                    "in quotes: nelmin(x, \"sq\")\n"))
        << r.err;
}

// The call the line shows is the call as written with every bare name of a
// procedure quoted; a name zbl did not see defined is told "if it is a
// procedure".
TEST(ZblHints, TheQuotedCallKeepsTheArgumentsAndQuotesEveryName) {
    const std::string sq = "proc(y) = sq(x)\n  y = sum(x .* x)\nendp\n";
    struct Case {
        const char* call;
        const char* line;  // the zbl line, whole
    } cases[] = {
        {"bfgs(1|2, sq, sq)",
         "zbl: bfgs takes the name of the procedure to minimise and the name of the procedure of "
         "the gradient as texts, in quotes: bfgs(1|2, \"sq\", \"sq\")\n"},
        {"nelmin(1|2, g)",
         "zbl: g is no variable; if it is a procedure, nelmin takes the name of the procedure to "
         "minimise as a text, in quotes: nelmin(1|2, \"g\")\n"},
        {"sker(x[1, 1], 1, epa, 1)",
         "zbl: sker takes the name of the kernel as a text, in quotes: "
         "sker(x[1, 1], 1, \"epa\", 1)\n"},
    };
    for (const Case& c : cases) {
        const CliRun r = RunScript(sq + "x = 1:5\nr = " + c.call + "\n");
        EXPECT_EQ(r.status, 1) << c.call;
        const std::size_t at = r.err.find("zbl: ");
        ASSERT_NE(at, std::string::npos) << c.call << r.err;
        EXPECT_EQ(r.err.substr(at, r.err.find('\n', at) + 1 - at), c.line) << r.err;
        EXPECT_EQ(Occurrences(r.err, "zbl: "), 1u) << r.err;
    }
    // The call of bfgs as told runs.
    const CliRun r = RunScript(
        "proc(y) = f(x)\n  y = sum(x .* x)\nendp\nproc(y) = g(x)\n  y = 2 * x\nendp\n"
        "r = bfgs(1|2, \"f\", \"g\")\nr.minimum\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// An error in a file that execfile runs in a procedure ends with the line of
// the procedure's frame; the hint is found above it.
TEST(ZblHints, AFrameLineBelowTheErrorHidesNoHint) {
    const CliRun r =
        RunScript("proc() = g()\n  execfile(\"inner.zbl\")\nendp\ng()\n", {}, "y = sd(1:3)\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err,
                    "sd\ng frame: 1\nzbl: no command or procedure is called \"sd\"; the standard "
                    "deviation is sqrt(var(x)) (zbl --help var)\n"))
        << r.err;
}

// x[x > 0] in R's sense reads the mask as row numbers: a 0 among them is
// "Index is 0", under which zbl points to paf; an all-true mask is no error.
TEST(ZblHints, IndexZeroPointsToPaf) {
    const std::string line =
        "zbl: indices count from 1, and a mask of 1 and 0 is no index: x[x > 0] reads it as row "
        "numbers; paf(x, x > 0) keeps the rows where it is 1 (zbl --help paf)\n";
    for (const char* script : {"x = #(3, -1, 2)\nx[x > 0]\n", "x = 1:3\nx[0]\n"}) {
        const CliRun r = RunScript(script);
        EXPECT_EQ(r.status, 1) << script;
        EXPECT_TRUE(Has(r.err, "Index is 0\n" + line)) << script << r.err;
    }
    const CliRun r = RunScript("x = #(3, 1, 2)\nx[x > 0]\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Occurrences(r.out, "[1,]        3"), 1u) << r.out;
    EXPECT_EQ(Occurrences(r.out, "        3 \n"), 3u) << "element 1, once per row:\n" << r.out;
}

// f(n) calls itself n times more: n + 1 frames.
std::string Recursion(int n) {
    return "proc(y) = f(n)\n  if (n > 0)\n    y = f(n - 1)\n  else\n    y = 0\n  endif\nendp\n"
           "z = f(" +
           std::to_string(n) + ")\nz\n";
}

TEST(ZblHints, RecursionPastTheLimitIsFolded) {
    // 128 frames run.
    CliRun r = RunScript(Recursion(127));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Contents of z")) << r.out;

    // The 129th is refused: the cause, the first level, a count of the like
    // ones, and the level that differs.
    r = RunScript(Recursion(128));
    EXPECT_EQ(r.status, 1);
    for (const char* part : {"Max frame number reached\n", "f frame: 129\n",
                             "... and 127 more of f, frames 128 to 2\nf frame: 1\n",
                             "Error in assignment: Variable y not changed\n... and 127 more\n"})
        EXPECT_TRUE(Has(r.err, part)) << part << "\n" << r.err;
    EXPECT_EQ(Occurrences(r.err, " frame: "), 2u) << r.err;
    EXPECT_LT(Occurrences(r.err, "\n"), 20u) << r.err;

    // Two procedures calling each other fold by their cycle; -q hides the
    // diagnostics, not the error.
    r = RunScript("proc(y) = f(n)\n  y = g(n)\nendp\nproc(y) = g(n)\n  y = f(n)\nendp\nz = f(1)\n",
                  {"-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "... and 126 more of f and g, frames 127 to 2\n")) << r.err;
    EXPECT_FALSE(Has(r.err, "Error in assignment")) << r.err;
    EXPECT_LT(Occurrences(r.err, "\n"), 20u) << r.err;
}

}  // namespace
