// Time commands through the real engine: settime, getnow, getlocalnow,
// filltime, settimegran, settimezero and the fourteen field commands.
//
// Calendar dates are checked against the civil calendar of C++20 <chrono>
// (proleptic Gregorian, which the engine follows from 14 September 1752 on)
// over days from 1753 to 2116, over every second that a 32-bit count at
// second granularity reaches (1901 to 2036), and over minutes up to the
// sixth millennium. The engine's calendar has one rule more: a year divisible
// by 4000 is a common year, so from 29 February 4000 on its dates are one day
// later than the plain Gregorian ones. Before the switch the engine counts
// Julian dates: the day after 2 September 1752 is 14 September.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace std::chrono;

using namespace zble2e;
using zble2e::Shown;  // beside the Fields overload below

// The fields of a time point as the engine numbers them.
struct Fields {
    std::vector<double> year, month, mday, wday, hour, minute, second;
};

void Add(Fields& f, sys_seconds t) {
    const sys_days day = floor<days>(t);
    // Each 29 February of a year divisible by 4000 that the day has reached
    // is skipped by the engine's calendar.
    sys_days shown = day;
    for (int y = 4000; y <= 32000 && day >= sys_days{year{y} / 2 / 29}; y += 4000) shown += days{1};
    const year_month_day ymd{shown};
    const hh_mm_ss<seconds> tod{t - day};
    f.year.push_back(static_cast<int>(ymd.year()));
    f.month.push_back(static_cast<unsigned>(ymd.month()));
    f.mday.push_back(static_cast<unsigned>(ymd.day()));
    f.wday.push_back(weekday{day}.c_encoding() + 1);  // weekdays run on unchanged
    f.hour.push_back(static_cast<double>(tod.hours().count()));
    f.minute.push_back(static_cast<double>(tod.minutes().count()));
    f.second.push_back(static_cast<double>(tod.seconds().count()));
}

// The script lines that print every numeric field of t, and their output.
const char* kNumberFields =
    "nyear(t)\nnmonth(t)\nndayofmonth(t)\nndayofweek(t)\nnhour(t)\nnminute(t)\nnsecond(t)";

std::string Shown(const Fields& f) {
    return Column("year", f.year) + Column("month", f.month) + Column("dayofmonth", f.mday) +
           Column("dayofweek", f.wday) + Column("hour", f.hour) + Column("minute", f.minute) +
           Column("second", f.second);
}

TEST(TimeE2E, DaysAgainstTheCivilCalendar) {
    // Day offsets from 1 January 1970: -79000 (1753) to 53400 (2116).
    Fields f;
    for (int i = 0; i <= 400; ++i) Add(f, sys_days{1970y / 1 / 1} + days{i * 331 - 79000});
    RunCases({
        {.script =
             std::string(
                 "k = (0:400) * 331 - 79000\nz = 0 * k\nt = settime(1970 + z, 1 + z, 1 + k)\n") +
             kNumberFields,
         .output = Shown(f)},
    });
}

TEST(TimeE2E, SecondsAgainstTheCivilCalendar) {
    // Seconds from 1970 across the whole 32-bit range, before the zero day
    // included (-2100000000 is in 1903).
    Fields f;
    for (std::int64_t i = 0; i <= 420; ++i) {
        Add(f, sys_seconds{seconds{i * 10000019 - 2100000000}});
    }
    RunCases({
        {.script = std::string("s = (0:420) * 10000019 - 2100000000\n"
                               "z = 0 * s\nt = settime(1970 + z, 1 + z, 1 + z, z, z, s)\n") +
                   kNumberFields,
         .output = Shown(f)},
    });
}

TEST(TimeE2E, MinutesFarBeyond2038) {
    Fields f;
    for (std::int64_t i = 0; i <= 200; ++i) {
        Add(f, sys_seconds{minutes{i * 9999991}});
    }
    // At minute granularity the seconds field is 0.
    RunCases({
        {.script =
             std::string(
                 "m = (0:200) * 9999991\nz = 0 * m\nt = settime(1970 + z, 1 + z, 1 + z, z, m)\n") +
             kNumberFields,
         .output = Shown(f)},
    });
}

