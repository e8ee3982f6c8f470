#include "xascii.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cast.h"
#include "initxa.h"
#include "membudget.h"
#include "xbinary.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "z4textfile.h"
#include "zformat.h"
#include "zblhooks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zbl {

namespace {

using xbinary_detail::FilePtr;
using xbinary_detail::Named;
using xbinary_detail::NamedWithSearch;

// Values are collected in chunks, so that no value is ever copied while the
// file is read and nothing is allocated per token.
constexpr std::size_t kChunk = 65536;

bool RangeUsable(const ZblArray<zbllong>* a) {
    if (a == nullptr || !a->hasdata() || a->dimension(1u) != 2) return false;
    for (unsigned d = 2; d < ZblIndex::kDims; ++d)
        if (a->dimension(d) != 1) return false;
    return a->dimension(0u) >= 1 && !a->shape().toobig();
}

bool MaskUsable(const ZblArray<zbllong>* a) {
    return a != nullptr && a->hasdata() && !a->shape().toobig() && a->shape().total64() > 1;
}

// The separators of a line as a bitmap (bit i of word i / 64 set when byte i
// is a blank or a tab; bits past the line's end are set too), built 16 bytes
// at a time, so that tokens are found by bit scans instead of byte by byte.
class SeparatorMap {
  public:
    // Maps p[0, n); false when a byte is not allowed (neither printable ASCII
    // nor a tab).
    bool Build(const char* p, std::size_t n) {
        words_.assign(n / 64 + 1, 0);
        n_ = n;
        unsigned bad = 0;
        std::size_t i = 0;
        for (; i + 16 <= n; i += 16) bad |= Block(p + i, i);
        if (i < n) {
            // The tail, padded with blanks (separators, allowed).
            char tail[16];
            std::memset(tail, ' ', sizeof tail);
            std::memcpy(tail, p + i, n - i);
            bad |= Block(tail, i);
        }
        // Everything past the end separates.
        words_[n / 64] |= ~std::uint64_t{0} << (n % 64);
        return bad == 0;
    }

    bool IsSeparator(std::size_t i) const { return (words_[i / 64] >> (i % 64)) & 1u; }

    // First position at or after i that is not a separator; n when none.
    std::size_t NextToken(std::size_t i) const {
        while (i < n_) {
            const std::uint64_t w = ~words_[i / 64] >> (i % 64);
            if (w != 0) return std::min(n_, i + static_cast<std::size_t>(__builtin_ctzll(w)));
            i = (i / 64 + 1) * 64;
        }
        return n_;
    }
    // First separator at or after i (the end counts as one).
    std::size_t NextSeparator(std::size_t i) const {
        for (;;) {
            const std::uint64_t w = words_[i / 64] >> (i % 64);
            if (w != 0) return std::min(n_, i + static_cast<std::size_t>(__builtin_ctzll(w)));
            i = (i / 64 + 1) * 64;
        }
    }

  private:
    // Sets the separator bits of the 16 bytes at p (line position at);
    // returns nonzero when one of them is not allowed.
    unsigned Block(const char* p, std::size_t at) {
        unsigned sep, token;
#if defined(__SSE2__)
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        sep = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')))));
        // Signed compare: 0x21..0x7F are above 0x20, 0x80..0xFF are negative.
        token = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x20)))) &
                ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F))));
#else
        sep = token = 0;
        for (unsigned k = 0; k < 16; ++k) {
            const unsigned char c = static_cast<unsigned char>(p[k]);
            sep |= static_cast<unsigned>(c == ' ' || c == '\t') << k;
            token |= static_cast<unsigned>(c > 0x20 && c < 0x7F) << k;
        }
#endif
        words_[at / 64] |= std::uint64_t{sep} << (at % 64);
        return ~(sep | token) & 0xFFFFu;
    }

    std::vector<std::uint64_t> words_;
    std::size_t n_ = 0;
};

zbllong Saturated(std::int64_t v) {
    return v > INT32_MAX ? INT32_MAX : static_cast<zbllong>(v);
}

