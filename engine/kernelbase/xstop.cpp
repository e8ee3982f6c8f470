// The interrupt flag (see xstop.h).
#include "xstop.h"

namespace zbl {

InterruptFlag interruptFlag{0};
std::atomic<StopQuestionHook> stopQuestionHook{nullptr};

}  // namespace zbl
