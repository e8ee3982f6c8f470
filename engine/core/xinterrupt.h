// The error of a kernel that its stop test ended.
//
// A kernel asked InterruptStop() (xstop.h) and ended with its stopped status;
// its array adapter then calls RecordInterrupt() and gives no result.
#pragma once

namespace zbl {

// Takes the interrupt as the interpreter's check point does, clearing the
// flag and recording error 4000 "Interrupted" unless an error is pending
// already (the first error stays). Returns false, for the adapter's return.
bool RecordInterrupt();

}  // namespace zbl