// What an accepted number token stores, by element type.
template <class T>
T FromNumber(double v) {
    if constexpr (std::is_same_v<T, double>) {
        return v;
    } else if constexpr (std::is_same_v<T, zbllong>) {
        return DoubleToLong(v);
    } else {
        return zblmask(v);
    }
}

// The missing value that fills short rows.
template <class T>
T Missing() {
    if constexpr (std::is_same_v<T, zblstring>) {
        return T();
    } else {
        return FromNumber<T>(std::numeric_limits<double>::quiet_NaN());
    }
}

template <class T>
class AsciiReader {
  public:
    // Texts store no value: a text element built from a number is the null text.
    static constexpr bool kStoresValues = !std::is_same_v<T, zblstring>;
    using Stored = std::conditional_t<kStoresValues, T, char>;

    explicit AsciiReader(const AsciiSelection& sel) : sel_(sel) {
        lineSelection_ = sel.lineRanges != nullptr || sel.lineMask != nullptr;
        fieldSelection_ = sel.fieldRanges != nullptr || sel.fieldMask != nullptr;
    }

    enum class Status { kOk, kBadByte, kTooMany, kNoMemory };

    // One line without its line feed.
    Status Line(const char* p, std::size_t n) {
        tokensSeen_ = 0;
        lineValues_ = 0;
        fieldCounter_ = 0;
        if (!map_.Build(p, n)) return Status::kBadByte;
        // Whole lines and whole tokens, however long: a token is never cut.
        Tokens(p, 0, n);
        if (refused_) return Status::kNoMemory;
        if (values_ > kMaxElements) return Status::kTooMany;
        if (lineValues_ > 0) {
            // Within the element limit, as all values are.
            const zbllong len = static_cast<zbllong>(lineValues_);
            if (rowLength_.size() == rowLength_.capacity()) {
                const std::size_t grown = std::max<std::size_t>(1024, 2 * rowLength_.capacity());
                if (!BlockFitsBudget(grown * sizeof(zbllong))) return Status::kNoMemory;
                rowLength_.reserve(grown);
            }
            rowLength_.push_back(len);
            longest_ = std::max(longest_, len);
        }
        return Status::kOk;
    }

    std::int64_t rows() const { return static_cast<std::int64_t>(rowLength_.size()); }
    std::int64_t cols() const { return longest_; }

    // The rows x cols block, column-major, short rows filled with the
    // missing value; null when the memory budget refuses it (nothing
    // recorded) or the interrupt stopped the copy (error 4000 recorded). The
    // copy asks per stop block of elements, and each chunk of values is
    // freed once copied. The count has been checked by the caller.
    T* Block() {
        const std::int64_t rows = this->rows(), cols = longest_;
        if (!BlockFitsBudget(static_cast<std::uint64_t>(rows * cols) * sizeof(T))) return nullptr;
        T* block = new T[static_cast<std::size_t>(rows * cols)];
        if constexpr (kStoresValues) {
            const T missing = Missing<T>();
            StopPacer pacer(InterruptStop());
            std::size_t chunk = 0, at = 0;
            for (std::int64_t r = 0; r < rows; ++r) {
                if (pacer.Ask(cols)) {
                    delete[] block;
                    RecordInterrupt();
                    return nullptr;
                }
                const zbllong len = rowLength_[static_cast<std::size_t>(r)];
                T* out = block + r;
                for (zbllong c = 0; c < len; ++c) {
                    if (at == kChunk) {
                        chunks_[chunk++].reset();
                        at = 0;
                    }
                    out[c * rows] = chunks_[chunk][at++];
                }
                for (std::int64_t c = len; c < cols; ++c) out[c * rows] = missing;
            }
        }
        return block;
    }

  private:
    // The tokens of the line part [from, to), which ends at a separator or
    // at the end of the line.
    void Tokens(const char* p, std::size_t from, std::size_t to) {
        for (std::size_t i = map_.NextToken(from); i < to;) {
            const std::size_t e = std::min(to, map_.NextSeparator(i));
            Token(p + i, e - i);
            i = map_.NextToken(e);
        }
    }

