// Diagnostic output and the trace switch.
//
// Standard output is the protocol channel: no diagnostic ever goes there.
// Every routine here writes to standard error, including the token listings
// that the token-list code writes while the trace switch is on.
//
// The trace switch (zbl::vmkdebug, zblhooks.h) is set once at start-up from
// the number of command-line words: on for exactly two words (such as
// "-ini file") or for more than three.
#pragma once

#include <cstddef>

#include "zblhooks.h"
#include "zbltypes.h"

namespace zbl {

// The trace switch for a command line of that many words.
int TraceSwitchForWords(std::size_t words);

// Writes a character, a text or a number (decimal) to standard error, with
// no line end or separator of its own. (Trace listings; never standard
// output.)
void vmkmessage(char c);
void vmkmessage(const char* text);
void vmkmessage(zbllong value);

// Entry points of the trace log. There is no trace log: they do nothing.
// (logt is in zblhooks.h.)
void loginit();
void logl(zbllong value);

}  // namespace zbl
