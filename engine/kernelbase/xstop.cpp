// The interrupt flag (see xstop.h).
#include "xstop.h"

namespace zbl {

volatile std::sig_atomic_t interruptFlag = 0;

}  // namespace zbl
