// Handlers of the time commands: settime, getnow, getlocalnow, filltime,
// settimegran and settimezero build time arrays or change their settings;
// year, month, dayofmonth, dayofweek, hour, minute, second (texts) and
// nyear, nmonth, ndayofmonth, ndayofweek, nhour, nminute, nsecond (numbers)
// take them apart. The calendar work is the time class's (xtime.h).
//
// Scripts number the time units 1 (seconds) to 7 (years); the time class 0 to
// 6. Single numbers (granularity numbers, counts, steps, zero days) are the
// first element of a numeric argument truncated toward zero; NaN and values
// beyond 32 bits fail every range test.
//
// settimegran and settimezero are registered to receive the caller's own
// objects, so that the time array of the variable they are given changes.
// filltime refuses a count below 1 (1014 "filltime: second arg >= 1").
// The field commands name their result after the field ("year" for both
// year and nyear).
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* settime(Liste<ZblObject*>* args);
ZblObject* getnow(Liste<ZblObject*>* args);
ZblObject* getlocalnow(Liste<ZblObject*>* args);
ZblObject* filltime(Liste<ZblObject*>* args);
ZblObject* settimegran(Liste<ZblObject*>* args);
ZblObject* settimezero(Liste<ZblObject*>* args);

ZblObject* year(Liste<ZblObject*>* args);
ZblObject* month(Liste<ZblObject*>* args);
ZblObject* dayofmonth(Liste<ZblObject*>* args);
ZblObject* dayofweek(Liste<ZblObject*>* args);
ZblObject* hour(Liste<ZblObject*>* args);
ZblObject* minute(Liste<ZblObject*>* args);
ZblObject* second(Liste<ZblObject*>* args);
ZblObject* nyear(Liste<ZblObject*>* args);
ZblObject* nmonth(Liste<ZblObject*>* args);
ZblObject* ndayofmonth(Liste<ZblObject*>* args);
ZblObject* ndayofweek(Liste<ZblObject*>* args);
ZblObject* nhour(Liste<ZblObject*>* args);
ZblObject* nminute(Liste<ZblObject*>* args);
ZblObject* nsecond(Liste<ZblObject*>* args);

}  // namespace zbl