TEST(TimeE2E, Settime) {
    RunCases({
        {.script = "year(settime(2003))\nnyear(settime(2003))",
         .output = Texts("year", {"2003"}) + Scalar("year", 2003)},
        {.script = "dayofweek(settime(1970, 1, 1))\nndayofweek(settime(1970, 1, 1))",
         .output = Texts("dayofweek", {"Thu"}) + Scalar("dayofweek", 5)},
        {.script = "month(settime(2003, 12))\nnmonth(settime(2003, 12))",
         .output = Texts("month", {"Dec"}) + Scalar("month", 12)},
        {.script = "dayofmonth(settime(2003, 1, 5))\nndayofmonth(settime(2003, 1, 5))",
         .output = Texts("dayofmonth", {"05"}) + Scalar("dayofmonth", 5)},
        // Fields finer than the granularity are zero.
        {.script = "t = settime(2003, 1, 5)\nhour(t)\nminute(t)\nsecond(t)\nnhour(t)\nnminute(t)\n"
                   "nsecond(t)",
         .output = Texts("hour", {"00"}) + Texts("minute", {"00"}) + Texts("second", {"00"}) +
                   Scalar("hour", 0) + Scalar("minute", 0) + Scalar("second", 0)},
        {.script = "t = settime(2003, 1, 5, 7, 8)\nhour(t)\nminute(t)\nsecond(t)",
         .output = Texts("hour", {"07"}) + Texts("minute", {"08"}) + Texts("second", {"00"})},
        // One second before the zero day.
        {.script = "t = settime(1969, 12, 31, 23, 59, 59)\nyear(t)\nmonth(t)\ndayofmonth(t)\n"
                   "dayofweek(t)\nhour(t)\nminute(t)\nsecond(t)",
         .output = Texts("year", {"1969"}) + Texts("month", {"Dec"}) + Texts("dayofmonth", {"31"}) +
                   Texts("dayofweek", {"Wed"}) + Texts("hour", {"23"}) + Texts("minute", {"59"}) +
                   Texts("second", {"59"})},
        // Every element, every extent kept.
        {.script = "y = (2000 ~ 2001 ~ 2002) | (2003 ~ 2004 ~ 2005)\nz = 0 * y\n"
                   "t = settime(y, 2 + z, 29 + z)\nndayofmonth(t)\nmonth(t)",
         .output = Shown("dayofmonth", {{29, 1, 1}, {1, 29, 1}}) +
                   TextRows("month", {{"Feb", "Mar", "Mar"}, {"Mar", "Feb", "Mar"}})},
        {.script = "dim(nyear(settime(matrix(2, 3, 2) * 2000)))",
         .output = Column("dim", {2, 3, 2})},
        // Leap years: 2400 is one, 2100 is not.
        {.script = "t = settime(2400 | 2100, 2 | 2, 29 | 29)\nnmonth(t)\nndayofmonth(t)",
         .output = Column("month", {2, 3}) + Column("dayofmonth", {29, 1})},
        // Beyond the 32-bit count at second granularity.
        {.script = "t = settime(2038, 1, 19, 3, 14, 7)\nnsecond(t)", .output = Scalar("second", 7)},
        {.script = "t = settime(2038, 1, 19, 3, 14, 8)", .error = "Time error"},
        {.script = "settime()", .error = "settime: Must be between 1 and 6"},
        {.script = "settime(1, 1, 1, 1, 1, 1, 1)", .error = "settime: Must be between 1 and 6"},
        {.script = "settime(2003, \"a\")", .error = "settime: 1. argument"},
        {.script = "settime(2000 | 2001, 1 | 2 | 3)", .error = "time: layer(year) <> layer(month)"},
        {.script = "nyear(1)", .error = "nyear: first argument"},
        {.script = "t = settime(2003)\nhour(t, t)", .error = "hour: Must be 1"},
        {.script = "t = settime(2003)\nnsecond(t, t)", .error = "nsecond: Must be 1"},
        {.script = "dayofweek()", .error = "dayofweek: Must be 1"},
        // A time cannot be printed.
        {.script = "settime(2003)", .error = "Time error"},
    });
}

