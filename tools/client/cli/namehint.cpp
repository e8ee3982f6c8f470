#include "namehint.h"

#include "diagnostics.h"
#include "statements.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zblcli {

namespace {

// Pages named in the line at most; more are left to zbl --help.
constexpr std::size_t kNamedPages = 8;

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool IsPlainName(std::string_view s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s) {
        const bool word =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!word) return false;
    }
    return true;
}

// R's names for what the language writes otherwise: the line says so
// instead of the pages that merely hold the word (c, a single letter, is in
// many pages and none of them about joining values). A name with a word
// (R's distributions) is told about the pages that hold the word, and only
// when there are such pages.
struct RName {
    const char* name;
    const char* instead;  // what to write here
    const char* page;     // the page to read, or null
    const char* word;     // the pages that hold this word say it, or null
};
constexpr RName kRNames[] = {
    {"c", "values are joined with ~ (side by side) and | (one below the other): 1 | 2 | 3",
     "language", nullptr},
    {"seq", "a sequence is from:to (1:10) or aseq(start, n, step)", "aseq", nullptr},
    {"nrow", "the number of rows is rows(x)", "rows", nullptr},
    {"ncol", "the number of columns is cols(x)", "cols", nullptr},
    {"cbind", "columns are joined side by side with ~: x ~ y", "language", nullptr},
    {"rbind", "rows are joined one below the other with |: x | y", "language", nullptr},
    {"sd", "the standard deviation is sqrt(var(x))", "var", nullptr},
    {"length", "the number of elements is size(x), of rows rows(x)", "size", nullptr},
    {"rep",
     "n copies of a number x are x * matrix(n); a column v twice is v | v, side by side "
     "v ~ v",
     "matrix", nullptr},
    {"apply",
     "sum, mean, var, min, max and the like reduce each column of x by themselves, and each "
     "row with 2: mean(x, 2)",
     "mean", nullptr},
    {"sapply",
     "sum, mean, var, min, max and the like reduce each column of x by themselves, and each "
     "row with 2: mean(x, 2)",
     "mean", nullptr},
    {"pbinom", "the binomial distribution", nullptr, "binomial"},
    {"dbinom", "the binomial distribution", nullptr, "binomial"},
    {"qbinom", "the binomial distribution", nullptr, "binomial"},
    {"ppois", "the Poisson distribution", nullptr, "poisson"},
    {"dpois", "the Poisson distribution", nullptr, "poisson"},
    {"qpois", "the Poisson distribution", nullptr, "poisson"},
};

// The commands whose argument is the name of a procedure (or of a command)
// as a text: a bare name there is read as a variable, which the engine
// does not find. R's apply and sapply take a function there (their lines
// are those of kRNames).
constexpr NameArgument kNameArguments[] = {
    {"nelmin", 2, "the name of the procedure to minimise", nullptr},
    {"bfgs", 2, "the name of the procedure to minimise", nullptr},
    {"bfgs", 3, "the name of the procedure of the gradient", nullptr},
    {"simpsonint", 1, "the name of the procedure to integrate", nullptr},
    {"sker", 3, "the name of the kernel", "uni trian epa qua tri"},
    {"apply", 3, nullptr, nullptr},
    {"sapply", 2, nullptr, nullptr},
};

// The arguments of a call as written (args: what stands between its
// parentheses), each trimmed; commas inside parentheses, brackets and
// texts part none.
std::vector<std::string_view> SplitArguments(std::string_view args) {
    const std::string code = LineCode(args);
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= code.size() && i <= args.size(); ++i) {
        const char c = i < code.size() ? code[i] : ',';
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        if (c != ',' || depth > 0) continue;
        parts.push_back(Trimmed(args.substr(start, i - start)));
        start = i + 1;
    }
    return parts;
}

// The commands that change the list given first and return nothing.
constexpr std::string_view kInPlace[] = {"append", "insert", "delete"};

// The position just past the ")" that closes the "(" at open in code;
// npos when it is not closed on the line.
std::size_t Closing(std::string_view code, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < code.size(); ++i) {
        if (code[i] == '(') ++depth;
        if (code[i] == ')' && --depth == 0) return i + 1;
    }
    return std::string_view::npos;
}

}  // namespace

