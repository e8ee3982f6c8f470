// Statements whose parts name the same variable, in any combination: random
// statements over a few variables (a number, a vector, a text, a list, a
// nested list, a time vector) that read them whole and by element, assign
// them, change them in place (append, insert, delete, free, settimegran,
// settimezero, dlcall, dlcallex), combine them with operators, list, print
// and procedure calls, each run plain, with a refused budget request or with
// an interrupt at the k-th question. After every statement an oracle that
// knows nothing of the commands' semantics:
// - the engine answers the statement and wrote no sanitizer report;
// - a statement that ends without an error changes no variable it does not
//   name (by name, in part or as free's text argument);
// - a statement that ends with an error leaves every variable as it was but
//   those its change notes name ("append had already changed l"), and each
//   of those differs (unless two commands changed it: the second may undo
//   the first): one whose last note says deleted is gone, the others are
//   still there, and nothing is noted of a variable after its deletion.
// A failing case is cut down (earlier statements dropped, the failing one
// simplified, the hook dropped where it is not needed) and shown as the
// script that reproduces it.
//
// The default run is a fixed set of seeds, a bounded count of statements
// each. With ZBL_STATEMENT_FUZZ_SECONDS=s (at most 3600),
// StatementFuzzTimedE2E.TimeBoxed runs cases from the seed
// ZBL_STATEMENT_FUZZ_SEED (or a random one, printed) on until s seconds are
// spent; without it, it runs one case from its own fixed seed.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace zble2e;

// ---- statements ----

// A statement as a tree, so that a failing one can be simplified.
struct Node {
    enum class Form {
        kLeaf,   // head as it stands: a name, an element, a constant
        kCall,   // head(args)
        kInfix,  // args[0] head args[1]
        kAssign  // head = args[0]
    };
    Form form = Form::kLeaf;
    std::string head;
    std::vector<Node> args{};
};

Node Leaf(std::string text) {
    return {Node::Form::kLeaf, std::move(text)};
}
Node Call(std::string head, std::vector<Node> args) {
    return {Node::Form::kCall, std::move(head), std::move(args)};
}

std::string Text(const Node& n) {
    switch (n.form) {
        case Node::Form::kLeaf:
            return n.head;
        case Node::Form::kCall: {
            std::string s = n.head + "(";
            for (std::size_t i = 0; i < n.args.size(); ++i)
                s += (i > 0 ? ", " : "") + Text(n.args[i]);
            return s + ")";
        }
        case Node::Form::kInfix: {
            std::string s;
            for (std::size_t i = 0; i < 2; ++i) {
                const Node& a = n.args[i];
                const std::string t = Text(a);
                s += a.form == Node::Form::kInfix ? "(" + t + ")" : t;
                if (i == 0) s += " " + n.head + " ";
            }
            return s;
        }
        case Node::Form::kAssign:
            return n.head + " = " + Text(n.args[0]);
    }
    return {};
}

// The variable a name or element stands for (l for l.el1); empty for a
// constant.
std::string VariableOf(const std::string& leaf) {
    if (leaf.empty() || !std::isalpha(static_cast<unsigned char>(leaf[0]))) return {};
    return leaf.substr(0, leaf.find('.'));
}

// The variables a statement names: every name it reads, assigns or changes
// (by its first part), and free's text arguments; all when it calls free
// without arguments.
void Named(const Node& n, std::set<std::string>& names, bool& all) {
    if (n.form == Node::Form::kLeaf) {
        if (const std::string v = VariableOf(n.head); !v.empty()) names.insert(v);
        return;
    }
    if (n.form == Node::Form::kAssign) names.insert(VariableOf(n.head));
    if (n.form == Node::Form::kCall && n.head == "free") {
        if (n.args.empty()) all = true;
        for (const Node& a : n.args)
            if (a.form == Node::Form::kLeaf && a.head.size() > 2 && a.head[0] == '"')
                names.insert(a.head.substr(1, a.head.size() - 2));
    }
    for (const Node& a : n.args) Named(a, names, all);
}

