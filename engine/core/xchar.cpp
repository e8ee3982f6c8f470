/*
 * Carries out the operations on arrays of interned texts: comparing, cutting, joining, splitting,
 * converting to and from numbers, building lines from formats, printing and file transfer. Kernels
 * on single texts come first, and the ZblChar methods spread them over whole arrays. Methods that
 * take a text operand read it through Readable(), so that a default array takes part as one null
 * element. The mapping, substring, joining, splitting and byte-to-text loops ask for an interrupt
 * between blocks of work, and a stopped one gives no elements. Failures are recorded in
 * globalError while the method still returns normally, so callers must look there.
 */
#include "xchar.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "cast.h"
#include "diagnostic.h"
#include "membudget.h"
#include "initxa.h"
#include "property.h"
#include "xinterrupt.h"
#include "xpiecewise.h"
#include "xprint.h"
#include "xstop.h"
#include "z4textfile.h"
#include "zblerror.h"
#include "zblhooks.h"
#include "zformat.h"

namespace zbl {

namespace {

// The built-in element format of the text printer: the text in double quotes.
constexpr const char* kDefaultStringFormat = "\"%s\"";

// The text of an element where a copy of it is taken: the null text records
// error 14 "Dup from NULL" and reads as the empty text.
std::string_view DupView(const zblstring& s) {
    if (s.zblisnull()) {
        globalError.Set(kErrString, "Dup from NULL");
        return std::string_view();
    }
    return s.view();
}

// Byte order of the comparison operators (see xchar.h): -1, 0 or 1.
int SignedOrder(std::string_view a, std::string_view b) {
    const std::size_t m = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < m; ++i) {
        // The signed reading puts bytes 0x80 to 0xFF below zero, hence before all ASCII: 0xE9
        // counts as -23 and sorts ahead of 'A' (65). Using unsigned bytes here would change the
        // order of non-ASCII texts.
        const auto ca = static_cast<signed char>(a[i]);
        const auto cb = static_cast<signed char>(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // The shorter text's terminator (0) meets a byte of the longer one.
    if (a.size() < b.size()) return static_cast<signed char>(b[m]) > 0 ? -1 : 1;
    // Mirror case with a the longer text. "ab" against "a" compares 98 with 0 and gives 1, but if
    // the extra byte is 0xE9 (-23) the longer text comes first and the result is -1.
    return static_cast<signed char>(a[m]) > 0 ? 1 : -1;
}

// Equal non-zero handles name the same stored text, so the bytes need no look. Two zero handles
// take the byte comparison instead.
int TextOrder(const zblstring& a, const zblstring& b) {
    if (a.handle() == b.handle() && a.handle() != 0) return 0;
    return SignedOrder(a.view(), b.view());
}

// One null element: what the default text array reads as.
const ZblArray<zblstring>& OneNullArray() {
    // Built on the first call and kept until the process ends, so references handed out by Elem()
    // and Readable() stay valid after those return.
    static const ZblArray<zblstring> one(1);
    return one;
}

// An array of the given shape: with a block of fresh elements when the
// source has elements, otherwise the shape alone (nothing recorded).
template <class A>
A ShapedLike(const ZblArray<zblstring>& x) {
    // The shape survives even without elements. Callers test hasdata() on the result and return it
    // at once in this case.
    if (!x.hasdata()) {
        A r;
        r.setdim(x.shape());
        return r;
    }
    return A(x.shape());
}

// One number per element, of the element's text (read through DupView, so a
// null element records error 14 and gives the value of the empty text).
template <class R, class Convert>
ZblArray<R> MapTexts(const ZblArray<zblstring>& x, Convert convert) {
    ZblArray<R> r = ShapedLike<ZblArray<R>>(x);
    if (!r.hasdata()) return r;
    const zblstring* in = x.getptr();
    R* out = r.getptr();
    // Each call of the lambda handles the half-open range lo..hi-1, and the elements do not depend
    // on each other, so the block borders do not affect the values.
    const bool done = BlocksHearingInterrupt(x.size(), [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t k = lo; k < hi; ++k) out[k] = convert(DupView(in[k]));
    });
    if (!done) r.MakeEmpty();  // stopped: no result
    return r;
}

// atoi of a text: leading blanks, an optional sign, decimal digits; values
// beyond 32 bits saturate.
zbllong AtoiText(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // The cap is 2^31, one above INT32_MAX, because the magnitude of INT32_MIN needs it.
    // "2147483648" stops at the cap and gives 2147483647, while "-2147483648" gives exactly
    // -2147483648.
    constexpr std::int64_t kCap = std::int64_t{INT32_MAX} + 1;
    std::int64_t v = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Clamping after every digit keeps the next step small: at most 2147483648 * 10 + 9 =
        // 21474836489, which fits 64 bits however many digits follow.
        if (v > kCap) v = kCap;
    }
    if (negative) return static_cast<zbllong>(-v);  // -kCap is INT32_MIN
    return static_cast<zbllong>(v > INT32_MAX ? INT32_MAX : v);
}

// Replaces every "%%" by "%" (the literal text of a checked format).
std::string Unpercent(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // The first '%' of a pair is copied and the second skipped, so "100%%" becomes "100%" and
    // "%%%%" becomes "%%". A single '%' is copied unchanged.
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
    }
    return out;
}