std::vector<std::string> CalledVariables(std::string_view lines) {
    std::vector<std::string> names;
    for (std::string_view line : TextLines(lines)) {
        if (!line.starts_with(kEngineVariableCall)) continue;
        const std::string_view name = Trimmed(line.substr(kEngineVariableCall.size()));
        if (IsPlainName(name)) names.emplace_back(name);
    }
    return names;
}

std::optional<std::string> CallArguments(std::string_view line, std::string_view name) {
    // Positions in the code are those of the line: texts are blanked, not
    // taken out, and comments only end it.
    const std::string code = LineCode(line);
    for (std::size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
        if (at > 0 && IsWordChar(code[at - 1])) continue;
        std::size_t open = at + name.size();
        if (open < code.size() && IsWordChar(code[open])) continue;
        while (open < code.size() && (code[open] == ' ' || code[open] == '\t')) ++open;
        if (open >= code.size() || code[open] != '(') continue;
        const std::size_t close = Closing(code, open);
        if (close == std::string::npos) return std::string(Trimmed(line.substr(open + 1)));
        return std::string(Trimmed(line.substr(open + 1, close - open - 2)));
    }
    return std::nullopt;
}

std::string UnknownObject(std::string_view errorText) {
    constexpr std::string_view kUnknown = "unknown object ";
    const std::vector<std::string_view> lines = TextLines(errorText);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = Trimmed(lines[i]);
        std::string_view name;
        if (line.starts_with(kUnknown)) {
            name = Trimmed(line.substr(kUnknown.size()));
        } else if (line == "Cannot access variable" && i + 1 < lines.size()) {
            name = Trimmed(lines[i + 1]);
        } else {
            continue;
        }
        return IsPlainName(name) ? std::string(name) : std::string();
    }
    return {};
}

std::vector<NameArgument> NameArguments() {
    return {std::begin(kNameArguments), std::end(kNameArguments)};
}

std::string QuotedNameHint(const std::string& name, std::string_view line,
                           const std::vector<HelpIndexEntry>& index, const KnownName& isProcedure) {
    // What a text there may name besides a procedure: a command (one with a
    // page) or the command's own built-in names.
    const auto known = [&](std::string_view word, const NameArgument& a) {
        if (isProcedure && isProcedure(word)) return true;
        if (!FindHelpPage(index, word).empty()) return true;
        std::string_view builtins = a.builtins != nullptr ? a.builtins : "";
        while (!builtins.empty()) {
            const std::size_t blank = std::min(builtins.find(' '), builtins.size());
            if (builtins.substr(0, blank) == word) return true;
            builtins.remove_prefix(std::min(blank + 1, builtins.size()));
        }
        return false;
    };
    for (const NameArgument& a : kNameArguments) {
        const std::optional<std::string> args = CallArguments(line, a.command);
        if (!args) continue;
        const std::vector<std::string_view> parts = SplitArguments(*args);
        if (parts.size() < static_cast<std::size_t>(a.argument) ||
            parts[static_cast<std::size_t>(a.argument - 1)] != name)
            continue;
        if (a.what == nullptr) return UnknownNameHint(a.command, index);
        // Every argument of this command that takes a name and holds this
        // name or another known one bare is quoted, so that the call written
        // as told does not stop at the next.
        std::vector<std::string> what;
        std::vector<bool> quoted(parts.size(), false);
        for (const NameArgument& b : kNameArguments) {
            const auto at = static_cast<std::size_t>(b.argument - 1);
            if (std::string_view(b.command) != a.command || at >= parts.size() ||
                !IsPlainName(parts[at]) || (parts[at] != name && !known(parts[at], b)))
                continue;
            quoted[at] = true;
            what.emplace_back(b.what);
        }
        std::string call = std::string(a.command) + "(";
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) call += ", ";
            call += quoted[i] ? "\"" + std::string(parts[i]) + "\"" : std::string(parts[i]);
        }
        std::string takes = what[0];
        for (std::size_t i = 1; i < what.size(); ++i)
            takes += (i + 1 == what.size() ? " and " : ", ") + what[i];
        takes += what.size() == 1 ? " as a text" : " as texts";
        // A name zbl has not seen defined may still be a procedure (one that
        // execfile or a library defined), or be none at all: then quoting
        // does not help, and the line says so.
        std::string line = "zbl: ";
        if (!known(name, a)) line.append(name).append(" is no variable; if it is a procedure, ");
        line.append(a.command).append(" takes ").append(takes).append(", in quotes: ");
        return line.append(call).append(")\n");
    }
    return {};
}

