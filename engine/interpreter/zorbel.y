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
 * A unit runs twice: first as a syntax check with the actions off
 * (ZBL_LIVE false: no action runs, every value passed on is null), then,
 * when the check accepted it, for real. So a statement with a syntax error
 * runs nothing, not even the part before the error.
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

// False during a syntax check: the actions run nothing and pass null values.
#define ZBL_LIVE (!zbl::SyntaxCheckRuns())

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
    | IF '(' ausdruck ')'                 { if (ZBL_LIVE) zbl::ControlHeader(zbl::tok::kIf, $3, $1.code); }
    | WHILE '(' ausdruck ')'              { if (ZBL_LIVE) zbl::ControlHeader(zbl::tok::kWhile, $3, $1.code); }
    | UNTIL '(' ausdruck ')'              { if (ZBL_LIVE) zbl::ControlHeader(zbl::tok::kUntil, $3, $1.code); }
    | CASE '(' ausdruck ')'               { if (ZBL_LIVE) zbl::ControlHeader(zbl::tok::kCase, $3, $1.code); }
    | XPROC '(' parlist ')' '=' NEWSTRING '(' parlist ')'
                                          { if (ZBL_LIVE) zbl::DefineProcedure($1.recorder, $3, $6.text, $8); else zbl::SkipDefinitionBody(); }
    | XPROC '(' parlist ')' '=' MACRO '(' parlist ')'
                                          { if (ZBL_LIVE) zbl::RedefineProcedure($1.recorder, $3, $6.macro, $8); else zbl::SkipDefinitionBody(); }
    ;

eingabe
    : ausdruck %prec STMT                 { if (ZBL_LIVE) zbl::PrintStatement($1); }
    | '\n'
    | NOP
    | assignlist '=' ausdruck %prec STMT  { if (ZBL_LIVE) zbl::AssignList($1, $3); }
    | NEWSTRING '=' ausdruck %prec STMT   { if (ZBL_LIVE) zbl::AssignNew($1.text, $3); }
    | VARIABLE '=' ausdruck %prec STMT    { if (ZBL_LIVE) zbl::AssignVariable($1.variable, $3); }
    | VARIABLE sellist '=' ausdruck %prec STMT
                                          { if (ZBL_LIVE) zbl::AssignSubscript($1.variable, $2, $4); }
    | VARIABLE compsellist '=' ausdruck %prec STMT
                                          { if (ZBL_LIVE) zbl::AssignComponent($1.variable, $2, $4); }
    | VARIABLE compsellist sellist '=' ausdruck %prec STMT
                                          { if (ZBL_LIVE) zbl::AssignComponentSubscript($1.variable, $2, $3, $5); }
    ;

