// Handlers of the data-file commands "read" and "write".
//
//   read(name [, lineRanges, fieldRanges, lineMask, fieldMask])
//       reads the numeric matrix of a data file (ASCII data or binary array
//       format, found in the data directories, also with ".dat" added) into
//       a new object "readVar". The selections are truncated to whole
//       numbers; a range matrix is used only when it is n x 2, a mask only
//       when it has at least two elements, other shapes are ignored.
//       A failed read records the reader's error 7 first, then 1004.
//   write(x, name [, mode [, format]])
//       writes a numeric or text array to a data file in the output data
//       directory: mode "a..." appends, anything else replaces the file;
//       format "x" writes the binary array format (not in append mode),
//       any other format is the element format of the ASCII writer
//       (default "%f" for numbers, "%s" for texts), checked as every format
//       from scripts. Yields no object.
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* readVar(Liste<ZblObject*>* args);
ZblObject* writeVar(Liste<ZblObject*>* args);

}  // namespace zbl