std::string VariableCallHint(const std::string& name, const std::string& args) {
    return "zbl: " + name + " is a variable, not a command: its element is " + name + "[" + args +
           "], not " + name + "(" + args + ")\n";
}

namespace {

// A line the engine puts under an error for a change that a command had
// already made in place: "<command> had already changed <name>" (or
// "deleted"), or "and <n> more change(s) in place".
bool IsChangeNote(std::string_view line) {
    if (line.starts_with("and ") &&
        (line.ends_with(" more change in place") || line.ends_with(" more changes in place")))
        return true;
    const std::size_t at = line.find(" had already ");
    if (at == std::string_view::npos || !IsPlainName(line.substr(0, at))) return false;
    const std::string_view rest = line.substr(at + 13);
    return rest.starts_with("changed ") || rest.starts_with("deleted ");
}

// A line the engine puts under an error for each procedure frame the error
// left: "<procedure> frame: <n>".
bool IsFrameLine(std::string_view line) {
    const std::size_t at = line.find(" frame: ");
    if (at == std::string_view::npos || !IsPlainName(line.substr(0, at))) return false;
    const std::string_view n = line.substr(at + 8);
    return !n.empty() && n.find_first_not_of("0123456789") == std::string_view::npos;
}

// The lines of an error text up to its message: the empty lines, the notes
// of changes made in place and the frame lines that follow it are left off,
// so that the message is the last line.
std::vector<std::string_view> MessageLines(std::string_view errorText) {
    std::vector<std::string_view> lines = TextLines(errorText);
    while (!lines.empty()) {
        const std::string_view last = Trimmed(lines.back());
        if (!last.empty() && !IsChangeNote(last) && !IsFrameLine(last)) break;
        lines.pop_back();
    }
    return lines;
}

}  // namespace

std::string NoValueHint(std::string_view errorText, std::string_view line) {
    // "Internal Error", its location, "Error in assignment: " (a variable
    // that was there) or "Error in assignment: obj not generated" (a new
    // one), the variable; then the notes of changes made in place.
    const std::vector<std::string_view> lines = MessageLines(errorText);
    if (lines.size() < 3 || Trimmed(lines.front()) != "Internal Error" ||
        !lines[lines.size() - 2].starts_with("Error in assignment:"))
        return {};
    const std::string target(Trimmed(lines.back()));
    const std::string code = LineCode(line);
    const std::size_t eq = code.find('=');
    if (!IsPlainName(target) || eq == std::string::npos || Trimmed(code.substr(0, eq)) != target)
        return {};
    // The right side: a call, name(arguments), and nothing after it.
    const std::string_view right = Trimmed(std::string_view(code).substr(eq + 1));
    std::size_t n = 0;
    while (n < right.size() && IsWordChar(right[n])) ++n;
    const std::string command(right.substr(0, n));
    const std::size_t open = right.find_first_not_of(" \t", n);
    if (!IsPlainName(command) || open == std::string_view::npos || right[open] != '(' ||
        Closing(right, open) != right.size())
        return "zbl: the right side gives no value, so " + target + " is not assigned\n";
    const std::optional<std::string> args = CallArguments(line.substr(eq + 1), command);
    const std::string call = command + "(" + args.value_or("") + ")";
    if (command == "print")
        return "zbl: print gives no value and shows nothing; a statement that is a bare name or "
               "expression shows it: write " +
               target + " = " + args.value_or("") + ", then " + target + "\n";
    for (std::string_view c : kInPlace) {
        if (command != c) continue;
        std::string hint = "zbl: " + command;
        hint += " changes its list in place and gives no value: write ";
        hint += call;
        return hint + "\n";
    }
    return "zbl: " + command + " gives no value to assign to " + target + ": write " + call +
           " on its own\n";
}

std::string UnknownName(std::string_view errorText) {
    const std::vector<std::string_view> lines = MessageLines(errorText);
    if (lines.empty()) return {};
    std::string_view name;
    if (Trimmed(lines.front()) == "Can not find tavel") {
        // The header, its location, then the name alone on the last line.
        if (lines.size() >= 3) name = Trimmed(lines.back());
    } else {
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (Trimmed(lines[i]) == "Cannot find tavel") {
                name = Trimmed(lines[i + 1]);
                break;
            }
        }
    }
    return IsPlainName(name) ? std::string(name) : std::string();
}

