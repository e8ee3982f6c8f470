// A caller that drops a stoppable kernel's status would hand out an
// unfinished result as a finished one: with the kernels' options and
// -Werror=unused-result this source must not compile.
#include "xstop.h"

namespace {

zbl::KernelStatus Kernel(zbl::StopTest stop) {
    return zbl::StoppedIf(stop());
}

}  // namespace

int main() {
    Kernel({});
    return 0;
}
