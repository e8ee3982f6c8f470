#include "xnumber.h"

#include "xreal.h"

namespace zbl {

// The numeric classes are used with these element types throughout the
// engine; instantiating them here checks every member once.
template class ZblNumber<double>;
template class ZblNumber<zbllong>;
template class ZblInteger<zbllong>;
template class ZblReal<double>;

}  // namespace zbl
