// The interrupt flag (see xstop.h).
#include "xstop.h"

namespace zbl {

InterruptFlag interruptFlag{0};

}  // namespace zbl
