// The operator table of the script language: every spelling the scanner
// reads as an operator, with its token type and operator code. The scanner
// matches by it; tests generate their rows of operator calls from it, so an
// operator added here without a test row fails them.
#pragma once

#include <string_view>

#include "tokens.h"
#include "zbltypes.h"

namespace zbl {

// One operator of the language: its spelling, token type and operator code
// (0 for the two that carry none, DOT and the assignment).
struct Operator {
    std::string_view text;
    int type;
    zbllong code;
};

// Every operator, grouped by first character and longest spelling first in
// each group, so that the first entry of its group that matches is the
// longest match. The forms with a leading point are the element-wise ones.
inline constexpr Operator kOperators[] = {
    {".==", tok::kOpEq, opc::kEqual},
    {".<=", tok::kOpRel, opc::kLessEq},
    {".<>", tok::kOpEq, opc::kNotEqual},
    {".>=", tok::kOpRel, opc::kGreaterEq},
    {".!=", tok::kOpEq, opc::kNotEqual},
    {".+", tok::kOpPM, opc::kPlus},
    {".-", tok::kOpPM, opc::kMinus},
    {".*", tok::kOpMD, opc::kElemMul},
    {"./", tok::kOpMD, opc::kDivide},
    {".^", tok::kOpP, opc::kPower},
    {".%", tok::kOpMD, opc::kModulo},
    {".=", tok::kOpEq, opc::kEqual},
    {".<", tok::kOpRel, opc::kLess},
    {".>", tok::kOpRel, opc::kGreater},
    {".", tok::kDot, 0},
    {"==", tok::kOpEq, opc::kEqual},
    {"=", tok::kAssign, 0},
    {"<=", tok::kOpRel, opc::kLessEq},
    {"<>", tok::kOpEq, opc::kNotEqual},
    {"<", tok::kOpRel, opc::kLess},
    {">=", tok::kOpRel, opc::kGreaterEq},
    {">", tok::kOpRel, opc::kGreater},
    {"!=", tok::kOpEq, opc::kNotEqual},
    {"!", tok::kSingleOpV, opc::kNot},
    {"&&", tok::kOpAnd, opc::kAnd},
    {"||", tok::kOpOr, opc::kOr},
    {"|", tok::kOpCon, opc::kBar},
    {"'*", tok::kOpTMD, opc::kTransMul},
    {"'", tok::kSingleOpN, opc::kTranspose},
    {"~", tok::kOpCon, opc::kTilde},
    {"^", tok::kOpP, opc::kPower},
    {"%", tok::kOpMD, opc::kModulo},
    {":", tok::kOpSeq, opc::kSequence},
    {"+", tok::kOpPM, opc::kPlus},
    {"-", tok::kOpPM, opc::kMinus},
    {"*", tok::kOpMD, opc::kMatMul},
    {"/", tok::kOpMD, opc::kDivide},
};
}  // namespace zbl
