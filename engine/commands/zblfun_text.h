// Handlers of the text commands: vec (also "##"), string, atof, strlen,
// strtok, substr, char and convert.
//
// string(f, p1, ..., pm) formats row by row: result row r uses format row
// r mod rows(f) and element r mod rows(pj) of every parameter pj; the j-th
// conversion of a row takes pj. A format row is split into its literal head
// and one piece per conversion (the conversion and the literal text up to the
// next one). Every piece is checked against its parameter before anything is
// formatted: numbers take f F e E g G a A (optionally with l or L), texts
// take s, each with flags, a field width and a precision up to 4096; "%%"
// stands for "%" anywhere. Anything else (d, c, p, n, '*', positions, a lone
// "%" at the end of a row) is refused with 1012 "string: conversion <spec>
// does not suit parameter <j>"; a wider field or a longer precision with 1014
// "string: conversion <spec>: field width or precision above the limit
// 4096". A piece whose
// parameter is neither numeric nor text is left out of the row. Numbers that
// are NaN or infinite are written as NaN, Inf and -Inf in the field width.
// Rows are built in growable strings, so texts of any length are formatted
// whole.
//
// char and convert turn numbers into characters: the number truncated toward
// zero to 32 bits, its low byte the character (NaN, infinities and numbers
// beyond 32 bits give 0, which is the empty text for char and the end of the
// text for convert). convert of a text gives the codes of its bytes as signed
// bytes (-128 to 127) followed by 0, as a column.
//
// Commands that meet a null text (error 14) return no result.
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* vectorize(Liste<ZblObject*>* args);     // vec, ##
ZblObject* xaMakeString(Liste<ZblObject*>* args);  // string
ZblObject* xaAtof(Liste<ZblObject*>* args);        // atof
ZblObject* xaStrlen(Liste<ZblObject*>* args);      // strlen
ZblObject* xaStrtok(Liste<ZblObject*>* args);      // strtok
ZblObject* xaSubString(Liste<ZblObject*>* args);   // substr
ZblObject* xaChar(Liste<ZblObject*>* args);        // char
ZblObject* xaConvert(Liste<ZblObject*>* args);     // convert

}  // namespace zbl
