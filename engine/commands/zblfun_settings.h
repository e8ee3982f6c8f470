// Handlers of the settings and output commands: setenv, getenv, logfile and
// output.
//
// setenv and getenv read and change the settings store (property), never the
// process environment. Keys are lower-cased before use; the store compares
// them without regard to case, so an existing key keeps its spelling and a
// new one is stored in lower case. setenv unescapes its value once (\t \n \r
// and \\ become tab, line feed, carriage return and backslash) and stores it
// as it then is, so a call stores the same value whether or not the key
// existed. A protected key is refused with 2011 "setenv: environment
// protected"; a value for an output format key whose conversions the
// printers cannot use is refused with 1014 "setenv: format not accepted".
// A change of a directory key (zbl4lib ... zbl4outtemp) is read into the
// directory lists at once, so the next file search uses it. getenv writes
// tab, line feed, carriage return and backslash back as escapes.
//
// output opens one output file for the process ("reset" empties or creates
// it, "append" keeps its text) or closes it ("close"); nothing else writes to
// that file.
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* setenv(Liste<ZblObject*>* args);      // setenv(key, value), flag 1
ZblObject* getenv(Liste<ZblObject*>* args);      // getenv(key) or getenv(), flag 1
ZblObject* logfile(Liste<ZblObject*>* args);     // logfile(name), flag 1
ZblObject* outputFile(Liste<ZblObject*>* args);  // output(file, mode), flag 1

}  // namespace zbl