// How many calls of the commands that change in place name variable v as
// an argument of their own.
int ChangesOf(const Node& n, const std::string& v) {
    static const std::set<std::string> kInPlace = {
        "append", "insert", "delete", "free", "settimegran", "settimezero", "dlcall", "dlcallex"};
    int count = 0;
    if (n.form == Node::Form::kCall && kInPlace.contains(n.head)) {
        for (const Node& a : n.args) {
            if (a.form != Node::Form::kLeaf) continue;
            if (VariableOf(a.head) == v || a.head == "\"" + v + "\"") {
                ++count;
                break;
            }
        }
    }
    for (const Node& a : n.args) count += ChangesOf(a, v);
    return count;
}

// Every tree one step simpler than n, the largest steps first: n replaced by
// one of its parts, a part of a list or print left out, a part that is no
// leaf replaced by 1, the same within each part.
std::vector<Node> Simpler(const Node& n) {
    std::vector<Node> out;
    if (n.form == Node::Form::kLeaf) return out;
    for (const Node& a : n.args) out.push_back(a);
    const bool dropArgs = n.form == Node::Form::kCall && (n.head == "list" || n.head == "print");
    for (std::size_t i = 0; dropArgs && n.args.size() > 1 && i < n.args.size(); ++i) {
        Node c = n;
        c.args.erase(c.args.begin() + static_cast<std::ptrdiff_t>(i));
        out.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < n.args.size(); ++i) {
        if (n.args[i].form == Node::Form::kLeaf) continue;
        Node c = n;
        c.args[i] = Leaf("1");
        out.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < n.args.size(); ++i) {
        for (Node& s : Simpler(n.args[i])) {
            Node c = n;
            c.args[i] = std::move(s);
            out.push_back(std::move(c));
        }
    }
    return out;
}

// What the engine is told before a statement.
enum class Hook { kNone, kRefuse, kInterrupt };

struct Step {
    Node statement;
    Hook hook = Hook::kNone;
    long long at = 0;  // the request or question the hook stops at
};

// ---- the generator ----

// The variables, how a fresh one is made, and the elements of a fresh one.
struct Variable {
    const char* name;
    const char* fresh;
    std::array<const char*, 4> elements;  // null after the last
};
const Variable kVariables[] = {
    {"n", "5", {}},
    {"v", "1:4", {}},
    {"s", "\"text\"", {}},
    {"l", "list(1, 2, 3)", {"l.el1", "l.el2", "l.el3"}},
    {"m", "list(list(1, 2), 3)", {"m.el1", "m.el2", "m.el1.el1", "m.el1.el2"}},
    {"k", "list(7)", {"k.el1"}},  // deleting its one element deletes it
    {"t", "settime(2003, 12, 5)", {}},
};
// No text here is the name of a variable: free reads a text as one.
const char* const kConstants[] = {"1", "2", "1:3", "\"a\""};
// Work that asks the interrupt and the budget, and parts that fail where
// they are reached (a name that no variable has too).
constexpr char kWork[] = "sum(cumsum(1:3000))";
const char* const kFailing[] = {"size()", "zeros(1e6, 1e6)", "l.nosuch", "nosuch"};
const char* const kNumeric[] = {"n", "v", "l.el1", "m.el1.el1", "l", "s", "t"};

// Procedures the statements call; each works on its own copies.
constexpr char kProcedures[] =
    "proc(y) = pcopy(x)\n  y = x\nendp\n"
    "proc(y) = ppair(a, b)\n  y = list(a, b)\nendp\n"
    "proc(y) = pgrow(a)\n  append(a, 1)\n  y = a\nendp\n";

// The variable that marks the end of a statement's script: a held interrupt
// falls on it. It is made before the first statement, so that the mark
// changes nothing where the statement ran to its end.
constexpr char kMark[] = "fuzzmark";

// A printed variable longer than this is made afresh: appends of a list to
// itself double it.
constexpr std::size_t kLargestShown = 6000;

using State = std::map<std::string, std::string>;  // variable -> its printed form

class Generator {
  public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    // The statements that make every variable.
    static std::vector<Step> SetUp() {
        std::vector<Step> steps;
        for (const Variable& v : kVariables) steps.push_back({Fresh(v)});
        return steps;
    }

