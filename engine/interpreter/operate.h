// Operators on objects.
//
// The expression actions of the executing parser hand every operator to
// operate() at once, with the operand objects and the operator code of the
// token (opc::k... in tokens.h). The operation is chosen by the kinds of the
// operands (the type code of their default component: numeric or text) and
// by the code; the array classes compute it.
//
// Ownership: an operand that is not write-protected is a temporary and is
// consumed: it is deleted before operate() returns, on every path, also when
// the operation fails. A write-protected operand (one bound to a variable or
// a constant) is never changed or deleted. The result is a new unnamed
// object owned by the caller, or null when the operation failed:
//   - numeric results: one unnamed numeric component;
//   - 0/1 results of text comparisons: one numeric component "_tmpc";
//   - text results: one text component "_tmpchar".
//
// Two numeric operands (x, y the default numeric arrays):
//   + - .* / %       element-wise, broadcast; warning 2000 when the shapes
//                    do not conform
//   *                matrix product when neither is a scalar, else .*
//   '*               x'·y when neither is a scalar; else the element-wise
//                    product, transposed when x is the non-scalar operand
//   == != < > <= >=  0/1 per element
//   &&               1 where x .* y >= 1, else 0 (an arithmetic test: 2 && -1
//                    gives 0)
//   ||               1 where x + y >= 1, else 0 (-5 || 1 gives 0)
//   :                integer sequence from the first element of x to the
//                    first element of y (both truncated toward zero), as a
//                    column; both operands must be single rows, otherwise the
//                    result is null without an error
//   | ~              join along the rows / along the columns
//   ^                power() below
// Two text operands: + concatenates element-wise, the comparisons give 0/1,
// | and ~ join; any other code fails with a message on standard error.
#pragma once

#include <cmath>
#include <cstdint>

#include "object.h"
#include "tokens.h"
#include "xnumber.h"
#include "xreal.h"
#include "zbltypes.h"

namespace zbl {

// Longest sequence a:b (elements). A longer one, or a bound that is NaN or
// outside the 32-bit range, records error 10 ("Range too large") and gives
// no value, instead of asking for gigabytes.
inline constexpr std::int64_t kMaxSequenceLength = std::int64_t{1} << 28;

// a op b. Steps: an error already pending consumes the operands and gives
// null; a missing operand writes "Operate:  argument is NULL" on standard
// error; an empty operand records error 1015 with its name; a numeric
// operation on an operand without a default numeric array records error 1015
// (so a text beside a number fails); an error recorded by the array
// operation gives null (the computed array is discarded).
ZblObject* operate(ZblObject* a, ZblObject* b, int op);

// op a for the codes 116 (transpose), 101 (negation) and 119 (logical not:
// 1 where an element is 0, else 0; NaN gives 0). A text operand accepts only
// the transpose. A null operand records error 1015 "(no object)", an empty
// one error 1015 with its name, any kind other than numeric or text error
// 1011. Another code for a numeric operand is an internal inconsistency: the
// process ends with exit code 1.
ZblObject* operate(ZblObject* a, int op);

// Switches the in-place growth of a temporary left operand of "~" and "|"
// on (the default) or off, for tests that compare both routes; whether it
// is on; and the number of operations it has done so far.
void SetChainJoin(bool on);
bool ChainJoinEnabled();
std::uint64_t ChainJoinRuns();

// The value of a op b for two single real numbers, as operate() gives it
// for operands holding one element each: the element kernels (the matrix
// products are the plain product on single numbers, comparisons give 0 or
// 1), && and || as the product and the sum tested against 1, ^ as pow.
// False for an operator that has no such value.
inline bool ScalarOperation(double a, double b, int op, double* out) {
    switch (op) {
        case opc::kPlus:
            *out = plus(a, b);
            return true;
        case opc::kMinus:
            *out = minus(a, b);
            return true;
        case opc::kElemMul:
        case opc::kMatMul:
        case opc::kTransMul:
            *out = mult(a, b);
            return true;
        case opc::kDivide:
            *out = divi(a, b);
            return true;
        case opc::kModulo:
            *out = modu(a, b);
            return true;
        case opc::kEqual:
            *out = static_cast<double>(eq(a, b));
            return true;
        case opc::kNotEqual:
            *out = static_cast<double>(neq(a, b));
            return true;
        case opc::kLess:
            *out = static_cast<double>(le(a, b));
            return true;
        case opc::kGreater:
            *out = static_cast<double>(ge(a, b));
            return true;
        case opc::kLessEq:
            *out = static_cast<double>(leq(a, b));
            return true;
        case opc::kGreaterEq:
            *out = static_cast<double>(geq(a, b));
            return true;
        case opc::kAnd:
            *out = mult(a, b) >= 1.0 ? 1.0 : 0.0;
            return true;
        case opc::kOr:
            *out = plus(a, b) >= 1.0 ? 1.0 : 0.0;
            return true;
        case opc::kPower:
            *out = std::pow(a, b);
            return true;
        default:
            return false;
    }
}

// Element-wise power, pow(a, b) per element:
//   - equal dimension() and equal element counts: pairs the elements by
//     storage position (a 2x3 and a 3x2 array pair up this way) and the
//     result has a's shape;
//   - otherwise a scalar b applies to every element of a, or a scalar a to
//     every element of b (the result then has b's shape);
//   - otherwise error 2011 "power: at least one arg has to be scalar" and
//     null.
// The result is a new array owned by the caller.
ZblReal<double>* power(const ZblReal<double>& a, const ZblReal<double>& b);

}  // namespace zbl
