// Text elements (zblstring): the C-string family, conversions, the
// tokeniser, the sort order and the element-type primitives. The store they
// hold handles into is in xstringstore.cpp.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "diagnostic.h"
#include "initxa.h"
#include "membudget.h"
#include "xstring.h"
#include "zblerror.h"
#include "zformat.h"

namespace zbl {

namespace {

// The text of a pointer argument; a null pointer reads as the null text does.
const char* ArgText(const char* s) {
    if (s) return s;
    globalError.Set(kErrString);
    return " ";
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

zbllong ClampToLong(long long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<zbllong>(v);
}

zbllong SizeToLong(std::size_t n) {
    return n > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<zbllong>(n);
}

// The state of zblstrtok and zblstrtoknull: a copy of the text being cut and
// the place of the next token. It is their own, so that tokenising elsewhere
// in the program cannot disturb it.
struct Tokeniser {
    std::vector<char> text;
    std::size_t pos = 0;
    bool active = false;
};

constinit Tokeniser tokeniser;

}  // namespace

zblstring& zblstring::operator=(const zblstring& other) {
    if (this == &other) return *this;
    zblulong h = other.h_;
    if (!zorbelbase.add(h)) h = 0;  // the new reference is taken before the old one goes
    const zblulong old = h_;
    h_ = h;
    zorbelbase.kill(old);
    return *this;
}

zblstring& zblstring::operator=(zblstring&& other) noexcept {
    if (this == &other) return *this;
    const zblulong old = h_;
    h_ = other.h_;
    other.h_ = 0;
    zorbelbase.kill(old);
    return *this;
}

std::string zblstring::tostr() const {
    if (h_ == 0) {
        globalError.Set(kErrString, "Dup from NULL");
        return std::string();
    }
    return std::string(view());
}

void zblstring::internAll(const std::string_view* texts, std::size_t n, zblstring* out) {
    static_assert(sizeof(zblstring) == sizeof(zblulong));
    // In chunks, so that no work vector is needed.
    constexpr std::size_t kChunk = 256;
    zblulong handles[kChunk];
    for (std::size_t at = 0; at < n; at += kChunk) {
        const std::size_t m = std::min(kChunk, n - at);
        zorbelbase.insert(texts + at, m, handles);
        for (std::size_t i = 0; i < m; ++i) out[at + i] = zblstring(Adopt{}, handles[i]);
    }
}

void zblstring::killAll(zblstring* elems, std::size_t n) {
    zorbelbase.kill(elems, n);
}

void zblstring::print() const {
    WriteDiagnosticF("%u ", static_cast<unsigned>(h_));
}

zbllong zblstring::zblstrlen() const {
    return SizeToLong(view().size());
}

double zblstring::zblatof() const {
    return z4atof(view());
}

float zblstring::zblstrtof() const {
    const double d = zblatof();
    // Round to nearest: from FLT_MAX plus half its unit in the last place on,
    // the float result is an infinity (a plain cast would be undefined there).
    constexpr double kFloatOverflow = 0x1.ffffffp+127;
    if (std::fabs(d) >= kFloatOverflow && !std::isnan(d)) {
        constexpr float kInf = std::numeric_limits<float>::infinity();
        return d > 0 ? kInf : -kInf;
    }
    return static_cast<float>(d);
}

zbllong zblstring::zblatoi() const {
    return ClampToLong(std::strtoll(tocstr(), nullptr, 10));
}

zbllong zblstring::zblstrtol(int base) const {
    return ClampToLong(std::strtoll(tocstr(), nullptr, base));
}

zblulong zblstring::zblstrtoul(int base) const {
    // strtoul of a 32-bit unsigned long: a minus sign negates modulo 2^32, a
    // magnitude beyond 32 bits gives the largest value.
    const char* p = tocstr();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        // A second sign or a blank after the sign ends the number at once.
        if (*p == '+' || *p == '-' || std::isspace(static_cast<unsigned char>(*p))) return 0;
    }
    errno = 0;
    const unsigned long long v = std::strtoull(p, nullptr, base);
    if (errno == ERANGE || v > UINT32_MAX) return UINT32_MAX;
    const auto u = static_cast<zblulong>(v);
    return negative ? static_cast<zblulong>(0u - u) : u;
}

zblstring zblstring::zblstrdup() const {
    if (h_ == 0) {
        globalError.Set(kErrString);
        return Intern(" ");
    }
    return *this;
}

zblstring zblstring::zblstrcpy(const zblstring& s) const {
    return Intern(s.view());
}
zblstring zblstring::zblstrcpy(const char* s) const {
    return Intern(ArgText(s));
}

namespace {
zblstring Join(std::string_view a, std::string_view b) {
    // A long text is written once, into the store's block.
    if (a.size() + b.size() >= ZblStringDatabase::kLongText) {
        const zblulong h = zorbelbase.insertJoined(a, b);
        zblstring joined;
        zblstring::adoptAll(&h, 1, &joined);
        return joined;
    }
    // The joined text is held twice for a moment: here and in the store.
    if (!BlockFitsBudget(2 * (std::uint64_t{a.size()} + b.size() + 1))) {
        globalError.Set(kErrNoMemory, "zblstring : text too long for the memory budget");
        return zblstring();
    }
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined.append(a).append(b);
    return zblstring(std::string_view(joined));
}

// At most n bytes of s; nothing past its terminator is read.
std::string_view Head(const char* s, zblulong n) {
    std::size_t len = 0;
    while (len < n && s[len] != '\0') ++len;
    return std::string_view(s, len);
}
}  // namespace

zblstring zblstring::zblstrcat(const zblstring& s) const {
    return Join(view(), s.view());
}
zblstring zblstring::zblstrcat(const char* s) const {
    return Join(view(), ArgText(s));
}

zblstring zblstring::zblstrncpy(const zblstring& s, zblulong n) const {
    return Intern(s.view().substr(0, n));
}
zblstring zblstring::zblstrncpy(const char* s, zblulong n) const {
    return Intern(Head(ArgText(s), n));
}

zblstring zblstring::zblstrncat(const zblstring& s, zblulong n) const {
    return Join(view(), s.view().substr(0, n));
}
zblstring zblstring::zblstrncat(const char* s, zblulong n) const {
    return Join(view(), Head(ArgText(s), n));
}

zblstring zblstring::zblstrchr(int c) const {
    const std::string_view t = view();
    const char ch = static_cast<char>(c);
    if (ch == '\0') return Intern(std::string_view());  // the terminator: the empty tail
    const std::size_t at = t.find(ch);
    return at == std::string_view::npos ? zblstring() : Intern(t.substr(at));
}

zblstring zblstring::zblstrrchr(int c) const {
    const std::string_view t = view();
    const char ch = static_cast<char>(c);
    if (ch == '\0') return Intern(std::string_view());
    const std::size_t at = t.rfind(ch);
    return at == std::string_view::npos ? zblstring() : Intern(t.substr(at));
}

zblstring zblstring::zblstrpbrk(const zblstring& s) const {
    return zblstrpbrk(s.tocstr());
}
zblstring zblstring::zblstrpbrk(const char* s) const {
    const char* set = ArgText(s);
    const std::string_view t = view();
    const std::size_t at = t.find_first_of(set);
    return at == std::string_view::npos ? zblstring() : Intern(t.substr(at));
}

zblstring zblstring::zblstrstr(const zblstring& s) const {
    const std::string_view t = view();
    const std::size_t at = t.find(s.view());
    return at == std::string_view::npos ? zblstring() : Intern(t.substr(at));
}
zblstring zblstring::zblstrstr(const char* s) const {
    const std::string_view t = view();
    const std::size_t at = t.find(ArgText(s));
    return at == std::string_view::npos ? zblstring() : Intern(t.substr(at));
}

zblstring zblstring::NextToken(const char* seps) const {
    Tokeniser& t = tokeniser;
    if (!t.active) return zblstring();
    const std::string_view text(t.text.data(), t.text.size());
    const std::size_t begin = text.find_first_not_of(seps, t.pos);
    if (begin == std::string_view::npos) {
        t.active = false;
        return zblstring();
    }
    std::size_t end = text.find_first_of(seps, begin);
    if (end == std::string_view::npos) {
        end = text.size();
        t.pos = end;
    } else {
        t.pos = end + 1;
    }
    // The store copies the token before anything else can change the buffer.
    return Intern(text.substr(begin, end - begin));
}

zblstring zblstring::zblstrtok(const zblstring& s) const {
    return zblstrtok(s.tocstr());
}
zblstring zblstring::zblstrtok(const char* s) const {
    const char* seps = ArgText(s);
    // A text of the store holds no NUL: the copy is the whole text.
    const std::string_view v = view();
    tokeniser.text.assign(v.begin(), v.end());
    tokeniser.pos = 0;
    tokeniser.active = true;
    return NextToken(seps);
}

zblstring zblstring::zblstrtoknull(const zblstring& s) const {
    return NextToken(s.tocstr());
}
zblstring zblstring::zblstrtoknull(const char* s) const {
    return NextToken(ArgText(s));
}

int zblstring::zblstrcmp(const zblstring& s) const {
    return zblstrcmp(s.tocstr());
}
int zblstring::zblstrcmp(const char* s) const {
    const char* other = ArgText(s);
    return Sign(std::strcmp(tocstr(), other));
}

int zblstring::zblstrncmp(const zblstring& s, zblulong n) const {
    return zblstrncmp(s.tocstr(), n);
}
int zblstring::zblstrncmp(const char* s, zblulong n) const {
    const char* other = ArgText(s);
    return Sign(std::strncmp(tocstr(), other, n));
}

zbllong zblstring::zblstrcspn(const zblstring& s) const {
    return zblstrcspn(s.tocstr());
}
zbllong zblstring::zblstrcspn(const char* s) const {
    const char* set = ArgText(s);
    return SizeToLong(std::strcspn(tocstr(), set));
}

zbllong zblstring::zblstrspn(const zblstring& s) const {
    return zblstrspn(s.tocstr());
}
zbllong zblstring::zblstrspn(const char* s) const {
    const char* set = ArgText(s);
    return SizeToLong(std::strspn(tocstr(), set));
}

namespace {

// Digits of |value| as "%.*e" writes them (correctly rounded), the position
// of the decimal point, and the sign. Non-finite values give "NaN" or "Inf".
std::string CvtDigits(double value, int ndigit, bool fixed, int* decpt, int* sign) {
    int point = 0;
    const int negative = !std::isnan(value) && std::signbit(value);
    std::string digits;
    ndigit = std::clamp(ndigit, 0, zblstring::kMaxCvtDigits);
    const double a = std::fabs(value);
    if (std::isnan(value)) {
        digits = "NaN";
    } else if (std::isinf(value)) {
        digits = "Inf";
    } else if (!fixed) {
        // One digit before the point and ndigit - 1 after it: ndigit significant digits.
        const std::string e = StrPrintf("%.*e", ndigit > 0 ? ndigit - 1 : 0, a);
        const std::size_t epos = e.find('e');
        for (std::size_t i = 0; i < epos; ++i) {
            if (e[i] != '.') digits += e[i];
        }
        point = a == 0.0 ? 1 : std::atoi(e.c_str() + epos + 1) + 1;
        if (ndigit == 0) digits.clear();
    } else {
        // ndigit digits after the point; leading zeros of a value below 1 are
        // dropped and move the point to the left.
        const std::string f = StrPrintf("%.*f", ndigit, a);
        const std::size_t dot = f.find('.');
        const std::string whole = f.substr(0, dot);
        const std::string all = whole + (dot == std::string::npos ? "" : f.substr(dot + 1));
        if (a == 0.0 || whole != "0") {
            digits = all;
            point = static_cast<int>(whole.size());
            if (a == 0.0) point = 1;
        } else {
            const std::size_t first = all.find_first_not_of('0');
            const std::size_t dropped = first == std::string::npos ? all.size() : first;
            digits = all.substr(dropped);
            point = 1 - static_cast<int>(dropped);
        }
    }
    if (decpt) *decpt = point;
    if (sign) *sign = negative;
    return digits;
}

}  // namespace

zblstring zblstring::zblecvt(double value, int ndigit, int* decpt, int* sign) const {
    return zblstring(std::string_view(CvtDigits(value, ndigit, false, decpt, sign)));
}

zblstring zblstring::zblfcvt(double value, int ndigit, int* decpt, int* sign) const {
    return zblstring(std::string_view(CvtDigits(value, ndigit, true, decpt, sign)));
}

bool zblstring::operator<(const zblstring& o) const {
    const std::string_view a = view();
    const std::string_view b = o.view();
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<signed char>(a[i]);
        const auto y = static_cast<signed char>(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

bool zblstring::operator>(const zblstring& o) const {
    return o < *this;
}

zblstring zblstring::operator+(const zblstring&) const {
    globalError.Set(kErrNeverUsed, " zblstring operator+ (zblstring &)");
    return zblstring();
}

zblstring zblstring::operator+(zbllong) const {
    globalError.Set(kErrNeverUsed, " zblstring operator+ (long)");
    return zblstring();
}

zblstring zblstring::operator*(const zblstring&) const {
    globalError.Set(kErrNeverUsed, " zblstring operator* (zblstring &)");
    return zblstring();
}

// ---- element-type primitives ----

zbllong memcopy(zblstring* dst, const zblstring* src, zbllong n) {
    if (n <= 0) return 0;
    for (zbllong i = 0; i < n; ++i) dst[i] = src[i];
    return n;
}

std::string format(const zblstring*) {
    return "%s";
}

std::string z4format(const char* fmt, const zblstring& v) {
    const char* text = "";
    if (v.zblisnull()) {
        globalError.Set(kErrString, "Dup from NULL");
    } else {
        text = v.tocstr();
    }
    if (!fmt) return std::string();
    const std::optional<std::string> checked = CheckFormat(fmt, {FmtArg::String});
    if (!checked) return std::string(fmt);
    return StrPrintf(checked->c_str(), text);
}

int z4fprintf(std::FILE* file, const char* fmt, const zblstring& v) {
    const char* text = v.tocstr();
    if (!file) return -1;
    if (!fmt) return 0;
    const std::optional<std::string> checked = CheckFormat(fmt, {FmtArg::String});
    return z4fputs(file, checked ? StrPrintf(checked->c_str(), text) : std::string(fmt));
}

}  // namespace zbl