// ---- checked formats of makestring -----------------------------------------

// One piece of a format: a checked printf format holding exactly one
// conversion (with the literal text before it), or a literal tail.
struct Piece {
    std::string text;  // checked format, or the literal text ("%%" resolved)
    bool conversion;   // text holds one conversion
};

// Splits a format from a script into pieces. The format may hold "%%" and
// at most n conversions, each of the given kind; anything else is refused
// (nullopt). Every conversion piece is checked by CheckFormat, which also
// refuses positional arguments and oversized widths.
std::optional<std::vector<Piece>> SplitFormat(std::string_view fmt, int n, FmtArg kind) {
    // With one number allowed, "x=%5.2f%%" gives two pieces: the conversion "x=%5.2f", then the
    // literal tail "%". Fewer conversions than n are accepted, and the parameters left over are
    // not printed.
    std::vector<Piece> pieces;
    std::string cur;
    int used = 0;
    std::size_t i = 0;
    const std::size_t len = fmt.size();
    // Reading past the end gives '\0', which ends every scan below, so a format cut off after '%'
    // needs no bounds checks of its own.
    auto at = [&](std::size_t k) { return k < len ? fmt[k] : '\0'; };
    while (i < len) {
        if (fmt[i] != '%') {
            cur += fmt[i++];
            continue;
        }
        if (at(i + 1) == '%') {
            // The pair stays doubled because this text may end up in front of a conversion and
            // pass through printf, which does the halving there.
            cur += "%%";
            i += 2;
            continue;
        }
        // Remembers the '%' so that the whole conversion can be copied once its end is known. From
        // here the scan follows the printf order: flags, width, precision, length, letter.
        const std::size_t start = i++;
        while (at(i) != '\0' && std::strchr("-+ #0", at(i)) != nullptr) ++i;
        while (at(i) >= '0' && at(i) <= '9') ++i;
        // The digits after the point are optional, so "%.f" passes this scan.
        if (at(i) == '.') {
            ++i;
            while (at(i) >= '0' && at(i) <= '9') ++i;
        }
        while (at(i) == 'h' || at(i) == 'l' || at(i) == 'L') ++i;
        const char conv = at(i);
        // strchr also finds the terminating zero of its list, so a format that ends inside a
        // conversion must be ruled out before the call.
        const bool right = kind == FmtArg::Double
                               ? (conv != '\0' && std::strchr("eEfFgGaA", conv) != nullptr)
                               : conv == 's';
        // The letter is tested first, so only conversions of the right kind are counted. The limit
        // n matters to MakeString, which takes one column per conversion and would otherwise index
        // beyond its columns.
        if (!right || ++used > n) return std::nullopt;  // also '*', '$', %n, %c, %d, ...
        ++i;
        cur.append(fmt.substr(start, i - start));
        // The literal text before the conversion is checked together with it, since both go to
        // printf as one format.
        std::optional<std::string> checked = CheckFormat(cur.c_str(), {kind});
        if (!checked) return std::nullopt;
        pieces.push_back(Piece{std::move(*checked), true});
        cur.clear();
    }
    // The tail is appended without printf, so its "%%" pairs must be halved here.
    if (!cur.empty()) pieces.push_back(Piece{Unpercent(cur), false});
    return pieces;
}

// Appends one number formatted by a checked piece; NaN and the infinities
// are written as words in the conversion's width.
void AppendNumber(std::string& out, const std::string& piece, double v) {
    // Non-finite values take z4format, because printf's own spelling of them is not the one wanted
    // in the output.
    if (std::isfinite(v))
        out += StrPrintf(piece.c_str(), v);
    else
        out += z4format(piece.c_str(), v);
}

// ---- the element format of the printer -------------------------------------