    Step Next(const State& now) {
        for (const Variable& v : kVariables) {
            const auto at = now.find(v.name);
            if (at != now.end() && at->second.size() > kLargestShown) return {Fresh(v)};
        }
        // A statement fails where it reads a variable that is gone: most
        // variables are made again soon after they go.
        for (const Variable& v : kVariables)
            if (!now.contains(v.name) && Chance(50)) return {Fresh(v)};
        // One changed is made afresh now and then, so that its elements are
        // there to be named.
        if (initial_.empty()) initial_ = now;
        const Variable& v = Any();
        if (now.contains(v.name) && now.at(v.name) != initial_[v.name] && Chance(30))
            return {Fresh(v)};
        Step step{Statement()};
        const std::size_t hook = Below(10);
        if (hook >= 6) {
            step.hook = hook < 8 ? Hook::kRefuse : Hook::kInterrupt;
            step.at = 1 + static_cast<long long>(Chance(50) ? Below(4) : Below(40));
        }
        return step;
    }

  private:
    static Node Fresh(const Variable& v) { return {Node::Form::kAssign, v.name, {Leaf(v.fresh)}}; }

    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
    bool Chance(std::size_t percent) { return Below(100) < percent; }
    template <std::size_t N>
    const char* Of(const char* const (&a)[N]) {
        return a[Below(N)];
    }

    const Variable& Any() { return kVariables[Below(std::size(kVariables))]; }
    const char* AnyVariable() { return Any().name; }
    // A variable, or one of its elements, mostly the statement's focus: the
    // parts of a statement name the same variable more often than not.
    Node Name() {
        const Variable& v = Chance(65) ? *focus_ : Any();
        std::size_t count = 0;
        while (count < v.elements.size() && v.elements[count] != nullptr) ++count;
        if (count > 0 && Chance(50)) return Leaf(v.elements[Below(count)]);
        return Leaf(v.name);
    }
    // A variable or element that commands change.
    Node Holder() { return Name(); }
    Node Read() { return Chance(80) ? Name() : Leaf(Of(kConstants)); }
    std::vector<Node> Parts(int depth, std::size_t count) {
        std::vector<Node> parts;
        for (std::size_t i = 0; i < count; ++i) parts.push_back(Expression(depth - 1));
        return parts;
    }

    Node InPlace(int depth) {
        const Node lib = Leaf("\"zbltest.so\"");
        switch (Below(12)) {
            case 0:
            case 1:
                return Call("append", {Holder(), Expression(depth - 1)});
            case 2:
                return Call("insert",
                            {Holder(), Leaf(Chance(70) ? "1" : "9"), Expression(depth - 1)});
            case 3:
            case 4:
                return Call("delete", {Holder(), Leaf(Chance(50) ? "1" : Chance(50) ? "3" : "9")});
            case 5:
                return Call("free", {Holder()});
            case 6: {
                if (Chance(5)) return Call("free", {});
                if (Chance(40))
                    return Call("free", {Leaf("\"" + std::string(AnyVariable()) + "\"")});
                return Call("free", {Expression(depth - 1)});
            }
            case 7:
                return Call("settimegran",
                            {Chance(70) ? Leaf("t") : Holder(), Leaf(std::to_string(Below(7)))});
            case 8:
                return Call("settimezero",
                            {Chance(70) ? Leaf("t") : Holder(), Leaf(Chance(50)   ? "2440588"
                                                                     : Chance(50) ? "2440598"
                                                                                  : "\"a\"")});
            case 9:
            case 10: {
                // The library's functions write the first element alone
                // (zt_twice the count given): no argument is too short.
                const Node x = Chance(50) ? Holder() : Leaf(Of(kNumeric));
                if (Chance(30)) return Call("dlcall", {lib, Leaf("\"zt_bump\""), x});
                if (Chance(40))
                    return Call("dlcall", {lib, Leaf("\"zt_bump\""), x, Chance(50) ? x : Holder()});
                if (Chance(50)) return Call("dlcall", {lib, Leaf("\"zt_twice\""), Leaf("1"), x});
                return Call("dlcall", {lib, Leaf("\"zt_minus1\""), x});
            }
            default:
                return Call("dlcallex", {lib, Leaf(Chance(60) ? "\"zt_minus2\"" : "\"zt_count\""),
                                         Chance(50) ? Holder() : Leaf(Of(kNumeric))});
        }
    }

