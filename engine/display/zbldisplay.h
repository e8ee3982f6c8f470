// Display, dialog and plot-option commands of the remote display.
//
// Every handler takes the call's argument objects (copies of variables: the
// commands are registered with the argument-copying flag) and returns a new
// object or none. All checks come before anything is sent: a failing call
// records its error and sends nothing, except setgopt, whose failures in the
// option pairs still close the opened option block with 10150.
//
// Display cell: the display object made by createdisplay (a 3 x 1 array: id,
// cell rows, cell columns), a row and a column; valid when 1 <= row <= rows
// and 1 <= column <= columns, compared as doubles (NaN is invalid). Ids,
// rows, columns and point numbers go on the wire truncated toward zero to 32
// bits (INT32_MIN for NaN and values beyond 32 bits).
//
// Plotted data with missing values is cleaned (remnan.h) before anything is
// sent; a data set whose every row is missing fails the whole call with 2011
// "there are only NaNs!" and nothing is sent.
//
// show and adddata make every value of their packet (single precision
// values, word lists, polylines, labels, texts) before its first byte,
// asking the interrupt per block of elements: an interrupt until then sends
// nothing and leaves the display as it was. A packet once begun is sent to
// its end (the client counts its arrays), and an interrupt that came during
// the send is taken at the next check point, after it.
//
// Wire forms (codes as tokens, named in the wire table wirecodes.h; arrays
// counted, strings as a size and bytes):
//   createdisplay  10008 id rows cols
//   show, numeric  10009 {id,row,col,m,d} name; per data set: 10010 1 p,
//                  d float arrays of p coordinates, {p point words};
//                  per polyline run of a "lines" row: 10012 len word {points};
//                  with "ptext": 10020 then per label: text word; 10011
//   show, text     10009 {id,row,col,1,2} name; 10010 2 n, n strings
//   adddata        11000 "adddata" {id,row,col,m,d} name; per data argument:
//                  10010, its matrices each followed by its word list, 10011;
//                  11001 (d as show computes it over the numeric parts)
//   selectitem     10016 title n items...; answer: a token, then n tokens
//   readvalue      10015 names[0] n kind, n pairs name default; answer: n
//                  double arrays (kind 1) or n strings (kind 2)
//   slidevalue     11000 "slidevalue" "valuesnames" "defaults" "minima"
//                  "maxima"; answer: one numeric matrix; 11001
//   setgopt        10100 {id,row,col}, options, 10150
//   axeson/axesoff 10201 / 10202;  setsize 10200 {width,height}
// Texts are never empty on the wire: an empty or missing text goes as " ".
#pragma once

#include "liste.h"
#include "zbltypes.h"

namespace zbl {

class ZblObject;

// createdisplay(rows, columns): the display object "displayJ".
ZblObject* createJavaDisplay(Liste<ZblObject*>* args);
// show(display, row, column, data ...)
ZblObject* showJava(Liste<ZblObject*>* args);
// adddata(display, row, column, data ...)
ZblObject* addDataJava(Liste<ZblObject*>* args);

// selectitem(title, items): n x 1 "selectitem".
ZblObject* selectItemJava(Liste<ZblObject*>* args);
// readvalue(names, defaults): n x 1 "readvalue", numeric or text.
ZblObject* readValueJava(Liste<ZblObject*>* args);
// slidevalue(names, defaults, minima, maxima): "slidevalue".
ZblObject* slideValueJava(Liste<ZblObject*>* args);

// setgopt(display, row, column, key, value, ...)
ZblObject* SetGrOptionsJava(Liste<ZblObject*>* args);
// Index of an option key (exact, case-sensitive), or -1.
int SearchForOption(const char* key);
ZblObject* AxesOnJava(Liste<ZblObject*>* args);
ZblObject* AxesOffJava(Liste<ZblObject*>* args);
// setsize(width, height): values below 50 become 50.
ZblObject* SetSizeJava(Liste<ZblObject*>* args);

}  // namespace zbl