// outputstringformat, checked; a missing or refused setting gives the
// built-in format. A plain "%s" is expanded without printf.
class ElementFormat {
  public:
    ElementFormat() {
        std::optional<std::string> value = property.getProperty("outputstringformat");
        std::optional<std::string> checked;
        // A refused setting leaves checked empty, just as a missing one does, so both fall through
        // to the built-in format in the next step.
        if (value) checked = CheckFormat(value->c_str(), {FmtArg::String});
        if (!checked) checked = CheckFormat(kDefaultStringFormat, {FmtArg::String});
        format_ = std::move(*checked);
        // Find the one conversion: the first '%' not part of "%%".
        std::size_t pos = 0;
        // Reading one past a trailing '%' is allowed, since a std::string yields its terminating
        // zero there.
        while ((pos = format_.find('%', pos)) != std::string::npos && format_[pos + 1] == '%')
            pos += 2;
        // Formats with flags, width or precision, such as "%-10s", do not match and stay with
        // printf. The built-in format matches and leaves a double quote as both prefix and suffix.
        if (pos != std::string::npos && format_.compare(pos, 2, "%s") == 0) {
            plain_ = true;
            // On this path the surrounding text never reaches printf, so its "%%" pairs are
            // resolved once, here, rather than for each element.
            prefix_ = Unpercent(std::string_view(format_).substr(0, pos));
            suffix_ = Unpercent(std::string_view(format_).substr(pos + 2));
        }
    }
    void Append(std::string& out, const char* text) const {
        if (plain_) {
            out.append(prefix_).append(text).append(suffix_);
        } else {
            out += StrPrintf(format_.c_str(), text);
        }
    }

  private:
    std::string format_;
    bool plain_ = false;
    std::string prefix_, suffix_;
};

// Little-endian 32-bit field of the old X array stream.
void PutLE32(std::string& out, zbllong v) {
    // The shifts work on the unsigned value, so negative numbers come out as their two's
    // complement bytes. The lowest byte goes first on any machine: 8 becomes 08 00 00 00.
    const auto u = static_cast<zblulong>(v);
    for (int s = 0; s < 32; s += 8) out += static_cast<char>((u >> s) & 0xFFu);
}

}  // namespace

// ---- element kernels -----------------------------------------------------------

zbllong seq(const zblstring& a, const zblstring& b) {
    // Same shortcut as in TextOrder(). When the handles differ, length and bytes decide, and this
    // agrees with TextOrder() giving 0.
    if (a.handle() == b.handle() && a.handle() != 0) return 1;
    return a.view() == b.view() ? 1 : 0;
}
zbllong sneq(const zblstring& a, const zblstring& b) {
    return 1 - seq(a, b);
}
// Despite the name this is the strict "less than"; sleq is the one that includes equality. The
// pair sge and sgeq is divided in the same way.
zbllong sle(const zblstring& a, const zblstring& b) {
    return TextOrder(a, b) < 0 ? 1 : 0;
}
zbllong sleq(const zblstring& a, const zblstring& b) {
    return TextOrder(a, b) <= 0 ? 1 : 0;
}
zbllong sge(const zblstring& a, const zblstring& b) {
    return TextOrder(a, b) > 0 ? 1 : 0;
}
zbllong sgeq(const zblstring& a, const zblstring& b) {
    return TextOrder(a, b) >= 0 ? 1 : 0;
}

namespace {
// ssubstr with 64-bit indices, so that 1-based positions at the 32-bit
// limits convert without overflow.
zblstring Substring(const zblstring& s, std::int64_t first, std::int64_t end) {
    // Positions count from 0 and end is exclusive. Every refusal records its reason and gives a
    // null text, which differs from the empty text that a valid but empty range gives.
    if (first > end) {
        globalError.Set(kErrString, "substr : l>r");
        return zblstring();
    }
    // The message speaks of 1 because script positions count from 1 and substr() has already
    // subtracted it: position 0 arrives here as -1.
    if (first < 0) {
        globalError.Set(kErrString, "substr : l<1");
        return zblstring();
    }
    const std::string_view text = DupView(s);
    const auto len = static_cast<std::int64_t>(text.size());
    // A start exactly at the length is accepted and gives the empty text: for "abc", first 3
    // passes and first 4 is refused.
    if (first > len) {
        globalError.Set(kErrString, "substr : strlen(str)<l");
        return zblstring();
    }
    // An end beyond the text is cut back without an error. After the checks above stop is at least
    // first, so the unsigned length below cannot wrap.
    const std::int64_t stop = end < len ? end : len;
    return zblstring(
        text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(stop - first)));
}
}  // namespace

zblstring ssubstr(const zblstring& s, zbllong first, zbllong end) {
    return Substring(s, first, end);
}

zblstring sconcat(const zblstring& a, const zblstring& b) {
    return a.zblstrcat(b);
}

// ---- ZblChar -------------------------------------------------------------------

const zblstring& ZblChar::Elem(zbllong i) const {
    // Without a block the index i is ignored and the shared null element is returned.
    if (getptr() == nullptr) return OneNullArray()[0];
    return (*this)[i];
}