    Node Expression(int depth) {
        if (depth <= 0) return Read();
        const std::size_t r = Below(20);
        if (r < 5) return Read();
        if (r < 11) return InPlace(depth);
        if (r < 13) return Call("list", Parts(depth, 1 + Below(3)));
        if (r < 14) return Call("size", Parts(depth, 1));
        if (r < 16) {
            static const char* const kOperators[] = {"+", "~", "|"};
            return {Node::Form::kInfix, Of(kOperators), Parts(depth, 2)};
        }
        if (r < 18) return Leaf(Chance(80) ? kWork : Of(kFailing));
        static const char* const kProcs[] = {"pcopy", "ppair", "pgrow"};
        const char* proc = Of(kProcs);
        return Call(proc, Parts(depth, proc[1] == 'p' ? 2 : 1));
    }

    Node Target() { return Chance(25) ? Leaf("q") : Name(); }

    Node Statement() {
        // Lists most often: their elements are read and changed apart.
        focus_ = Chance(60) ? &kVariables[3 + Below(3)] : &Any();
        const std::size_t r = Below(20);
        if (r < 2) return Fresh(kVariables[Below(std::size(kVariables))]);
        if (r < 9) return {Node::Form::kAssign, Target().head, {Expression(3)}};
        if (r < 15) return Expression(3);
        if (r < 17) return Call("print", Parts(3, 2));
        // Work after the rest, which may fail.
        const Node after = Leaf(Chance(50) ? kWork : Of(kFailing));
        if (Chance(50)) return Call("list", {Expression(3), after});
        return {Node::Form::kInfix, "+", {Expression(3), after}};
    }

    std::mt19937_64 rng_;
    const Variable* focus_ = &kVariables[0];
    State initial_;  // the variables after the set-up
};

// ---- the oracle ----

// One line of a change note: "<command> had already <changed|deleted> <name>".
struct ChangeNote {
    std::string command, name;
    bool deleted = false;
};

// The change notes of an error text, in their order; more when the text
// says that further changes were not named.
std::vector<ChangeNote> ChangeNotes(const std::string& error, bool* more) {
    std::vector<ChangeNote> notes;
    *more = false;
    std::size_t from = 0;
    while (from < error.size()) {
        std::size_t end = error.find('\n', from);
        if (end == std::string::npos) end = error.size();
        std::string line = error.substr(from, end - from);
        from = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.starts_with("and ") && line.ends_with(" in place")) *more = true;
        for (const char* verb : {" had already changed ", " had already deleted "}) {
            const std::size_t at = line.find(verb);
            if (at == std::string::npos || at == 0) continue;
            notes.push_back(
                {line.substr(0, at), line.substr(at + std::string(verb).size()), verb[13] == 'd'});
        }
    }
    return notes;
}

// True when the error of a statement's script is the mark's, its second line
// (a statement that fails in a procedure's body names the procedure's line).
bool MarkFailed(const std::string& error) {
    return error.find("CommandLine line: 2\n") != std::string::npos;
}

// The printed form of a variable or element: printed whole, or, where the
// printer cannot show it (a time vector, a list that holds one) or shows a
// number in the exponent form, whose five digits hide a change of one (a
// library call's x + 1), its elements one by one, its numbers in all their
// digits or its calendar fields.
std::string ShownPart(Session& s, const std::string& path, int depth) {
    const zblclient::Transcript t = s.run(path + "\n");
    if (!t.hasError() && t.output().find("e+") == std::string::npos) return t.output();
    const zblclient::Transcript names = s.run("names(" + path + ")\n");
    if (!names.hasError() && depth < 4) {
        const std::string out = names.output();
        // The whole print too: it holds the list's own (unnamed) part.
        std::string shown = "list " + out + t.output();
        for (std::size_t at = 0; (at = out.find("] \"", at)) != std::string::npos;) {
            const std::size_t from = at + 3, to = out.find('"', from);
            if (to == std::string::npos) break;
            shown += ShownPart(s, path + "." + out.substr(from, to - from), depth + 1);
            at = to;
        }
        return shown;
    }
    if (!t.hasError()) {
        const zblclient::Transcript digits = s.run("string(\"%.17g\", vec(" + path + "))\n");
        return t.output() + digits.describe();
    }
    const zblclient::Transcript time =
        s.run("year(" + path + ") ~ month(" + path + ") ~ dayofmonth(" + path + ") ~ hour(" + path +
              ") ~ minute(" + path + ") ~ second(" + path + ")\n");
    if (!time.hasError()) return "time " + time.output();
    return t.describe();
}