    void Token(const char* t, std::size_t len) {
        if (tokensSeen_ == 0) {
            // The line counts from its first token on; the line test and its
            // mask step are taken once, for that token.
            ++lineNumber_;
            lineTaken_ = !lineSelection_ ||
                         checkreadasciicondition(Saturated(lineNumber_), sel_.lineRanges,
                                                 sel_.lineRangeCount, &lineCounter_, sel_.lineMask,
                                                 sel_.lineMaskLength, true);
        }
        const std::int64_t field = ++tokensSeen_;
        if (!lineTaken_) return;
        if (fieldSelection_ &&
            !checkreadasciicondition(Saturated(field), sel_.fieldRanges, sel_.fieldRangeCount,
                                     &fieldCounter_, sel_.fieldMask, sel_.fieldMaskLength, true))
            return;
        if constexpr (kStoresValues) {
            if (at_ == kChunk || chunks_.empty()) {
                // The values are held until the block is made: each chunk
                // is asked of the budget.
                if (refused_ || !BlockFitsBudget(kChunk * sizeof(Stored))) {
                    refused_ = true;
                    return;
                }
                chunks_.emplace_back(new Stored[kChunk]);
                at_ = 0;
            }
            chunks_.back()[at_++] = FromNumber<T>(z4atof(std::string_view(t, len)));
        }
        ++values_;
        ++lineValues_;
    }

    const AsciiSelection& sel_;
    SeparatorMap map_;
    bool lineSelection_ = false;
    bool fieldSelection_ = false;

    std::vector<std::unique_ptr<Stored[]>> chunks_;
    std::size_t at_ = 0;              // values stored in the last chunk
    std::int64_t values_ = 0;         // values stored in all
    std::vector<zbllong> rowLength_;  // values of each row
    zbllong longest_ = 0;

    std::int64_t lineNumber_ = 0;  // lines with at least one token so far
    zbllong lineCounter_ = 0;      // line-mask counter, over the whole file
    zbllong fieldCounter_ = 0;     // field-mask counter, per line
    std::int64_t tokensSeen_ = 0;  // tokens of the current line
    std::int64_t lineValues_ = 0;  // values stored for the current line
    bool lineTaken_ = false;
    bool refused_ = false;  // the budget refused a chunk: the values are incomplete
};

// True when fmt holds the one conversion z4fprintf passes for an element of
// the type (zformat.h): a number for double and long, a text for texts, the
// packed word or the five fields for masks.
bool ElementFormatAccepted(const char* fmt, const double*) {
    return FormatAccepts(fmt, {FmtArg::Double});
}
bool ElementFormatAccepted(const char* fmt, const zbllong*) {
    return FormatAccepts(fmt, {FmtArg::Int});
}
bool ElementFormatAccepted(const char* fmt, const zblstring*) {
    return FormatAccepts(fmt, {FmtArg::String});
}
bool ElementFormatAccepted(const char* fmt, const zblmask*) {
    using A = FmtArg;
    return FormatAccepts(fmt, {A::Int}) ||
           FormatAccepts(fmt, {A::Int, A::Int, A::Int, A::Int, A::Int});
}

}  // namespace

AsciiSelection::AsciiSelection(const ZblArray<zbllong>* lineRangeArg,
                               const ZblArray<zbllong>* fieldRangeArg,
                               const ZblArray<zbllong>* lineMaskArg,
                               const ZblArray<zbllong>* fieldMaskArg) {
    if (RangeUsable(lineRangeArg)) {
        lineRanges = lineRangeArg->getptr();
        lineRangeCount = lineRangeArg->dimension(0u);
    }
    if (RangeUsable(fieldRangeArg)) {
        fieldRanges = fieldRangeArg->getptr();
        fieldRangeCount = fieldRangeArg->dimension(0u);
    }
    if (MaskUsable(lineMaskArg)) {
        lineMask = lineMaskArg->getptr();
        lineMaskLength = lineMaskArg->size();
    }
    if (MaskUsable(fieldMaskArg)) {
        fieldMask = fieldMaskArg->getptr();
        fieldMaskLength = fieldMaskArg->size();
    }
}

