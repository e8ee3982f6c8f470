// Running token lists and script text with the executing parser.
//
// Every run of a token list (a unit of script text, a procedure body, a text
// run for numerical code) goes through ParseTokenList, which makes the list
// the input of the executing parser's lexer (the cursor parselist), runs the
// parser and puts the previous input back. Runs nest: a procedure called by
// one run starts another. The outermost run owns the end-of-statement duties:
// it removes the empty objects of the current object list and hands the
// pending error to the client and the pending warnings to standard error.
//
// parse turns a whole script text into one token vector, cuts it into units
// (one line, or one whole procedure definition) and binds and runs the units
// one after the other, so that a procedure defined by one unit is known to
// the units after it.
//
// While a run is active parselist reads the caller's token vector in place
// (the vector is borrowed, not copied): code that runs inside a run must never
// assign to parselist or clear it; switching parselist to another list goes
// through ParseListSwitch, which puts back exactly what it found.
#pragma once

#include <cstdio>
#include <string>

#include "tokenlist.h"
#include "zbltypes.h"

namespace zbl {

// Runs that may be active at once: a run that finds this many or more active
// is refused with error 2011.
inline constexpr int kMaxRuns = 129;

// Makes list the input of parselist (its tokens read in place, its position
// and pending jump) for the lifetime of the switch; the destructor puts back
// the tokens, position, pending jump and compiled-statement flag that
// parselist had. Nothing a run
// does to the cursor reaches list.
class ParseListSwitch {
  public:
    explicit ParseListSwitch(const GlobalList& list);
    ~ParseListSwitch();
    ParseListSwitch(const ParseListSwitch&) = delete;
    ParseListSwitch& operator=(const ParseListSwitch&) = delete;

  private:
    Vector<TokenElement>* tokens_;
    zbllong pos_;
    zbllong jump_;
    bool compiled_;
};

// The executing parser over parselist: 0 when the list was read to its end
// (or a syntax error was found at a line end), 1 after a syntax error (also
// when an error made the lexer end the input inside a statement), 2 when the
// parser's stack limit was reached.
int yyparse();

// The text of error 2003 when a parser's stacks are full: the statement or
// block nests deeper than the parsers take.
inline constexpr const char* kNestingLimitReached = "parser stack overflow: nesting limit reached";

// The parser's error hook: records error 2003 with message unless an error is
// pending, then appends the token context of parselist on a new line when
// the pending error is a syntax error (2003).
void yyerror(const char* message);

// True while a unit's syntax check runs (RunUnit): the parser's actions
// then run nothing.
bool SyntaxCheckRuns();
// A syntax check's way past a procedure's body, which a definition copies
// instead of parsing: the cursor moves past the body's ENDP, as the copy
// leaves it (or past the end token met first).
void SkipDefinitionBody();

// Runs list with the executing parser. Returns 1 when an error is pending
// after the run (or the run was refused), else 0. At the outermost run, the
// empty objects of objList are removed, the pending error is shown to the
// client and the pending warnings are written to standard error.
int ParseTokenList(const GlobalList& list);

// Number of runs active now.
int ActiveRuns();

// True when one more run may start; otherwise records error 2011 "Max frame
// number reached" at the error location of now. A caller that switches the
// location to the code it is about to run (a procedure's call) asks first,
// so that the refusal names the line that made the call.
bool RoomForAnotherRun();

// Runs a script text: a unit that fails stops the rest of the text. The
// text's data ends at its first byte 0x1A. An empty text does nothing.
void parse(const char* text);
// The same for a text it takes over: scanned where it stands, no copy made.
void parse(std::string&& text);
// Records and shows error 1 for a script text that the memory budget refused.
void RefuseScriptText();
// Runs the rest of an opened file (not closed here); every unit runs, also
// after a failing one. A null file does nothing. Returns false, having run
// nothing, when reading the file failed; the caller reports it. source names
// the file in the locations of errors found once it has been read (in its
// tokens and statements); a failure to read it is located at the caller.
bool parse(std::FILE* file, const char* source = nullptr);

// Binds one unit (structure check, calls, variables, partner positions) and
// runs it; returns ParseTokenList's result. The unit is a statement: the
// parser first reads it with its actions off, and a syntax error found then
// is the unit's error, nothing of it having run. (Where only running can
// tell the tokens' shape, a component chain, the check gives no verdict and
// the unit runs as it comes.)
int RunUnit(GlobalList& unit);

// Deletes the Variable record of every VARIABLE token of list. The tokens
// keep pointing at the deleted records: the list is not used again.
void DeleteVariables(GlobalList* list);

}  // namespace zbl