// The reference is either this array or the static null array, so no elements are copied. It must
// not outlive this array.
const ZblChar::Base& ZblChar::Readable() const {
    return OneNull() ? OneNullArray() : *this;
}

// Both operands are replaced by their readable form before ifunctt pairs the elements, so the six
// operators differ only in the kernel they pass.
template <class F>
ZblNumber<zbllong> ZblChar::Compare(const ZblChar& y, F kernel) const {
    return ZblNumber<zbllong>(Readable().ifunctt(y.Readable(), kernel));
}

ZblNumber<zbllong> ZblChar::operator==(const ZblChar& y) const {
    return Compare(y, [](const zblstring& a, const zblstring& b) { return seq(a, b); });
}
ZblNumber<zbllong> ZblChar::operator!=(const ZblChar& y) const {
    return Compare(y, [](const zblstring& a, const zblstring& b) { return sneq(a, b); });
}
ZblNumber<zbllong> ZblChar::operator<(const ZblChar& y) const {
    return Compare(y, [](const zblstring& a, const zblstring& b) { return sle(a, b); });
}
ZblNumber<zbllong> ZblChar::operator<=(const ZblChar& y) const {
    return Compare(y, [](const zblstring& a, const zblstring& b) { return sleq(a, b); });
}
ZblNumber<zbllong> ZblChar::operator>(const ZblChar& y) const {
    return Compare(y, [](const zblstring& a, const zblstring& b) { return sge(a, b); });
}
ZblNumber<zbllong> ZblChar::operator>=(const ZblChar& y) const {
    return Compare(y, [](const zblstring& a, const zblstring& b) { return sgeq(a, b); });
}

// Script positions count from 1 and the end position is exclusive: from 2 to 4 on "abcde" becomes
// the range 1..3 counted from 0 and gives "bc". Positions may be one pair for all elements, arrays
// of the same shape, or smaller shapes that are repeated cyclically.
ZblChar ZblChar::substr(const ZblNumber<zbllong>& from, const ZblNumber<zbllong>& to) const {
    const Base& x = Readable();
    ZblChar r = ShapedLike<ZblChar>(x);
    if (!r.hasdata()) return r;
    // Both position arrays must have elements and a usable shape before their pointers and sizes
    // are used. On refusal the result keeps the shape of x with its fresh elements.
    if (!from.hasdata() || !to.hasdata() || !xarray_detail::ShapeUsable(from.shape()) ||
        !xarray_detail::ShapeUsable(to.shape())) {
        globalError.Set(kErrArray, "substr : positions without elements");
        return r;
    }
    const zblstring* in = x.getptr();
    zblstring* out = r.getptr();
    const zbllong* fp = from.getptr();
    const zbllong* tp = to.getptr();
    const zbllong nf = from.size(), nt = to.size();
    const zbllong n = x.size();
    // The subtraction is done in 64 bits, since a position of INT32_MIN minus 1 would overflow 32
    // bits.
    auto one = [&](std::int64_t k, std::int64_t kf, std::int64_t kt) {
        out[k] = Substring(in[k], std::int64_t{fp[kf]} - 1, std::int64_t{tp[kt]} - 1);
    };
    bool done = true;
    if (nf == 1 && nt == 1) {
        done = InternBlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t k = lo; k < hi; ++k) one(k, 0, 0);
        });
    } else if (from.shape() == x.shape() && to.shape() == x.shape()) {
        // Equal shapes mean equal storage offsets, so one index serves the text and both
        // positions.
        done = InternBlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t k = lo; k < hi; ++k) one(k, k, k);
        });
    } else {
        // Offsets of the start positions first, then one pass with the ends.
        std::vector<zbllong> startAt(static_cast<std::size_t>(n));
        // ForEachCyclic pairs x with one other shape at a time, but each element needs offsets
        // into two. The first pass therefore stores the start offsets and the second does the
        // cutting. A stop in the first pass skips the second, as startAt would be incomplete.
        const StopTest stop = xarray_detail::LoopStop();
        done = !xarray_detail::ForEachCyclic(x.shape(), from.shape(), stop,
                                             [&](std::int64_t k, std::int64_t kf) {
                                                 startAt[static_cast<std::size_t>(k)] =
                                                     static_cast<zbllong>(kf);
                                             })
                    .stopped() &&
               !xarray_detail::ForEachCyclic(x.shape(), to.shape(), stop,
                                             [&](std::int64_t k, std::int64_t kt) {
                                                 one(k, startAt[static_cast<std::size_t>(k)], kt);
                                             })
                    .stopped();
        if (!done) RecordInterrupt();
    }
    if (!done) r.MakeEmpty();  // stopped: no result
    return r;
}