bool checkreadasciicondition(zbllong number, const zbllong* ranges, zbllong rangecount,
                             zbllong* counter, const zbllong* mask, zbllong masklength,
                             bool advance) {
    if (number < 1) return false;
    if (ranges != nullptr && rangecount > 0) {
        // The pairs lie column-major: all "from" values, then all "to" values.
        const zbllong* from = ranges;
        const zbllong* to = ranges + rangecount;
        bool anyNegative = false, anyPositive = false;
        for (zbllong i = 0; i < rangecount; ++i) {
            anyNegative |= from[i] < 0 || to[i] < 0;
            anyPositive |= from[i] > 0 || to[i] > 0;
        }
        if (from[0] > 0 && !anyNegative) {
            // Keep mode: only numbers inside a pair of positive values pass.
            bool inside = false;
            for (zbllong i = 0; i < rangecount && !inside; ++i)
                inside = from[i] > 0 && to[i] > 0 && from[i] <= number && number <= to[i];
            if (!inside) return false;
        } else if (from[0] <= 0 && !anyPositive) {
            // Drop mode: numbers inside a pair of negative values fail.
            for (zbllong i = 0; i < rangecount; ++i) {
                if (from[i] < 0 && to[i] < 0 && -std::int64_t{from[i]} <= number &&
                    number <= -std::int64_t{to[i]})
                    return false;
            }
        }
        // Mixed signs: the ranges are disregarded.
    }
    zbllong local = 0;
    zbllong* c = counter != nullptr ? counter : &local;
    if (advance && *c < INT32_MAX) ++*c;
    if (*c < 1) return false;
    if (mask != nullptr && masklength > 0) return mask[(*c - 1) % masklength] != 0;
    return true;
}

template <class T>
bool ReadASCIIZblArray(ZblArray<T>& x, const char* name, const ZblArray<zbllong>* lineRanges,
                       const ZblArray<zbllong>* fieldRanges, const ZblArray<zbllong>* lineMask,
                       const ZblArray<zbllong>* fieldMask) {
    // A binary array file is read as such. When the binary reader fails, the
    // text reading would fail too (the file does not open, or its first byte
    // 0x1A ends the text data at once), and the first error is the one kept.
    const int binary = ReadXZblArray(x, name);
    if (binary == 1) return true;
    if (binary == 0) return false;

    FilePtr file(opendatafile(name, "r"));
    if (!file) {
        globalError.Set(kErrStream, Named("Cannot open data file : ", name).c_str());
        return false;
    }
    const AsciiSelection sel(lineRanges, fieldRanges, lineMask, fieldMask);
    AsciiReader<T> reader(sel);
    {
        Z4TextReader in(file.get());
        std::string line;
        // A question to the stop test every 16 K lines (a few milliseconds).
        const StopTest stop = InterruptStop();
        std::int64_t lines = 0;
        while (in.getline(line)) {
            if (++lines % (kStopBlock / 4) == 0 && stop()) return RecordInterrupt();
            const auto status = reader.Line(line.data(), line.size());
            if (status == AsciiReader<T>::Status::kBadByte) {
                globalError.Set(
                    kErrStream,
                    (Named("Cannot read data file : ", name) + " strange character(s)").c_str());
                return false;
            }
            if (status == AsciiReader<T>::Status::kNoMemory) {
                globalError.Set(kErrNoMemory);
                return false;
            }
            if (status == AsciiReader<T>::Status::kTooMany) {
                globalError.Set(kErrTooBig,
                                Named("Data file holds too many values : ", name).c_str());
                return false;
            }
        }
        if (in.failed()) {
            globalError.Set(kErrStream, Named("Cannot read data file : ", name).c_str());
            return false;
        }
    }
    file.reset();

    const std::int64_t rows = reader.rows(), cols = reader.cols();
    if (rows == 0) {
        globalError.Set(kErrStream, Named("No data found: ", name).c_str());
        return false;
    }
    // Both factors are within 32 bits, so the product cannot overflow 64 bits.
    if (rows > kMaxElements || rows * cols > kMaxElements) {
        globalError.Set(kErrTooBig, Named("Data file holds too many values : ", name).c_str());
        return false;
    }
    T* block = reader.Block();
    if (block == nullptr) {
        if (!globalError.isSet) globalError.Set(kErrNoMemory);
        return false;
    }
    x.setdim(ZblIndex(static_cast<zbllong>(rows), static_cast<zbllong>(cols)));
    x.setptr(block);
    return true;
}

