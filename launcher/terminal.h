// The start dialog on a terminal.
//
// Shows the caption, the numbered list of e-books and the keys, then reads
// one answer a line:
//   an empty line (Enter)     Ok: the configured start page
//   a number of the list      that book, as a double click on it would
//   s                         the Setup button
//   q, or Escape and Enter    close without any action
// The end of the input closes the dialog like its window's close box. Any
// other answer is refused with a note and asked again.
#pragma once

#include <iosfwd>

#include "dialog.h"

namespace lauvika {

// Runs the dialog until it is closed; the exit code of the program (0).
int RunTerminal(StartDialog& dialog, std::istream& in, std::ostream& out);

}  // namespace lauvika
