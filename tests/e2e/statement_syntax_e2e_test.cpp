// A statement with a syntax error runs nothing: not the assignment, call or
// print that the parser could have finished before it read the wrong
// token, nor a statement before it on the same line.
//
// Every statement form that changes or shows something (an assignment to a
// variable, to a new name, to an element, to a list element, a list
// assignment, a command that changes its argument in place, a procedure
// call that prints) is followed by each of a table of wrong continuations;
// every text must answer with a syntax error, print nothing and leave every
// variable as it was. The form alone must then do what it does, so that a
// form that did nothing cannot pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace zble2e;

const char kSetUp[] =
    "b = 1:3\n"
    "y = 7\n"
    "v = 1:3\n"
    "l = list(1, 2)\n"
    "n = size(l)\n"
    "proc() = shw(a)\n"
    "  a\n"
    "endp\n";

struct Form {
    std::string what;
    std::string statement;  // ends in a value, so that each continuation follows one
};

const std::vector<Form> kForms = {
    {"assignment", "y = sum(b)"},
    {"assignment to a new name", "w = sum(b)"},
    {"element assignment", "v[2] = sum(b)"},
    {"list element assignment", "l{1} = sum(b)"},
    {"list assignment", "{y} = sum(b)"},
    {"assignment reading a part of a variable", "y = l.el2 * sum(b)"},
    {"assignment to a part of a variable", "l.el1 = sum(b)"},
    {"command that changes its argument", "append(l, sum(b))"},
    {"procedure call that prints", "shw(sum(b))"},
    {"expression that prints", "sum(b)"},
};

// Continuations the grammar refuses (brackets balanced: the scan refuses
// the others before anything runs): at once (a dot after a call, a comma,
// a second "="), a token later (empty parentheses), at the line's end (an
// operator without its operand), or in a statement that follows on the
// same line.
const std::vector<std::string> kWrongContinuations = {
    ".x", " ,", " = 3", " ()", " +", " * ()", " stty sane", " y = ,", " z = 1 ()",
};

TEST(StatementSyntaxE2E, AStatementWithASyntaxErrorRunsNothing) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.what);
        Session s;
        ASSERT_TRUE(s.ok());
        Script(s, kSetUp);
        const std::string before = PrintedVariables(s);
        for (const std::string& wrong : kWrongContinuations) {
            const std::string text = form.statement + wrong + "\n";
            const zblclient::Transcript t = s.run(text);
            ASSERT_TRUE(t.completed) << text << t.describe();
            EXPECT_NE(t.error().find("Syntax Error"), std::string::npos) << text << t.describe();
            EXPECT_EQ(t.output(), "") << text;
            EXPECT_EQ(PrintedVariables(s), before) << text;
        }
        // The form alone runs: it prints or changes a variable.
        const zblclient::Transcript t = Script(s, form.statement + "\n");
        EXPECT_TRUE(t.output() != "" || PrintedVariables(s) != before) << form.statement;
    }
}

// Whole lines whose error comes after a command that changes its argument
// in place, or after a finished assignment, in a statement that names a
// part of a variable: refused before anything runs.
TEST(StatementSyntaxE2E, ALineNamingAPartRunsNothingBeforeItsError) {
    const char* const kLines[] = {
        "l.el2 = delete(l, 1) = 3",
        "y = l.el1 = 3",
        "l.el1 = 9 = 3",
        "l.el1 = append(l, 5) ,",
        "y = list(l.el1, free(l)) ()",
        "shw(l.el2) y = ,",
        // A chain ends at a part that is no object: n.size reads n, then
        // the name size, which is no statement of its own.
        "y = n.size",
        "append(l, 9) n.size",
        // A dot without a name after it is refused before anything runs.
        "append(l, 9) l. = = 3",
        "y = 5 l.\"el2\"",
    };
    Session s;
    ASSERT_TRUE(s.ok());
    Script(s, kSetUp);
    const std::string before = PrintedVariables(s);
    for (const char* line : kLines) {
        const zblclient::Transcript t = s.run(std::string(line) + "\n");
        ASSERT_TRUE(t.completed) << line << t.describe();
        EXPECT_TRUE(t.error().find("Syntax Error") != std::string::npos ||
                    t.error().find("DOT without NEWSTRING") != std::string::npos)
            << line << t.describe();
        EXPECT_EQ(t.output(), "") << line;
        EXPECT_EQ(PrintedVariables(s), before) << line;
    }
}

// A part named after a constant is reached like any other: list(pi, 4)
// names its first element pi (it was "DOT without NEWSTRING").
TEST(StatementSyntaxE2E, APartNamedAfterAConstantIsReached) {
    Session s;
    ASSERT_TRUE(s.ok());
    const zblclient::Transcript t = Script(s, "q = list(pi, 4)\ny = q.pi + q.el2\ny\n");
    EXPECT_FALSE(t.hasError()) << t.describe();
    // pi + 4, printed with four decimals
    EXPECT_NE(t.output().find("7.1416"), std::string::npos) << t.describe();
}

}  // namespace
