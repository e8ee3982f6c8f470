#include "xnan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>

#include "zformat.h"

namespace zbl {

namespace {

double zeroTolerance = 0.0;

// Copies in ascending order. memmove gives the same result except where the destination starts
// inside the source range; only there is the element-by-element order observable.
template <typename T>
zbllong CopyAscending(T* dst, const T* src, zbllong n) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (n <= 0) return 0;
    const auto count = static_cast<std::size_t>(n);
    const std::less<const T*> before;
    if (before(src, dst) && before(dst, src + count)) {
        for (std::size_t i = 0; i < count; ++i) dst[i] = src[i];
    } else if (dst != src) {
        std::memmove(dst, src, count * sizeof(T));
    }
    return n;
}

// Where the single conversion of a checked format lies: [start, end) covers "%...c".
struct Conversion {
    std::size_t start = 0;
    std::size_t end = 0;
    char letter = 0;
    bool leftAlign = false;
    std::string width;
};

Conversion FindConversion(const std::string& f) {
    Conversion c;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        c.start = i++;
        while (i < f.size() && std::strchr("-+ #0", f[i])) c.leftAlign |= f[i++] == '-';
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') c.width += f[i++];
        while (i < f.size() && !std::strchr("diuxXofFeEgGaAs", f[i])) ++i;
        c.letter = i < f.size() ? f[i] : '\0';
        c.end = i + 1;
        break;
    }
    return c;
}

// What a format checked against one argument list gives.
struct FormatPlan {
    bool accepted = false;
    bool unsignedInt = false;  // u, x, X or o: show the 32-bit pattern
    std::string normalised;    // the checked format, when accepted
    std::string wordFormat;    // the same with its conversion as %s in the field width
};

FormatPlan Plan(const char* fmt, std::initializer_list<FmtArg> args) {
    FormatPlan plan;
    auto f = CheckFormat(fmt, args);
    if (!f) return plan;
    plan.accepted = true;
    plan.normalised = std::move(*f);
    const Conversion c = FindConversion(plan.normalised);
    plan.unsignedInt = c.letter == 'u' || c.letter == 'x' || c.letter == 'X' || c.letter == 'o';
    plan.wordFormat = plan.normalised.substr(0, c.start) + (c.leftAlign ? "%-" : "%") + c.width +
                      "s" + plan.normalised.substr(c.end);
    return plan;
}

struct FormatView {
    bool accepted;
    bool unsignedInt;
    const char* normalised;
    const char* wordFormat;
};

// The last format checked against one argument list, so that formatting a whole array checks
// its format once. Fixed arrays keep it trivially destructible: a thread-local with a destructor
// would be gone for formatting done by static destructors at exit.
constexpr std::size_t kCachedFormat = 256;
struct FormatCache {
    bool filled = false;
    bool accepted = false;
    bool unsignedInt = false;
    char source[kCachedFormat];
    char normalised[2 * kCachedFormat];
    char wordFormat[2 * kCachedFormat];
};

// Checks fmt through the cache; a format too long for it is planned into `scratch`.
FormatView Checked(FormatCache& cache, FormatPlan& scratch, const char* fmt,
                   std::initializer_list<FmtArg> args) {
    if (cache.filled && std::strcmp(cache.source, fmt) == 0)
        return {cache.accepted, cache.unsignedInt, cache.normalised, cache.wordFormat};
    scratch = Plan(fmt, args);
    const std::size_t length = std::strlen(fmt);
    if (length < kCachedFormat && scratch.normalised.size() < sizeof cache.normalised &&
        scratch.wordFormat.size() < sizeof cache.wordFormat) {
        cache.filled = true;
        cache.accepted = scratch.accepted;
        cache.unsignedInt = scratch.unsignedInt;
        std::memcpy(cache.source, fmt, length + 1);
        std::memcpy(cache.normalised, scratch.normalised.c_str(), scratch.normalised.size() + 1);
        std::memcpy(cache.wordFormat, scratch.wordFormat.c_str(), scratch.wordFormat.size() + 1);
    }
    return {scratch.accepted, scratch.unsignedInt, scratch.normalised.c_str(),
            scratch.wordFormat.c_str()};
}

thread_local FormatCache doubleFormat;
thread_local FormatCache intFormat;
thread_local FormatCache maskWordFormat;
thread_local FormatCache maskFieldsFormat;

FormatView CheckedDouble(FormatPlan& scratch, const char* fmt) {
    return Checked(doubleFormat, scratch, fmt, {FmtArg::Double});
}
FormatView CheckedInt(FormatPlan& scratch, const char* fmt) {
    return Checked(intFormat, scratch, fmt, {FmtArg::Int});
}

// The 32-bit value as the long the checked format reads: unsigned conversions show the 32-bit
// pattern (-1 prints as 4294967295 or ffffffff), as they would for a 32-bit int.
long IntArgument(const FormatView& f, zbllong v) {
    return f.unsignedInt ? static_cast<long>(static_cast<zblulong>(v)) : static_cast<long>(v);
}

const char* NonFiniteWord(double v) {
    return std::isnan(v) ? "NaN" : (v > 0 ? "Inf" : "-Inf");
}

}  // namespace

