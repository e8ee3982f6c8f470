// The switches a run reads while it executes: the interrupt check point, the
// checks of procedure definitions and the temporary parse file's name.
//
// Set at start-up (z4start.h) and by the interrupt handler; read by the
// scanner, the parser and the block runners. This header includes nothing of
// the interpreter, so every module of it may include this one.
#pragma once

#include <string>

#include "xstop.h"

namespace zbl {

// Name of a temporary parse file that the process removes when it ends
// (ExitZbl); empty, since the file made at start-up is removed at once.
extern std::string zbl4parsefile;
// 1: the checks of procedure definitions are on.
extern int docheck;

// The interrupt handler. It only writes its line to standard error (with the
// system's write call) and raises a flag; CheckInterrupt turns the flag into
// the error 4000 "Interrupted" at the next check point.
void InterruptHandler(int sig);
// True while an interrupt waits for a check point.
bool InterruptPending();
// At a check point (token readers, long loops): when an interrupt arrived
// since the last check, records error 4000 "Interrupted" unless that error is
// pending already (an other pending error stays, being the first), clears
// the flag and returns true.
// interruptFlag (xstop.h) is raised by the interrupt handler and read
// through CheckInterrupt; long kernels read it through their stop test.
// Drops an interrupt that arrived while the engine waited for the client:
// it was meant for a script that had already ended, not for the next one.
void DropIdleInterrupt();
// The slow half of CheckInterrupt, once the flag was seen raised.
bool TakeInterrupt();
// Inline: it runs for every token the parser reads.
inline bool CheckInterrupt() {
    return interruptFlag != 0 && TakeInterrupt();
}

}  // namespace zbl
