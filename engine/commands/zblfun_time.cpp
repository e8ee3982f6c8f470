/*
 * Turns the argument lists of the time commands into calls on ZblTime and wraps what comes back as
 * script objects. A handler first checks the argument count, then the types and ranges, and
 * returns nullptr as soon as one test fails, so ZblTime gets checked arguments. Commands that
 * build a time array end in TimeResult, which drops the array when an error is pending. The two
 * setters change the caller's array in place and return nullptr on success too. The field commands
 * pass a pointer to a ZblTime member to TextField or NumberField, which do the shared work.
 */
#include "zblfun_time.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "cast.h"
#include "changenotes.h"
#include "handler.h"
#include "object.h"
#include "xinterrupt.h"
#include "xreal.h"
#include "xstop.h"
#include "xtime.h"
#include "zblerror.h"

namespace zbl {

namespace {

// The first element of a numeric argument, truncated toward zero.
zbllong WholeOf(const ZblReal<double>& a) {
    return TruncToLong(ScalarOf(a));
}

// A whole-number copy of a numeric array (elements truncated toward zero),
// converted in pieces with a question to the stop test before each; a stop
// records the interrupt and gives no block.
ZblArray<zbllong> WholeArray(const ZblReal<double>& a) {
    // An argument without data comes back with its shape and no block. An interrupted conversion
    // looks the same, so a caller has to test globalError to tell the two apart, as settime does
    // after each argument.
    ZblArray<zbllong> out;
    out.setdim(a.shape());
    if (a.hasdata()) {
        out = ZblArray<zbllong>(a.shape());
        if (!out.hasdata()) return out;
        const std::int64_t n = a.shape().total64();
        const StopTest stop = InterruptStop();
        for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
            // The question comes before the piece is converted, so at most kStopBlock elements are
            // worked on between two questions. On a stop the half-filled block is dropped and just
            // the shape is returned.
            if (stop()) {
                RecordInterrupt();
                ZblArray<zbllong> none;
                none.setdim(a.shape());
                return none;
            }
            // The minimum shortens the last piece: with n = kStopBlock + 5 the second pass starts
            // at lo = kStopBlock and converts 5 elements.
            cast(a.getptr() + lo, out.getptr() + lo, std::min(kStopBlock, n - lo));
        }
    }
    return out;
}

// A time result, or none while an error is pending.
ZblObject* TimeResult(std::unique_ptr<ZblTime> t, const char* name) {
    // On a pending error t still owns the array and frees it on return; ownership is released only
    // when the object is made. ZblTime calls that fail by recording an error are therefore caught
    // here, not at the call.
    if (globalError.isSet) return nullptr;
    return new ZblObject(t.release(), name);
}

// getnow and getlocalnow: an optional granularity number, then the clock.
ZblObject* Now(Liste<ZblObject*>* list, const char* cmd, bool local) {
    CommandArgs args(list, cmd);
    if (!args.Count(0, 1, "Must be between 0 or 1")) return nullptr;
    XGran gran = XDay;
    if (args.count() == 1) {
        const ZblReal<double>* g = args.Numeric(0);
        if (g == nullptr) return nullptr;
        const zbllong v = WholeOf(*g);
        // The range test must come before the cast to XGran, which checks nothing itself. The
        // value is already truncated: 7.9 passes as 7 and becomes 6 in the enumeration, while 0.9
        // becomes 0 and is refused.
        if (!args.Require(v >= 1 && v <= 7, kErrValue, "first argument 1..7")) return nullptr;
        gran = static_cast<XGran>(v - 1);
    }
    auto t = std::make_unique<ZblTime>(1);
    if (local) {
        t->nowlocal(gran, kZeroDay1970);
    } else {
        t->now(gran, kZeroDay1970);
    }
    return TimeResult(std::move(t), "time");
}

// settimegran and settimezero: the time array of the caller's object itself
// and a single number.
ZblTime* TimeAndNumber(CommandArgs& args, zbllong& value) {
    // value is written only after both arguments have passed, so on nullptr it keeps what the
    // caller put there. The time array stays the property of the argument's object and must not be
    // deleted.
    if (!args.Count(2)) return nullptr;
    ZblTime* t = args.Time(0);
    if (t == nullptr) return nullptr;
    const ZblReal<double>* v = args.Numeric(1);
    if (v == nullptr) return nullptr;
    value = WholeOf(*v);
    return t;
}

// The field commands: one time array in, its field out.
const ZblTime* FieldArg(Liste<ZblObject*>* list, const char* cmd) {
    // The pointer returned here outlives args, so it has to refer to the object in the list and is
    // good only as long as that object is.
    CommandArgs args(list, cmd);
    if (!args.Count(1)) return nullptr;
    return args.Time(0);
}

// Calls the member that field points to on the checked time array and moves its text array to the
// heap for FinishText. cmd goes into the argument checks, name onto the result.
ZblObject* TextField(Liste<ZblObject*>* args, const char* cmd, const char* name,
                     ZblChar (ZblTime::*field)() const) {
    const ZblTime* t = FieldArg(args, cmd);
    if (t == nullptr) return nullptr;
    return FinishText(std::make_unique<ZblChar>((t->*field)()), name);
}

// Works like TextField for members that give whole numbers, but copies them into a double array,
// the type numeric results have here. A result without data keeps its shape and skips the copy.
ZblObject* NumberField(Liste<ZblObject*>* args, const char* cmd, const char* name,
                       ZblArray<zbllong> (ZblTime::*field)() const) {
    const ZblTime* t = FieldArg(args, cmd);
    if (t == nullptr) return nullptr;
    // The array is held in a local because the loop below reads through a raw pointer into it.
    const ZblArray<zbllong> values = (t->*field)();
    auto out = std::make_unique<ZblReal<double>>();
    out->setdim(values.shape());
    if (values.hasdata()) {
        *out = ZblReal<double>(values.shape());
        if (!out->hasdata()) return nullptr;
        const zbllong* in = values.getptr();
        double* to = out->getptr();
        // The lambda gets half-open ranges, so hi - lo elements are cast per call. When the run is
        // broken off, out is freed on return and no partial result gets out.
        if (!BlocksHearingInterrupt(
                values.shape().total64(),
                [&](std::int64_t lo, std::int64_t hi) { cast(in + lo, to + lo, hi - lo); }))
            return nullptr;
    }
    return FinishNumeric(std::move(out), name);
}

}  // namespace

