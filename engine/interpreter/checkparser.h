// The checking parser: verifies a procedure body before it runs.
//
// A second LALR parser (zorbel1.y) reads the bound token list of a body and
// executes nothing. It accepts well-nested blocks and statements only, and
// its actions report
//
//   - a local variable read before it has a value ("\tCannot access
//     variable ", "\tCannot access selection of variable "),
//   - an element or component of a local assigned before the local has a
//     value ("\tCannot assign selected variable "),
//   - when calls are checked, a call of an unbound name that names no
//     procedure, after the library index had its chance to load one
//     ("\tCannot find tavel ").
//
// Flags follow the text, not the branches: an assignment inside an "if"
// counts for everything after it. Every finding is a recorded error 2003
// (the first finding records it, later ones are appended to its text) with
// three lines: the message, the name, and " on position <p> in line <l>".
// The lexer delivers the end as soon as an error is pending, so a check ends
// soon after its first finding; a syntax error is reported as "Parse Error ".
#pragma once

#include "tokenlist.h"
#include "zbltypes.h"

namespace zbl {

class Variable;

// Checks that may be active at once: a check that finds this many active is
// refused with error 2011.
inline constexpr int kMaxChecks = 129;

// Checks the body of a procedure from the body's cursor position. locals is
// the number of objects of the procedure's local object list, inputs the
// number of its input parameters: the variables at positions below inputs
// have a value when the body starts, all others have none. With
// checkCandidates, calls of unbound names are checked too. The findings are
// left pending in the error record.
void CheckProcedureBody(const GlobalList& body, zbllong locals, zbllong inputs,
                        bool checkCandidates);

// Runs the checking parser over list with the flags of the check in progress
// (none outside CheckProcedureBody: then no variable counts as unset and no
// call is checked). Makes list the input of parselist for the time of the
// check and puts the previous input back. No tidy-up and no showing of
// errors happen here.
void CheckTokenList(const GlobalList& list);

// The checking parser over parselist from its position: 0 when the input was
// accepted, 1 after a syntax error, 2 when the stack limit was reached.
int checkparse();

// The checking parser's lexer: the next token of parselist that is not a
// NOP, its value in *out; 0 (the end) while an error is pending and at the
// last token of the list, whereupon the position returns to 0.
int checklex(TokenValue* out);

// The checking parser's error hook: error 2003 "Parse Error " with the
// position, or kNestingLimitReached when the parser's stacks are full.
void checkerror(const char* message);

// ---- Actions of the checking grammar ----

// name = e: the variable has a value from now on.
void CheckMarkAssigned(Variable* var);
// A variable of a parameter list ({a, b} = e): collected until the list
// assignment is reduced.
void CheckCollect(Variable* var);
// {a, b} = e: every collected variable has a value; the collection empties.
void CheckMarkCollected();
// x[s] = e, x{c} = e, x{c}[s] = e: x must have a value.
void CheckSelectedAssignment(Variable* var);
// x as an expression: x must have a value.
void CheckAccess(Variable* var);
// x[s] as an expression: x must have a value.
void CheckSelectionAccess(Variable* var);
// name(...) with name unbound: when calls are checked, name must be a
// procedure (it may be loaded from a library now).
void CheckCandidate(const char* name);

}  // namespace zbl