// Every variable of the session by name, as PrintedVariables finds and shows
// them, but each on its own so that the one that differs is known.
State Variables(Session& s) {
    State state;
    const std::string out = s.run("(info()){1}\n").output();
    // Without variables the first part of info() is its list of functions.
    if (out.find("Contents of objects") == std::string::npos) return state;
    for (std::size_t at = 0; (at = out.find("] \"", at)) != std::string::npos;) {
        const std::size_t from = at + 3, to = out.find('"', from);
        if (to == std::string::npos) break;
        const std::string name = out.substr(from, to - from);
        state[name] = ShownPart(s, name, 0);
        at = to;
    }
    return state;
}

bool HasSanitizerReport(const std::string& err) {
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                             "SUMMARY: UndefinedBehaviorSanitizer", "ERROR: ThreadSanitizer"})
        if (err.find(mark) != std::string::npos) return true;
    return false;
}

struct Finding {
    std::size_t step = 0;  // the statement's index; the count of steps: at the end
    std::string kind;      // what is wrong and of which variable
    std::string detail;    // the answer and the variables
};

// The oracle for one statement's run; empty when it holds.
std::optional<std::string> Wrong(const Node& statement, const zblclient::Transcript& t,
                                 const std::string& err, const State& before, const State& after) {
    if (!t.completed) return "the engine did not answer";
    if (HasSanitizerReport(err)) return "a sanitizer report";
    std::set<std::string> differ;
    for (const auto& [name, shown] : before)
        if (!after.contains(name) || after.at(name) != shown) differ.insert(name);
    for (const auto& [name, shown] : after)
        if (!before.contains(name)) differ.insert(name);
    const std::string error = t.error();
    if (error.empty() || MarkFailed(error)) {
        // Ran to its end (a held interrupt may fall on the mark).
        std::set<std::string> named;
        bool all = false;
        Named(statement, named, all);
        named.insert(kMark);  // made again by the mark where free had deleted it
        for (const std::string& v : differ)
            if (!all && !named.contains(v)) return "changed " + v + ", which it does not name";
        return std::nullopt;
    }
    bool more = false;
    const std::vector<ChangeNote> notes = ChangeNotes(error, &more);
    std::map<std::string, std::vector<const ChangeNote*>> byName;
    for (const ChangeNote& n : notes) byName[n.name].push_back(&n);
    for (const std::string& v : differ)
        if (!byName.contains(v) && !more) return "failed and changed " + v + " without a note";
    for (const auto& [v, list] : byName) {
        // A variable changed twice may end as it was (an element appended,
        // then deleted): its note stands.
        if (!differ.contains(v) && ChangesOf(statement, v) < 2)
            return "notes a change of " + v + ", which is as it was";
        for (std::size_t i = 0; i + 1 < list.size(); ++i)
            if (list[i]->deleted) return "notes a change of " + v + " after its deletion";
        const bool gone = before.contains(v) && !after.contains(v);
        if (gone && !list.back()->deleted) return "notes " + v + " changed, but it is gone";
        if (!gone && list.back()->deleted) return "notes " + v + " deleted, but it is there";
    }
    return std::nullopt;
}

std::string ShownState(const State& state) {
    std::string s;
    for (const auto& [name, shown] : state) s += "  " + name + ": " + shown + "\n";
    return s;
}

Settings FuzzSettings() {
    Settings settings;
    settings.ini = "zbl4dll=" + std::string(ZBL_TESTLIB_DIR) + "/dll\n";
    // A hang is a finding: a wait of 8 x 5 s catches it without holding the
    // run long.
    settings.timeoutMs = 5000;
    return settings;
}