ausdruck
    : VARIABLE %prec STMT                 { $$ = ZBL_LIVE ? zbl::VariableValue($1.variable) : nullptr; }
    | CONSTVAR                            { $$ = ZBL_LIVE ? $1.object : nullptr; }
    | CONSTANT                            { $$ = ZBL_LIVE ? zbl::NumberValue($1.number) : nullptr; }
    | STRCONST                            { $$ = ZBL_LIVE ? zbl::TextValue($1.text) : nullptr; }
    | VARIABLE sellist                    { $$ = ZBL_LIVE ? zbl::SubscriptVariable($1.variable, $2) : nullptr; }
    | ausdruck sellist                    { $$ = ZBL_LIVE ? zbl::SubscriptValue($1, $2) : nullptr; }
    | ausdruck compsellist %prec STMT     { $$ = ZBL_LIVE ? zbl::SelectValue($1, $2) : nullptr; }
    | VARIABLE compsellist %prec STMT     { $$ = ZBL_LIVE ? zbl::SelectVariable($1.variable, $2) : nullptr; }
    | VARIABLE compsellist sellist        { $$ = ZBL_LIVE ? zbl::SelectSubscriptVariable($1.variable, $2, $3) : nullptr; }
    | '(' ausdruck ')'                    { $$ = $2; }
    | OP_PM ausdruck %prec PREFIX         { $$ = ZBL_LIVE ? zbl::PrefixSign($2, $1.code) : nullptr; }
    | SINGLE_OPV ausdruck                 { $$ = ZBL_LIVE ? zbl::Unary($2, $1.code) : nullptr; }
    | ausdruck SINGLE_OPN                 { $$ = ZBL_LIVE ? zbl::Unary($1, $2.code) : nullptr; }
    | ausdruck OP_CON ausdruck            { $$ = ZBL_LIVE ? zbl::Binary($1, $3, $2.code) : nullptr; }
    | ausdruck OP_OR ausdruck             { $$ = ZBL_LIVE ? zbl::Binary($1, $3, $2.code) : nullptr; }
    | ausdruck OP_AND ausdruck            { $$ = ZBL_LIVE ? zbl::Binary($1, $3, $2.code) : nullptr; }
    | ausdruck OP_EQ ausdruck             { $$ = ZBL_LIVE ? zbl::Binary($1, $3, $2.code) : nullptr; }
    | ausdruck OP_REL ausdruck            { $$ = ZBL_LIVE ? zbl::Binary($1, $3, $2.code) : nullptr; }
    | ausdruck OP_SEQ ausdruck            { $$ = ZBL_LIVE ? zbl::Binary($1, $3, $2.code) : nullptr; }
    | ausdruck OP_PM ausdruck             { $$ = ZBL_LIVE ? zbl::Binary($1, $3, $2.code) : nullptr; }
    | ausdruck OP_MD ausdruck             { $$ = ZBL_LIVE ? zbl::Binary($1, $3, $2.code) : nullptr; }
    | ausdruck OP_TMD ausdruck            { $$ = ZBL_LIVE ? zbl::Binary($1, $3, $2.code) : nullptr; }
    | ausdruck OP_P ausdruck              { $$ = ZBL_LIVE ? zbl::Binary($1, $3, $2.code) : nullptr; }
    | FUNCTION '(' { if (ZBL_LIVE) zbl::OpenCall(); } arglist ')'
                                          { $$ = ZBL_LIVE ? zbl::CallFunction($1.function) : nullptr; }
    | MACRO '(' { if (ZBL_LIVE) zbl::OpenCall(); } arglist ')'
                                          { $$ = ZBL_LIVE ? zbl::CallMacro($1.macro) : nullptr; }
    | MFCAND '(' { if (ZBL_LIVE) zbl::OpenCall(); } arglist ')'
                                          { $$ = ZBL_LIVE ? zbl::CallCandidate($1.text) : nullptr; }
    | REFMAC '(' { if (ZBL_LIVE) zbl::OpenCall(); } arglist ')'
                                          { $$ = ZBL_LIVE ? zbl::CallReference($1.text) : nullptr; }
    ;

/* The selectors of a subscript are collected in the current subscript
 * collector (actions.h); a comma adds an empty place. */
tsellist
    : ausdruck %prec STMT                 { if (ZBL_LIVE) zbl::AddSelector($1); }
    | ','                                 { if (ZBL_LIVE) zbl::AddSelector(nullptr); }
    | tsellist ausdruck %prec STMT        { if (ZBL_LIVE) zbl::AddSelector($2); }
    | tsellist ','                        { if (ZBL_LIVE) zbl::AddSelector(nullptr); }
    ;

sellist
    : '[' { if (ZBL_LIVE) zbl::OpenSubscript(); } tsellist ']'
                                          { $$ = ZBL_LIVE ? zbl::CloseSubscript() : nullptr; }
    ;

compsellist
    : '{' ausdruck '}'                    { $$ = ZBL_LIVE ? zbl::StartComponentChain($2) : nullptr; }
    | compsellist '{' ausdruck '}'        { $$ = ZBL_LIVE ? zbl::ExtendComponentChain($1, $3) : nullptr; }
    ;

/* The arguments of a call go to the current argument collector; a call
 * without a value adds nothing. */
tmparglist
    : %empty
    | ausdruck                            { if (ZBL_LIVE) zbl::AddArgument($1); }
    | tmparglist ',' ausdruck             { if (ZBL_LIVE) zbl::AddArgument($3); }
    ;

arglist
    : tmparglist
    ;

/* Names are collected in the current name collector. */
carglist
    : %empty
    | NEWSTRING                           { if (ZBL_LIVE) zbl::AddName($1.text); }
    | VARIABLE                            { if (ZBL_LIVE) zbl::AddVariableName($1.variable); }
    | MACRO                               { if (ZBL_LIVE) zbl::AddMacroName($1.macro, true); }
    | carglist ',' NEWSTRING              { if (ZBL_LIVE) zbl::AddName($3.text); }
    | carglist ',' VARIABLE               { if (ZBL_LIVE) zbl::AddVariableName($3.variable); }
    | carglist ',' MACRO                  { if (ZBL_LIVE) zbl::AddMacroName($3.macro, false); }
    ;

parlist
    : carglist                            { $$ = ZBL_LIVE ? zbl::CloseNameList() : nullptr; }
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