TEST(TimeE2E, CalendarRulesAtTheEdges) {
    RunCases({
        {.script =
             "t = filltime(settime(1752, 9, 2), 2, 4)\nndayofmonth(t)\nndayofweek(t)\nnmonth(t)",
         .output =
             Column("dayofmonth", {2, 14}) + Column("dayofweek", {4, 5}) + Column("month", {9, 9})},
        // 4000 is a common year; 2000 and 2400 are leap years.
        {.script = "t = settime(4000 | 2000, 2 | 2, 29 | 29)\nnmonth(t)\nndayofmonth(t)\n"
                   "f = filltime(settime(4000, 2, 28), 2, 4)\nnmonth(f)\nndayofmonth(f)",
         .output = Column("month", {3, 2}) + Column("dayofmonth", {1, 29}) +
                   Column("month", {2, 3}) + Column("dayofmonth", {28, 1})},
        // 1700 is a leap year of the Julian calendar.
        {.script = "t = settime(1700, 2, 29)\nnmonth(t)\nndayofmonth(t)",
         .output = Scalar("month", 2) + Scalar("dayofmonth", 29)},
    });
}

TEST(TimeE2E, Filltime) {
    const std::string t = "t = settime(2003, 1, 15)\n";
    RunCases({
        {.script = t + "f = filltime(t, 3)\nnyear(f)\nnmonth(f)\nndayofmonth(f)",
         .output = Column("year", {2003, 2003, 2003}) + Column("month", {1, 2, 3}) +
                   Column("dayofmonth", {15, 15, 15})},
        {.script = t + "nyear(filltime(t, 3, 7, 10))",
         .output = Column("year", {2003, 2013, 2023})},
        {.script = t + "ndayofmonth(filltime(t, 3, 4, -20))",
         .output = Column("dayofmonth", {15, 26, 6})},
        {.script = t + "nmonth(filltime(t, 3, 4, -20))", .output = Column("month", {1, 12, 12})},
        {.script = t + "ndayofmonth(filltime(t, 2.9, 5, 2.9))",
         .output = Column("dayofmonth", {15, 29})},
        // Hours at second granularity, over midnight.
        {.script =
             "u = settime(2003, 1, 15, 23, 0, 0)\nf = filltime(u, 3, 3)\nnhour(f)\nndayofmonth(f)",
         .output = Column("hour", {23, 0, 1}) + Column("dayofmonth", {15, 16, 16})},
        {.script = t + "filltime(t, 0)", .error = "filltime: second arg >= 1"},
        {.script = t + "filltime(t, -5)", .error = "filltime: second arg >= 1"},
        {.script = t + "filltime(t, NaN)", .error = "filltime: second arg >= 1"},
        {.script = t + "filltime(t, 3, 8)", .error = "filltime: third argument 1..7"},
        {.script = t + "filltime(t, 3, 0)", .error = "filltime: third argument 1..7"},
        {.script = "u = settime(2003 | 2004)\nfilltime(u, 3)", .error = "fill : size(origin)<>1"},
        {.script = "filltime(1, 2)", .error = "filltime: first argument"},
        {.script = t + "filltime(t, \"a\")", .error = "filltime: second argument"},
        {.script = t + "filltime(t, 1, \"a\")", .error = "filltime: third argument"},
        {.script = t + "filltime(t, 1, 1, \"a\")", .error = "filltime: fourth argument"},
        {.script = t + "filltime(t)", .error = "filltime: Must be 2, 3 or 4"},
    });
}

