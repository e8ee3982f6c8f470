// The grammar table: a call of every operator spelling and every statement
// form of the script language, for the tests that run each of them under
// some condition (refused memory, blocks made without asking the budget).
//
// A row is {label, set-up, statement}: the set-up runs first (after
// kGrammarSetUp, once per engine), then the statement alone. The label's
// first word names what the row covers: an operator spelling of the
// scanner's operator table (engine/interpreter/operators.h) or an action of
// the executing grammar (engine/interpreter/zorbel.y). GrammarCoverage()
// lists what has no row, so a test generated from this table fails when an
// operator or a grammar action is added without one.
#pragma once

#include <cstddef>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "operators.h"

namespace zble2e {

struct GrammarCall {
    const char* label;
    const char* setup;
    const char* statement;
};

// A row of a test generated from the tables: a table's call, or a case the
// test adds of its own.
struct StatementRow {
    std::string label;
    std::string setup;
    std::string statement;
};

// Appends the calls of a table to rows.
template <std::size_t N>
void AppendCalls(std::vector<StatementRow>& rows, const GrammarCall (&calls)[N]) {
    for (const GrammarCall& g : calls) rows.push_back({g.label, g.setup, g.statement});
}

// Data shared by the rows: matrices big enough that every result is an
// array block of its own, texts, a list, and the procedures the call forms
// and control statements need.
inline const char kGrammarSetUp[] =
    "ga = reshape(1:600, 30|20) / 7\n"
    "gb = reshape(600:1, 30|20) / 3\n"
    "gs = 2.5\n"
    "gv = (1:30) / 4\n"
    "gt = \"ab\" | \"cd\" | \"e\"\n"
    "gu = \"x\" | \"cd\" | \"f\"\n"
    "gl = list(gv, ga, gt)\n"
    "proc(p, q) = gtwo(x)\n  p = x + 1\n  q = x .* 2\nendp\n"
    "proc(y) = gsq(x)\n  y = x .* x\nendp\n"
    "proc(y) = gouter(x)\n  y = ginner(x) + 1\nendp\n"
    "proc(y) = ginner(x)\n  y = x .* 3\nendp\n"
    "gfn = \"gsq\"\n"
    "proc(y) = gif(x)\n  if (x[1] > 0)\n    y = x + 1\n  else\n    y = x - 1\n  endif\nendp\n"
    "proc(y) = gwhile(x)\n  y = x\n  i = 0\n  while (i < 3)\n    y = y + x\n    i = i + 1\n"
    "  endo\nendp\n"
    "proc(y) = guntil(x)\n  y = x\n  do\n    y = y .* 2\n  until (y[1] > 4)\nendp\n"
    "proc(y) = gcase(x)\n  switch\n  case (x[1] > 0)\n    y = x + 2\n    break\n  default\n"
    "    y = x\n  endsw\nendp\n"
    "proc(y) = gdef(x)\n  y = x + 1\nendp\n";

inline const GrammarCall kGrammarCalls[] = {
    // element-wise and matrix arithmetic: matrix with matrix, with a number,
    // a number with a matrix
    {".+ matrices", "", "r = ga .+ gb"},
    {".+ matrix, number", "", "r = ga .+ gs"},
    {"+ matrices", "", "r = ga + gb"},
    {"+ number, matrix", "", "r = gs + ga"},
    {"+ texts", "", "r = gt + gu"},
    {".- matrices", "", "r = ga .- gb"},
    {"- matrices", "", "r = ga - gb"},
    {"- number, matrix", "", "r = gs - ga"},
    {".* matrices", "", "r = ga .* gb"},
    {".* matrix, column", "", "r = ga .* gv"},
    {"* matrix product", "", "r = ga * gb'"},
    {"* matrix, number", "", "r = ga * gs"},
    {"'* transposed product", "", "r = ga '* gb"},
    {"'* matrix, number", "", "r = ga '* gs"},
    {"./ matrices", "", "r = ga ./ gb"},
    {"/ matrices", "", "r = ga / gb"},
    {"/ number, matrix", "", "r = gs / ga"},
    {".% matrices", "", "r = ga .% gb"},
    {"% matrix, number", "", "r = ga % gs"},
    {".^ matrices", "", "r = ga .^ gb"},
    {".^ matrix, number", "", "r = ga .^ 3"},
    {"^ number, matrix", "", "r = 2 ^ ga"},
    {"^ matrix, number", "", "r = ga ^ 2"},
    {"^ matrices", "", "r = ga ^ ga"},
    // comparisons: matrices, a matrix and a number, texts
    {".== matrices", "", "r = ga .== gb"},
    {"== matrix, number", "", "r = ga == gs"},
    {"== texts", "", "r = gt == gu"},
    {".= matrices", "", "r = ga .= gb"},
    {".<= matrices", "", "r = ga .<= gb"},
    {"<= matrix, number", "", "r = ga <= gs"},
    {"<= texts", "", "r = gt <= gu"},
    {".<> matrices", "", "r = ga .<> gb"},
    {"<> matrices", "", "r = ga <> gb"},
    {".>= matrices", "", "r = ga .>= gb"},
    {">= texts", "", "r = gt >= gu"},
    {".!= matrices", "", "r = ga .!= gb"},
    {"!= texts", "", "r = gt != gu"},
    {".< matrices", "", "r = ga .< gb"},
    {"< number, matrix", "", "r = gs < ga"},
    {"< texts", "", "r = gt < gu"},
    {".> matrices", "", "r = ga .> gb"},
    {"> matrix, number", "", "r = ga > gs"},
    {"> texts", "", "r = gt > gu"},
    {"&& matrices", "", "r = (ga > 10) && (gb > 10)"},
    {"|| matrices", "", "r = (ga > 10) || (gb > 10)"},
    // joining, sequences, transposition, negation
    {"| matrices", "", "r = ga | gb"},
    {"| texts", "", "r = gt | gu"},
    {"~ matrices", "", "r = ga ~ gb"},
    {"~ texts", "", "r = gt ~ gu"},
    {": sequence", "", "r = 1:5000"},
    {": falling sequence", "", "r = 3000:gs"},
    {"' matrix", "", "r = ga'"},
    {"' texts", "", "r = gt'"},
    {"! matrix", "", "r = !(ga > 10)"},
    {". component by name", "", "r = gl.ga"},
    {". component assigned by name", "gm = list(gv, ga)", "gm.gv = gb"},
    {"= assignment", "", "r = ga"},
    // statement forms, named by the grammar's actions
    {"PrintStatement", "", "ga + gb"},
    {"AssignList", "", "{p, q} = gtwo(ga)"},
    {"AssignNew", "gn = 1\nfree(gn)", "gn = ga + gb"},
    {"AssignVariable", "gw = 1", "gw = ga + gb"},
    {"AssignSubscript rows", "gw = ga", "gw[2:10, ] = gb[1:9, ]"},
    {"AssignSubscript element", "gw = ga", "gw[3, 4] = 9"},
    {"AssignComponent", "gk = list(gv, ga)", "gk{2} = gb"},
    {"AssignComponentSubscript", "gk = list(gv, ga)", "gk{2}[3:20, 4] = gv[1:18]"},
    {"VariableValue", "", "r = ga"},
    {"NumberValue", "", "r = 2.5"},
    {"TextValue", "", "r = \"a text\""},
    {"SubscriptVariable", "", "r = ga[2:20, 3]"},
    {"SubscriptValue", "", "r = (ga + 1)[2:20, ]"},
    {"SelectValue", "", "r = (gl){2}"},
    {"SelectVariable", "", "r = gl{2}"},
    {"SelectSubscriptVariable", "", "r = gl{2}[2:25, 1]"},
    {"PrefixSign minus", "", "r = -ga"},
    {"PrefixSign plus", "", "r = +ga"},
    {"Unary not", "", "r = !ga"},
    {"Unary transpose", "", "r = gb'"},
    {"Binary", "", "r = ga + gb .* ga"},
    {"CallFunction", "", "r = cumsum(ga)"},
    {"CallMacro", "", "r = gsq(ga)"},
    {"CallCandidate", "", "r = gouter(ga)"},
    {"CallReference", "", "r = _gfn(ga)"},
    {"ControlHeader if", "", "r = gif(ga)"},
    {"ControlHeader while", "", "r = gwhile(ga)"},
    {"ControlHeader until", "", "r = guntil(ga)"},
    {"ControlHeader case", "", "r = gcase(ga)"},
    {"DefineProcedure", "", "proc(y) = gnew(x)\n  y = x - 1\nendp"},
    {"RedefineProcedure", "", "proc(y) = gdef(x)\n  y = x + 2\nendp"},
};

// Assignments whose target is also read by their value, several per
// assignment action of the grammar (the label's first word): the target
// changes while or after its own value is read, so a statement stopped
// anywhere must find it whole. SelfAssignCoverage() lists the assignment
// actions without a row.
inline const GrammarCall kSelfAssignCalls[] = {
    {"AssignList both targets read", "", "{ga, gb} = gtwo(ga)"},
    {"AssignList one target read", "", "{gv, r} = gtwo(gv)"},
    {"AssignNew read in a procedure",
     "proc(y) = gself(x)\n  w = x\n  w = w .+ x\n  w[2, ] = w[1, ]\n  y = w\nendp",
     "r = gself(ga)"},
    {"AssignVariable operator", "", "ga = ga .+ gb"},
    {"AssignVariable itself", "", "ga = ga"},
    {"AssignVariable transposed", "", "ga = ga'"},
    {"AssignVariable texts joined", "", "gt = gt | gu"},
    {"AssignVariable procedure", "", "ga = gsq(ga)"},
    {"AssignVariable own elements", "", "gv = gv[2:25]"},
    {"AssignVariable own component", "", "gl = gl{2}"},
    {"AssignVariable own component by name", "", "gl = gl.ga"},
    {"AssignVariable component by name, the object", "gm = list(gv, ga)", "gm.gv = gm"},
    {"AssignVariable component by name, another", "gm = list(gv, ga)", "gm.gv = gm.ga"},
    {"AssignSubscript the whole into one", "", "gv[2] = gv"},
    {"AssignSubscript column", "", "ga[, 2] = ga[, 1]"},
    {"AssignSubscript overlapping rows", "", "ga[2:10, ] = ga[1:9, ]"},
    {"AssignSubscript text", "", "gt[1] = gt[2]"},
    {"AssignSubscript by its own values", "", "gv[gv[1:5] * 4] = gv[26:30]"},
    {"AssignComponent the whole list", "", "gl{1} = gl"},
    {"AssignComponent itself", "", "gl{2} = gl{2}"},
    {"AssignComponent another", "", "gl{1} = gl{3}"},
    {"AssignComponent grown", "", "gl{3} = gl{3} | gu"},
    {"AssignComponent its own part", "gq = list(gl, gs)", "gq{1} = gq.gl.ga"},
    {"AssignComponentSubscript itself", "", "gl{2}[, 1] = gl{2}[, 2]"},
    {"AssignComponentSubscript another", "", "gl{2}[3:20, 4] = gl{1}[1:18]"},
    {"AssignComponentSubscript the whole list", "", "gl{1}[2] = gl"},
};

// Grammar actions that only collect the parts of another form (arguments,
// selectors, names) or stand for it in a statement's syntax check (the
// pass over a definition's body), with the rows that run them.
inline const std::map<std::string, std::string> kGrammarPartActions = {
    {"OpenCall", "CallFunction"},
    {"AddArgument", "CallFunction"},
    {"OpenSubscript", "SubscriptVariable"},
    {"CloseSubscript", "SubscriptVariable"},
    {"AddSelector", "SubscriptVariable"},
    {"StartComponentChain", "SelectVariable"},
    {"ExtendComponentChain", "SelectVariable"},
    {"AddName", "AssignList"},
    {"AddVariableName", "AssignList"},
    {"AddMacroName", "RedefineProcedure"},
    {"CloseNameList", "AssignList"},
    {"SkipDefinitionBody", "DefineProcedure"},
};

// The first word of a row's label.
inline std::string GrammarCallKey(const GrammarCall& c) {
    const std::string label = c.label;
    return label.substr(0, label.find(' '));
}

// The actions of the executing grammar (every "zbl::Name(" in its rules),
// read from the grammar file; empty when the file cannot be read.
inline std::set<std::string> GrammarActions(const std::string& grammarFile) {
    std::ifstream in(grammarFile);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    std::set<std::string> actions;
    const std::size_t rules = s.find("\n%%\n");
    const std::size_t end = rules == std::string::npos ? rules : s.find("\n%%\n", rules + 4);
    if (end == std::string::npos) return actions;
    const std::string body = s.substr(rules, end - rules);
    const std::regex call("zbl::([A-Za-z]+)\\(");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), call);
         it != std::sregex_iterator(); ++it)
        actions.insert((*it)[1]);
    return actions;
}

