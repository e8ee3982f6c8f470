// Time arrays and the calendar.
//
// A time array (ZblTime) is an array of 32-bit counts of one unit, its
// granularity (seconds, minutes, hours or days), from midnight at the start
// of its zero day. The zero day is a Julian day number: day 0 is 1 January
// 4713 BC of the Julian calendar, day 2440588 is 1 January 1970.
//
// Calendar: dates from day 2361222 (14 September 1752) on are Gregorian,
// earlier dates Julian; the day before the switch is 2 September 1752. The
// Gregorian calendar here has one rule beyond the usual: a year divisible by
// 4000 is a common year (28 February 4000 is followed by 1 March 4000).
//
// Splitting a value v of granularity g (U units per day) into a date and a
// time of day always uses floor division: the day is zero day + floor(v / U)
// and the time of day the non-negative remainder, so a time before the zero
// day falls on an earlier day and still has hours 0 to 23.
//
// Every value is computed in 64 bits first. A time that does not fit in the
// 32-bit element records error 27 "Time error" and leaves the target as it
// was; nothing wraps. Failures are recorded in globalError (the first error
// wins); nothing throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "otxtstream.h"
#include "xarray.h"
#include "xchar.h"
#include "xindex.h"
#include "zbltypes.h"

namespace zbl {

// Time units. 0 to 3 can be the granularity of a time array; all seven can
// be the step unit of ZblTime::fill.
enum XGran : int {
    XSecond = 0,
    XMinute = 1,
    XHour = 2,
    XDay = 3,
    XWeek = 4,   // 7 days
    XMonth = 5,  // calendar months
    XYear = 6,   // calendar years
};

// First Gregorian day (14 September 1752); every operation of the time
// arrays passes it to the converters below.
inline constexpr zbllong kGregorianSwitch = 2361222;
// Day number of 1 January 1970, the default zero day.
inline constexpr zbllong kZeroDay1970 = 2440588;
// Type code of a time array body in the old X array stream.
inline constexpr int kTypeTime = 769;

// ---- calendar conversion ----------------------------------------------------

// A calendar date with 64-bit fields: the converters' own record. month is
// 1..12, mday 1..31, wday 0 (Sunday) .. 6, yday 0-based.
struct ZblDate {
    std::int64_t year = 0;
    int month = 1;
    int mday = 1;
    int wday = 0;
    int yday = 0;
};

// Day number of a date given as year, 0-based month and day of month; month
// and day may lie outside their usual ranges and carry over (month 12 is
// January of the next year, month -1 December of the year before, day 0 the
// last day of the month before). A date before the switch day sw, read in
// the Gregorian calendar, is read in the Julian calendar. Exact in 64 bits
// for |year|, |month0| < 2^40 and |mday| < 2^50.
std::int64_t DayNumber(std::int64_t year, std::int64_t month0, std::int64_t mday, std::int64_t sw);

// Date of a day number (Gregorian from sw on, Julian before), with weekday
// and day of the year (counted from 1 January of the date's year as
// DayNumber reads it). Exact for |day| < 2^50.
ZblDate DateOfDay(std::int64_t day, std::int64_t sw);

// The same conversions on the standard broken-down record (tm_year is the
// year minus 1900, tm_mon 0-based).
//
// _juldnj: the day number of the record's year, month and day of month
// (which may lie outside their ranges, see DayNumber). A day number beyond
// the 32-bit range records error 27 and gives 0.
zbllong _juldnj(const std::tm* t, zbllong sw);
// julcdj: the date of a day number: year, month, day of month, weekday and
// day of the year; second, minute, hour and the daylight flag are 0.
std::tm julcdj(zbllong day, zbllong sw);
// juldnj: as _juldnj, and writes the normalised year, month, day of month,
// weekday and day of the year into the record; its time fields stay. On a
// day number beyond the 32-bit range the record is left as it was.
zbllong juldnj(std::tm* t, zbllong sw);

// Weekday names "Sun" .. "Sat" (index 0 to 6).
extern const char* const Sweekday[7];

// Units of granularity g per day (86400, 1440, 24, 1); 0 for a unit that is
// no granularity.
std::int64_t UnitsPerDay(int g);

// ---- time arrays -------------------------------------------------------------

class ZblTime : public ZblArray<zbllong> {
  public:
    // Shape all ones (count 1) without a block, granularity seconds, zero
    // day 1 January 1970.
    ZblTime() noexcept = default;
    // Array of the shape (ZblArray's rules: an empty shape records error 1,
    // a too large one error 2), elements 0.
    explicit ZblTime(const ZblIndex& shape) : ZblArray<zbllong>(shape) {}
    explicit ZblTime(zbllong e0, zbllong e1 = 1, zbllong e2 = 1, zbllong e3 = 1, zbllong e4 = 1,
                     zbllong e5 = 1, zbllong e6 = 1, zbllong e7 = 1)
        : ZblArray<zbllong>(e0, e1, e2, e3, e4, e5, e6, e7) {}
    // Copy of the long array's shape and elements as seconds from the
    // default zero day.
    explicit ZblTime(const ZblArray<zbllong>& values) : ZblArray<zbllong>(values) {}

    ZblTime(const ZblTime&) = default;
    ZblTime(ZblTime&&) noexcept = default;
    ZblTime& operator=(const ZblTime&) = default;
    ZblTime& operator=(ZblTime&&) noexcept = default;
    ~ZblTime() = default;

    // ---- settings -----------------------------------------------------------

