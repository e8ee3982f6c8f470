// The switches a run reads while it executes: the checks of procedure
// definitions and the temporary parse file's name; and, through
// xinterrupt.h, the interrupt's check point.
//
// Set at start-up (z4start.h); read by the
// scanner, the parser and the block runners. This header includes nothing of
// the interpreter, so every module of it may include this one.
#pragma once

#include <string>

#include "xinterrupt.h"

namespace zbl {

// Name of a temporary parse file that the process removes when it ends
// (ExitZbl); empty, since the file made at start-up is removed at once.
extern std::string zbl4parsefile;
// 1: the checks of procedure definitions are on.
extern int docheck;

}  // namespace zbl
