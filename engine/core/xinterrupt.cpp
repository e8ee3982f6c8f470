// The error of a stopped kernel (see xinterrupt.h).
#include "xinterrupt.h"

#include "xstop.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

bool RecordInterrupt() {
    interruptFlag = 0;
    globalError.Set(kErrInterrupt, "Interrupted");
    return false;
}

}  // namespace zbl
