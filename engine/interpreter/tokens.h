// Token numbers and operator codes of the script language.
//
// One table serves the scanner, the token-list passes (binding, block
// structure) and both grammars. The grammar files declare the same numbers
// with their own names (VARIABLE, CONSTVAR, ... as listed in ZBL_TOKEN_LIST);
// they check the two against each other with
//
//   #define ZBL_CHECK_TOKEN(name, grammarName, number, listing)
//   static_assert(grammarName == zbl::tok::name);
//
// (one line) applied to ZBL_TOKEN_LIST.
//
// The names here carry a "k" prefix so that the grammar's token macros can
// never replace them.
#pragma once

#include "zbltypes.h"

// X(name here, name in the grammars, number, name in the token listing).
// Token numbers below 256 stand for the character of that code. The listing
// name is empty where the trace listing shows "UNKNOWN" and the number.
#define ZBL_TOKEN_LIST(X)                        \
    X(kVariable, VARIABLE, 258, "VARIABLE")      \
    X(kConstVar, CONSTVAR, 259, "")              \
    X(kConstant, CONSTANT, 260, "CONST")         \
    X(kOpPM, OP_PM, 261, "OP_PM")                \
    X(kOpMD, OP_MD, 262, "OP_MD")                \
    X(kOpTMD, OP_TMD, 263, "")                   \
    X(kOpP, OP_P, 264, "")                       \
    X(kOpRel, OP_REL, 265, "OP_REL")             \
    X(kOpEq, OP_EQ, 266, "OP_EQ")                \
    X(kOpAnd, OP_AND, 267, "OP_AND")             \
    X(kOpOr, OP_OR, 268, "OP_OR")                \
    X(kOpSeq, OP_SEQ, 269, "OP_SEQ")             \
    X(kOpCon, OP_CON, 270, "OP_CON")             \
    X(kSingleOpN, SINGLE_OPN, 271, "SINGLE_OPN") \
    X(kSingleOpV, SINGLE_OPV, 272, "SINGLE_OPV") \
    X(kDot, DOT, 273, "DOT")                     \
    X(kComment, COMMENT, 274, "")                \
    X(kComBegin, COMBEGIN, 275, "")              \
    X(kComEnd, COMEND, 276, "")                  \
    X(kInterrupt, INTERRUPT, 277, "")            \
    X(kAssignBracket, ASSIGNBRACKET, 278, "A{")  \
    X(kNewString, NEWSTRING, 279, "NEWSTRING")   \
    X(kStrConst, STRCONST, 280, "STRCONST")      \
    X(kRefMac, REFMAC, 281, "")                  \
    X(kMfCand, MFCAND, 282, "MFCAND")            \
    X(kUnknownInput, UNKNOWNINPUT, 283, "")      \
    X(kFunction, FUNCTION, 284, "FUNCTION")      \
    X(kMacro, MACRO, 285, "MACRO")               \
    X(kXProc, XPROC, 286, "PROC")                \
    X(kIf, IF, 287, "IF")                        \
    X(kElse, ELSE, 288, "ELSE")                  \
    X(kEndIf, ENDIF, 289, "ENDIF")               \
    X(kWhile, WHILE, 290, "WHILE")               \
    X(kEndo, ENDO, 291, "ENDO")                  \
    X(kRepeat, REPEAT, 292, "REPEAT")            \
    X(kUntil, UNTIL, 293, "UNTIL")               \
    X(kEndp, ENDP, 294, "ENDP")                  \
    X(kSwitch, SWITCH, 295, "SWITCH")            \
    X(kCase, CASE, 296, "CASE")                  \
    X(kBreak, BREAK, 297, "BREAK")               \
    X(kDefault, DEFAULT, 298, "DEFAULT")         \
    X(kEndsw, ENDSW, 299, "ENDSW")               \
    X(kNop, NOP, 300, "")                        \
    X(kSign, SIGN, 301, "SIGN")

namespace zbl {

// Token numbers.
namespace tok {

// The end of a token list (the scanner's end of input; every builder
// appends one more).
inline constexpr int kEnd = 0;
// A line end: newline, carriage return, backslash, ";" and "//" comments.
inline constexpr int kNewline = '\n';
// Single characters that are tokens of their own.
inline constexpr int kLParen = '(';
inline constexpr int kRParen = ')';
inline constexpr int kComma = ',';
inline constexpr int kAssign = '=';
inline constexpr int kLBracket = '[';
inline constexpr int kRBracket = ']';
inline constexpr int kLBrace = '{';
inline constexpr int kRBrace = '}';

#define ZBL_DECLARE_TOKEN(name, grammarName, number, listing) inline constexpr int name = number;
ZBL_TOKEN_LIST(ZBL_DECLARE_TOKEN)
#undef ZBL_DECLARE_TOKEN

// True for the twelve operator tokens, whose value is an operator code.
constexpr bool IsOperator(int type) {
    return type >= kOpPM && type <= kSingleOpV;
}

}  // namespace tok

// Operator codes: the value of every operator token. The forms with a leading
// point are the element-wise forms.
namespace opc {

inline constexpr zbllong kPlus = 100;       // "+", ".+"            OP_PM
inline constexpr zbllong kMinus = 101;      // "-", ".-"            OP_PM
inline constexpr zbllong kElemMul = 102;    // ".*"                 OP_MD
inline constexpr zbllong kDivide = 103;     // "/", "./"            OP_MD
inline constexpr zbllong kMatMul = 104;     // "*"                  OP_MD
inline constexpr zbllong kEqual = 105;      // "==", ".==", ".="    OP_EQ
inline constexpr zbllong kLess = 106;       // "<", ".<"            OP_REL
inline constexpr zbllong kGreater = 107;    // ">", ".>"            OP_REL
inline constexpr zbllong kLessEq = 108;     // "<=", ".<="          OP_REL
inline constexpr zbllong kGreaterEq = 109;  // ">=", ".>="          OP_REL
inline constexpr zbllong kAnd = 110;        // "&&"                 OP_AND
inline constexpr zbllong kOr = 111;         // "||"                 OP_OR
inline constexpr zbllong kNotEqual = 112;   // "!=", ".!=", "<>", ".<>"  OP_EQ
inline constexpr zbllong kSequence = 113;   // ":"                  OP_SEQ
inline constexpr zbllong kBar = 114;        // "|"                  OP_CON
inline constexpr zbllong kTilde = 115;      // "~"                  OP_CON
inline constexpr zbllong kTranspose = 116;  // "'"                  SINGLE_OPN
inline constexpr zbllong kTransMul = 117;   // "'*"                 OP_TMD
inline constexpr zbllong kPower = 118;      // "^", ".^"            OP_P
inline constexpr zbllong kNot = 119;        // "!"                  SINGLE_OPV
inline constexpr zbllong kModulo = 120;     // "%", ".%"            OP_MD

inline constexpr zbllong kFirst = kPlus;
inline constexpr zbllong kLast = kModulo;

}  // namespace opc

}  // namespace zbl
