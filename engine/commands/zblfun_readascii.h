// Handler of readascii: reads a delimited text file field by field.
//
// readascii(file, separators [, classify [, mode [, lineranges [, fieldranges
//           [, linemask [, fieldmask]]]]]])
//
// The file is found among the data files; the separator text may hold the
// escapes \t \n \r \\. classify (default 1) and mode (default 1) are single
// numbers truncated toward zero (NaN counts as non-zero). Ranges are n x 2
// matrices of 1-based (first, last) pairs, all positive to keep or all
// negative to drop (any other shape is ignored); masks are 0/1 vectors of
// more than one element applied cyclically (a single element is ignored).
// The delimited-table reader (xio.h: ReadASCIIData) does the reading.
//
// Result "readascii" with the parts "data" (the fields as texts, a column)
// and "type" (their kinds: 0 number, 1 missing value, 10 other text, 20 the
// "\n" entry that closes each selected line). A file that cannot be opened or
// yields nothing records the reader's error 7.
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* xaReadASCII(Liste<ZblObject*>* args);

}  // namespace zbl
