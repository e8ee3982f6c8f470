#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "otxtstream.h"
#include "property.h"
#include "xstring.h"
#include "xtime.h"
#include "zblerror.h"

using namespace zbl;
namespace chr = std::chrono;

namespace {

constexpr std::int64_t kSw = kGregorianSwitch;

// Days from 1 January 1970 to a proleptic Gregorian date, by <chrono>.
std::int64_t Days(int y, unsigned m, unsigned d) {
    return chr::sys_days{chr::year{y} / chr::month{m} / chr::day{d}}.time_since_epoch().count();
}
// Seconds from 1970-01-01 00:00:00 to a Gregorian date and time (may exceed 32 bits).
std::int64_t Secs(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
    return Days(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss;
}

ZblArray<zbllong> Longs(const std::vector<zbllong>& v, const ZblIndex& shape) {
    ZblArray<zbllong> a(shape);
    for (std::size_t k = 0; k < v.size(); ++k) a[static_cast<zbllong>(k)] = v[k];
    return a;
}
ZblArray<zbllong> Col(const std::vector<zbllong>& v) {
    return Longs(v, ZblIndex(static_cast<zbllong>(v.size())));
}
std::vector<zbllong> Values(const ZblArray<zbllong>& a) {
    std::vector<zbllong> v;
    for (zbllong k = 0; a.hasdata() && k < a.size(); ++k) v.push_back(a[k]);
    return v;
}
std::vector<std::string> Texts(const ZblChar& a) {
    std::vector<std::string> v;
    for (zbllong k = 0; a.hasdata() && k < a.size(); ++k) v.push_back(a[k].tostr());
    return v;
}
ZblTime TimeOf(const std::vector<zbllong>& v, XGran g, zbllong zero = kZeroDay1970) {
    ZblTime t;
    t.time(Col(v), g);
    t.SetZblTimeZero(zero);
    return t;
}

// Steps a proleptic Julian-calendar date by one day, forwards or backwards.
struct JulianDate {
    std::int64_t y;
    int m, d;
    static int Length(std::int64_t y, int m) {
        static const int kLen[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = ((y % 4) + 4) % 4 == 0;
        return m == 2 && leap ? 29 : kLen[m - 1];
    }
    void Next() {
        if (++d > Length(y, m)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    void Prev() {
        if (--d < 1) {
            if (--m < 1) {
                m = 12;
                --y;
            }
            d = Length(y, m);
        }
    }
};

class Time : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        Defaults();
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        Defaults();
    }
    static void Defaults() {
        property.setProperty("outheadline", "\r\nContents of %s\r\n\r\n", 0);
        property.setProperty("outlineno", "[%*li,] ", 0);
        property.setProperty("outlayerline", "[,,%li,%li,%li,%li,%li,%li]\r\n", 0);
        property.setProperty("outmaxdata", "2048", 0);
    }
    // Error pending with this code and a text ending in `tail`.
    static void ExpectError(zbllong code, const std::string& tail) {
        ASSERT_EQ(globalError.isSet, 1);
        EXPECT_EQ(globalError.code, code);
        const std::string t = ErrorText();
        EXPECT_TRUE(t.size() >= tail.size() &&
                    t.compare(t.size() - tail.size(), tail.size(), tail) == 0)
            << t;
        globalError.Clear();
    }
    static std::string Dump(const ZblTime& t, const char* name, int layerflag = 1) {
        Zblostream s;
        t.mdump(nullptr, &s, name, layerflag);
        return std::string(s.ptr(), s.len());
    }
    // The seven number components of element k.
    static std::vector<zbllong> Fields(const ZblTime& t, zbllong k = 0) {
        return {t.nyear()[k], t.nmonth()[k],  t.ndayofmonth()[k], t.ndayofweek()[k],
                t.nhour()[k], t.nminute()[k], t.nsecond()[k]};
    }
};

// ---- calendar --------------------------------------------------------------------

// Every day from the switch to the last day of 3999 against <chrono>'s
// proleptic Gregorian calendar, both directions, with weekday and day of year.
TEST_F(Time, GregorianDaysAgreeWithChrono) {
    const std::int64_t last = kZeroDay1970 + Days(3999, 12, 31);
    int bad = 0;
    for (std::int64_t d = kSw; d <= last && bad < 5; ++d) {
        const chr::sys_days sd{chr::days{d - kZeroDay1970}};
        const chr::year_month_day ymd{sd};
        const int y = static_cast<int>(ymd.year());
        const unsigned m = static_cast<unsigned>(ymd.month());
        const unsigned dd = static_cast<unsigned>(ymd.day());
        const ZblDate x = DateOfDay(d, kSw);
        const bool ok =
            x.year == y && x.month == static_cast<int>(m) && x.mday == static_cast<int>(dd) &&
            x.wday == static_cast<int>(chr::weekday{sd}.c_encoding()) &&
            (y == 1752 || x.yday == (sd - chr::sys_days{chr::year{y} / 1 / 1}).count()) &&
            DayNumber(y, m - 1, dd, kSw) == d;
        if (!ok) {
            ++bad;
            ADD_FAILURE() << "day " << d << " chrono " << y << "-" << m << "-" << dd << " got "
                          << x.year << "-" << x.month << "-" << x.mday << " wday " << x.wday;
        }
    }
}

// From 4000 on, 29 February of every year divisible by 4000 is dropped: walk
// <chrono>'s dates and expect one day number per date that remains.
TEST_F(Time, FourThousandYearRule) {
    std::int64_t expect = kZeroDay1970 + Days(4000, 1, 1);
    int bad = 0;
    for (chr::sys_days sd = chr::sys_days{chr::year{4000} / 1 / 1};
         sd <= chr::sys_days{chr::year{12001} / 3 / 1} && bad < 5; sd += chr::days{1}) {
        const chr::year_month_day ymd{sd};
        const int y = static_cast<int>(ymd.year());
        const unsigned m = static_cast<unsigned>(ymd.month());
        const unsigned dd = static_cast<unsigned>(ymd.day());
        if (y % 4000 == 0 && m == 2 && dd == 29) continue;
        const ZblDate x = DateOfDay(expect, kSw);
        if (DayNumber(y, m - 1, dd, kSw) != expect || x.year != y || x.month != int(m) ||
            x.mday != int(dd) || x.wday != (expect + 1) % 7) {
            ++bad;
            ADD_FAILURE() << y << "-" << m << "-" << dd << " expected day " << expect;
        }
        ++expect;
    }
    // After the dropped day the weekdays run on: 1 March 4000 is the day
    // after Monday 28 February, a Tuesday.
    const ZblDate march1 = DateOfDay(kZeroDay1970 + Days(4000, 2, 28) + 1, kSw);
    EXPECT_EQ(march1.month * 100 + march1.mday, 301);
    EXPECT_EQ(march1.wday, 2);
}

// Before the switch: the Julian calendar, walked day by day from Julian day 0
// (1 January 4713 BC, a Monday) up to 2 September 1752 and a million days back.
TEST_F(Time, JulianDaysAgreeWithDayByDayWalk) {
    int bad = 0;
    JulianDate fwd{-4712, 1, 1};
    for (std::int64_t d = 0; d < kSw && bad < 5; ++d, fwd.Next()) {
        const ZblDate x = DateOfDay(d, kSw);
        if (x.year != fwd.y || x.month != fwd.m || x.mday != fwd.d ||
            DayNumber(fwd.y, fwd.m - 1, fwd.d, kSw) != d || x.wday != (d + 1) % 7) {
            ++bad;
            ADD_FAILURE() << "day " << d << " walk " << fwd.y << "-" << fwd.m << "-" << fwd.d;
        }
    }
    EXPECT_EQ(fwd.y * 10000 + fwd.m * 100 + fwd.d, 17520903);  // the walk went on to 3 Sep
    JulianDate back{-4712, 1, 1};
    for (std::int64_t d = 0; d > -1000000 && bad < 5; --d, back.Prev()) {
        const ZblDate x = DateOfDay(d, kSw);
        if (x.year != back.y || x.month != back.m || x.mday != back.d ||
            DayNumber(back.y, back.m - 1, back.d, kSw) != d) {
            ++bad;
            ADD_FAILURE() << "day " << d << " walk " << back.y << "-" << back.m << "-" << back.d;
        }
    }
    EXPECT_EQ(DateOfDay(0, kSw).wday, 1);  // Monday
}

// Dates and day numbers are inverse over the whole 32-bit day range, also
// through the broken-down-record interface.
TEST_F(Time, RoundTripOverTheWholeDayRange) {
    int bad = 0;
    for (std::int64_t d = INT32_MIN; d <= INT32_MAX && bad < 5; d += 4099) {
        const std::tm t = julcdj(static_cast<zbllong>(d), kSw);
        std::tm u = t;
        const bool ok = t.tm_mon >= 0 && t.tm_mon < 12 && t.tm_mday >= 1 && t.tm_mday <= 31 &&
                        t.tm_wday >= 0 && t.tm_wday < 7 && t.tm_yday >= 0 && t.tm_yday < 366 &&
                        _juldnj(&t, kSw) == d && juldnj(&u, kSw) == d && u.tm_yday == t.tm_yday &&
                        t.tm_hour == 0 && t.tm_isdst == 0;
        if (!ok) {
            ++bad;
            ADD_FAILURE() << "day " << d;
        }
    }
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(Time, CalendarLandmarks) {
    struct Case {
        int y, m, d;         // as given (may not exist)
        zbllong day;         // expected day number
        int ny, nm, nd, wd;  // normalised date and weekday
    };
    const Case cases[] = {
        {1970, 1, 1, 2440588, 1970, 1, 1, 4},
        {1752, 9, 14, 2361222, 1752, 9, 14, 4},
        {1752, 9, 2, 2361221, 1752, 9, 2, 3},
        // Inside the gap: read in the Julian calendar, ten days after the switch.
        {1752, 9, 13, 2361232, 1752, 9, 24, 0},
        {2000, 2, 29, static_cast<zbllong>(kZeroDay1970 + Days(2000, 2, 29)), 2000, 2, 29, 2},
        {1900, 2, 29, static_cast<zbllong>(kZeroDay1970 + Days(1900, 3, 1)), 1900, 3, 1, 4},
        // 29 February 4000 does not exist: 1 March follows 28 February directly.
        {4000, 2, 29, static_cast<zbllong>(kZeroDay1970 + Days(4000, 2, 28) + 1), 4000, 3, 1, 2},
        {2003, 14, 0, static_cast<zbllong>(kZeroDay1970 + Days(2004, 1, 31)), 2004, 1, 31, 6},
        {2003, -1, 1, static_cast<zbllong>(kZeroDay1970 + Days(2002, 11, 1)), 2002, 11, 1, 5},
    };
    for (const Case& c : cases) {
        std::tm t{};
        t.tm_year = c.y - 1900;
        t.tm_mon = c.m - 1;
        t.tm_mday = c.d;
        t.tm_hour = 7;
        EXPECT_EQ(_juldnj(&t, kSw), c.day) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(juldnj(&t, kSw), c.day);
        EXPECT_EQ(t.tm_year + 1900, c.ny);
        EXPECT_EQ(t.tm_mon + 1, c.nm);
        EXPECT_EQ(t.tm_mday, c.nd);
        EXPECT_EQ(t.tm_wday, c.wd);
        EXPECT_EQ(t.tm_hour, 7);  // time fields stay
    }
    // Day of the year in 1752 counts from the Julian 1 January: 14 September
    // is 3 September in the Julian calendar, day 246 of the leap year.
    EXPECT_EQ(julcdj(2361222, kSw).tm_yday, 246);
    // A date whose day number leaves the 32-bit range.
    std::tm big{};
    big.tm_year = 2000000000;
    big.tm_mday = 1;
    EXPECT_EQ(juldnj(&big, kSw), 0);
    EXPECT_EQ(big.tm_year, 2000000000);
    ExpectError(27, "juldnj : date out of range");
}

// ---- construction and settings ------------------------------------------------------

TEST_F(Time, ConstructionAndSettings) {
    const ZblTime t(Col({5, -7}));
    EXPECT_EQ(t.GetZblTimeGran(), XSecond);
    EXPECT_EQ(t.GetZblTimeZero(), kZeroDay1970);
    EXPECT_EQ(Values(t.getlong()), (std::vector<zbllong>{5, -7}));
    EXPECT_EQ(ZblTime(ZblIndex(2, 3)).size(), 6);

    ZblTime u = t;
    u.SetZblTimeGran(XHour);
    u.SetZblTimeZero(100);
    const ZblTime v = u;  // copies keep granularity and zero day
    EXPECT_EQ(v.GetZblTimeGran(), XHour);
    EXPECT_EQ(v.GetZblTimeZero(), 100);

    for (int g : {4, 5, 6, 7, -1}) {
        u.SetZblTimeGran(static_cast<XGran>(g));
        ExpectError(16, "settimegran");
        EXPECT_EQ(u.GetZblTimeGran(), XHour);
    }
    u.time(Col({1, 2, 3}), XMonth);
    ExpectError(16, "time");
    EXPECT_EQ(Values(u), (std::vector<zbllong>{5, -7}));
    EXPECT_EQ(u.GetZblTimeGran(), XHour);
    u.time(Col({1, 2, 3}), XDay);
    EXPECT_EQ(Values(u), (std::vector<zbllong>{1, 2, 3}));
    EXPECT_EQ(u.GetZblTimeGran(), XDay);
    EXPECT_EQ(u.GetZblTimeZero(), 100);  // the zero day stays
}

// ---- components ----------------------------------------------------------------------

TEST_F(Time, ComponentsAtEveryGranularity) {
    struct Case {
        XGran g;
        zbllong v;
        std::vector<zbllong> fields;  // year month day weekday hour minute second
    };
    const Case cases[] = {
        {XSecond, 0, {1970, 1, 1, 5, 0, 0, 0}},
        {XMinute, 0, {1970, 1, 1, 5, 0, 0, 0}},
        {XHour, 0, {1970, 1, 1, 5, 0, 0, 0}},
        {XDay, 0, {1970, 1, 1, 5, 0, 0, 0}},
        // One unit before the zero day: the day before, at the end of the day.
        {XSecond, -1, {1969, 12, 31, 4, 23, 59, 59}},
        {XMinute, -1, {1969, 12, 31, 4, 23, 59, 0}},
        {XHour, -1, {1969, 12, 31, 4, 23, 0, 0}},
        {XDay, -1, {1969, 12, 31, 4, 0, 0, 0}},
        {XSecond, static_cast<zbllong>(Secs(2003, 5, 17, 13, 45, 9)), {2003, 5, 17, 7, 13, 45, 9}},
        {XMinute,
         static_cast<zbllong>(Secs(1815, 6, 18, 11, 35) / 60),
         {1815, 6, 18, 1, 11, 35, 0}},
        {XSecond, INT32_MIN, {1901, 12, 13, 6, 20, 45, 52}},
        {XDay, static_cast<zbllong>(Days(2400, 2, 29)), {2400, 2, 29, 3, 0, 0, 0}},
        // Before the switch: the Julian calendar.
        {XDay, 2361221 - kZeroDay1970, {1752, 9, 2, 4, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fields(TimeOf({c.v}, c.g)), c.fields) << "g " << c.g << " v " << c.v;
    }
    // Texts of -1 seconds.
    const ZblTime t = TimeOf({-1}, XSecond);
    const std::vector<std::string> texts = {
        Texts(t.year())[0], Texts(t.month())[0],  Texts(t.dayofmonth())[0], Texts(t.dayofweek())[0],
        Texts(t.hour())[0], Texts(t.minute())[0], Texts(t.second())[0]};
    EXPECT_EQ(texts, (std::vector<std::string>{"1969", "Dec", "31", "Wed", "23", "59", "59"}));
    // Day granularity texts below the day, and small numbers with two digits.
    const ZblTime d = TimeOf({static_cast<zbllong>(Days(2003, 1, 5))}, XDay);
    EXPECT_EQ(Texts(d.hour())[0], "00");
    EXPECT_EQ(Texts(d.second())[0], "00");
    EXPECT_EQ(Texts(d.dayofmonth())[0], "05");
    EXPECT_EQ(Texts(d.month())[0], "Jan");
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(Time, ComponentsKeepTheShapeAndFollowTheZeroDay) {
    std::vector<zbllong> v;
    for (int k = 0; k < 6; ++k) v.push_back(static_cast<zbllong>(Days(2003, 12, 30) + k));
    ZblTime t;
    t.time(Longs(v, ZblIndex(2, 3)), XDay);
    const ZblChar months = t.month();
    EXPECT_TRUE(months.getdim() == ZblIndex(2, 3));
    EXPECT_EQ(Texts(months), (std::vector<std::string>{"Dec", "Dec", "Jan", "Jan", "Jan", "Jan"}));
    EXPECT_EQ(Texts(t.year()),
              (std::vector<std::string>{"2003", "2003", "2004", "2004", "2004", "2004"}));
    EXPECT_EQ(Values(t.ndayofmonth()), (std::vector<zbllong>{30, 31, 1, 2, 3, 4}));
    EXPECT_TRUE(t.nyear().getdim() == ZblIndex(2, 3));
    // One more zero day moves every time one day later.
    t.SetZblTimeZero(kZeroDay1970 + 1);
    EXPECT_EQ(Values(t.ndayofmonth()), (std::vector<zbllong>{31, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Values(t.ndayofweek()), (std::vector<zbllong>{4, 5, 6, 7, 1, 2}));
    // An array without a block gives results of its shape without a block.
    const ZblTime none;
    EXPECT_EQ(none.nyear().getptr(), nullptr);
    EXPECT_EQ(none.month().getptr(), nullptr);
    EXPECT_EQ(globalError.isSet, 0);
}

// A text component names a few texts from many elements: each element
// holds one reference of its text (released with the result), over more
// than one stop block and with years that come back after others.
TEST_F(Time, TextComponentsHoldOneReferencePerElement) {
    std::vector<zbllong> v;
    for (int k = 0; k < 200000; ++k) {
        const std::int64_t s =
            Secs(1900 + (k * 37) % 300, 1 + k % 12, 1 + k % 28, k % 24, (k * 7) % 60);
        v.push_back(static_cast<zbllong>(s / 60));
    }
    const ZblTime t = TimeOf(v, XMinute);
    const std::vector<zbllong> years = Values(t.nyear());
    ZblChar (ZblTime::*const fields[])()
        const = {&ZblTime::year, &ZblTime::month,  &ZblTime::dayofmonth, &ZblTime::dayofweek,
                 &ZblTime::hour, &ZblTime::minute, &ZblTime::second};
    for (auto field : fields) {
        std::map<zblulong, zblulong> named, held;
        {
            const ZblChar r = (t.*field)();
            ASSERT_EQ(r.size(), 200000);
            if (field == &ZblTime::year) {
                for (zbllong k = 0; k < r.size(); ++k)
                    ASSERT_EQ(r[k].tostr(), std::to_string(years[static_cast<std::size_t>(k)]));
            }
            for (zbllong k = 0; k < r.size(); ++k) ++named[r[k].handle()];
            for (const auto& [h, n] : named) held[h] = zorbelbase.links(h);
        }
        for (const auto& [h, n] : named) EXPECT_EQ(held[h] - zorbelbase.links(h), n);
    }
    EXPECT_EQ(globalError.isSet, 0);
}

// ---- building from calendar parts ------------------------------------------------------

TEST_F(Time, BuildFromParts) {
    const std::int64_t d2003 = Days(2003, 1, 1);
    ZblTime t;
    t.time(Col({2003, 1970, 1969}), nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(t.GetZblTimeGran(), XDay);
    EXPECT_EQ(Values(t), (std::vector<zbllong>{static_cast<zbllong>(d2003), 0, -365}));

    const ZblArray<zbllong> y = Col({2003}), one = Col({1}), zero = Col({0});
    t.time(y, &one, &one, &zero, &zero, &one);
    EXPECT_EQ(t.GetZblTimeGran(), XSecond);
    EXPECT_EQ(Values(t), (std::vector<zbllong>{static_cast<zbllong>(d2003 * 86400 + 1)}));
    const ZblArray<zbllong> twelve = Col({12});
    t.time(y, &one, &one, &twelve, nullptr, nullptr);
    EXPECT_EQ(t.GetZblTimeGran(), XHour);
    EXPECT_EQ(Values(t), (std::vector<zbllong>{static_cast<zbllong>(d2003 * 24 + 12)}));
    // Minutes without hours: minute granularity, hour 0.
    const ZblArray<zbllong> two = Col({2}), three = Col({3}), m75 = Col({75});
    t.time(y, &two, &three, nullptr, &m75, nullptr);
    EXPECT_EQ(t.GetZblTimeGran(), XMinute);
    EXPECT_EQ(Values(t),
              (std::vector<zbllong>{static_cast<zbllong>(Days(2003, 2, 3) * 1440 + 75)}));
    // Another zero day.
    t.SetZblTimeZero(kZeroDay1970 + 10);
    t.time(Col({1970}), nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Values(t), (std::vector<zbllong>{-10}));
    EXPECT_EQ(globalError.isSet, 0);
}

// Parts outside their ranges carry over into the next coarser part.
TEST_F(Time, BuildFromPartsCarriesOver) {
    struct Case {
        zbllong y, mo, d, h, mi, s;
        std::int64_t expect;  // seconds since 1970
    };
    const Case cases[] = {
        {2003, 13, 1, 0, 0, 0, Secs(2004, 1, 1)},
        {2003, 25, 1, 0, 0, 0, Secs(2005, 1, 1)},
        {2003, 0, 1, 0, 0, 0, Secs(2002, 12, 1)},
        {2003, -11, 1, 0, 0, 0, Secs(2002, 1, 1)},
        {2003, 3, 0, 0, 0, 0, Secs(2003, 2, 28)},
        {2004, 3, 0, 0, 0, 0, Secs(2004, 2, 29)},
        {2003, 4, 31, 0, 0, 0, Secs(2003, 5, 1)},
        {2003, 1, 1, 24, 0, 0, Secs(2003, 1, 2)},
        {2003, 1, 1, 0, 0, 60, Secs(2003, 1, 1, 0, 1, 0)},
        {2003, 1, 1, 0, 61, 61, Secs(2003, 1, 1, 1, 2, 1)},
        {2003, 1, 1, -1, 0, 0, Secs(2002, 12, 31, 23)},
        {2003, 1, 1, 0, 0, -1, Secs(2002, 12, 31, 23, 59, 59)},
    };
    for (const Case& c : cases) {
        const ZblArray<zbllong> y = Col({c.y}), mo = Col({c.mo}), d = Col({c.d}), h = Col({c.h}),
                                mi = Col({c.mi}), s = Col({c.s});
        ZblTime t;
        t.time(y, &mo, &d, &h, &mi, &s);
        EXPECT_EQ(Values(t), (std::vector<zbllong>{static_cast<zbllong>(c.expect)}))
            << c.y << " " << c.mo << " " << c.d << " " << c.h << " " << c.mi << " " << c.s;
    }
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(Time, BuildFromPartsErrorsLeaveTheArray) {
    const ZblTime before = TimeOf({42, 43}, XHour);
    auto unchanged = [&](const ZblTime& t) {
        EXPECT_EQ(Values(t), (std::vector<zbllong>{42, 43}));
        EXPECT_EQ(t.GetZblTimeGran(), XHour);
    };
    const ZblArray<zbllong> y2 = Col({2003, 2004}), a2 = Col({1, 2}), a3 = Col({1, 2, 3});
    const ZblArray<zbllong> row2 = Longs({1, 2}, ZblIndex(1, 2)),
                            sq = Longs({1, 2, 3, 4}, ZblIndex(2, 2));
    struct Case {
        const ZblArray<zbllong>* parts[5];
        const char* name;
    };
    // Dimension by dimension, and within one in the order of the parts: a
    // mismatch of the days in dimension 0 is found before one of the months
    // in dimension 1.
    const Case cases[] = {
        {{&a3, nullptr, nullptr, nullptr, nullptr}, "month"},
        {{&a2, &a3, nullptr, nullptr, nullptr}, "day"},
        {{nullptr, nullptr, &a3, nullptr, nullptr}, "hour"},
        {{&a2, &a2, &a2, &row2, nullptr}, "minute"},
        {{nullptr, nullptr, nullptr, nullptr, &row2}, "second"},
        {{&sq, &a3, nullptr, nullptr, nullptr}, "day"},
    };
    for (const Case& c : cases) {
        ZblTime t = before;
        t.time(y2, c.parts[0], c.parts[1], c.parts[2], c.parts[3], c.parts[4]);
        ExpectError(3, std::string("time: layer(year) <> layer(") + c.name + ")");
        unchanged(t);
    }
    // A part without elements.
    ZblTime t = before;
    const ZblArray<zbllong> noblock;
    const ZblArray<zbllong> y1 = Col({2003});
    t.time(y1, &noblock, nullptr, nullptr, nullptr, nullptr);
    ExpectError(15, "time : part without elements");
    unchanged(t);
}

// At second granularity from 1970 the 32-bit element ends on 19 January 2038
// 03:14:07 and begins on 13 December 1901 20:45:52; beyond, nothing wraps.
TEST_F(Time, BuildFromPartsOutOfRange) {
    struct Case {
        zbllong y, mo, d, h, mi, s;
        bool fits;
    };
    const Case cases[] = {
        {2038, 1, 19, 3, 14, 7, true},    {2038, 1, 19, 3, 14, 8, false},
        {1901, 12, 13, 20, 45, 52, true}, {1901, 12, 13, 20, 45, 51, false},
        {2100, 1, 1, 0, 0, 0, false},     {2003, 1, 1, 0, 0, INT32_MAX, false},
    };
    for (const Case& c : cases) {
        const ZblArray<zbllong> y = Col({c.y}), mo = Col({c.mo}), d = Col({c.d}), h = Col({c.h}),
                                mi = Col({c.mi}), s = Col({c.s});
        ZblTime t = TimeOf({42}, XHour);
        t.time(y, &mo, &d, &h, &mi, &s);
        if (c.fits) {
            EXPECT_EQ(globalError.isSet, 0);
            EXPECT_EQ(std::int64_t{t[0]}, Secs(c.y, c.mo, c.d, c.h, c.mi, c.s));
        } else {
            ExpectError(27, "time : date out of range");
            EXPECT_EQ(Values(t), (std::vector<zbllong>{42}));
        }
    }
    // Days reach much further, but not to any year.
    ZblTime t;
    t.time(Col({INT32_MAX}), nullptr, nullptr, nullptr, nullptr, nullptr);
    ExpectError(27, "time : date out of range");
}

// ---- series ---------------------------------------------------------------------------------

TEST_F(Time, FillSeries) {
    auto day = [](int y, unsigned m, unsigned d) { return static_cast<zbllong>(Days(y, m, d)); };
    auto sec = [](int y, unsigned m, unsigned d, int hh, int mm, int ss) {
        return static_cast<zbllong>(Secs(y, m, d, hh, mm, ss));
    };
    struct Case {
        XGran g;
        zbllong origin;
        XGran unit;
        zbllong n, step;
        std::vector<zbllong> expect;
    };
    const Case cases[] = {
        {XDay, day(2003, 1, 30), XDay, 3, 2, {day(2003, 1, 30), day(2003, 2, 1), day(2003, 2, 3)}},
        {XDay,
         day(2003, 1, 31),
         XMonth,
         3,
         1,
         {day(2003, 1, 31), day(2003, 3, 3), day(2003, 4, 3)}},
        {XDay,
         day(2004, 1, 31),
         XMonth,
         3,
         1,
         {day(2004, 1, 31), day(2004, 3, 2), day(2004, 4, 2)}},
        {XDay,
         day(2003, 1, 15),
         XMonth,
         3,
         1,
         {day(2003, 1, 15), day(2003, 2, 15), day(2003, 3, 15)}},
        {XDay,
         day(2003, 1, 15),
         XYear,
         3,
         10,
         {day(2003, 1, 15), day(2013, 1, 15), day(2023, 1, 15)}},
        {XDay, day(2004, 2, 29), XYear, 2, 1, {day(2004, 2, 29), day(2005, 3, 1)}},
        {XDay,
         day(2003, 12, 25),
         XWeek,
         3,
         1,
         {day(2003, 12, 25), day(2004, 1, 1), day(2004, 1, 8)}},
        {XDay, day(2003, 3, 1), XMonth, 3, -1, {day(2003, 3, 1), day(2003, 2, 1), day(2003, 1, 1)}},
        // The time of day is kept.
        {XSecond,
         sec(2003, 1, 31, 10, 20, 30),
         XMonth,
         2,
         1,
         {sec(2003, 1, 31, 10, 20, 30), sec(2003, 3, 3, 10, 20, 30)}},
        {XSecond, 100, XSecond, 3, 7, {100, 107, 114}},
        {XMinute, 0, XHour, 3, 5, {0, 300, 600}},
        {XHour, 23, XDay, 2, 1, {23, 47}},
        // A unit finer than the granularity does not show.
        {XDay, 5, XHour, 2, 30, {5, 5}},
        // Before the zero day the origin is split with floor division: one
        // second before 1970 is 31 December 23:59:59, stepped by months.
        {XSecond,
         -1,
         XMonth,
         3,
         1,
         {-1, sec(1970, 1, 31, 23, 59, 59), sec(1970, 3, 3, 23, 59, 59)}},
        {XHour, -25, XDay, 2, 1, {-25, -1}},
    };
    for (const Case& c : cases) {
        const ZblTime origin = TimeOf({c.origin}, c.g, kZeroDay1970);
        const ZblTime r = origin.fill(c.unit, c.n, c.step);
        EXPECT_EQ(globalError.isSet, 0);
        EXPECT_TRUE(r.getdim() == ZblIndex(c.n, 1));
        EXPECT_EQ(r.GetZblTimeGran(), c.g);
        EXPECT_EQ(Values(r), c.expect)
            << "g " << c.g << " origin " << c.origin << " unit " << c.unit;
    }
    // The zero day comes from the origin.
    const ZblTime z = TimeOf({0}, XDay, 2000000).fill(XDay, 2, 1);
    EXPECT_EQ(z.GetZblTimeZero(), 2000000);
    EXPECT_EQ(Values(z), (std::vector<zbllong>{0, 1}));
}

TEST_F(Time, FillErrors) {
    // An origin of two elements: zeros, granularity 0, default zero day.
    const ZblTime two = TimeOf({7, 8}, XHour, 5);
    ZblTime r = two.fill(XDay, 3, 1);
    ExpectError(12, "fill : size(origin)<>1");
    EXPECT_EQ(Values(r), (std::vector<zbllong>{0, 0, 0}));
    EXPECT_EQ(r.GetZblTimeGran(), XSecond);
    EXPECT_EQ(r.GetZblTimeZero(), kZeroDay1970);
    r = ZblTime().fill(XDay, 2, 1);  // no block at all
    ExpectError(12, "fill : size(origin)<>1");

    // Past the end of the 32-bit element: error 27, zeros, nothing wrapped.
    r = TimeOf({INT32_MAX - 1}, XSecond).fill(XSecond, 3, 1);
    ExpectError(27, "fill : date out of range");
    EXPECT_EQ(Values(r), (std::vector<zbllong>{0, 0, 0}));
    r = TimeOf({0}, XSecond).fill(XYear, 3, 60);
    ExpectError(27, "fill : date out of range");
    r = TimeOf({0}, XDay).fill(XYear, 3, INT32_MAX);
    ExpectError(27, "fill : date out of range");

    r = TimeOf({0}, XDay).fill(XDay, 0, 1);  // no rows: the array rule
    EXPECT_EQ(globalError.code, 1);
    EXPECT_EQ(r.getptr(), nullptr);
    globalError.Clear();
}

// ---- the clock -----------------------------------------------------------------------------

TEST_F(Time, NowFollowsTheSystemClock) {
    const auto clockSecs = [] {
        return chr::duration_cast<chr::seconds>(chr::system_clock::now().time_since_epoch())
            .count();
    };
    struct Case {
        XGran g;
        std::int64_t per;  // seconds per unit
    };
    for (const Case& c :
         {Case{XSecond, 1}, Case{XMinute, 60}, Case{XHour, 3600}, Case{XDay, 86400}}) {
        ZblTime t;
        const std::int64_t a = clockSecs();
        t.now(c.g, kZeroDay1970);
        const std::int64_t b = clockSecs();
        ASSERT_EQ(globalError.isSet, 0);
        EXPECT_EQ(t.size(), 1);
        EXPECT_EQ(t.GetZblTimeGran(), c.g);
        // The engine's clock may be the coarse one, which lags the precise
        // clock by up to a tick: at a second boundary it still shows the
        // second before.
        EXPECT_GE(std::int64_t{t[0]}, (a - 1) / c.per);
        EXPECT_LE(std::int64_t{t[0]}, b / c.per);
    }
    // Another zero day: days counted from it.
    ZblTime t;
    const std::int64_t a = (clockSecs() - 1) / 86400;
    t.now(XDay, 0);
    EXPECT_GE(std::int64_t{t[0]}, a + kZeroDay1970);
    EXPECT_LE(std::int64_t{t[0]}, clockSecs() / 86400 + kZeroDay1970);
    EXPECT_EQ(t.GetZblTimeZero(), 0);
}

TEST_F(Time, NowRefusalsLeaveTheArray) {
    ZblTime t = TimeOf({1, 2}, XHour, 77);
    for (int g : {4, 5, 6, 9}) {
        t.now(static_cast<XGran>(g), kZeroDay1970);
        ExpectError(16, "now");
        t.nowlocal(static_cast<XGran>(g), kZeroDay1970);
        ExpectError(16, "now");
    }
    // Seconds since Julian day 0 do not fit in 32 bits.
    t.now(XSecond, 0);
    ExpectError(27, "now : time out of range");
    EXPECT_EQ(Values(t), (std::vector<zbllong>{1, 2}));
    EXPECT_EQ(t.GetZblTimeGran(), XHour);
    EXPECT_EQ(t.GetZblTimeZero(), 77);
}

TEST_F(Time, NowLocalUsesTheTimeZone) {
    const char* old = std::getenv("TZ");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ASSERT_EQ(::setenv("TZ", "XST-5:30", 1), 0);  // 5 h 30 min east of UTC, no summer time
    ZblTime u1, l, u2;
    u1.now(XMinute, kZeroDay1970);
    l.nowlocal(XMinute, kZeroDay1970);
    u2.now(XMinute, kZeroDay1970);
    if (saved)
        ::setenv("TZ", saved->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    ASSERT_EQ(globalError.isSet, 0);
    EXPECT_GE(l[0] - 330, u1[0]);
    EXPECT_LE(l[0] - 330, u2[0]);
}

// ---- output ---------------------------------------------------------------------------------

TEST_F(Time, PrintTable) {
    ZblTime t;
    t.time(Longs({0, -1, static_cast<zbllong>(Secs(2003, 5, 7, 8, 9, 10)), 86400 * 31},
                 ZblIndex(2, 2)),
           XSecond);
    const std::string head = "\r\nContents of t\r\n\r\n";
    EXPECT_EQ(Dump(t, "t"), head +
                                "[1,]  1970  1  1 00 00 00  2003  5  7 08 09 10 \n"
                                "[2,]  1969 12 31 23 59 59  1970  2  1 00 00 00 \n");
    EXPECT_EQ(Dump(t, nullptr).substr(0, 30), "\r\nContents of unnamed object\r\n");

    // Layers, at day granularity (time fields 00).
    ZblTime l;
    l.time(Longs({0, 365}, ZblIndex(1, 1, 2)), XDay);
    EXPECT_EQ(Dump(l, "l"),
              "\r\nContents of l\r\n\r\n"
              "[,,1,1,1,1,1,1]\r\n[1,]  1970  1  1 00 00 00 \n"
              "[,,2,1,1,1,1,1]\r\n[1,]  1971  1  1 00 00 00 \n");
    EXPECT_EQ(Dump(l, "l", 0),
              "\r\nContents of l\r\n\r\n"
              "[1,]  1970  1  1 00 00 00 \n[1,]  1971  1  1 00 00 00 \n");

    // The element limit cuts the table.
    property.setProperty("outmaxdata", "3", 0);
    EXPECT_EQ(Dump(t, "t"), head +
                                "[1,]  1970  1  1 00 00 00  2003  5  7 08 09 10 \n"
                                "[2,]  1969 12 31 23 59 59 \n"
                                "\r\nSorry, this object is too big !!\r\n");
    EXPECT_EQ(globalError.isSet, 0);

    // Nothing to print.
    EXPECT_EQ(Dump(ZblTime(), "e"), "");
    ExpectError(15, "Arraysize <= 0");
}

TEST_F(Time, StreamBody) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ZblTime t = TimeOf({-1, 0x01020304}, XHour, 2440000);
    EXPECT_EQ(t.WriteXArray(f), 0);
    std::rewind(f);
    unsigned char b[64];
    const std::size_t n = std::fread(b, 1, sizeof b, f);
    std::fclose(f);
    ASSERT_EQ(n, 56u);
    auto word = [&](int k) {
        const unsigned char* p = b + 4 * k;
        return static_cast<zbllong>(static_cast<zblulong>(p[0]) | static_cast<zblulong>(p[1]) << 8 |
                                    static_cast<zblulong>(p[2]) << 16 |
                                    static_cast<zblulong>(p[3]) << 24);
    };
    const std::vector<zbllong> expect = {769, 8, 2, 1, 1,       1,  1,
                                         1,   1, 1, 2, 2440000, -1, 0x01020304};
    for (int k = 0; k < 14; ++k) EXPECT_EQ(word(k), expect[k]) << "word " << k;
    EXPECT_EQ(b[52], 0x04);  // little-endian

    std::FILE* g = std::tmpfile();
    ASSERT_NE(g, nullptr);
    ZblTime().WriteXArray(g);
    ExpectError(15, "WriteXArray : array without elements");
    EXPECT_EQ(std::ftell(g), 0);
    std::fclose(g);
}

}  // namespace
