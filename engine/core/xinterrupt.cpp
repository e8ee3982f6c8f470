// The engine's side of the interrupt (see xinterrupt.h).
#include "xinterrupt.h"

#include <cstddef>

#include "xstring.h"
#include "z4proc.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

int interruptDeferred = 0;
std::uint64_t changesMade = 0;

bool changeBeforeStatementEnd = false;

bool interruptHeld = false;

void DeferInterrupt::HoldRaisedInterrupt() {
    if (!InterruptPending()) return;
    ClearInterrupt();
    interruptHeld = true;
}

void HoldAfterChange::ActionEnds(std::uint64_t changesBefore) {
    if (changesMade == changesBefore && globalError.isSet) return;
    changeBeforeStatementEnd = true;
    if (interruptDeferred == 0 && InterruptPending()) DeferInterrupt::HoldRaisedInterrupt();
}

void ReleaseHeldInterrupt() {
    if (!interruptHeld) return;
    interruptHeld = false;
    RaiseInterrupt();
}

void DropHeldInterrupt() {
    interruptHeld = false;
    changeBeforeStatementEnd = false;
}

bool HoldUntilStatementEnd(bool pastTheStatement) {
    if (pastTheStatement) {
        changeBeforeStatementEnd = false;
        ReleaseHeldInterrupt();
        return false;
    }
    if (!changeBeforeStatementEnd) return false;
    if (InterruptPending()) DeferInterrupt::HoldRaisedInterrupt();
    return true;
}

std::atomic<int> idleInputDescriptor{-1};

void InterruptHandler(int sig) {
    // Only async-signal-safe work here: a hand-formatted line and a flag.
    static const char kPrefix[] = "in InterruptHandler i = ";
    char line[sizeof kPrefix + 24];
    std::size_t len = sizeof kPrefix - 1;
    for (std::size_t i = 0; i < len; ++i) line[i] = kPrefix[i];
    len += z4formatint(sig, line + len);
    line[len++] = '\n';
    z4writeerr(line, len);
    // Between an answer and the next request no statement runs: the
    // signal is meant for none, whatever comes next.
    if (idleInputDescriptor.load(std::memory_order_relaxed) >= 0) return;
    RaiseInterrupt();
}

bool TakeInterrupt() {
    ClearInterrupt();
    NoteInterruptTaken();
    globalError.Set(kErrInterrupt, "Interrupted");
    return true;
}

bool RecordInterrupt() {
    TakeInterrupt();
    return false;
}

}  // namespace zbl