// What has no row: every operator spelling and grammar action without one
// (a grammar that cannot be read is reported too).
inline std::vector<std::string> GrammarCoverage(const std::string& grammarFile) {
    std::set<std::string> keys;
    for (const GrammarCall& c : kGrammarCalls) keys.insert(GrammarCallKey(c));
    std::vector<std::string> missing;
    for (const zbl::Operator& op : zbl::kOperators) {
        if (!keys.contains(std::string(op.text)))
            missing.push_back("operator " + std::string(op.text));
    }
    const std::set<std::string> actions = GrammarActions(grammarFile);
    if (actions.empty()) missing.push_back("the grammar " + grammarFile + " could not be read");
    for (const std::string& a : actions) {
        const auto part = kGrammarPartActions.find(a);
        const std::string& row = part == kGrammarPartActions.end() ? a : part->second;
        if (!keys.contains(row)) missing.push_back("grammar action " + a);
    }
    return missing;
}

// The assignment actions of the grammar without a row of kSelfAssignCalls
// (a grammar that cannot be read is reported too).
inline std::vector<std::string> SelfAssignCoverage(const std::string& grammarFile) {
    std::set<std::string> keys;
    for (const GrammarCall& c : kSelfAssignCalls) keys.insert(GrammarCallKey(c));
    std::vector<std::string> missing;
    const std::set<std::string> actions = GrammarActions(grammarFile);
    if (actions.empty()) missing.push_back("the grammar " + grammarFile + " could not be read");
    for (const std::string& a : actions) {
        if (a.starts_with("Assign") && !keys.contains(a)) missing.push_back("grammar action " + a);
    }
    return missing;
}

}  // namespace zble2e
