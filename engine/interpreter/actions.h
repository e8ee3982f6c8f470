// The actions of the executing grammar (zorbel.y).
//
// The parser evaluates while it parses: each function here is the action of
// one rule and runs the moment the rule is reduced. Values are ZblObject
// pointers; a null value means that the expression failed (an error is then
// recorded) or produced no object.
//
// Ownership: a write-protected object belongs to a variable, a constant or an
// enclosing object and is never deleted here. An unprotected object is a
// temporary owned by whoever holds it; every action consumes the values and
// selector lists it receives, on every path.
//
// Work lists. The selectors of an open subscript, the arguments of an open
// call and the names of an open name list are collected in process-wide
// collectors, because their rules are spread over several reductions. The
// collectors of enclosing open subscripts and calls wait on growable stacks.
// Runs of the parser nest and share them; a run that stops in the middle of a
// subscript or call leaves entries behind, so every run marks the depths at
// its start (MarkParserWork) and releases what lies above them at its end
// (ReleaseParserWork), deleting the unprotected objects it discards.
#pragma once

#include <cstddef>

#include "liste.h"
#include "tokenlist.h"
#include "zbltypes.h"

namespace zbl {

class ZblObject;
class Variable;
class Function;
class Macro;
class MacroText;

// One entry of the parser's value stack: a token's value, or the value of a
// nonterminal. Eight bytes, trivially copyable.
union ParserValue {
    TokenValue tok;             // tokens
    ZblObject* obj;             // expressions
    Liste<ZblObject*>* objs;    // subscript and component selector lists
    Liste<const char*>* names;  // name lists (not owning the names)
};
static_assert(sizeof(ParserValue) == 8);

// The generated parser's lexer and error hook (parser.h: yylex, yyerror).
int ParserLex(TokenValue* out);
void ParserError(const char* message);

// ---- Work lists ----

// The collector of the innermost open call's arguments.
extern Liste<ZblObject*>* tmparg;
// The collector of the innermost open subscript's selectors.
extern Liste<ZblObject*>* seltmp;
// The collector of the name list being read.
extern Liste<const char*>* ctmp;

// Depths of the work lists at the start of a run. A run closes only the
// subscripts and calls it opened: the saved collectors below its mark are
// the enclosing runs' (checked with ZBL_ASSERT).
struct ParserWorkMark {
    std::size_t subscripts;       // saved subscript collectors
    std::size_t calls;            // saved argument collectors
    zbllong names;                // names in ctmp
    std::size_t outerSubscripts;  // the enclosing run's marks
    std::size_t outerCalls;
};
ParserWorkMark MarkParserWork();
// Discards every collector opened since mark (deleting the unprotected
// objects in them), puts back the collectors current at the mark and the
// enclosing run's marks.
void ReleaseParserWork(const ParserWorkMark& mark);
// Number of open subscripts and calls (for tests).
std::size_t OpenSubscriptCount();
std::size_t OpenCallCount();

// Deletes v unless it is null or write-protected.
void DropValue(ZblObject* v);
// Deletes every unprotected entry of a selector list, then the list.
void FreeSelectorList(Liste<ZblObject*>* list);
// Deletes a name list (the names belong to the tokens).
void FreeNameList(Liste<const char*>* list);

// ---- Statements ----

// An expression statement: prints the value (if any; nothing when an
// interrupt or a refusal stopped the statement, all of it when the statement
// changed a variable in place) and consumes it.
void PrintStatement(ZblObject* v);
// {a, b, ...} = v
void AssignList(Liste<const char*>* names, ZblObject* v);
// name = v, the name not bound when its unit was bound.
void AssignNew(const char* name, ZblObject* v);
// x = v
void AssignVariable(Variable* var, ZblObject* v);
// x[s] = v
void AssignSubscript(Variable* var, Liste<ZblObject*>* sel, ZblObject* v);
// x{c} = v
void AssignComponent(Variable* var, Liste<ZblObject*>* csel, ZblObject* v);
// x{c}[s] = v
void AssignComponentSubscript(Variable* var, Liste<ZblObject*>* csel, Liste<ZblObject*>* sel,
                              ZblObject* v);
// if / while / until / case header: keyword is the token number, partner the
// keyword token's partner position.
void ControlHeader(int keyword, ZblObject* cond, zbllong partner);
// proc (outputs) = name (inputs) for a new name; the body is copied from the
// cursor up to the next endp.
void DefineProcedure(MacroText* source, Liste<const char*>* outputs, const char* name,
                     Liste<const char*>* inputs);
// The same for the name of an existing procedure.
void RedefineProcedure(MacroText* source, Liste<const char*>* outputs, Macro* macro,
                       Liste<const char*>* inputs);

// ---- Expressions ----

ZblObject* VariableValue(Variable* var);
ZblObject* NumberValue(double value);
ZblObject* TextValue(const char* text);
// Prefix + (the value itself) and - (negation).
ZblObject* PrefixSign(ZblObject* v, zbllong code);
// ! (prefix) and ' (postfix).
ZblObject* Unary(ZblObject* v, zbllong code);
ZblObject* Binary(ZblObject* a, ZblObject* b, zbllong code);

// x[s]
ZblObject* SubscriptVariable(Variable* var, Liste<ZblObject*>* sel);
// e[s]
ZblObject* SubscriptValue(ZblObject* v, Liste<ZblObject*>* sel);
// e{c}
ZblObject* SelectValue(ZblObject* v, Liste<ZblObject*>* csel);
// x{c}
ZblObject* SelectVariable(Variable* var, Liste<ZblObject*>* csel);
// x{c}[s]
ZblObject* SelectSubscriptVariable(Variable* var, Liste<ZblObject*>* csel, Liste<ZblObject*>* sel);

// ---- Subscript and component selector lists ----

// Right after "[": the current collector is saved, a new one starts.
void OpenSubscript();
// A selector value, or null for a comma.
void AddSelector(ZblObject* v);
// At "]": the filled list (the caller owns it); the saved collector returns.
Liste<ZblObject*>* CloseSubscript();
// The first "{" e "}" of a chain, and each further one.
Liste<ZblObject*>* StartComponentChain(ZblObject* v);
Liste<ZblObject*>* ExtendComponentChain(Liste<ZblObject*>* chain, ZblObject* v);

// ---- Calls ----

// Right after the "(" of a call: the current argument collector is saved, a
// new one starts.
void OpenCall();
// An argument value; null adds nothing.
void AddArgument(ZblObject* v);
// The number of argument expressions written in the innermost open call when
// args is its collector (a command's own argument list), those that gave no
// value included; -1 for any other list.
int WrittenArgumentCount(const Liste<ZblObject*>* args);
// The call rules; each closes the call (deletes the unprotected arguments
// and the collector, puts back the saved collector) and returns the result.
ZblObject* CallFunction(Function* f);
ZblObject* CallMacro(Macro* m);
ZblObject* CallCandidate(const char* name);
ZblObject* CallReference(const char* name);

// Runs one call of a user procedure with the call's arguments and returns its
// result (owned by the caller) or null. Installed by the procedure-call code;
// while none is installed, calling a procedure records error 2011.
using MacroRunner = ZblObject* (*)(Macro* m, Liste<ZblObject*>* args);
extern MacroRunner macroRunner;

// ---- Name lists ----

void AddName(const char* name);
void AddVariableName(Variable* var);
// first: the name is the first item of its list (a procedure's name there
// is noted on standard error).
void AddMacroName(Macro* macro, bool first);
// The filled list (the caller owns it); a new empty collector starts.
Liste<const char*>* CloseNameList();

}  // namespace zbl