// One session: the procedures and the mark, then statements one by one,
// each checked.
class Trial {
  public:
    explicit Trial(RefusingEngine& e) : e_(e) {
        e_.Restart();
        ok_ = e_.ok() && !e_.session().run(std::string(kProcedures) + kMark + " = 1\n").hasError();
        if (ok_) state_ = Variables(e_.session());
    }
    bool ok() const { return ok_; }
    const State& state() const { return state_; }
    // False once the engine did not answer.
    bool answers() const { return answers_; }
    // Statements that failed: all, with a hook, with a change note.
    struct Tally {
        std::size_t failed = 0, stopped = 0, noted = 0;
    };
    const Tally& tally() const { return tally_; }

    std::optional<Finding> Run(const Step& step, std::size_t index) {
        Session& s = e_.session();
        s.engine().drain();
        s.engine().takeStderr();
        if (step.hook == Hook::kRefuse) e_.Refuse(step.at);
        if (step.hook == Hook::kInterrupt) e_.Interrupt(step.at);
        const zblclient::Transcript t =
            s.run(Text(step.statement) + "\n" + std::string(kMark) + " = 1\n");
        e_.Refuse(0);
        State after;
        answers_ = t.completed;
        if (t.completed) after = Variables(s);
        const std::string error = t.error();
        if (!error.empty() && !MarkFailed(error)) {
            ++tally_.failed;
            if (step.hook != Hook::kNone) ++tally_.stopped;
            if (error.find(" had already ") != std::string::npos) ++tally_.noted;
        }
        s.engine().drain();
        const std::string err = s.engine().takeStderr();
        const std::optional<std::string> wrong = Wrong(step.statement, t, err, state_, after);
        const State before = std::move(state_);
        state_ = std::move(after);
        if (!wrong) return std::nullopt;
        return Finding{index, *wrong,
                       "the statement answered:\n" + t.describe() + "standard error:\n" + err +
                           "before:\n" + ShownState(before) + "after:\n" + ShownState(state_)};
    }

    // Ends the engine: it exits 0 at the end of its input, without a
    // sanitizer report.
    std::optional<Finding> End(std::size_t index) {
        Session& s = e_.session();
        const int code = s.finish();
        const std::string err = s.engine().takeStderr();
        if (code == 0 && !HasSanitizerReport(err)) return std::nullopt;
        return Finding{index,
                       "the engine ended with " + std::to_string(code) +
                           (HasSanitizerReport(err) ? " and a sanitizer report" : ""),
                       "standard error:\n" + err};
    }

  private:
    RefusingEngine& e_;
    bool ok_ = false;
    bool answers_ = true;
    State state_;
    Tally tally_;
};

// The finding of the last step (or, with atEnd, of the engine's end after
// all steps) run in a fresh session, or none; findings before it do not
// count, an engine that stopped answering before it ends the replay.
std::optional<Finding> Replay(RefusingEngine& e, const std::vector<Step>& steps, bool atEnd) {
    Trial trial(e);
    if (!trial.ok()) return std::nullopt;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        std::optional<Finding> f = trial.Run(steps[i], i);
        if (!atEnd && i + 1 == steps.size()) return f;
        if (!trial.answers()) return std::nullopt;
    }
    return trial.End(steps.size());
}

// At most this many runs go to cutting down one finding.
constexpr int kShrinkRuns = 100;

