// The line zbl adds under an error that names no command or procedure: a new
// user who types sd(x) learns that there is none and which help pages know
// the word; one who calls a variable, v(7), learns that its element is v[7];
// one who assigns what a command does not give, l = append(l, x), learns
// what to write instead.
//
// The engine says "Can not find tavel" (a tavel is a command or procedure)
// with the name on the text's last line, or, when it checks a procedure
// before running it, "\tCannot find tavel" with the name on the next line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helppage.h"

namespace zblcli {

// True for a name known to be a procedure.
using KnownName = std::function<bool(std::string_view)>;

// What zbl knows of the statement an error comes from besides its text.
struct ErrorContext {
    // The variables the engine said, before the error, were followed by
    // "(" (kEngineVariableCall): an unknown name among them is a variable.
    std::vector<std::string> calledVariables;
    // The script line the error's location names; empty when not known (a
    // procedure defined by an earlier text).
    std::string_view line;
    // True for the name of a procedure that zbl saw defined; null: none known.
    KnownName isProcedure = {};
};

// How the diagnostic line starts that the engine writes when a variable is
// followed by "(" (the name is taken for a command then); the variable's
// name follows it.
inline constexpr std::string_view kEngineVariableCall = "Error:  VAR followd by (: ";

// The variables that the lines (diagnostic lines, each with its line end)
// name as followed by "(", in order.
std::vector<std::string> CalledVariables(std::string_view lines);

// The text between the parentheses of the first call of name in line (a
// word name followed by "(", outside texts and comments), as written;
// nullopt when line holds no such call.
std::optional<std::string> CallArguments(std::string_view line, std::string_view name);

// The line (with its line end) about the variable name written as a call
// with the arguments args: its element is name[args].
std::string VariableCallHint(const std::string& name, const std::string& args);

// The line (with its line end) under "Error in assignment" when the right
// side of the assignment in line gave no value (a command that returns
// nothing, such as append); empty for other texts.
std::string NoValueHint(std::string_view errorText, std::string_view line);

// The name an error text says is no command or procedure; empty for other
// texts and for what is no plain name (a file name, a message).
std::string UnknownName(std::string_view errorText);

// The line (with its line end) about name, which is no command or
// procedure: the help pages that hold the word, or that none does (index
// empty: the pages are not there, and the line says nothing of them).
std::string UnknownNameHint(const std::string& name, const std::vector<HelpIndexEntry>& index);

// The name an error text says is no variable where one was read: the
// engine's "unknown object NAME" (a statement's check) or "Cannot access
// variable" with the name on the next line (a procedure's check); empty for
// other texts.
std::string UnknownObject(std::string_view errorText);

// The line (with its line end) about name, no variable, written bare where
// a command of line takes the name of a procedure as a text: nelmin(x0, f)
// for nelmin(x0, "f"). Every such argument of the call that holds name, a
// procedure (isProcedure), a command (a page of index) or a built-in name
// of the command bare is quoted in the call shown: bfgs(x0, "f", "g"). A
// name that is none of these may be a procedure zbl did not see defined,
// or nothing: the line says "if it is a procedure". R's apply and sapply,
// which take a function there, get the line of UnknownNameHint about them
// (index: the help pages). Empty when name is no such argument in line.
std::string QuotedNameHint(const std::string& name, std::string_view line,
                           const std::vector<HelpIndexEntry>& index,
                           const KnownName& isProcedure = {});

// The commands and their arguments (counted from 1) that QuotedNameHint
// knows to take the name of a procedure or a command as a text.
struct NameArgument {
    const char* command;
    int argument;
    const char* what;      // what the text names; null for R's names
    const char* builtins;  // names the command knows itself, blank-separated; or null
};
std::vector<NameArgument> NameArguments();

// The line (with its line end) under "Index is 0", the error of x[x > 0] in
// R's sense: a mask is no index, paf selects with it; empty for other
// texts. The help page is named only where the pages are (pages).
std::string IndexZeroHint(std::string_view errorText, bool pages);

// UnknownName and UnknownNameHint over the help pages of a directory, its
// index read once, when first needed; IndexZeroHint beside them.
class NameHints {
  public:
    explicit NameHints(std::string helpDir) : dir_(std::move(helpDir)) {}
    // The line to add under errorText; empty when it names no unknown name
    // called in the line of context (a file name that execfile did not find
    // is none), no unknown name written bare for a procedure's name, is no
    // "Index is 0" and no assignment of nothing.
    std::string hint(std::string_view errorText, const ErrorContext& context = {});

  private:
    void load();

    std::string dir_;
    bool loaded_ = false;
    std::vector<HelpIndexEntry> index_;
};

}  // namespace zblcli
