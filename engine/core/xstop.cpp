// The interrupt flag and the error of a stopped kernel (see xstop.h).
#include "xstop.h"

#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

volatile std::sig_atomic_t interruptFlag = 0;

bool RecordInterrupt() {
    interruptFlag = 0;
    globalError.Set(kErrInterrupt, "Interrupted");
    return false;
}

}  // namespace zbl