std::string UnknownNameHint(const std::string& name, const std::vector<HelpIndexEntry>& index) {
    std::vector<std::string> pages;
    const std::string exact = FindHelpPage(index, name);
    if (!exact.empty()) pages.push_back(exact);
    for (const HelpMatch& m : SearchHelp(index, name))
        if (std::find(pages.begin(), pages.end(), m.name) == pages.end()) pages.push_back(m.name);

    std::string line = "zbl: no command or procedure is called \"" + name + "\"";
    for (const RName& r : kRNames) {
        if (name != r.name) continue;
        if (r.word != nullptr) {
            // Said only where pages hold the word; else the name is told as
            // any other.
            std::vector<std::string> about;
            for (const HelpMatch& m : SearchHelp(index, r.word)) about.push_back(m.name);
            if (about.empty()) break;
            line += "; " + std::string(r.instead) + ": help pages for the word \"" + r.word + "\":";
            for (std::size_t i = 0; i < about.size() && i < kNamedPages; ++i)
                line += (i == 0 ? " " : ", ") + about[i];
            return line + (about.size() > kNamedPages ? ", ...\n" : "\n");
        }
        line += "; " + std::string(r.instead);
        if (r.page != nullptr && !FindHelpPage(index, r.page).empty())
            line += " (zbl --help " + std::string(r.page) + ")";
        return line + "\n";
    }
    // A single letter is in nearly every page: the pages that hold it say
    // nothing of the name.
    if (name.size() == 1) return line + "; info() lists the commands\n";
    if (!exact.empty() && exact != name) line += " (names are told apart by case)";
    if (index.empty()) return line + "; info() lists the commands\n";
    if (pages.empty()) {
        return line +
               ", and no help page holds the word; info() lists the commands, "
               "zbl --help NAME shows one\n";
    }
    line += "; help pages for the word:";
    for (std::size_t i = 0; i < pages.size() && i < kNamedPages; ++i)
        line += (i == 0 ? " " : ", ") + pages[i];
    if (pages.size() > kNamedPages) line += ", ...";
    return line + " (zbl --help " + (pages.size() == 1 ? pages[0] : std::string("NAME")) +
           " shows " + (pages.size() == 1 ? "it" : "one") + ")\n";
}

std::string IndexZeroHint(std::string_view errorText, bool pages) {
    const std::vector<std::string_view> lines = MessageLines(errorText);
    if (lines.empty() || Trimmed(lines.back()) != "Index is 0") return {};
    return std::string(
               "zbl: indices count from 1, and a mask of 1 and 0 is no index: x[x > 0] "
               "reads it as row numbers; paf(x, x > 0) keeps the rows where it is 1") +
           (pages ? " (zbl --help paf)\n" : "\n");
}

void NameHints::load() {
    if (loaded_) return;
    loaded_ = true;
    std::ifstream f(dir_ + "/index.tsv", std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    index_ = ParseHelpIndex(text.str());
}

std::string NameHints::hint(std::string_view errorText, const ErrorContext& context) {
    const std::string name = UnknownName(errorText);
    if (const std::string object = UnknownObject(errorText);
        !object.empty() && !context.line.empty()) {
        load();
        return QuotedNameHint(object, context.line, index_, context.isProcedure);
    }
    if (name.empty()) {
        if (!context.line.empty()) {
            std::string noValue = NoValueHint(errorText, context.line);
            if (!noValue.empty()) return noValue;
        }
        if (IndexZeroHint(errorText, false).empty()) return {};
        load();
        return IndexZeroHint(errorText, !FindHelpPage(index_, "paf").empty());
    }
    if (!context.line.empty()) {
        const std::optional<std::string> args = CallArguments(context.line, name);
        // Not called in its line: the name is what a command did not find
        // (execfile("x")), no command that is missing.
        if (!args) return {};
        const std::vector<std::string>& vars = context.calledVariables;
        if (std::find(vars.begin(), vars.end(), name) != vars.end())
            return VariableCallHint(name, *args);
    }
    load();
    return UnknownNameHint(name, index_);
}

}  // namespace zblcli