// The result has the shape of this array, also when y is larger. y is used as a single text,
// element by element, or cyclically.
ZblChar ZblChar::concat(const ZblChar& y) const {
    const Base& x = Readable();
    const Base& b = y.Readable();
    ZblChar r = ShapedLike<ZblChar>(x);
    if (!r.hasdata()) return r;
    // Checked after the result is made, so a refusal returns an array of the expected shape whose
    // elements are fresh.
    if (!b.hasdata() || !xarray_detail::ShapeUsable(b.shape())) {
        globalError.Set(kErrArray, "concat : operand without elements");
        return r;
    }
    const zblstring* in = x.getptr();
    const zblstring* other = b.getptr();
    zblstring* out = r.getptr();
    const zbllong n = x.size();
    bool done = true;
    if (b.size() == 1) {
        done = InternBlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t k = lo; k < hi; ++k) out[k] = sconcat(in[k], other[0]);
        });
    } else if (b.shape() == x.shape()) {
        done = InternBlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t k = lo; k < hi; ++k) out[k] = sconcat(in[k], other[k]);
        });
    } else {
        // kb is the offset in y that belongs to element k when y's extents are repeated over x's
        // shape.
        done = !xarray_detail::ForEachCyclic(
                    x.shape(), b.shape(), xarray_detail::LoopStop(),
                    [&](std::int64_t k, std::int64_t kb) { out[k] = sconcat(in[k], other[kb]); })
                    .stopped();
        if (!done) RecordInterrupt();
    }
    if (!done) r.MakeEmpty();  // stopped: no result
    return r;
}