// Cuts steps down to a shorter list that still ends in the same finding:
// earlier statements dropped, the failing one simplified, its hook dropped.
// A time-boxed run stops cutting at its deadline.
using Clock = std::chrono::steady_clock;
std::vector<Step> Shrink(RefusingEngine& e, std::vector<Step> steps, Finding& f,
                         Clock::time_point deadline) {
    const bool atEnd = f.step == steps.size();
    if (!atEnd) steps.resize(f.step + 1);
    int runs = 0;
    auto holds = [&](const std::vector<Step>& candidate) {
        if (Clock::now() > deadline) runs = kShrinkRuns;
        if (runs >= kShrinkRuns) return false;
        ++runs;
        const std::optional<Finding> g = Replay(e, candidate, atEnd);
        if (!g || g->kind != f.kind) return false;
        f = *g;
        return true;
    };
    auto drop = [&] {
        const std::size_t keep = atEnd ? steps.size() : steps.size() - 1;
        for (std::size_t i = keep; i-- > 0 && runs < kShrinkRuns;) {
            std::vector<Step> c = steps;
            c.erase(c.begin() + static_cast<std::ptrdiff_t>(i));
            if (holds(c)) steps = std::move(c);
        }
    };
    // The failing statement after the set-up alone, or after the last few
    // statements before it, saves most of the runs of the pass one by one.
    if (!atEnd) {
        const std::vector<Step> setUp = Generator::SetUp();
        for (std::size_t last = 0; last + 1 < steps.size() && runs < kShrinkRuns;
             last = 2 * last + 4) {
            std::vector<Step> c = setUp;
            c.insert(c.end(), steps.end() - static_cast<std::ptrdiff_t>(last + 1), steps.end());
            if (c.size() >= steps.size()) break;
            if (holds(c)) {
                steps = std::move(c);
                break;
            }
        }
    }
    drop();
    // The failing statement first, then the ones before it, then what is
    // no longer needed.
    for (std::size_t i = atEnd ? 0 : steps.size(); i-- > 0 && runs < kShrinkRuns;) {
        for (bool simpler = true; simpler && runs < kShrinkRuns;) {
            simpler = false;
            for (Node& n : Simpler(steps[i].statement)) {
                if (runs >= kShrinkRuns) break;
                std::vector<Step> c = steps;
                c[i].statement = std::move(n);
                if (holds(c)) {
                    steps = std::move(c);
                    simpler = true;
                    break;
                }
            }
        }
    }
    drop();
    for (std::size_t i = 0; i < steps.size() && runs < kShrinkRuns; ++i) {
        if (steps[i].hook == Hook::kNone) continue;
        std::vector<Step> c = steps;
        c[i].hook = Hook::kNone;
        if (holds(c)) steps = std::move(c);
    }
    return steps;
}

// The steps as a script: each statement on its line, the hook beside it.
std::string ReproScript(const std::vector<Step>& steps) {
    std::string script;
    bool procs = false;
    for (const Step& s : steps) {
        const std::string text = Text(s.statement);
        procs = procs || text.find("pcopy(") != std::string::npos ||
                text.find("ppair(") != std::string::npos ||
                text.find("pgrow(") != std::string::npos;
    }
    if (procs) script += kProcedures;
    for (const Step& s : steps) {
        script += "  " + Text(s.statement);
        if (s.hook == Hook::kRefuse)
            script += "        <- RefusingEngine::Refuse(" + std::to_string(s.at) + ")";
        if (s.hook == Hook::kInterrupt)
            script += "        <- RefusingEngine::Interrupt(" + std::to_string(s.at) + ")";
        script += "\n";
    }
    return script;
}

// The in-place commands a statement calls, in a fixed order.
std::string Commands(const Node& n) {
    std::set<std::string> found;
    auto walk = [&](auto& self, const Node& x) -> void {
        if (x.form == Node::Form::kCall) found.insert(x.head);
        for (const Node& a : x.args) self(self, a);
    };
    walk(walk, n);
    std::string s;
    for (const char* c :
         {"append", "insert", "delete", "free", "settimegran", "settimezero", "dlcall", "dlcallex"})
        if (found.contains(c)) s += std::string(" ") + c;
    return s;
}

// Statements per case after the set-up, and the distinct findings of a case
// that are cut down and shown (a finding is the same as another when it is
// the same fault of the same variable by the same commands).
constexpr std::size_t kStatements = 150;
constexpr std::size_t kShownFindings = 4;

struct Outcome {
    std::size_t statements = 0;
    std::vector<std::string> failures;  // each the cut-down reproducer and what it shows
    std::size_t repeated = 0;           // findings like one shown before
    Trial::Tally tally;
};