TEST(TimeE2E, GranularityAndZeroDayChangeTheVariable) {
    RunCases({
        // 2 days become 2 seconds after the start of the zero day.
        {.script = "t = settime(1970, 1, 3)\nsettimegran(t, 1)\nnsecond(t)\nndayofmonth(t)",
         .output = Scalar("second", 2) + Scalar("dayofmonth", 1)},
        // 90 minutes read as 90 hours.
        {.script = "t = settime(1970, 1, 1, 1, 30)\nsettimegran(t, 3)\nndayofmonth(t)\nnhour(t)",
         .output = Scalar("dayofmonth", 4) + Scalar("hour", 18)},
        {.script = "t = settime(1970, 1, 1)\nsettimezero(t, 2440589)\nndayofmonth(t)",
         .output = Scalar("dayofmonth", 2)},
        {.script = "t = settime(1970, 1, 1)\nsettimezero(t, 2440588 + 365)\nnyear(t)",
         .output = Scalar("year", 1971)},
        // A temporary changes nothing that lasts.
        {.script = "settimegran(settime(1970), 1)\nsettimezero(settime(1970), 1)\n1",
         .output = Scalar("_tmp", 1)},
        {.script = "t = settime(2003)\nsettimegran(t, 5)", .error = "settimegran"},
        {.script = "t = settime(2003)\nsettimegran(t, 0)", .error = "settimegran: second arg 1..7"},
        {.script = "t = settime(2003)\nsettimegran(t, 8)", .error = "settimegran: second arg 1..7"},
        {.script = "t = settime(2003)\nsettimegran(t)", .error = "settimegran: Must be 2"},
        {.script = "settimegran(1, 1)", .error = "settimegran: first argument"},
        {.script = "t = settime(2003)\nsettimegran(t, \"a\")",
         .error = "settimegran: second argument"},
        {.script = "t = settime(2003)\nsettimezero(t)", .error = "settimezero: Must be 2"},
        {.script = "settimezero(\"a\", 1)", .error = "settimezero: first argument"},
        {.script = "t = settime(2003)\nsettimezero(t, \"a\")",
         .error = "settimezero: second argument"},
    });
    // A refused granularity leaves the array as it was.
    Session s;
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s.run("t = settime(2003, 4, 5)\nsettimegran(t, 6)").hasError());
    EXPECT_EQ(zble2e::Script(s, "ndayofmonth(t)\nnmonth(t)").output(),
              Scalar("dayofmonth", 5) + Scalar("month", 4));
    EXPECT_EQ(s.finish(), 0);
}

TEST(TimeE2E, Now) {
    RunCases({
        {.script = "getnow(5)", .error = "now"},
        {.script = "getnow(7)", .error = "Granulation not supported"},
        {.script = "getnow(0)", .error = "getnow: first argument 1..7"},
        {.script = "getnow(8)", .error = "getnow: first argument 1..7"},
        {.script = "getnow(1, 2)", .error = "getnow: Must be between 0 or 1"},
        {.script = "getnow(\"a\")", .error = "getnow: first argument"},
        {.script = "getlocalnow(6)", .error = "now"},
        {.script = "getlocalnow(9)", .error = "getlocalnow: first argument 1..7"},
        {.script = "getlocalnow(1, 2)", .error = "getlocalnow: Must be between 0 or 1"},
        {.script = "getlocalnow(\"a\")", .error = "getlocalnow: first argument"},
        {.script = "t = getnow(1.9)\nnsecond(t) >= 0\nt = getlocalnow(2)\nnsecond(t)",
         .output = Scalar("_tmp", 1) + Scalar("second", 0)},
    });
    // Today's date in universal time, read before and after the call.
    Session s;
    ASSERT_TRUE(s.ok());
    const year_month_day before{floor<days>(system_clock::now())};
    const std::string out =
        zble2e::Script(s, "t = getnow()\nnyear(t)\nnmonth(t)\nndayofmonth(t)\nnhour(t)").output();
    const year_month_day after{floor<days>(system_clock::now())};
    auto expected = [](year_month_day d) {
        return Scalar("year", static_cast<int>(d.year())) +
               Scalar("month", static_cast<unsigned>(d.month())) +
               Scalar("dayofmonth", static_cast<unsigned>(d.day())) + Scalar("hour", 0);
    };
    EXPECT_TRUE(out == expected(before) || out == expected(after)) << out;
    // At second granularity: the seconds since 1970 agree with the clock.
    const auto t0 = floor<seconds>(system_clock::now());
    const std::string secs =
        zble2e::Script(s, "t = getnow(1)\nnyear(t)\nnhour(t) * 3600 + nminute(t) * 60 + nsecond(t)")
            .output();
    const auto t1 = floor<seconds>(system_clock::now());
    bool matched = false;
    for (auto t = t0; t <= t1 && !matched; t += seconds{1}) {
        const auto day = floor<days>(t);
        matched = secs == Scalar("year", static_cast<int>(year_month_day{day}.year())) +
                              Scalar("_tmp", static_cast<double>((t - day).count()));
    }
    EXPECT_TRUE(matched) << secs;
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
