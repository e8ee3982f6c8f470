// Numeric arrays as whole numbers and back, for the commands whose array
// operations take group, key, bin or count arrays of 32-bit integers.
//
// WholeNumbers truncates every element toward zero through the checked
// conversion (NaN, infinities and values beyond the 32-bit range become
// -2147483648, which the operations refuse or treat as an invalid bin);
// NumbersOf converts back exactly. Both keep the shape; an array without
// elements gives an array of that shape without a block. A block that
// cannot be had records error 1 and gives null.
#pragma once

#include <memory>

#include "xnumber.h"
#include "xreal.h"

namespace zbl {

std::unique_ptr<ZblNumber<zbllong>> WholeNumbers(const ZblArray<double>& a);
std::unique_ptr<ZblReal<double>> NumbersOf(const ZblArray<zbllong>& a);

}  // namespace zbl
