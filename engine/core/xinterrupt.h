// The interrupt as the engine takes it: the handler that raises the flag,
// and the error 4000 "Interrupted" that a check point records for it.
//
// The flag, the stop test and the status of a stopped kernel are in xstop.h
// (the kernel base, below this library), which this header includes. The
// order: the handler only raises the flag; a check point of the interpreter
// (CheckInterrupt, asked for every token) or the adapter of a kernel that
// its stop test ended (RecordInterrupt) clears it and records the error; the
// statement then stores nothing. An interrupt that arrives while no
// statement runs (from the answer written until the next command has been
// read) is dropped, since it was meant for none, whatever comes next.
#pragma once

#include <atomic>
#include <cstdint>

#include "xstop.h"

namespace zbl {

// The handler of the interrupt signal. It only writes its line to standard
// error (with the system's write call) and raises the flag.
void InterruptHandler(int sig);

// The descriptor of the client's input while the engine, its answer
// written, lets go of what an interrupted statement left (before it reads
// the next request); -1 at any other time. An interrupt that arrives then
// is dropped by the handler, as the wait for the next command drops it: the
// client has its answer and no statement runs.
extern std::atomic<int> idleInputDescriptor;

// Takes the interrupt: clears the flag and records error 4000 "Interrupted"
// unless an error is pending already (the first error stays). Returns true.
bool TakeInterrupt();

// At a check point (token readers, long loops): when an interrupt arrived
// since the last check, takes it and returns true. Inline: it runs for every
// token the parser reads.
inline bool CheckInterrupt() {
    return InterruptPending() && TakeInterrupt();
}

// For the adapter of a kernel that its stop test ended: takes the interrupt
// as a check point does. Returns false, for the adapter's return.
bool RecordInterrupt();

// The loops of the array library: body(lo, hi) over [0, n) in blocks, the
// interrupt asked between them (ForEachStopBlock). False when it stopped the
// loop; the interrupt is then recorded, and the caller gives no result.
template <class F>
bool BlocksHearingInterrupt(std::int64_t n, F&& body);

// While one lives, those loops run to their end: for work that changes a
// variable in place, which an interrupt in the middle would leave with
// neither value. Once the change has begun the statement is finished, not
// stopped: when the last DeferInterrupt ends, an interrupt that arrived
// meanwhile is held (HoldRaisedInterrupt) for the statement that follows, so
// that "Interrupted" never stands over a change that was made.
extern int interruptDeferred;
// The changes made so far: the times the last DeferInterrupt ended.
extern std::uint64_t changesMade;
// True from the end of a change (the last DeferInterrupt, or an assignment
// action that finished: HoldAfterChange) until the lexer passes the end of
// the statement that made it (HoldUntilStatementEnd): an interrupt that
// arrives while the lexer still reads that statement's line ends is held as
// one during the change is.
extern bool changeBeforeStatementEnd;
class DeferInterrupt {
  public:
    DeferInterrupt() noexcept { ++interruptDeferred; }
    ~DeferInterrupt() {
        if (--interruptDeferred == 0) {
            ++changesMade;
            changeBeforeStatementEnd = true;
            if (InterruptPending()) HoldRaisedInterrupt();
        }
    }
    DeferInterrupt(const DeferInterrupt&) = delete;
    DeferInterrupt& operator=(const DeferInterrupt&) = delete;

  private:
    friend class HoldAfterChange;
    friend bool HoldUntilStatementEnd(bool pastTheStatement);
    static void HoldRaisedInterrupt();
};

// Declared first in a statement's action that may change a target: when a
// change was made (a DeferInterrupt ended) during the action, or the action
// ended without an error (a new name was bound: no DeferInterrupt), an
// interrupt that arrives while the action still releases the target's old
// value, the assigned value or the selectors is held too, as one during the
// change is. The statement is finished then; "Interrupted" must not stand
// over it.
class HoldAfterChange {
  public:
    HoldAfterChange() noexcept : before_(changesMade) {}
    ~HoldAfterChange() { ActionEnds(before_); }
    HoldAfterChange(const HoldAfterChange&) = delete;
    HoldAfterChange& operator=(const HoldAfterChange&) = delete;

  private:
    static void ActionEnds(std::uint64_t changesBefore);
    std::uint64_t before_;
};

// An interrupt held for the next statement: no check point takes it until
// the lexer is about to deliver a token that begins something after the
// statement that changed its target (ReleaseHeldInterrupt raises it again).
// A script that ends first answers as finished; the next script starts with
// it dropped (DropHeldInterrupt), as an interrupt that arrived while the
// engine waited.
extern bool interruptHeld;
inline bool InterruptHeld() {
    return interruptHeld;
}
void ReleaseHeldInterrupt();
void DropHeldInterrupt();

// The lexer, about to deliver a token while an interrupt is held or a change
// has not passed its statement's end: past the statement, the held
// interrupt is raised again (it falls on what follows); before it, an
// interrupt that arrived after the change is held. True when it asked the
// flag in place of the lexer's check point (which would take the interrupt).
bool HoldUntilStatementEnd(bool pastTheStatement);
inline bool StatementEndAwaited() {
    return interruptHeld || changeBeforeStatementEnd;
}
// A check point outside the executing lexer (the syntax check, the start of
// a run, the units of a file): while a change awaits its statement's end it
// asks nothing, and the lexer decides where the interrupt falls.
inline bool CheckInterruptUnlessAwaited() {
    return !StatementEndAwaited() && CheckInterrupt();
}

template <class F>
bool BlocksHearingInterrupt(std::int64_t n, F&& body) {
    if (interruptDeferred != 0) {
        body(std::int64_t{0}, n);
        return true;
    }
    if (ForEachStopBlock(n, InterruptStop(), body).stopped()) return RecordInterrupt();
    return true;
}

}  // namespace zbl
