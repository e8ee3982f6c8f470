#include "xtime.h"

#include <algorithm>
#include <initializer_list>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "membudget.h"
#include "xinterrupt.h"
#include "xnan.h"
#include "xpiecewise.h"
#include "xprint.h"
#include "z4time.h"
#include "xstop.h"
#include "zblerror.h"

namespace zbl {

const char* const Sweekday[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

namespace {

// Elements between two questions of the stop test.

// Quotient rounded toward minus infinity and the matching non-negative
// remainder; b > 0.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) noexcept {
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
constexpr std::int64_t FloorMod(std::int64_t a, std::int64_t b) noexcept {
    const std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

constexpr bool FitsElement(std::int64_t v) noexcept {
    return v >= INT32_MIN && v <= INT32_MAX;
}

constexpr bool ValidGran(int g) noexcept {
    return g >= XSecond && g <= XDay;
}

// Days of a 4000-year Gregorian cycle with the 4000-year rule (one day
// short of ten 400-year cycles), of a 400-year cycle, and of a century that
// does not end in a leap day.
constexpr std::int64_t kDays4000 = 1460969;
constexpr std::int64_t kDays400 = 146097;
constexpr std::int64_t kDays100 = 36524;
// Day number of 1 March of the year 0 (Gregorian), where the cycles start.
constexpr std::int64_t kMarch1Year0 = 1721120;

// The value of a time of `days` days after the zero day plus the given
// hours, minutes and seconds, at granularity g; only the parts that the
// granularity shows take part. False when the result leaves the 32-bit
// element range (or 64-bit arithmetic on the way).
bool Combine(std::int64_t days, int g, std::int64_t h, std::int64_t mi, std::int64_t s,
             zbllong* out) {
    std::int64_t v = days;
    bool bad = false;
    auto mac = [&bad](std::int64_t acc, std::int64_t factor, std::int64_t add) {
        std::int64_t m = 0, r = 0;
        bad |= __builtin_mul_overflow(acc, factor, &m);
        bad |= __builtin_add_overflow(m, add, &r);
        return r;
    };
    switch (g) {
        case XSecond:
            v = mac(mac(mac(v, 24, h), 60, mi), 60, s);
            break;
        case XMinute:
            v = mac(mac(v, 24, h), 60, mi);
            break;
        case XHour:
            v = mac(v, 24, h);
            break;
        default:
            break;
    }
    if (bad || !FitsElement(v)) return false;
    *out = static_cast<zbllong>(v);
    return true;
}

// Splits a value of granularity g into its day offset from the zero day and
// its time of day in seconds (both by floor division).
struct Split {
    std::int64_t day;  // zero day + floor(v / U)
    std::int64_t tod;  // seconds since midnight, 0..86399
};
inline Split SplitValue(zbllong v, std::int64_t zero, std::int64_t units) {
    return Split{zero + FloorDiv(v, units), FloorMod(v, units) * (86400 / units)};
}

// Fixed small texts are interned once per call. The elements of a result
// name them by handle alone while it is made, and each text takes the
// references of all its elements in one addition at the end (Commit): a
// result given up on a stop then has no reference to let go element by
// element.
class TextCache {
  public:
    // The handle of "%02i" of v, counted as one more use.
    zblulong Number2(int v) {
        return Use(two_[v], [v] {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%02i", v);
            return zblstring(buf);
        });
    }
    zblulong Name(const char* const* names, int v) {
        return Use(names_[v], [names, v] { return zblstring(names[v]); });
    }
    zblulong Year(std::int64_t y) {
        if (lastYear_ == nullptr || y != lastYearValue_) {
            lastYear_ = &years_[y];
            lastYearValue_ = y;
        }
        return Use(*lastYear_, [y] {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%lli", static_cast<long long>(y));
            return zblstring(buf);
        });
    }
    // Gives every text the references of the elements that name it.
    void Commit() {
        auto commit = [](Held& h) {
            if (h.uses > 0) zorbelbase.add(h.text.handle(), h.uses);
            h.uses = 0;
        };
        for (Held& h : two_) commit(h);
        for (Held& h : names_) commit(h);
        for (auto& [year, h] : years_) commit(h);
    }

  private:
    struct Held {
        zblstring text;     // the cache's own reference
        zblulong uses = 0;  // elements that name it without a reference
    };
    // A text that the store could not take (error 1) gives the null text.
    template <class Make>
    static zblulong Use(Held& h, Make make) {
        if (h.text.zblisnull()) h.text = make();
        if (h.text.zblisnull()) return 0;
        ++h.uses;
        return h.text.handle();
    }

    Held two_[61];    // "00" .. "60"
    Held names_[12];  // month or weekday names
    std::unordered_map<std::int64_t, Held> years_;
    Held* lastYear_ = nullptr;
    std::int64_t lastYearValue_ = 0;
};

}  // namespace

// ---- calendar ----------------------------------------------------------------

std::int64_t UnitsPerDay(int g) {
    switch (g) {
        case XSecond:
            return 86400;
        case XMinute:
            return 1440;
        case XHour:
            return 24;
        case XDay:
            return 1;
        default:
            return 0;
    }
}

std::int64_t DayNumber(std::int64_t year, std::int64_t month0, std::int64_t mday, std::int64_t sw) {
    std::int64_t y = year + month0 / 12;
    std::int64_t m = month0 % 12;
    if (m < 0) {
        m += 12;
        y -= 1;
    }
    // Months counted from March, so that the leap day ends the year.
    std::int64_t mm;
    if (m <= 1) {
        mm = m + 13;
        y -= 1;
    } else {
        mm = m + 1;
    }
    const std::int64_t julian =
        FloorDiv(1461 * (y + 4716), 4) + FloorDiv(153 * (mm + 1), 5) + mday - 1524;
    const std::int64_t gregorian =
        julian + 2 - FloorDiv(y, 100) + FloorDiv(y, 400) - FloorDiv(y, 4000);
    return gregorian < sw ? julian : gregorian;
}

ZblDate DateOfDay(std::int64_t day, std::int64_t sw) {
    // From the switch on: move to the Julian day number of the same calendar
    // date by adding the leap days that the Gregorian calendar drops.
    std::int64_t j = day;
    if (day >= sw) {
        std::int64_t r = day - kMarch1Year0;
        const std::int64_t c4000 = FloorDiv(r, kDays4000);
        r -= kDays4000 * c4000;
        const std::int64_t c400 = r / kDays400;
        r -= kDays400 * c400;
        const std::int64_t c100 = (r == kDays400 - 1) ? 3 : r / kDays100;
        j = day + 31 * c4000 + 3 * c400 + c100 - 2;
    }
    // Julian calendar date of j; floor division keeps this exact for days
    // before the epoch too (the Julian calendar repeats every 1461 days).
    const std::int64_t b = j + 1524;
    const std::int64_t q = FloorDiv(20 * b - 2442, 7305);
    const std::int64_t e = b - FloorDiv(1461 * q, 4);  // 122 .. 487
    const std::int64_t f = 10000 * e / 306001;
    ZblDate d;
    d.mday = static_cast<int>(e - 306001 * f / 10000);
    d.month = static_cast<int>(f - 1 <= 12 ? f - 1 : f - 13);
    d.year = d.month <= 2 ? q - 4715 : q - 4716;
    d.wday = static_cast<int>(FloorMod(day + 1, 7));
    d.yday = static_cast<int>(day - DayNumber(d.year, 0, 1, sw));
    return d;
}

zbllong _juldnj(const std::tm* t, zbllong sw) {
    const std::int64_t d = DayNumber(std::int64_t{t->tm_year} + 1900, t->tm_mon, t->tm_mday, sw);
    if (!FitsElement(d)) {
        globalError.Set(kErrTime, "juldnj : date out of range");
        return 0;
    }
    return static_cast<zbllong>(d);
}

std::tm julcdj(zbllong day, zbllong sw) {
    const ZblDate d = DateOfDay(day, sw);
    std::tm t{};
    t.tm_year = static_cast<int>(d.year - 1900);  // |year| < 6e6 for 32-bit days
    t.tm_mon = d.month - 1;
    t.tm_mday = d.mday;
    t.tm_wday = d.wday;
    t.tm_yday = d.yday;
    return t;
}

zbllong juldnj(std::tm* t, zbllong sw) {
    const std::int64_t d = DayNumber(std::int64_t{t->tm_year} + 1900, t->tm_mon, t->tm_mday, sw);
    if (!FitsElement(d)) {
        globalError.Set(kErrTime, "juldnj : date out of range");
        return 0;
    }
    const std::tm n = julcdj(static_cast<zbllong>(d), sw);
    t->tm_year = n.tm_year;
    t->tm_mon = n.tm_mon;
    t->tm_mday = n.tm_mday;
    t->tm_wday = n.tm_wday;
    t->tm_yday = n.tm_yday;
    return static_cast<zbllong>(d);
}

// ---- settings and building -----------------------------------------------------

void ZblTime::SetZblTimeGran(XGran g) {
    if (!ValidGran(g)) {
        globalError.Set(kErrGranulation, "settimegran");
        return;
    }
    gran_ = g;
}

ZblTime& ZblTime::time(const ZblArray<zbllong>& values, XGran g) {
    if (!ValidGran(g)) {
        globalError.Set(kErrGranulation, "time");
        return *this;
    }
    if (static_cast<const ZblArray<zbllong>*>(this) != &values)
        ZblArray<zbllong>::operator=(values);
    gran_ = g;
    return *this;
}

ZblTime& ZblTime::time(const ZblArray<zbllong>& years, const ZblArray<zbllong>* months,
                       const ZblArray<zbllong>* days, const ZblArray<zbllong>* hours,
                       const ZblArray<zbllong>* minutes, const ZblArray<zbllong>* seconds) {
    struct Part {
        const ZblArray<zbllong>* a;
        const char* mismatch;
    };
    const Part parts[5] = {
        {months, "time: layer(year) <> layer(month)"},
        {days, "time: layer(year) <> layer(day)"},
        {hours, "time: layer(year) <> layer(hour)"},
        {minutes, "time: layer(year) <> layer(minute)"},
        {seconds, "time: layer(year) <> layer(second)"},
    };
    const ZblIndex& shape = years.shape();
    for (unsigned d = 0; d < ZblIndex::kDims; ++d) {
        for (const Part& p : parts) {
            if (p.a != nullptr && p.a->dimension(d) != shape(d)) {
                globalError.Set(kErrNotConformable, p.mismatch);
                return *this;
            }
        }
    }
    bool empty = !years.hasdata();
    for (const Part& p : parts) empty |= p.a != nullptr && !p.a->hasdata();
    if (empty) {
        globalError.Set(kErrArray, "time : part without elements");
        return *this;
    }

    XGran g = XDay;
    if (hours != nullptr) g = XHour;
    if (minutes != nullptr) g = XMinute;
    if (seconds != nullptr) g = XSecond;

    const zbllong* ys = years.getptr();
    const zbllong* ms = months ? months->getptr() : nullptr;
    const zbllong* ds = days ? days->getptr() : nullptr;
    const zbllong* hs = hours ? hours->getptr() : nullptr;
    const zbllong* mis = minutes ? minutes->getptr() : nullptr;
    const zbllong* ss = seconds ? seconds->getptr() : nullptr;

    const std::int64_t n = shape.total64();
    const std::int64_t zero = zero_;
    if (!BlockFitsBudget(static_cast<std::uint64_t>(n) * sizeof(zbllong))) {
        globalError.Set(kErrNoMemory);
        return *this;
    }
    zbllong* block = new zbllong[static_cast<std::size_t>(n)];
    const StopTest stop = InterruptStop();
    for (std::int64_t i = 0; i < n; ++i) {
        if (i % kStopBlock == 0 && stop()) {
            delete[] block;
            RecordInterrupt();
            return *this;
        }
        // Parts outside their ranges carry over: DayNumber rolls month and
        // day, and the time of day is added linearly.
        const std::int64_t day =
            DayNumber(ys[i], ms ? std::int64_t{ms[i]} - 1 : 0, ds ? ds[i] : 1, kGregorianSwitch);
        if (!Combine(day - zero, g, hs ? hs[i] : 0, mis ? mis[i] : 0, ss ? ss[i] : 0, &block[i])) {
            delete[] block;
            globalError.Set(kErrTime, "time : date out of range");
            return *this;
        }
    }
    Release();
    dim_ = shape;
    data_ = block;
    gran_ = g;
    return *this;
}

void ZblTime::SetNow(XGran g, zbllong zero, bool local, const char* op) {
    if (!ValidGran(g)) {
        globalError.Set(kErrGranulation, op);
        return;
    }
    const std::int64_t clock = z4clock();
    std::tm b{};
    if (!(local ? z4localtime(clock, &b) : z4gmtime(clock, &b))) {
        globalError.Set(kErrTime, "now : clock cannot be read");
        return;
    }
    const std::int64_t day =
        DayNumber(std::int64_t{b.tm_year} + 1900, b.tm_mon, b.tm_mday, kGregorianSwitch);
    zbllong v = 0;
    if (!Combine(day - zero, g, b.tm_hour, b.tm_min, b.tm_sec, &v)) {
        globalError.Set(kErrTime, "now : time out of range");
        return;
    }
    scalar(v);
    gran_ = g;
    zero_ = zero;
}

void ZblTime::now(XGran g, zbllong zero) {
    SetNow(g, zero, false, "now");
}

void ZblTime::nowlocal(XGran g, zbllong zero) {
    SetNow(g, zero, true, "now");
}

// ---- components ------------------------------------------------------------------

ZblArray<zbllong> ZblTime::Numbers(Field field) const {
    ZblArray<zbllong> r;
    r.setdim(dim_);
    if (!hasdata()) return r;
    const std::int64_t n = dim_.total64();
    const std::int64_t units = UnitsPerDay(gran_);
    const std::int64_t zero = zero_;
    if (!BlockFitsBudget(static_cast<std::uint64_t>(n) * sizeof(zbllong))) {
        globalError.Set(kErrNoMemory);
        r.setdim(ZblIndex(0));
        return r;
    }
    zbllong* out = new zbllong[static_cast<std::size_t>(n)];
    const zbllong* in = data_;
    // A question to the stop test every 64 K elements; a stop gives no block.
    const StopTest stop = InterruptStop();
    const auto stopped = [&](std::int64_t i) {
        if (i % kStopBlock != 0 || !stop()) return false;
        delete[] out;
        RecordInterrupt();
        return true;
    };
    switch (field) {
        case Field::kYear:
        case Field::kMonth:
        case Field::kMday:
        case Field::kWday:
            for (std::int64_t i = 0; i < n; ++i) {
                if (stopped(i)) return r;
                const ZblDate d = DateOfDay(SplitValue(in[i], zero, units).day, kGregorianSwitch);
                switch (field) {
                    case Field::kYear:
                        out[i] = static_cast<zbllong>(d.year);
                        break;
                    case Field::kMonth:
                        out[i] = d.month;
                        break;
                    case Field::kMday:
                        out[i] = d.mday;
                        break;
                    default:
                        out[i] = d.wday + 1;
                        break;
                }
            }
            break;
        case Field::kHour:
            for (std::int64_t i = 0; i < n; ++i) {
                if (stopped(i)) return r;
                out[i] = static_cast<zbllong>(SplitValue(in[i], zero, units).tod / 3600);
            }
            break;
        case Field::kMinute:
            for (std::int64_t i = 0; i < n; ++i) {
                if (stopped(i)) return r;
                out[i] = static_cast<zbllong>(SplitValue(in[i], zero, units).tod % 3600 / 60);
            }
            break;
        case Field::kSecond:
            for (std::int64_t i = 0; i < n; ++i) {
                if (stopped(i)) return r;
                out[i] = static_cast<zbllong>(SplitValue(in[i], zero, units).tod % 60);
            }
            break;
    }
    r.setptr(out);
    return r;
}

ZblChar ZblTime::Texts(Field field) const {
    const ZblArray<zbllong> numbers = Numbers(field);
    ZblChar r;
    r.setdim(dim_);
    if (!numbers.hasdata()) return r;
    const std::int64_t n = dim_.total64();
    // Made a block at a time between the questions, so the first touch of
    // the memory is asked about too.
    PiecewiseBlock<zblstring> block(n);
    if (block.data() == nullptr) {
        globalError.Set(kErrNoMemory);
        return r;
    }
    zblstring* out = block.data();
    const zbllong* in = numbers.getptr();
    TextCache cache;
    const KernelStatus made =
        ForEachStopBlock(n, InterruptStop(), [&](std::int64_t lo, std::int64_t hi) {
            block.makeUpTo(hi);
            for (std::int64_t i = lo; i < hi; ++i) {
                const zbllong v = in[i];
                zblulong h = 0;
                switch (field) {
                    case Field::kYear:
                        h = cache.Year(v);
                        break;
                    case Field::kMonth:
                        h = cache.Name(Smonth, v - 1);
                        break;
                    case Field::kWday:
                        h = cache.Name(Sweekday, v - 1);
                        break;
                    default:
                        h = cache.Number2(v);
                        break;
                }
                zblstring::adoptAll(&h, 1, out + i);
            }
        });
    if (made.stopped()) {
        // The elements hold no references yet: the block goes as it is.
        block.discard();
        RecordInterrupt();
        return r;
    }
    cache.Commit();
    r.setptr(block.take());
    return r;
}

ZblChar ZblTime::year() const {
    return Texts(Field::kYear);
}
ZblChar ZblTime::month() const {
    return Texts(Field::kMonth);
}
ZblChar ZblTime::dayofmonth() const {
    return Texts(Field::kMday);
}
ZblChar ZblTime::dayofweek() const {
    return Texts(Field::kWday);
}
ZblChar ZblTime::hour() const {
    return Texts(Field::kHour);
}
ZblChar ZblTime::minute() const {
    return Texts(Field::kMinute);
}
ZblChar ZblTime::second() const {
    return Texts(Field::kSecond);
}
ZblArray<zbllong> ZblTime::nyear() const {
    return Numbers(Field::kYear);
}
ZblArray<zbllong> ZblTime::nmonth() const {
    return Numbers(Field::kMonth);
}
ZblArray<zbllong> ZblTime::ndayofmonth() const {
    return Numbers(Field::kMday);
}
ZblArray<zbllong> ZblTime::ndayofweek() const {
    return Numbers(Field::kWday);
}
ZblArray<zbllong> ZblTime::nhour() const {
    return Numbers(Field::kHour);
}
ZblArray<zbllong> ZblTime::nminute() const {
    return Numbers(Field::kMinute);
}
ZblArray<zbllong> ZblTime::nsecond() const {
    return Numbers(Field::kSecond);
}

// ---- series ------------------------------------------------------------------------

namespace {

// The calendar field a series of the unit steps: of the second, minute,
// hour, day, week (its day), month and year, in that order.
std::int64_t* StepField(XGran unit, std::initializer_list<std::int64_t*> fields) {
    std::int64_t* const* f = fields.begin();
    switch (unit) {
        case XSecond:
            return f[0];
        case XMinute:
            return f[1];
        case XHour:
            return f[2];
        case XDay:
            return f[3];
        case XWeek:
            return f[4];
        case XMonth:
            return f[5];
        default:
            return f[6];
    }
}

}  // namespace

ZblTime ZblTime::fill(XGran unit, zbllong n, zbllong step) const {
    ZblTime r(n, 1);  // n below 1: error 1 or 2, no block
    if (!r.hasdata()) return r;
    if (!hasdata() || dim_.total64() != 1) {
        globalError.Set(kErrFormat, "fill : size(origin)<>1");
        return r;
    }
    if (unit < XSecond || unit > XYear) {
        globalError.Set(kErrGranulation, "fill");
        return r;
    }
    r.gran_ = gran_;
    r.zero_ = zero_;

    // The origin as a calendar record of 64-bit fields, split by floor
    // division like every other reading of a time.
    const Split origin = SplitValue(data_[0], zero_, UnitsPerDay(gran_));
    const ZblDate date = DateOfDay(origin.day, kGregorianSwitch);
    std::int64_t year = date.year, mon = date.month - 1, mday = date.mday;
    std::int64_t hour = origin.tod / 3600, minute = origin.tod % 3600 / 60,
                 second = origin.tod % 60;

    std::int64_t* const field =
        StepField(unit, {&second, &minute, &hour, &mday, &mday, &mon, &year});
    const std::int64_t add = unit == XWeek ? std::int64_t{7} * step : step;

    // Far beyond any time the element can hold; keeps DayNumber's 64-bit
    // arithmetic exact for fields that a step has not yet been checked on.
    constexpr std::int64_t kFieldLimit = std::int64_t{1} << 40;
    zbllong* out = r.data_;
    const std::int64_t count = n;
    const StopTest stop = InterruptStop();
    for (std::int64_t i = 0; i < count; ++i) {
        if (i % kStopBlock == 0 && stop()) {
            // No block: the series is given up.
            r = ZblTime();
            RecordInterrupt();
            return r;
        }
        bool ok = true;
        if (i > 0) ok = !__builtin_add_overflow(*field, add, field);
        ok = ok && (unit <= XHour || (*field > -kFieldLimit && *field < kFieldLimit));
        std::int64_t day = 0;
        if (ok) {
            day = DayNumber(year, mon, mday, kGregorianSwitch);
            // The next step starts from the normalised date.
            const ZblDate d = DateOfDay(day, kGregorianSwitch);
            year = d.year;
            mon = d.month - 1;
            mday = d.mday;
            ok = Combine(day - zero_, gran_, hour, minute, second, &out[i]);
        }
        if (!ok) {
            std::fill(out, out + count, 0);
            globalError.Set(kErrTime, "fill : date out of range");
            return r;
        }
    }
    return r;
}

// ---- output --------------------------------------------------------------------------

void ZblTime::mdump(const char*, Zblostream* target, const char* name, int layerflag) const {
    if (data_ == nullptr && dim_.total64() > 0) {
        globalError.Set(kErrArray, "Arraysize <= 0");
        return;
    }
    const TableLayout layout;
    const std::int64_t units = UnitsPerDay(gran_);
    const std::int64_t zero = zero_;
    const zbllong* in = data_;
    PrintTable(layout, dim_, target, name, layerflag, RowSeparator::kAfterEach,
               [&](std::string& out, zbllong offset) {
                   const Split s = SplitValue(in[offset], zero, units);
                   const ZblDate d = DateOfDay(s.day, kGregorianSwitch);
                   // Every field is bounded (the year by the 32-bit day
                   // range), so the text always fits.
                   char buf[96];
                   const int len = std::snprintf(buf, sizeof buf, "%5lli %2i %2i %02i %02i %02i",
                                                 static_cast<long long>(d.year), d.month, d.mday,
                                                 static_cast<int>(s.tod / 3600),
                                                 static_cast<int>(s.tod % 3600 / 60),
                                                 static_cast<int>(s.tod % 60));
                   if (len > 0)
                       out.append(buf, std::min<std::size_t>(static_cast<std::size_t>(len),
                                                             sizeof buf - 1));
               });
}

int ZblTime::WriteXArray(std::FILE* f) const {
    if (!hasdata()) {
        globalError.Set(kErrArray, "WriteXArray : array without elements");
        return 0;
    }
    unsigned char buf[4096];
    std::size_t used = 0;
    bool failed = f == nullptr;
    auto flush = [&]() {
        if (!failed && used > 0 && std::fwrite(buf, 1, used, f) != used) failed = true;
        used = 0;
    };
    auto put = [&](zbllong v) {
        if (used + 4 > sizeof buf) flush();
        const zblulong u = static_cast<zblulong>(v);
        buf[used++] = static_cast<unsigned char>(u);
        buf[used++] = static_cast<unsigned char>(u >> 8);
        buf[used++] = static_cast<unsigned char>(u >> 16);
        buf[used++] = static_cast<unsigned char>(u >> 24);
    };
    put(kTypeTime);
    put(ZblIndex::kDims);
    for (unsigned d = 0; d < ZblIndex::kDims; ++d) put(dim_(d));
    put(gran_);
    put(zero_);
    const std::int64_t n = dim_.total64();
    for (std::int64_t i = 0; i < n && !failed; ++i) put(data_[i]);
    flush();
    if (failed) globalError.Set(kErrStream, "WriteXArray : write error");
    return 0;
}

}  // namespace zbl