// Converts one to six numeric arrays to whole numbers and leaves combining them to ZblTime::time.
// An error recorded there makes TimeResult return nothing.
ZblObject* settime(Liste<ZblObject*>* list) {
    CommandArgs args(list, "settime");
    if (!args.Count(1, 6, "Must be between 1 and 6")) return nullptr;
    const int n = args.count();
    ZblArray<zbllong> parts[6];
    for (int i = 0; i < n; ++i) {
        const ZblReal<double>* a = RealOf(args[i]);
        // The position in the message counts from 0, so a bad first argument is reported as "0.
        // argument".
        if (!args.Require(a != nullptr, kErrNotNumeric, std::to_string(i) + ". argument")) {
            return nullptr;
        }
        parts[i] = WholeArray(*a);
        if (globalError.isSet) return nullptr;
    }
    // Gives null for a part the script left out: with three arguments part(1) and part(2) point
    // into parts and part(3) to part(5) are null. The first part always exists, as the count is at
    // least 1, and is passed by reference.
    auto part = [&](int i) { return i < n ? &parts[i] : nullptr; };
    auto t = std::make_unique<ZblTime>(1);
    t->time(parts[0], part(1), part(2), part(3), part(4), part(5));
    return TimeResult(std::move(t), "time");
}

ZblObject* getnow(Liste<ZblObject*>* args) {
    return Now(args, "getnow", false);
}

ZblObject* getlocalnow(Liste<ZblObject*>* args) {
    return Now(args, "getlocalnow", true);
}

// Checks the start, the count, the unit and the step in this order, then lets the start's fill
// make the points. Without a third argument the unit is a month, without a fourth the step is 1.
// The step has no range test, so zero and negative steps reach fill as they are.
ZblObject* filltime(Liste<ZblObject*>* list) {
    CommandArgs args(list, "filltime");
    if (!args.Count(2, 4)) return nullptr;
    const ZblTime* origin = args.Time(0);
    if (origin == nullptr) return nullptr;
    const ZblReal<double>* n = args.Numeric(1);
    if (n == nullptr) return nullptr;
    const zbllong count = WholeOf(*n);
    if (!args.Require(count >= 1, kErrValue, "second arg >= 1")) return nullptr;
    XGran unit = XMonth;
    if (args.count() >= 3) {
        const ZblReal<double>* u = args.Numeric(2);
        if (u == nullptr) return nullptr;
        const zbllong v = WholeOf(*u);
        if (!args.Require(v >= 1 && v <= 7, kErrValue, "third argument 1..7")) return nullptr;
        unit = static_cast<XGran>(v - 1);
    }
    zbllong step = 1;
    if (args.count() == 4) {
        const ZblReal<double>* k = args.Numeric(3);
        if (k == nullptr) return nullptr;
        step = WholeOf(*k);
    }
    // The points keep the start's granularity, which cannot hold a finer
    // step: hours from a day would give the same day n times.
    if (!args.Require(unit >= origin->GetZblTimeGran(), kErrValue, "unit finer than the start"))
        return nullptr;
    // fill is called on the const start and its result goes into a new array, so the caller's
    // start stays as it was.
    auto t = std::make_unique<ZblTime>(origin->fill(unit, count, step));
    return TimeResult(std::move(t), "filltime");
}

