/* The executing grammar of the script language.
 *
 * The parser builds no tree: every rule's action runs when the rule is
 * reduced, so a statement is evaluated while it is parsed. The actions live
 * in actions.cpp; the rules here only pass values and call them.
 *
 * The parser is pure: its state and value stacks are local to one call of
 * zblxparse, which matters because runs nest (a procedure called inside one
 * run starts another run before the first returns). The stacks start with
 * room for 200 entries, double when the last free place is written and stop
 * at 10000 entries (200, 400, ..., 6400, 10000); writing the last of the
 * 10000 places is reported as "parser stack overflow".
 *
 * Values that only the parser holds (temporaries on the value stack,
 * finished selector and name lists) are released by the %destructor rules
 * when a run stops before consuming them.
 */

%require "3.2"
%define api.pure full
%define api.prefix {zblx}
%define api.value.type {zbl::ParserValue}
%define parse.error simple

%code requires {
#include "actions.h"
}

%code {
#include <cstring>

// Room of the state and value stacks at the start of a run, and their limit.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

#include "parser.h"
#include "tokens.h"

namespace {

// The token-list lexer delivers the token number and fills the token's value.
int zblxlex(ZBLXSTYPE* value) {
    return zbl::ParserLex(&value->tok);
}

// The generated parser's two messages, in the engine's wording.
void zblxerror(const char* message) {
    zbl::ParserError(std::strcmp(message, "memory exhausted") == 0 ? zbl::kNestingLimitReached
                                                                   : "parse error");
}

}  // namespace
}

/* Token numbers: the engine's table (tokens.h), checked below. */
%token <tok> VARIABLE 258 CONSTVAR 259 CONSTANT 260
%token <tok> OP_PM 261 OP_MD 262 OP_TMD 263 OP_P 264 OP_REL 265 OP_EQ 266
%token <tok> OP_AND 267 OP_OR 268 OP_SEQ 269 OP_CON 270 SINGLE_OPN 271 SINGLE_OPV 272
%token DOT 273 COMMENT 274 COMBEGIN 275 COMEND 276 INTERRUPT 277
%token ASSIGNBRACKET 278
%token <tok> NEWSTRING 279 STRCONST 280 REFMAC 281 MFCAND 282
%token UNKNOWNINPUT 283
%token <tok> FUNCTION 284 MACRO 285 XPROC 286 IF 287
%token ELSE 288 ENDIF 289
%token <tok> WHILE 290
%token ENDO 291 REPEAT 292
%token <tok> UNTIL 293
%token ENDP 294 SWITCH 295
%token <tok> CASE 296
%token BREAK 297 DEFAULT 298 ENDSW 299 NOP 300 SIGN 301

%type <obj> ausdruck
%type <objs> sellist compsellist
%type <names> parlist assignlist

%destructor { zbl::DropValue($$); } <obj>
%destructor { zbl::FreeSelectorList($$); } <objs>
%destructor { zbl::FreeNameList($$); } <names>

/* Loosest first. STMT is the precedence of the rules that end a statement or
 * a selector: an operator, a postfix operator or a selector that follows
 * continues the expression instead. PREFIX is that of a prefix sign. "[" and
 * "{" bind tighter than every operator. */
%precedence STMT
%left OP_CON
%left OP_OR
%left OP_AND
%left OP_EQ
%left OP_REL
%nonassoc OP_SEQ
%left OP_PM
%left OP_MD
%left OP_TMD
%left PREFIX SINGLE_OPV SINGLE_OPN
%right OP_P
%precedence '[' '{'

/* A run of statements may form one block or several: the shift that keeps
 * extending the current block is the intended choice, one conflict per token
 * that can start a statement. */
%expect 15

%start program

%%

program
    : %empty
    | program block
    | error '\n'
    ;

block
    : eingabe
    | block eingabe
    | IF '(' ausdruck ')'                 { zbl::ControlHeader(zbl::tok::kIf, $3, $1.code); }
    | WHILE '(' ausdruck ')'              { zbl::ControlHeader(zbl::tok::kWhile, $3, $1.code); }
    | UNTIL '(' ausdruck ')'              { zbl::ControlHeader(zbl::tok::kUntil, $3, $1.code); }
    | CASE '(' ausdruck ')'               { zbl::ControlHeader(zbl::tok::kCase, $3, $1.code); }
    | XPROC '(' parlist ')' '=' NEWSTRING '(' parlist ')'
                                          { zbl::DefineProcedure($1.recorder, $3, $6.text, $8); }
    | XPROC '(' parlist ')' '=' MACRO '(' parlist ')'
                                          { zbl::RedefineProcedure($1.recorder, $3, $6.macro, $8); }
    ;

eingabe
    : ausdruck %prec STMT                 { zbl::PrintStatement($1); }
    | '\n'
    | NOP
    | assignlist '=' ausdruck %prec STMT  { zbl::AssignList($1, $3); }
    | NEWSTRING '=' ausdruck %prec STMT   { zbl::AssignNew($1.text, $3); }
    | VARIABLE '=' ausdruck %prec STMT    { zbl::AssignVariable($1.variable, $3); }
    | VARIABLE sellist '=' ausdruck %prec STMT
                                          { zbl::AssignSubscript($1.variable, $2, $4); }
    | VARIABLE compsellist '=' ausdruck %prec STMT
                                          { zbl::AssignComponent($1.variable, $2, $4); }
    | VARIABLE compsellist sellist '=' ausdruck %prec STMT
                                          { zbl::AssignComponentSubscript($1.variable, $2, $3, $5); }
    ;