    // Sets the granularity; anything but 0..3 records error 16
    // "settimegran" and leaves it unchanged. The values are not converted.
    void SetZblTimeGran(XGran g);
    // Sets the zero day, unchecked; the values stay and so move in time.
    void SetZblTimeZero(zbllong zero) noexcept { zero_ = zero; }
    XGran GetZblTimeGran() const noexcept { return gran_; }
    zbllong GetZblTimeZero() const noexcept { return zero_; }

    // ---- building -----------------------------------------------------------

    // Takes the shape and a copy of the values of the long array, and the
    // granularity; the zero day stays. A granularity other than 0..3 records
    // error 16 "time" and leaves the array unchanged.
    ZblTime& time(const ZblArray<zbllong>& values, XGran g);

    // Rebuilds the array from calendar parts: years, and optionally months
    // (1..12), days of month (1..31), hours, minutes and seconds (null when
    // not given), all of the years' extents. The granularity becomes the
    // finest unit given (days when only years, months and days are given);
    // the zero day stays.
    //
    // Parts outside their usual range carry over into the next coarser one:
    // month 13 is January of the next year, month 0 December of the year
    // before, day 0 the last day of the month before, day 31 of a 30-day
    // month the first of the next, hour 24 midnight of the next day, second
    // 60 the next minute; negative parts count backwards likewise.
    //
    // Errors, the array unchanged: a part whose extents differ from the
    // years' (searched dimension by dimension, and within a dimension in the
    // order months, days, hours, minutes, seconds) records error 3 "time:
    // layer(year) <> layer(month)" (or day, hour, minute, second); a given
    // part without elements records error 15; a time outside the 32-bit
    // range of the element records error 27.
    ZblTime& time(const ZblArray<zbllong>& years, const ZblArray<zbllong>* months,
                  const ZblArray<zbllong>* days, const ZblArray<zbllong>* hours,
                  const ZblArray<zbllong>* minutes, const ZblArray<zbllong>* seconds);

    // Makes the array one element holding the present time with granularity
    // g and zero day zero, from the clock broken down in UTC (now) or in the
    // local time of the system's time zone (nowlocal). A granularity other
    // than 0..3 records error 16 "now"; a clock that cannot be read or a
    // time outside the 32-bit range records error 27. In both cases the
    // array stays as it was.
    void now(XGran g, zbllong zero);
    void nowlocal(XGran g, zbllong zero);

    // ---- components -----------------------------------------------------------
    // Arrays of this array's shape. An array without a block gives an array
    // of its shape without a block.

    // Texts: the year ("%i"), the month name, the day of month ("%02i"), the
    // weekday name, the hour, minute and second ("%02i"; "00" below the
    // granularity).
    ZblChar year() const;
    ZblChar month() const;
    ZblChar dayofmonth() const;
    ZblChar dayofweek() const;
    ZblChar hour() const;
    ZblChar minute() const;
    ZblChar second() const;
    // Numbers: the year, month 1..12, day of month 1..31, weekday 1 (Sunday)
    // .. 7, hour 0..23, minute and second 0..59 (0 below the granularity).
    ZblArray<zbllong> nyear() const;
    ZblArray<zbllong> nmonth() const;
    ZblArray<zbllong> ndayofmonth() const;
    ZblArray<zbllong> ndayofweek() const;
    ZblArray<zbllong> nhour() const;
    ZblArray<zbllong> nminute() const;
    ZblArray<zbllong> nsecond() const;
    // The raw values.
    ZblArray<zbllong> getlong() const { return ZblArray<zbllong>(*this); }

    // ---- series ------------------------------------------------------------------

    // A new n x 1 time array with this array's granularity and zero day,
    // starting at this array's single element and stepping by `step` units
    // of `unit` (0..6) from element to element. The origin is split into a
    // date and a time of day by floor division. Seconds, minutes, hours,
    // days and weeks advance by exactly i x step units (a unit finer than
    // the granularity does not show); months and years move the calendar
    // date, a day of month beyond the target month's end runs on into the
    // next month, and the following steps start from that normalised date.
    // The time of day is kept.
    //
    // Errors: an origin that is not one element records error 12 "fill :
    // size(origin)<>1" and gives granularity 0, the default zero day and
    // zeros; a unit outside 0..6 records error 16 "fill" and gives zeros; a
    // time outside the 32-bit range records error 27 and gives zeros; n below
    // 1 follows the array rules (error 1 for 0, error 2 for a negative n) and
    // gives an array without a block.
    ZblTime fill(XGran unit, zbllong n, zbllong step) const;

    // ---- output ------------------------------------------------------------------

    // Prints the array as a table of dates and times in the layout of the
    // other array printers (xprint.h): each element as year ("%5i"), month
    // ("%2i"), day ("%2i"), hour, minute and second ("%02i"), each followed
    // by a blank. The format argument is not used. A null target writes to
    // standard error. An array without elements records error 15.
    void mdump(const char* format, Zblostream* target, const char* name, int layerflag) const;

    // Writes one body of the old X array stream: type code 769, the count 8,
    // the eight extents, the granularity, the zero day and the values, all as
    // 32-bit little-endian words. An array without elements records error 15
    // and writes nothing; a failed write records error 7. Returns 0.
    int WriteXArray(std::FILE* f) const;

  private:
    enum class Field { kYear, kMonth, kMday, kWday, kHour, kMinute, kSecond };
    ZblArray<zbllong> Numbers(Field field) const;
    ZblChar Texts(Field field) const;
    // Makes the array one element from a broken-down clock reading.
    void SetNow(XGran g, zbllong zero, bool local, const char* op);

    XGran gran_ = XSecond;
    zbllong zero_ = kZeroDay1970;
};

}  // namespace zbl