template <class T>
void WriteASCIIZblArray(const ZblArray<T>& x, const char* name, const char* fmt, int overwrite) {
    // Checked before the file is opened, so that a refused format leaves no
    // file behind.
    if (fmt == nullptr || !ElementFormatAccepted(fmt, static_cast<const T*>(nullptr))) {
        globalError.Set(kErrFormat, Named("Format refused for writing : ", name).c_str());
        return;
    }
    FilePtr file(opendatafile(name, overwrite != 0 ? "w" : "a"));
    if (!file) {
        globalError.Set(kErrStream, NamedWithSearch("Can not open file for writing : ", name,
                                                    overwrite != 0 ? "w" : "a")
                                        .c_str());
        return;
    }
    const ZblIndex& shape = x.shape();
    const zbllong* ext = shape.extents();
    bool usable = x.hasdata() && !shape.toobig();
    for (int d = 0; d < ZblIndex::kDims; ++d) usable &= ext[d] >= 1;
    if (!usable) return;  // no elements: nothing to write

    const std::int64_t rows = ext[0], cols = ext[1];
    const std::int64_t layer = rows * cols;
    const std::int64_t layers = shape.total64() / layer;
    const T* data = x.getptr();
    std::FILE* f = file.get();
    // A question to the stop test every 16 K elements written; a stopped
    // write leaves the lines written so far.
    const StopTest stop = InterruptStop();
    std::int64_t written = 0;
    for (std::int64_t k = 0; k < layers; ++k) {
        const T* base = data + k * layer;
        for (std::int64_t r = 0; r < rows; ++r) {
            written += cols;
            if (written >= (kStopBlock / 4)) {
                written = 0;
                if (stop()) {
                    RecordInterrupt();
                    return;
                }
            }
            for (std::int64_t c = 0; c < cols; ++c) {
                z4fprintf(f, fmt, base[r + c * rows]);
                std::fputc(c + 1 < cols ? ' ' : '\n', f);
            }
        }
    }
}

template bool ReadASCIIZblArray(ZblArray<double>&, const char*, const ZblArray<zbllong>*,
                                const ZblArray<zbllong>*, const ZblArray<zbllong>*,
                                const ZblArray<zbllong>*);
template bool ReadASCIIZblArray(ZblArray<zbllong>&, const char*, const ZblArray<zbllong>*,
                                const ZblArray<zbllong>*, const ZblArray<zbllong>*,
                                const ZblArray<zbllong>*);
template bool ReadASCIIZblArray(ZblArray<zblmask>&, const char*, const ZblArray<zbllong>*,
                                const ZblArray<zbllong>*, const ZblArray<zbllong>*,
                                const ZblArray<zbllong>*);
template bool ReadASCIIZblArray(ZblArray<zblstring>&, const char*, const ZblArray<zbllong>*,
                                const ZblArray<zbllong>*, const ZblArray<zbllong>*,
                                const ZblArray<zbllong>*);
template void WriteASCIIZblArray(const ZblArray<double>&, const char*, const char*, int);
template void WriteASCIIZblArray(const ZblArray<zbllong>&, const char*, const char*, int);
template void WriteASCIIZblArray(const ZblArray<zblmask>&, const char*, const char*, int);
template void WriteASCIIZblArray(const ZblArray<zblstring>&, const char*, const char*, int);

}  // namespace zbl