int XisNaN(double x) {
    return std::isnan(x) ? 1 : 0;
}
int XisInf(double x) {
    return std::isinf(x) ? 1 : 0;
}
int XisPosInf(double x) {
    return x == std::numeric_limits<double>::infinity() ? 1 : 0;
}
int XisNegInf(double x) {
    return x == -std::numeric_limits<double>::infinity() ? 1 : 0;
}
int XisNumber(double x) {
    return std::isfinite(x) ? 1 : 0;
}

void SetNaN(double* x) {
    *x = std::numeric_limits<double>::quiet_NaN();
}
void SetNaN(zbllong* x) {
    *x = -1;
}
void SetNaN(zblmask* x) {
    *x = zblmask(static_cast<zbllong>(-1));
}
int isNaN(double x) {
    return XisNaN(x);
}
int isNaN(zbllong) {
    return 0;
}
int isNaN(zblmask) {
    return 0;
}

void SetMin(double* x) {
    *x = std::numeric_limits<double>::lowest();
}
void SetMin(zbllong* x) {
    *x = -2147483647;
}
void SetMax(double* x) {
    *x = std::numeric_limits<double>::max();
}
void SetMax(zbllong* x) {
    *x = 2147483647;
}

int isZero(double x) {
    return IsZeroWithin(x, zeroTolerance) ? 1 : 0;
}

void SetZero(double t) {
    if (!(t < 0.0)) {
        zeroTolerance = std::fabs(t);
        return;
    }
    for (int k = 0; k < 100; ++k) {
        zeroTolerance = std::pow(10.0, -k);
        if (1.0 + zeroTolerance == 1.0) break;
    }
}

double GetZero() {
    return zeroTolerance;
}

zbllong memcopy(double* dst, const double* src, zbllong n) {
    return CopyAscending(dst, src, n);
}
zbllong memcopy(zbllong* dst, const zbllong* src, zbllong n) {
    return CopyAscending(dst, src, n);
}
zbllong memcopy(char* dst, const char* src, zbllong n) {
    return CopyAscending(dst, src, n);
}
zbllong memcopy(zblmask* dst, const zblmask* src, zbllong n) {
    return CopyAscending(dst, src, n);
}

std::string format(const double*) {
    return "%g";
}
std::string format(const zbllong*) {
    return "%li";
}
std::string format(const zblmask*) {
    return "R=%i G=%i B=%i SYM=%i S=%i ";
}

std::string z4format(const char* fmt, double v) {
    if (!fmt) return std::string();
    FormatPlan scratch;
    const FormatView f = CheckedDouble(scratch, fmt);
    if (!f.accepted) return fmt;
    if (std::isfinite(v)) return StrPrintf(f.normalised, v);
    return StrPrintf(f.wordFormat, NonFiniteWord(v));
}

std::string z4format(const char* fmt, zbllong v) {
    if (!fmt) return std::string();
    FormatPlan scratch;
    const FormatView f = CheckedInt(scratch, fmt);
    if (!f.accepted) return fmt;
    return StrPrintf(f.normalised, IntArgument(f, v));
}

std::string z4format(const char* fmt, zblmask v) {
    if (!fmt) return std::string();
    FormatPlan scratch;
    const FormatView word = Checked(maskWordFormat, scratch, fmt, {FmtArg::Int});
    if (word.accepted)
        return StrPrintf(word.normalised, IntArgument(word, static_cast<zbllong>(v.Word())));
    using A = FmtArg;
    const FormatView fields =
        Checked(maskFieldsFormat, scratch, fmt, {A::Int, A::Int, A::Int, A::Int, A::Int});
    if (!fields.accepted) return fmt;
    return StrPrintf(fields.normalised, static_cast<long>(v.Red()), static_cast<long>(v.Green()),
                     static_cast<long>(v.Blue()), static_cast<long>(v.Symbol()),
                     static_cast<long>(v.Size()));
}

int z4fputs(std::FILE* file, const std::string& text) {
    if (!file) return -1;
    if (text.empty()) return 0;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) return -1;
    return text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(text.size());
}

// The common cases print straight into the file with the checked format; the rest go through
// z4format.
int z4fprintf(std::FILE* file, const char* fmt, double v) {
    if (file && fmt && std::isfinite(v)) {
        FormatPlan scratch;
        const FormatView f = CheckedDouble(scratch, fmt);
        if (f.accepted) return std::max(-1, std::fprintf(file, f.normalised, v));
    }
    return z4fputs(file, z4format(fmt, v));
}

int z4fprintf(std::FILE* file, const char* fmt, zbllong v) {
    if (file && fmt) {
        FormatPlan scratch;
        const FormatView f = CheckedInt(scratch, fmt);
        if (f.accepted) return std::max(-1, std::fprintf(file, f.normalised, IntArgument(f, v)));
    }
    return z4fputs(file, z4format(fmt, v));
}

int z4fprintf(std::FILE* file, const char* fmt, zblmask v) {
    return z4fputs(file, z4format(fmt, v));
}

const char* const Smonth[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace zbl
