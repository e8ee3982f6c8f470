// Registration of the error and warning catalogues.
//
// The text registered for a code is what the client sees in front of the
// recorded text of an error, and what a collected warning begins with. The
// interpreter's start-up calls InitializeErrorList first and
// InitializeZblArray later, before the first script text is read.
#pragma once

namespace zbl {

// Registers the interpreter's codes (800 and above, warnings 10000-10007).
// A second call writes a message to standard error and changes nothing.
void InitializeErrorList();

// Registers the array library's codes (small numbers, warning 2000). A second
// call changes nothing and writes nothing.
void InitializeZblArray();

}  // namespace zbl
