// Handler of the help converter, xaMakehelp. The command table does not
// register it: it is reached only by calling it directly.
//
// xaMakehelp(options, paths [, unused]): options and paths are text arrays,
// read in storage order (an array of several columns is flattened). Every
// option element is given without its dash ("html", "latex", ...); the path
// elements are taken as they are (the last non-empty one not beginning with
// "-" is the directory argument). The run itself is helpconv.h's dodud2izuz;
// it writes files only and returns no object.
//
// Errors: 1001 "makehelp: Must be 2 or 3"; 1012 "makehelp: first argument"
// (second, third) for an argument that is not text; after the run, 2011 with
// "makehelp: could not open 'makehelp.log'" (result 1), "makehelp: serious
// errors, please check 'makehelp.log'" (result 2) or "makehelp: unknown
// error, please check 'makehelp.log'".
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* xaMakehelp(Liste<ZblObject*>* args);

}  // namespace zbl