// One case: the set-up and kStatements statements from seed. A finding does
// not end the case unless the engine stopped answering.
// Findings already shown (seen) are counted, not cut down again.
Outcome RunCase(RefusingEngine& e, std::uint64_t seed, std::set<std::string>& seen,
                Clock::time_point deadline = Clock::time_point::max()) {
    Outcome o;
    Generator g(seed);
    std::vector<Step> steps = Generator::SetUp();
    std::vector<Finding> found;
    {
        Trial trial(e);
        if (!trial.ok()) {
            o.failures.push_back("seed " + std::to_string(seed) + ": the engine did not start");
            return o;
        }
        auto note = [&](std::optional<Finding> f, const std::string& how) {
            if (!f) return;
            if (seen.insert(f->kind + " by" + how).second) {
                found.push_back(*f);
            } else {
                ++o.repeated;
            }
        };
        for (std::size_t i = 0; i < steps.size() && trial.answers(); ++i)
            note(trial.Run(steps[i], i), Commands(steps[i].statement));
        while (steps.size() < Generator::SetUp().size() + kStatements && trial.answers()) {
            steps.push_back(g.Next(trial.state()));
            note(trial.Run(steps.back(), steps.size() - 1), Commands(steps.back().statement));
        }
        o.statements = steps.size();
        o.tally = trial.tally();
        if (trial.answers()) note(trial.End(steps.size()), "");
    }
    for (std::size_t i = 0; i < found.size() && i < kShownFindings; ++i) {
        Finding f = found[i];
        const std::string where = "statement " + std::to_string(f.step + 1) + ": " + f.kind;
        const std::vector<Step> small = Shrink(e, steps, f, deadline);
        o.failures.push_back("seed " + std::to_string(seed) + ", " + where + "\ncut down to " +
                             std::to_string(small.size()) + " statements, " + f.kind + ":\n" +
                             ReproScript(small) + f.detail);
    }
    if (found.size() > kShownFindings)
        o.failures.push_back(std::to_string(found.size() - kShownFindings) + " more findings");
    return o;
}

class StatementFuzzE2E : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(StatementFuzzE2E, EveryStatementKeepsItsVariablesOrNamesTheChange) {
    RefusingEngine e(FuzzSettings());
    ASSERT_TRUE(e.ok());
    std::set<std::string> seen;
    const Outcome o = RunCase(e, GetParam(), seen);
    for (const std::string& failure : o.failures) ADD_FAILURE() << failure;
    EXPECT_GT(o.tally.noted, 0u) << "no statement failed after a change: no note was checked";
    std::printf(
        "seed %llu: %zu statements, %zu failed (%zu with a hook, %zu with a change "
        "note), %zu findings shown, %zu more like them\n",
        static_cast<unsigned long long>(GetParam()), o.statements, o.tally.failed, o.tally.stopped,
        o.tally.noted, o.failures.size(), o.repeated);
}

INSTANTIATE_TEST_SUITE_P(Seeds, StatementFuzzE2E, ::testing::Range<std::uint64_t>(1, 13));

TEST(StatementFuzzTimedE2E, TimeBoxed) {
    const char* secondsText = std::getenv("ZBL_STATEMENT_FUZZ_SECONDS");
    const char* seedText = std::getenv("ZBL_STATEMENT_FUZZ_SEED");
    const long seconds = secondsText != nullptr ? std::atol(secondsText) : 0;
    ASSERT_TRUE(seconds >= 0 && seconds <= 3600) << "ZBL_STATEMENT_FUZZ_SECONDS: 0 to 3600";
    std::uint64_t seed = 1000;
    if (seedText != nullptr) {
        seed = std::strtoull(seedText, nullptr, 10);
    } else if (seconds > 0) {
        seed = std::random_device{}();
    }
    std::printf("statement fuzz: seed %llu, %ld s\n", static_cast<unsigned long long>(seed),
                seconds);
    RefusingEngine e(FuzzSettings());
    ASSERT_TRUE(e.ok());
    // Without a time box: one case, cut down as in the fixed corpus.
    const Clock::time_point until =
        seconds > 0 ? Clock::now() + std::chrono::seconds(seconds) : Clock::time_point::max();
    std::size_t cases = 0, statements = 0, failures = 0, repeated = 0;
    std::set<std::string> seen;
    do {
        const Outcome o = RunCase(e, seed + cases, seen, until);
        ++cases;
        statements += o.statements;
        repeated += o.repeated;
        for (const std::string& failure : o.failures) {
            ++failures;
            ADD_FAILURE() << failure;
        }
    } while (seconds > 0 && Clock::now() < until && failures < 20);
    std::printf(
        "statement fuzz: %zu cases from seed %llu, %zu statements, %zu findings shown, "
        "%zu more like them\n",
        cases, static_cast<unsigned long long>(seed), statements, failures, repeated);
}

}  // namespace