// Splits only the first element, at each single byte that occurs in the first element of delims.
// Neighbouring separators are not merged: "a,,b" split at "," gives "a", an empty text and "b".
ZblChar ZblChar::strtok(const ZblChar& delims) const {
    const Base& x = Readable();
    const Base& d = delims.Readable();
    if (!x.hasdata()) {
        ZblChar r;
        r.setdim(ZblIndex(0));
        return r;
    }
    const std::string_view text = DupView(x[0]);
    const std::string_view seps = d.hasdata() ? DupView(d[0]) : std::string_view();
    // A table over all byte values makes the test per byte independent of the number of
    // separators. The index goes through unsigned char, since a negative char would fall outside
    // the table.
    bool isSep[256] = {};
    for (char c : seps) isSep[static_cast<unsigned char>(c)] = true;
    // Counting starts at 1 because n separators make n + 1 pieces, so an empty text still gives
    // one empty piece. The block is sized by this count, and the loop below must cut by the same
    // rule to fill it exactly.
    std::size_t pieces = 1;
    if (!BlocksHearingInterrupt(
            static_cast<std::int64_t>(text.size()), [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t i = lo; i < hi; ++i)
                    pieces += isSep[static_cast<unsigned char>(text[i])] ? 1 : 0;
            })) {
        ZblChar none;
        none.setdim(ZblIndex(0));
        return none;
    }
    // The count becomes a 32-bit extent, so it must fit before it is converted.
    if (pieces > static_cast<std::size_t>(INT32_MAX)) {
        globalError.Set(kErrTooBig, "strtok : dimension too big");
        return ZblChar();
    }
    // The elements are made as the pieces come, so that neither the first
    // touch of the block nor, after a stop, the release of elements never
    // reached falls between two questions.
    PiecewiseBlock<zblstring> elements(static_cast<std::int64_t>(pieces));
    zblstring* const out = elements.data();
    if (out == nullptr) {
        globalError.Set(kErrNoMemory);
        ZblChar none;
        none.setdim(ZblIndex(0));
        return none;
    }
    // A question to the stop test every kStopBlock bytes, and room in the
    // store for the pieces those bytes can end; a stop releases the pieces
    // made and gives no result.
    const StopTest stop = InterruptStop();
    std::size_t begin = 0, k = 0;
    // The index runs one step past the last byte, where the end of the text acts as a separator
    // and closes the last piece.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i % kStopBlock == 0) {
            if ((i > 0 && stop()) || !zorbelbase.makeRoom(kStopBlock + 1, stop)) {
                RecordInterrupt();
                ReleaseTexts(elements);
                ZblChar none;
                none.setdim(ZblIndex(0));
                return none;
            }
            // Each of the next kStopBlock positions ends at most one piece, so the elements
            // written before the next call are already made.
            elements.makeUpTo(static_cast<std::int64_t>(k + kStopBlock + 1));
        }
        if (i == text.size() || isSep[static_cast<unsigned char>(text[i])]) {
            out[k++] = zblstring(text.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    ZblChar r;
    r.setdim(ZblIndex(static_cast<zbllong>(pieces)));
    // take() hands the block over to the array, so the holder must not be used for it afterwards.
    r.setptr(elements.take());
    return r;
}

// ---- conversions -----------------------------------------------------------------

ZblArray<double> ZblChar::strlen() const {
    return MapTexts<double>(Readable(),
                            [](std::string_view t) { return static_cast<double>(t.size()); });
}

// A null element counts as the empty text here and in strlen() and atol(), and records its error
// once per element.
ZblArray<double> ZblChar::atof() const {
    return MapTexts<double>(Readable(), [](std::string_view t) { return z4atof(t); });
}

ZblArray<zbllong> ZblChar::atol() const {
    return MapTexts<zbllong>(Readable(), [](std::string_view t) { return AtoiText(t); });
}

// Turns each number into a text of one byte, using the low eight bits of its integer value: 65 and
// 321 (0x141) both give "A". Byte 0 gives the empty text. The previous content of this array is
// replaced, also on failure.
void ZblChar::makechar(const ZblReal<double>& x) {
    if (!x.hasdata()) {
        setptr(nullptr);
        setdim(x.shape());
        return;
    }
    const zbllong n = x.size();
    const double* in = x.getptr();
    // The budget is asked before any block exists, so a refusal leaves an empty array and
    // allocates nothing.
    if (!BlockFitsBudget(static_cast<std::uint64_t>(n) * sizeof(zblstring))) {
        globalError.Set(kErrNoMemory);
        setptr(nullptr);
        setdim(ZblIndex(0));
        return;
    }
    // The elements are made a block at a time between questions.
    PiecewiseBlock<zblstring> elements(n);
    zblstring* const block = elements.data();
    if (block == nullptr) {
        globalError.Set(kErrNoMemory);
        setptr(nullptr);
        setdim(ZblIndex(0));
        return;
    }
    // One interned text per byte value, made when first needed, and the
    // number of elements that name it.
    std::array<zblstring, 256> byText;
    std::array<zblulong, 256> uses{};
    // A question to the stop test every 64 K elements; a stop gives no block.
    // The elements' references go back per text in one step each, so the
    // release takes a pass that only clears the handles.
    const StopTest stop = InterruptStop();
    for (zbllong i = 0; i < n; ++i) {
        if (i % kStopBlock == 0) {
            // uses[c] counts the references held by the elements alone, so killing that many
            // leaves the one that byText itself holds, which goes when the table is destroyed.
            if (stop()) {
                for (std::size_t c = 0; c < byText.size(); ++c)
                    zorbelbase.kill(byText[c].handle(), uses[c]);
                // The references were already given back above. Without clearing the handles,
                // destroying the elements would give them back a second time.
                for (zbllong k = 0; k < i; ++k) block[k].setnull();
                setptr(nullptr);
                setdim(x.shape());
                RecordInterrupt();
                return;
            }
            elements.makeUpTo(i + kStopBlock);
        }
        // The mask works on the unsigned value, so -1 selects entry 255 and the index stays within
        // 0..255.
        const unsigned c = static_cast<zblulong>(DoubleToLong(in[i])) & 0xFFu;
        if (byText[c].zblisnull()) {
            const char ch = static_cast<char>(c);
            byText[c] = zblstring(c == 0 ? std::string_view() : std::string_view(&ch, 1));
        }
        block[i] = byText[c];
        // Must be raised for every element assigned; otherwise the release after a stop would give
        // back the wrong number of references.
        ++uses[c];
    }
    setdim(x.shape());
    setptr(elements.take());
}

// Builds one text per row from up to five columns. The row count is that of the longest column,
// and shorter columns and the formats are repeated: with columns of 4 and 2 rows, row 3 takes
// elements 3 and 1. Both public makestring() forms share this code and differ in arg, which
// formats one value.
template <class P, class Arg>
ZblChar ZblChar::MakeString(int n, const P* const* params, Arg arg) const {
    // A refused call still returns an array of one fresh element, so the caller gets a usable
    // value along with the recorded error.
    auto fail = [] {
        ZblChar r(1);
        return r;
    };
    if (n < 1) {
        globalError.Set(kErrParameter, "string: no of params < 1");
        return fail();
    }
    if (n > 5) {
        globalError.Set(kErrParameter, "string: no of params > 5");
        return fail();
    }
    if (params == nullptr) {
        globalError.Set(kErrParameter, "string: parameter missing");
        return fail();
    }
    // The parameters as readable columns.
    std::vector<const ZblArray<typename P::value_type>*> cols(static_cast<std::size_t>(n));
    zbllong rows = 0;
    for (int k = 0; k < n; ++k) {
        const P* p = params[k];
        if (p == nullptr) {
            globalError.Set(kErrParameter, "string: parameter missing");
            return fail();
        }
        const ZblArray<typename P::value_type>* a = p;
        // A default text array has no block of its own, so its readable form is used; otherwise
        // the test for elements below would refuse it.
        if constexpr (std::is_same_v<P, ZblChar>) a = &p->Readable();
        // Only columns are accepted. With the other extents at 1, size() equals the row count,
        // which the cyclic index col->size() below relies on.
        for (unsigned d = 1; d < ZblIndex::kDims; ++d) {
            if (a->dimension(d) != 1) {
                globalError.Set(kErrNotConformable, "string: layer(x_i)<>1");
                return fail();
            }
        }
        if (!a->hasdata()) {
            globalError.Set(kErrParameter, "string: parameter without elements");
            return fail();
        }
        cols[static_cast<std::size_t>(k)] = a;
        if (a->dimension(0u) > rows) rows = a->dimension(0u);
    }
    const Base& formats = Readable();
    if (!formats.hasdata()) {
        globalError.Set(kErrParameter, "string: no format");
        return fail();
    }
    // Every format that is used, checked before anything is formatted.
    const zbllong nformats = formats.dimension(0u) < rows ? formats.dimension(0u) : rows;
    const FmtArg kind = std::is_same_v<P, ZblChar> ? FmtArg::String : FmtArg::Double;
    std::vector<std::vector<Piece>> plans(static_cast<std::size_t>(nformats));
    for (zbllong f = 0; f < nformats; ++f) {
        // Splitting each format once up front means that a bad one stops the call before any row
        // exists, and rows sharing a format reuse its plan.
        std::optional<std::vector<Piece>> plan = SplitFormat(formats[f].view(), n, kind);
        if (!plan) {
            globalError.Set(kErrFormat, "string: format not accepted");
            return fail();
        }
        plans[static_cast<std::size_t>(f)] = std::move(*plan);
    }

    ZblChar r(rows);
    zblstring* out = r.getptr();
    if (out == nullptr) return r;
    std::string line;
    for (zbllong i = 0; i < rows; ++i) {
        line.clear();
        // Counts the conversions of this row, not the pieces, so literal pieces do not use up a
        // column.
        std::size_t k = 0;
        for (const Piece& piece : plans[static_cast<std::size_t>(i % nformats)]) {
            if (!piece.conversion) {
                line += piece.text;
                continue;
            }
            const auto* col = cols[k++];
            arg(line, piece.text, (*col)[i % col->size()]);
        }
        // The line buffer is reused for the next row, so its text is stored in the element before
        // the loop goes on.
        out[i] = zblstring(std::string_view(line));
    }
    return r;
}

ZblChar ZblChar::makestring(int n, const ZblReal<double>* const* params) const {
    return MakeString(n, params, [](std::string& out, const std::string& piece, double v) {
        AppendNumber(out, piece, v);
    });
}

ZblChar ZblChar::makestring(int n, const ZblChar* const* params) const {
    return MakeString(n, params,
                      [](std::string& out, const std::string& piece, const zblstring& s) {
                          out += StrPrintf(piece.c_str(), s.tocstr());
                      });
}

// ---- output ------------------------------------------------------------------------

void ZblChar::mdump(const char*, Zblostream* target, const char* name, int layerflag) const {
    // A default array passes this test and is printed as its one null element. The message tells a
    // shape with a positive count but no block from an empty shape.
    if (getptr() == nullptr && !OneNull()) {
        globalError.Set(kErrArray,
                        shape().total64() > 0 ? "Array without elements" : "Arraysize <= 0");
        return;
    }
    const TableLayout layout;
    // The output format is read and checked once for the whole table; the printer's callback only
    // applies it.
    const ElementFormat element;
    PrintTable(layout, shape(), target, name, layerflag, RowSeparator::kBetween,
               [&](std::string& out, zbllong offset) {
                   const zblstring& s = Elem(offset);
                   // A null element is recorded as an error but still printed as empty text inside
                   // the element format, so the table keeps its layout.
                   if (s.zblisnull()) {
                       globalError.Set(kErrString, "Dup from NULL");
                       element.Append(out, "");
                   } else {
                       element.Append(out, s.tocstr());
                   }
               });
}

// Shows the block address and the store handles, not the texts, so that shared elements can be
// recognised by equal numbers.
void ZblChar::print() const {
    std::string line = StrPrintf("%p : ", static_cast<const void*>(getptr()));
    const zblstring* in = getptr();
    if (in != nullptr) {
        const zbllong n = size();
        for (zbllong k = 0; k < n; ++k) {
            line += std::to_string(in[k].handle());
            line += ' ';
        }
    }
    line += '\n';
    WriteDiagnostic(line.c_str());
}

// Writes the type code, the dimension count and the extents as 32-bit fields, then each text
// followed by a zero byte. The texts themselves are stored, since handles mean nothing outside
// this process. The file stays open for the caller.
int ZblChar::WriteXArray(std::FILE* file) const {
    if (file == nullptr) return 0;
    std::string buf;
    PutLE32(buf, kTypeString);
    PutLE32(buf, ZblIndex::kDims);
    for (unsigned d = 0; d < ZblIndex::kDims; ++d) PutLE32(buf, dimension(d));
    const Base& x = Readable();
    if (x.hasdata()) {
        constexpr std::size_t kChunk = 1 << 16;
        const zblstring* in = x.getptr();
        const zbllong n = x.size();
        for (zbllong k = 0; k < n; ++k) {
            buf.append(DupView(in[k]));
            buf += '\0';
            // The buffer, which also holds the head at first, is written out whenever it reaches
            // 65536 bytes. A single long text may make it larger, as the size is tested only after
            // a whole text is added.
            if (buf.size() >= kChunk) {
                std::fwrite(buf.data(), 1, buf.size(), file);
                buf.clear();
            }
        }
    }
    if (!buf.empty()) std::fwrite(buf.data(), 1, buf.size(), file);
    return 0;
}

// Reads words separated by blanks and tabs into a table with one row per line that has words. The
// array is replaced only on success, and a file without words counts as success with a 0 by 0
// shape.
bool ZblChar::ReadASCIIZblArray(const char* name) {
    std::FILE* file = name != nullptr ? opendatafile(name, "r") : nullptr;
    if (file == nullptr) {
        globalError.Set(kErrStream, ("Can not open data file : " + std::string(name ? name : "") +
                                     DataFileNote(name, "r"))
                                        .c_str());
        return false;
    }
    std::vector<zblstring> words;
    std::vector<std::size_t> perLine;  // words of every line that has some
    std::size_t cols = 0;
    bool failed = false;
    {
        // The reader lives in its own scope so that it is gone before the file under it is closed.
        Z4TextReader in(file);
        std::string line;
        while (in.getline(line)) {
            const std::size_t before = words.size();
            std::size_t i = 0;
            while (i < line.size()) {
                while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n'))
                    ++i;
                const std::size_t start = i;
                while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\n') ++i;
                if (i > start) words.emplace_back(std::string_view(line).substr(start, i - start));
            }
            const std::size_t count = words.size() - before;
            // Lines without words make no row, so blank lines may stand anywhere in the file.
            if (count == 0) continue;
            perLine.push_back(count);
            if (count > cols) cols = count;
        }
        failed = in.failed();
    }
    std::fclose(file);
    // The words collected before a read failure are dropped, so a partly read file does not pass
    // for a shorter table.
    if (failed) {
        globalError.Set(kErrStream, ("Can not read data file : " + std::string(name)).c_str());
        return false;
    }
    const std::size_t rows = perLine.size();
    if (rows == 0) {
        setptr(nullptr);
        setdim(ZblIndex(0, 0));
        return true;
    }
    if (rows > static_cast<std::size_t>(INT32_MAX) || cols > static_cast<std::size_t>(INT32_MAX)) {
        globalError.Set(kErrTooBig, "ReadASCIIZblArray : dimension too big");
        return false;
    }
    // The two extents fit 32 bits each, but their product may not, hence the separate size check
    // before the block is allocated.
    const ZblIndex table(static_cast<zbllong>(rows), static_cast<zbllong>(cols));
    if (!table.checksize("ReadASCIIZblArray")) return false;
    if (!BlockFitsBudget(static_cast<std::uint64_t>(table.total64()) * sizeof(zblstring))) {
        globalError.Set(kErrNoMemory);
        return false;
    }
    auto* block = new zblstring[static_cast<std::size_t>(table.total64())]();
    const zblstring empty{std::string_view()};
    std::size_t w = 0;
    // The words lie in file order, row by row, while the block stores columns one after another,
    // so cell (r, c) is at r + c * rows. The lines "a b c" and "d e" give rows 2 and cols 3,
    // stored as a, d, b, e, c and one empty text.
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            zblstring& cell = block[r + c * rows];
            // w advances only for words that exist, which keeps it in step with perLine. Short
            // rows are filled with the empty text rather than null, so that reading these cells
            // later records no error.
            if (c < perLine[r])
                cell = std::move(words[w++]);
            else
                cell = empty;
        }
    }
    // The new shape and block are set only now that every cell is filled, and the array owns the
    // block from here on.
    setdim(table);
    setptr(block);
    return true;
}

}  // namespace zbl
