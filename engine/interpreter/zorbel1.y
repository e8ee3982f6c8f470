/* The checking grammar: verifies a procedure body before it runs.
 *
 * Nothing is evaluated. The parser reads the bound token list of a body and
 * checks that it forms well-nested blocks and statements; its actions check
 * that no local variable is read, or partly assigned, before it has a value,
 * and (when asked) that every call of an unbound name names a procedure. The
 * findings are recorded errors (checkparser.cpp).
 *
 * The lexer passes over NOP tokens, so the statements of a body reach the
 * parser without separators; an operator between two statements is read as
 * a binary operator.
 *
 * The parser is pure, because checks nest: a call checked here may load a
 * library whose script text calls, and so checks, another procedure. The
 * stacks start with room for 200 states and double up to 10000.
 */

%require "3.2"
%define api.pure full
%define api.prefix {chk}
%define api.token.prefix {CHK_}
%define api.value.type {zbl::TokenValue}
%define parse.error simple

%code requires {
#include "tokenlist.h"
}

%code {
#include "checkparser.h"
#include "tokens.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

namespace {

int chklex(CHKSTYPE* value) {
    return zbl::checklex(value);
}

void chkerror(const char* message) {
    zbl::checkerror(message);
}

}  // namespace
}

/* Token numbers: the engine's table (tokens.h), checked below. */
%token VARIABLE 258 CONSTVAR 259 CONSTANT 260
%token OP_PM 261 OP_MD 262 OP_TMD 263 OP_P 264 OP_REL 265 OP_EQ 266
%token OP_AND 267 OP_OR 268 OP_SEQ 269 OP_CON 270 SINGLE_OPN 271 SINGLE_OPV 272
%token DOT 273 COMMENT 274 COMBEGIN 275 COMEND 276 INTERRUPT 277
%token ASSIGNBRACKET 278
%token NEWSTRING 279 STRCONST 280 REFMAC 281 MFCAND 282
%token UNKNOWNINPUT 283
%token FUNCTION 284 MACRO 285 XPROC 286 IF 287
%token ELSE 288 ENDIF 289 WHILE 290 ENDO 291 REPEAT 292 UNTIL 293
%token ENDP 294 SWITCH 295 CASE 296 BREAK 297 DEFAULT 298 ENDSW 299 NOP 300 SIGN 301

/* Loosest first. STMT is the precedence of the rules that end a statement, a
 * selector or a name: an operator or a selector that follows continues the
 * expression instead. Prefix and postfix operators bind tighter than every
 * binary operator, "[" and "{" tighter still. */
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
%left OP_P
%left PREFIX SINGLE_OPV SINGLE_OPN
%precedence '[' '{'

%expect 0

%start program

%%

program
    : blocks
    | error
    | procdef
    ;

block
    : eingabe
    | IF '(' ausdruck ')' blocks ENDIF
    | IF '(' ausdruck ')' blocks ELSE blocks ENDIF
    | WHILE '(' ausdruck ')' blocks ENDO
    | REPEAT blocks UNTIL '(' ausdruck ')'
    | SWITCH caseblocks ENDSW
    | SWITCH caseblocks defaultblock ENDSW
    ;

blocks
    : %empty
    | blocks block
    ;

caseblock
    : CASE '(' ausdruck ')' blocks BREAK
    | CASE '(' ausdruck ')' blocks
    ;

caseblocks
    : %empty
    | caseblocks caseblock
    ;

defaultblock
    : DEFAULT blocks BREAK
    | DEFAULT blocks
    ;

procdef
    : XPROC parlist '=' NEWSTRING parlist blocks ENDP
    ;

eingabe
    : '\n'
    | NOP
    | ausdruck %prec STMT
    | assignlist '=' ausdruck %prec STMT      { zbl::CheckMarkCollected(); }
    | varstruct '=' ausdruck %prec STMT
    | VARIABLE '=' ausdruck %prec STMT        { zbl::CheckMarkAssigned($1.variable); }
    | VARIABLE compsellist sellist '=' ausdruck %prec STMT
                                              { zbl::CheckSelectedAssignment($1.variable); }
    | VARIABLE compsellist '=' ausdruck %prec STMT
                                              { zbl::CheckSelectedAssignment($1.variable); }
    | varstruct sellist '=' ausdruck %prec STMT
    | VARIABLE sellist '=' ausdruck %prec STMT
                                              { zbl::CheckSelectedAssignment($1.variable); }
    ;

/* "varstruct sellist" as an expression is the expression "varstruct"
 * subscripted; it has a rule of its own so that the parser need not decide
 * at the "[" whether an assignment follows. */
ausdruck
    : VARIABLE %prec STMT                     { zbl::CheckAccess($1.variable); }
    | VARIABLE sellist %prec STMT             { zbl::CheckSelectionAccess($1.variable); }
    | VARIABLE compsellist sellist %prec STMT
    | ausdruck compsellist %prec STMT
    | VARIABLE compsellist %prec STMT
    | ausdruck sellist
    | CONSTANT
    | CONSTVAR
    | STRCONST
    | varstruct %prec STMT
    | varstruct sellist %prec STMT
    | '(' ausdruck ')'
    | OP_PM ausdruck %prec PREFIX
    | SINGLE_OPV ausdruck
    | ausdruck SINGLE_OPN
    | ausdruck OP_CON ausdruck
    | ausdruck OP_OR ausdruck
    | ausdruck OP_AND ausdruck
    | ausdruck OP_EQ ausdruck
    | ausdruck OP_REL ausdruck
    | ausdruck OP_SEQ ausdruck
    | ausdruck OP_PM ausdruck
    | ausdruck OP_MD ausdruck
    | ausdruck OP_TMD ausdruck
    | ausdruck OP_P ausdruck
    | REFMAC arglist
    | MACRO arglist
    | FUNCTION arglist
    | MFCAND arglist                          { zbl::CheckCandidate($1.text); }
    ;

tsellist
    : ausdruck %prec STMT
    | ','
    | tsellist ausdruck %prec STMT
    | tsellist ','
    ;

sellist
    : '[' tsellist ']'
    ;

targlist
    : %empty
    | ausdruck
    | targlist ',' ausdruck
    ;

arglist
    : '(' targlist ')'
    ;

tparlist
    : %empty
    | VARIABLE                                { zbl::CheckCollect($1.variable); }
    | tparlist ',' VARIABLE                   { zbl::CheckCollect($3.variable); }
    ;

parlist
    : '(' tparlist ')'
    ;

assignlist
    : ASSIGNBRACKET tparlist '}'
    ;

compsellist
    : '{' ausdruck '}'
    | compsellist '{' ausdruck '}'
    ;

varstruct
    : VARIABLE DOT VARIABLE
    | VARIABLE DOT FUNCTION
    | VARIABLE DOT MACRO
    | varstruct DOT VARIABLE
    | varstruct DOT FUNCTION
    | varstruct DOT MACRO
    ;

%%

// The grammar's token numbers are the engine's.
#define ZBL_CHECK_TOKEN(name, grammarName, number, listing) \
    static_assert(CHK_##grammarName == zbl::tok::name);
ZBL_TOKEN_LIST(ZBL_CHECK_TOKEN)
#undef ZBL_CHECK_TOKEN