ZblObject* settimegran(Liste<ZblObject*>* list) {
    CommandArgs args(list, "settimegran");
    zbllong g = 0;
    ZblTime* t = TimeAndNumber(args, g);
    if (t == nullptr) return nullptr;
    if (!args.Require(g >= 1 && g <= 7, kErrValue, "second arg 1..7")) return nullptr;
    const DeferInterrupt whole;  // the variable changes in place
    // The old granularity is kept because SetZblTimeGran may refuse the new one; comparing
    // afterwards shows whether a change must be noted.
    const XGran before = t->GetZblTimeGran();
    t->SetZblTimeGran(static_cast<XGran>(g - 1));
    // A refused granularity, or the one it had, changes nothing.
    if (t->GetZblTimeGran() != before) NoteInPlaceChangeWithin("settimegran", args[0]);
    // Success gives no result object either; the effect is in the caller's variable.
    return nullptr;
}

ZblObject* settimezero(Liste<ZblObject*>* list) {
    CommandArgs args(list, "settimezero");
    zbllong z = 0;
    ZblTime* t = TimeAndNumber(args, z);
    if (t == nullptr) return nullptr;
    const DeferInterrupt whole;  // the variable changes in place
    // Here the requested value itself is compared with the old one, without reading back what was
    // set. Setting the same zero day again is therefore not noted as a change.
    const zbllong before = t->GetZblTimeZero();
    t->SetZblTimeZero(z);
    if (z != before) NoteInPlaceChangeWithin("settimezero", args[0]);
    return nullptr;
}

// The handlers from here on differ in their names and the member pointer; a new text field needs
// one more of this form.
ZblObject* year(Liste<ZblObject*>* args) {
    return TextField(args, "year", "year", &ZblTime::year);
}
ZblObject* month(Liste<ZblObject*>* args) {
    return TextField(args, "month", "month", &ZblTime::month);
}
ZblObject* dayofmonth(Liste<ZblObject*>* args) {
    return TextField(args, "dayofmonth", "dayofmonth", &ZblTime::dayofmonth);
}
ZblObject* dayofweek(Liste<ZblObject*>* args) {
    return TextField(args, "dayofweek", "dayofweek", &ZblTime::dayofweek);
}
ZblObject* hour(Liste<ZblObject*>* args) {
    return TextField(args, "hour", "hour", &ZblTime::hour);
}
ZblObject* minute(Liste<ZblObject*>* args) {
    return TextField(args, "minute", "minute", &ZblTime::minute);
}
ZblObject* second(Liste<ZblObject*>* args) {
    return TextField(args, "second", "second", &ZblTime::second);
}
// NumberField accepts members that return ZblArray<zbllong>, so passing the text member year here
// by mistake would not compile.
ZblObject* nyear(Liste<ZblObject*>* args) {
    return NumberField(args, "nyear", "year", &ZblTime::nyear);
}
ZblObject* nmonth(Liste<ZblObject*>* args) {
    return NumberField(args, "nmonth", "month", &ZblTime::nmonth);
}
ZblObject* ndayofmonth(Liste<ZblObject*>* args) {
    return NumberField(args, "ndayofmonth", "dayofmonth", &ZblTime::ndayofmonth);
}
ZblObject* ndayofweek(Liste<ZblObject*>* args) {
    return NumberField(args, "ndayofweek", "dayofweek", &ZblTime::ndayofweek);
}
ZblObject* nhour(Liste<ZblObject*>* args) {
    return NumberField(args, "nhour", "hour", &ZblTime::nhour);
}
ZblObject* nminute(Liste<ZblObject*>* args) {
    return NumberField(args, "nminute", "minute", &ZblTime::nminute);
}
ZblObject* nsecond(Liste<ZblObject*>* args) {
    return NumberField(args, "nsecond", "second", &ZblTime::nsecond);
}

}  // namespace zbl