ausdruck
    : VARIABLE %prec STMT                 { $$ = zbl::VariableValue($1.variable); }
    | CONSTVAR                            { $$ = $1.object; }
    | CONSTANT                            { $$ = zbl::NumberValue($1.number); }
    | STRCONST                            { $$ = zbl::TextValue($1.text); }
    | VARIABLE sellist                    { $$ = zbl::SubscriptVariable($1.variable, $2); }
    | ausdruck sellist                    { $$ = zbl::SubscriptValue($1, $2); }
    | ausdruck compsellist %prec STMT     { $$ = zbl::SelectValue($1, $2); }
    | VARIABLE compsellist %prec STMT     { $$ = zbl::SelectVariable($1.variable, $2); }
    | VARIABLE compsellist sellist        { $$ = zbl::SelectSubscriptVariable($1.variable, $2, $3); }
    | '(' ausdruck ')'                    { $$ = $2; }
    | OP_PM ausdruck %prec PREFIX         { $$ = zbl::PrefixSign($2, $1.code); }
    | SINGLE_OPV ausdruck                 { $$ = zbl::Unary($2, $1.code); }
    | ausdruck SINGLE_OPN                 { $$ = zbl::Unary($1, $2.code); }
    | ausdruck OP_CON ausdruck            { $$ = zbl::Binary($1, $3, $2.code); }
    | ausdruck OP_OR ausdruck             { $$ = zbl::Binary($1, $3, $2.code); }
    | ausdruck OP_AND ausdruck            { $$ = zbl::Binary($1, $3, $2.code); }
    | ausdruck OP_EQ ausdruck             { $$ = zbl::Binary($1, $3, $2.code); }
    | ausdruck OP_REL ausdruck            { $$ = zbl::Binary($1, $3, $2.code); }
    | ausdruck OP_SEQ ausdruck            { $$ = zbl::Binary($1, $3, $2.code); }
    | ausdruck OP_PM ausdruck             { $$ = zbl::Binary($1, $3, $2.code); }
    | ausdruck OP_MD ausdruck             { $$ = zbl::Binary($1, $3, $2.code); }
    | ausdruck OP_TMD ausdruck            { $$ = zbl::Binary($1, $3, $2.code); }
    | ausdruck OP_P ausdruck              { $$ = zbl::Binary($1, $3, $2.code); }
    | FUNCTION '(' { zbl::OpenCall(); } arglist ')'
                                          { $$ = zbl::CallFunction($1.function); }
    | MACRO '(' { zbl::OpenCall(); } arglist ')'
                                          { $$ = zbl::CallMacro($1.macro); }
    | MFCAND '(' { zbl::OpenCall(); } arglist ')'
                                          { $$ = zbl::CallCandidate($1.text); }
    | REFMAC '(' { zbl::OpenCall(); } arglist ')'
                                          { $$ = zbl::CallReference($1.text); }
    ;

/* The selectors of a subscript are collected in the current subscript
 * collector (actions.h); a comma adds an empty place. */
tsellist
    : ausdruck %prec STMT                 { zbl::AddSelector($1); }
    | ','                                 { zbl::AddSelector(nullptr); }
    | tsellist ausdruck %prec STMT        { zbl::AddSelector($2); }
    | tsellist ','                        { zbl::AddSelector(nullptr); }
    ;

sellist
    : '[' { zbl::OpenSubscript(); } tsellist ']'
                                          { $$ = zbl::CloseSubscript(); }
    ;

compsellist
    : '{' ausdruck '}'                    { $$ = zbl::StartComponentChain($2); }
    | compsellist '{' ausdruck '}'        { $$ = zbl::ExtendComponentChain($1, $3); }
    ;

/* The arguments of a call go to the current argument collector; a call
 * without a value adds nothing. */
tmparglist
    : %empty
    | ausdruck                            { zbl::AddArgument($1); }
    | tmparglist ',' ausdruck             { zbl::AddArgument($3); }
    ;

arglist
    : tmparglist
    ;

/* Names are collected in the current name collector. */
carglist
    : %empty
    | NEWSTRING                           { zbl::AddName($1.text); }
    | VARIABLE                            { zbl::AddVariableName($1.variable); }
    | MACRO                               { zbl::AddMacroName($1.macro, true); }
    | carglist ',' NEWSTRING              { zbl::AddName($3.text); }
    | carglist ',' VARIABLE               { zbl::AddVariableName($3.variable); }
    | carglist ',' MACRO                  { zbl::AddMacroName($3.macro, false); }
    ;

parlist
    : carglist                            { $$ = zbl::CloseNameList(); }
    ;

assignlist
    : ASSIGNBRACKET parlist '}'           { $$ = $2; }
    ;

%%

// The grammar's token numbers are the engine's.
#define ZBL_CHECK_TOKEN(name, grammarName, number, listing) \
    static_assert(grammarName == zbl::tok::name);
ZBL_TOKEN_LIST(ZBL_CHECK_TOKEN)
#undef ZBL_CHECK_TOKEN
