// The by-reference commands of the command table (the flag kByReference:
// the handler gets the caller's own objects), with statements over the
// variables of kByReferenceSetUp, for the tests generated from them: every
// such command has a row, or the coverage tests fail.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace zble2e {

// The variables the statements read and change; randomize makes the
// draws of uniform and normal the same in every run. The libraries are
// those of ByReferenceSettings.
inline constexpr char kByReferenceSetUp[] =
    "randomize(7)\n"
    "ca = list(1, 2)\n"
    "cv = 1:6\n"
    "cm = (1~2)|(3~4)\n"
    "ct = \"text\"\n"
    "tt = settime(2003, 12, 5)\n"
    "type = -4|8|8\n"
    "byrow = 0|0|0\n"
    "co = list(type, byrow)\n"
    "cl = list(3, zeros(3, 1), 1:3)\n";

struct ByReferenceRow {
    const char* command;    // the by-reference command the statement calls
    const char* statement;  // one line
};

// At least one row per by-reference command; the ones that change their
// argument in place in several ways have one row per way.
inline constexpr ByReferenceRow kByReferenceRows[] = {
    {"append", "append(ca, 3:5)"},
    {"append", "append(ca, ca)"},
    {"append", "append(cv, 7)"},
    {"insert", "insert(ca, 1, \"first\")"},
    {"delete", "delete(ca, 2)"},
    {"free", "free(cv)"},
    {"free", "free(\"ct\")"},
    {"free", "free()"},
    {"settimegran", "settimegran(tt, 1)"},
    {"settimezero", "settimezero(tt, 2440588 + 10)"},
    {"dlcall", "dlcall(\"zbltest.so\", \"zt_twice\", 3, cv)"},
    {"dlcallex", "dlcallex(\"zbltest.so\", \"zt_write\", cl, co)"},
    {"dlopen", "dlopen(\"zbltest.so\")"},
    {"dlclose", "dlclose(dlopen(\"zbltest2.so\"))"},
    {"dlquery", "size(dlquery())"},
    {"randomize", "randomize(9)"},
    {"sinref", "sinref(cv)"},
    {"list", "list(ca, cv)"},
    {"size", "size(ca)"},
    {"comp", "comp(ca, \"el1\")"},
    {"names", "names(ca)"},
    {"uniform", "uniform(2)"},
    {"normal", "normal(2)"},
    {"rows", "rows(cm)"},
    {"cols", "cols(cm)"},
    {"paf", "paf(cv, cv > 2)"},
    {"diag", "diag(cv)"},
    {"exist", "exist(\"cv\")"},
    {"matrix", "matrix(2, 3)"},
    {"zeros", "zeros(2)"},
    {"dim", "dim(cm)"},
    {"sum", "sum(cm)"},
    {"prod", "prod(cm)"},
    {"max", "max(cm)"},
    {"min", "min(cm)"},
    {"cumsum", "cumsum(cm)"},
    {"cumprod", "cumprod(cm)"},
    {"mean", "mean(cm)"},
    {"var", "var(cm)"},
    {"cov", "cov(cm)"},
    {"mseq", "mseq(1, 4, 2)"},
    {"aseq", "aseq(1, 4, 0.5)"},
};

// The engine's settings for the rows: the folders of the test libraries.
inline Settings ByReferenceSettings() {
    Settings settings;
    settings.ini = "zbl4dll=" + std::string(ZBL_TESTLIB_DIR) + "/dll;" +
                   std::string(ZBL_TESTLIB_DIR) + "/dll2\n";
    settings.timeoutMs = 60000;
    return settings;
}

// The names of the command table's rows whose handler gets the caller's own
// objects, one a line from the table's lister.
inline std::vector<std::string> ByReferenceCommandNames() {
    const CliRun r = RunProgram(ZBL_COMMAND_NAMES, {"--by-reference"},
                                std::filesystem::temp_directory_path().string());
    std::vector<std::string> names;
    std::size_t from = 0;
    for (std::size_t end; (end = r.out.find('\n', from)) != std::string::npos; from = end + 1)
        names.push_back(r.out.substr(from, end - from));
    return names;
}

}  // namespace zble2e
