#include "xio.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "initxa.h"
#include "membudget.h"
#include "xbinary.h"
#include "xctype.h"
#include "xinterrupt.h"
#include "xpiecewise.h"
#include "xstop.h"
#include "z4textfile.h"
#include "zblhooks.h"

namespace zbl {

namespace {

using xbinary_detail::FilePtr;
using xbinary_detail::Named;
using xbinary_detail::NamedWithSearch;

// A new block of n elements (none for n < 1), asked of the memory budget
// first; null after recording error 1 when refused.
template <class T>
T* NewAskedBlock(std::int64_t n) {
    if (n < 1) return nullptr;
    if (!BlockFitsBudget(static_cast<std::uint64_t>(n) * sizeof(T))) {
        globalError.Set(kErrNoMemory);
        return nullptr;
    }
    return new T[static_cast<std::size_t>(n)]();
}

// Room in v for more elements; a block that must grow (to at least twice its
// size) is asked of the memory budget first. False after recording error 1.
template <class T>
bool RoomFor(std::vector<T>& v, std::size_t more) {
    if (v.capacity() - v.size() >= more) return true;
    const std::size_t capacity = std::max(v.size() + more, 2 * v.capacity());
    if (!BlockFitsBudget(static_cast<std::uint64_t>(capacity) * sizeof(T))) {
        globalError.Set(kErrNoMemory);
        return false;
    }
    v.reserve(capacity);
    return true;
}

// Moves the collected elements into a new block of as many elements; false
// (error 1, v kept) when the budget refuses the block.
template <class T>
bool ToBlock(std::vector<T>& v, T** block) {
    *block = nullptr;
    if (v.empty()) return true;
    *block = NewAskedBlock<T>(static_cast<std::int64_t>(v.size()));
    if (*block == nullptr) return false;
    for (std::size_t i = 0; i < v.size(); ++i) (*block)[i] = std::move(v[i]);
    v.clear();
    return true;
}

// Gives an array the shape and a block of exactly that many elements (or
// none for an empty shape).
template <class T>
void Install(ZblArray<T>& a, const ZblIndex& shape, T* block) {
    a.setdim(shape);
    a.setptr(block);
}

// ---- the old stream ----------------------------------------------------------------

// Texts of a body: each up to its zero byte. Collected as they arrive, so that
// a false count cannot make more elements than the data hold; false at the
// end of the data, or after recording error 1 when the budget refuses room.
bool ReadTexts(std::FILE* f, std::int64_t count, std::vector<zblstring>* out) {
    const std::int64_t remaining = xbinary_detail::RemainingBytes(f);
    if (remaining >= 0 && remaining < count) return false;  // every text has its zero byte
    std::string text;
    for (std::int64_t i = 0; i < count; ++i) {
        text.clear();
        int c;
        while ((c = std::getc(f)) != EOF && c != 0) text.push_back(static_cast<char>(c));
        if (c == EOF || !RoomFor(*out, 1)) return false;
        out->emplace_back(std::string_view(text));
    }
    return true;
}

template <class A, class T>
XArrayObject NumberBody(std::FILE* f, const ZblIndex& shape, A&& array) {
    T* block = xbinary_detail::ReadBlock<T>(f, shape.total64());
    if (block == nullptr) return {};
    Install<T>(array, shape, block);
    return XArrayObject(std::forward<A>(array));
}

// ---- delimited tables -------------------------------------------------------------

// The pieces of ReadASCIIData: at most 2,558 characters, a line feed included.
constexpr int kDataPiece = 2558;
// The pieces of ReadZblArray: at most 2,046 characters.
constexpr int kTablePiece = 2046;

// Reads characters up to and including the next line feed, at most max of
// them, into buf (which has room for max + 1) and terminates them; returns
// their number, 0 at the end of the data. Zero bytes of the data are kept.
std::size_t ReadPiece(Z4TextReader& in, char* buf, std::size_t max) {
    std::size_t n = 0;
    while (n < max) {
        const int c = in.getc();
        if (c == EOF) break;
        buf[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buf[n] = '\0';
    return n;
}

// ---- mixed tables -------------------------------------------------------------------

enum class Kind : unsigned char { kText, kInteger, kReal };

struct TableField {
    Kind kind;
    zbllong integer = 0;
    double real = 0.0;
    std::size_t text = 0;  // index into the collected texts
};

struct TableLine {
    zbllong number;     // 1-based, empty lines included
    std::size_t first;  // first field
    std::size_t count;
};

// atol of the engine: an optional sign and the leading digits (0 when there
// are none), saturated to the 32-bit range.
zbllong IntegerValue(std::string_view s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::int64_t v = 0;
    for (; i < s.size() && IsAsciiDigit(s[i]); ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > std::int64_t{INT32_MAX} + 1) v = std::int64_t{INT32_MAX} + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<zbllong>(v);
}

// atof of a real field, with "d" and "D" as exponent letters; "." is NaN.
double RealValue(std::string_view s) {
    if (s == ".") return std::numeric_limits<double>::quiet_NaN();
    std::string copy(s);
    for (char& c : copy)
        if (c == 'd' || c == 'D') c = 'e';
    const int saved = errno;
    const double v = std::strtod(copy.c_str(), nullptr);
    errno = saved;
    return v;
}

// Kind of a field that starts with neither a quote nor a letter.
Kind NumberKind(std::string_view s) {
    Kind k = Kind::kInteger;
    bool exponent = false;
    for (const char c : s) {
        if (exponent) {
            if (IsAsciiLetter(c) || c == '.') return Kind::kText;
        } else if (c == 'd' || c == 'e' || c == 'D' || c == 'E') {
            exponent = true;
            k = Kind::kReal;
        } else if (c == '.') {
            k = Kind::kReal;
        }
    }
    return k;
}

const char* KindWord(Kind k) {
    return k == Kind::kText ? "Text" : k == Kind::kInteger ? "Int" : "Float";
}

}  // namespace

// ---- the old X array stream ----------------------------------------------------------

int WriteXHeader(std::FILE* file) {
    if (file == nullptr) return 0;
    return std::fwrite(kXStreamHeader, 1, sizeof kXStreamHeader, file) == sizeof kXStreamHeader ? 1
                                                                                                : 0;
}

int ReadXHeader(std::FILE* file) {
    if (file == nullptr) return 0;
    unsigned char b[sizeof kXStreamHeader];
    if (std::fread(b, 1, sizeof b, file) != sizeof b) return 0;
    return std::memcmp(b, kXStreamHeader, sizeof b) == 0 ? 401 : 0;
}

XArrayObject ReadXArray(std::FILE* file, zbllong* type, int) {
    if (type != nullptr) *type = 0;
    zbllong code = 0;
    if (file == nullptr || !xbinary_detail::ReadInt32(file, &code)) return {};
    if (code != kTypeString && code != kTypeLong && code != kTypeDouble && code != kTypeTime)
        return {};
    ZblIndex shape;
    if (xbinary_detail::ReadShape(file, &shape) != xbinary_detail::ShapeResult::kOk) return {};

    XArrayObject result;
    switch (code) {
        case kTypeDouble:
            result = NumberBody<ZblArray<double>, double>(file, shape, ZblArray<double>());
            break;
        case kTypeLong:
            result = NumberBody<ZblArray<zbllong>, zbllong>(file, shape, ZblArray<zbllong>());
            break;
        case kTypeTime: {
            zbllong gran = 0, zero = 0;
            if (!xbinary_detail::ReadInt32(file, &gran) || !xbinary_detail::ReadInt32(file, &zero))
                return {};
            if (gran < XSecond || gran > XDay) return {};
            ZblTime t;
            t.SetZblTimeGran(static_cast<XGran>(gran));
            t.SetZblTimeZero(zero);
            result = NumberBody<ZblTime, zbllong>(file, shape, std::move(t));
            break;
        }
        default: {  // texts
            std::vector<zblstring> texts;
            zblstring* block = nullptr;
            if (!ReadTexts(file, shape.total64(), &texts) || !ToBlock(texts, &block)) return {};
            ZblChar c;
            Install<zblstring>(c, shape, block);
            result = std::move(c);
            break;
        }
    }
    if (result.index() != 0 && type != nullptr) *type = code;
    return result;
}

// ---- delimited text tables ---------------------------------------------------------

char* readasciistrtok(char* line, const char* separators, int mode, char** state) {
    if (state == nullptr) return nullptr;
    if (separators == nullptr) separators = "";
    if (line != nullptr) {
        *state = line;
        if (mode == 0 && (line[0] == '\0' || (line[0] == '\n' && line[1] == '\0'))) {
            *state = line + std::strlen(line);
            return nullptr;
        }
    }
    char* p = *state;
    if (p == nullptr) return nullptr;
    if (mode != 0) p += std::strspn(p, separators);
    if (*p == '\0') {
        *state = p;
        return nullptr;
    }
    char* end = p + std::strcspn(p, separators);
    if (*end != '\0') {
        *end = '\0';
        *state = end + 1;
    } else {
        *state = end;
    }
    return p;
}

namespace {

bool IsSign(char c) {
    return c == '+' || c == '-';
}
bool IsExponentLetter(char c) {
    return c == 'e' || c == 'd' || c == 'E' || c == 'D';
}

// The number recogniser on a text of known length, in one pass: an optional
// sign, integer digits, a decimal separator with fraction digits, an
// exponent letter (after an integer digit or the separator) and an exponent
// of a sign or digit followed by digits; it may stop after any part.
bool IsNumberText(std::string_view f) {
    const std::size_t n = f.size();
    std::size_t i = 0;
    if (n == 0) return false;
    if (IsSign(f[0]) && ++i == n) return true;
    const std::size_t digitsFrom = i;
    while (i < n && IsAsciiDigit(f[i])) ++i;
    if (i == n) return true;
    if (f[i] == '.' || f[i] == ',') {
        ++i;
        while (i < n && IsAsciiDigit(f[i])) ++i;
        if (i == n) return true;
    } else if (i == digitsFrom) {
        return false;  // neither a digit nor a separator after the sign
    }
    if (!IsExponentLetter(f[i]) || ++i == n) return i == n;
    if (!IsAsciiDigit(f[i]) && !IsSign(f[i])) return false;
    ++i;
    while (i < n && IsAsciiDigit(f[i])) ++i;
    return i == n;
}

zbllong FieldKind(std::string_view f, bool numbers) {
    if (!numbers) return kFieldText;
    if (f.size() <= 3 && (EqualNoCase(f, ".") || EqualNoCase(f, "nan") || EqualNoCase(f, "na")))
        return kFieldMissing;
    return IsNumberText(f) ? kFieldNumber : kFieldText;
}

// The separators of ReadASCIIData (up to their first zero byte) as a table,
// and, for a set of up to kVectorSeparators bytes, as 16-byte vectors: a long
// field is then searched 16 bytes at a time instead of byte by byte.
class SeparatorTable {
  public:
    explicit SeparatorTable(const std::string& seps) {
        for (const char* p = seps.c_str(); *p != '\0'; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (is_[c]) continue;
            is_[c] = true;
            if (count_ < kVectorSeparators) set_[count_] = *p;
            ++count_;
        }
    }
    bool operator()(char c) const { return is_[static_cast<unsigned char>(c)]; }

    // The first position in [i, n) that holds a separator, or n.
    std::size_t Find(const char* p, std::size_t i, std::size_t n) const {
        // Most fields are short: their first bytes one by one.
        const std::size_t first = std::min(n, i + 16);
        for (; i < first; ++i)
            if (is_[static_cast<unsigned char>(p[i])]) return i;
        return i < n ? FindInLongField(p, i, n) : n;
    }

  private:
    static constexpr int kVectorSeparators = 4;

    // Find beyond a field's first 16 bytes (out of line: the short fields'
    // loop stays small).
    [[gnu::noinline]] std::size_t FindInLongField(const char* p, std::size_t i,
                                                  std::size_t n) const {
#if defined(__SSE2__)
        if (count_ <= kVectorSeparators) {
            __m128i set[kVectorSeparators];
            for (int k = 0; k < kVectorSeparators; ++k)
                set[k] = _mm_set1_epi8(set_[k < count_ ? k : 0]);
            for (; i + 16 <= n; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                const __m128i hit = _mm_or_si128(
                    _mm_or_si128(_mm_cmpeq_epi8(v, set[0]), _mm_cmpeq_epi8(v, set[1])),
                    _mm_or_si128(_mm_cmpeq_epi8(v, set[2]), _mm_cmpeq_epi8(v, set[3])));
                if (const int bits = _mm_movemask_epi8(hit); bits != 0)
                    return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
            }
        }
#endif
        for (; i < n; ++i)
            if (is_[static_cast<unsigned char>(p[i])]) return i;
        return n;
    }

    bool is_[256] = {};
    char set_[kVectorSeparators] = {};
    int count_ = 0;
};

// The fields of one piece p[0, n) (no zero byte inside), cut as
// readasciistrtok cuts them, each given to emit(begin, length).
template <class Emit>
void SplitPiece(const char* p, std::size_t n, const SeparatorTable& sep, int mode, Emit&& emit) {
    if (mode == 0 && (n == 0 || (n == 1 && p[0] == '\n'))) return;
    std::size_t i = 0;
    for (;;) {
        if (mode != 0) {
            while (i < n && sep(p[i])) ++i;
        }
        if (i >= n) return;
        const std::size_t end = sep.Find(p, i, n);
        emit(p + i, end - i);
        i = end < n ? end + 1 : n;
    }
}

// The entries of ReadASCIIData as they are read: the kinds, and the texts
// as handles of the string store that each carry a reference. The fields of
// a run of lines are collected as bytes and interned together (the store
// fetches their hash buckets ahead). The first run tells how many entries
// the whole file holds about, so that the outputs and the string store are
// sized once instead of growing step by step.
class DataFields {
  public:
    DataFields(std::int64_t fileBytes, bool numbers)
        : fileBytes_(fileBytes), numbers_(numbers), lineEnd_("\n") {}
    ~DataFields() {
        for (std::size_t i = adopted_; i < handles_.size(); ++i) zorbelbase.kill(handles_[i]);
    }
    DataFields(const DataFields&) = delete;
    DataFields& operator=(const DataFields&) = delete;

    void Field(const char* p, std::size_t n) {
        bytes_.append(p, n);
        ends_.push_back(bytes_.size());
        kinds_.push_back(FieldKind(std::string_view(p, n), numbers_));
    }
    // Opens a line of at most kDataPiece bytes: room for its fields (at most
    // one more than its bytes) and its end, asked of the budget as the
    // entries grow. False after recording error 1.
    bool LineStart() { return RoomFor(kinds_, kDataPiece + 2); }
    // Closes a taken line; false when there are more entries than an array
    // may hold or the string store or the budget refused room.
    bool LineEnd() {
        kinds_.push_back(kFieldLineEnd);
        if ((ends_.size() >= kBatchFields || bytes_.size() >= kBatchBytes) && !Flush())
            return false;
        return !tooMany();
    }
    bool tooMany() const { return static_cast<std::int64_t>(kinds_.size()) > kMaxElements; }
    void CountBytes(std::size_t n) { bytesRead_ += static_cast<std::int64_t>(n); }

    // Interns the collected fields; false when the string store refused one
    // (error 1 recorded).
    bool Flush() {
        if (!RoomFor(handles_, kinds_.size() - handles_.size())) return false;
        views_.clear();
        std::size_t begin = 0;
        for (const std::size_t end : ends_) {
            views_.emplace_back(bytes_.data() + begin, end - begin);
            begin = end;
        }
        interned_.resize(views_.size());
        const zblulong textsBefore = zorbelbase.numstrings();
        zorbelbase.insert(views_.data(), views_.size(), interned_.data());
        if (!sized_) Size(views_.size(), zorbelbase.numstrings() - textsBefore);
        bool stored = true;
        std::size_t next = 0;
        for (std::size_t i = handles_.size(); i < kinds_.size(); ++i) {
            if (kinds_[i] != kFieldLineEnd) {
                stored = stored && interned_[next] != 0;
                handles_.push_back(interned_[next++]);
                continue;
            }
            zblulong h = lineEnd_.handle();
            if (!zorbelbase.add(h)) h = 0;
            handles_.push_back(h);
        }
        bytes_.clear();
        ends_.clear();
        return stored;
    }

    bool empty() const { return kinds_.empty(); }
    zbllong count() const { return static_cast<zbllong>(kinds_.size()); }
    // The entries as new blocks (after Flush), asked of the budget and
    // filled a stop block at a time (tens of millions of entries take a
    // good part of a second); the texts' references move with them. Null
    // after recording error 1 or 4000: the references not yet moved stay
    // here, those moved go with the block's elements made.
    zblstring* TakeTexts() {
        const auto n = static_cast<std::int64_t>(handles_.size());
        PiecewiseBlock<zblstring> piece(n);
        zblstring* const block = piece.data();
        if (block == nullptr) {
            globalError.Set(kErrNoMemory);
            return nullptr;
        }
        if (!BlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
                piece.makeUpTo(hi);
                zblstring::adoptAll(handles_.data() + lo, static_cast<std::size_t>(hi - lo),
                                    block + lo);
                adopted_ = static_cast<std::size_t>(hi);
            }))
            return nullptr;
        handles_.clear();
        adopted_ = 0;
        return piece.take();
    }
    zbllong* TakeKinds() {
        const auto n = static_cast<std::int64_t>(kinds_.size());
        if (!BlockFitsBudget(static_cast<std::uint64_t>(n) * sizeof(zbllong))) {
            globalError.Set(kErrNoMemory);
            return nullptr;
        }
        // Every element is written by the copy, which first touches the block.
        std::unique_ptr<zbllong[]> block(new zbllong[static_cast<std::size_t>(n)]);
        if (!BlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
                std::memcpy(block.get() + lo, kinds_.data() + lo,
                            static_cast<std::size_t>(hi - lo) * sizeof(zbllong));
            }))
            return nullptr;
        return block.release();
    }

  private:
    static constexpr std::size_t kBatchFields = 16384;
    // A run also ends at this many bytes of fields: long fields would
    // otherwise gather megabytes of copies (fresh pages to be zeroed) that
    // the store copies again.
    static constexpr std::size_t kBatchBytes = std::size_t{256} << 10;

    // Sizes the entries from the first run, whose `fields` fields made
    // `newTexts` new texts of the store: the store is sized for new texts at
    // that rate only, since growing its tables by more than the file needs
    // clears their pages in one step that asks nothing.
    void Size(std::size_t fields, zblulong newTexts) {
        sized_ = true;
        if (fileBytes_ <= 0 || bytesRead_ <= 0) return;
        const double perByte = static_cast<double>(kinds_.size()) / static_cast<double>(bytesRead_);
        const auto expected = static_cast<std::size_t>(std::min<double>(
            perByte * static_cast<double>(fileBytes_) * 1.0625 + 16, kMaxElements + 1.0));
        const double newPerField =
            fields > 0 ? static_cast<double>(newTexts) / static_cast<double>(fields) : 1.0;
        // Sized only when the whole read fits the budget as estimated: the
        // entries, their output blocks, and a slot and buckets of the string
        // store for each (a reservation the store keeps). Otherwise the
        // entries grow step by step, each step asked.
        constexpr std::uint64_t kBytesPerEntry = 2 * (sizeof(zbllong) + sizeof(zblulong)) + 48;
        if (!BlockFitsBudget(static_cast<std::uint64_t>(expected) * kBytesPerEntry)) return;
        handles_.reserve(expected);
        kinds_.reserve(expected);
        zorbelbase.reserve(static_cast<zblulong>(
            std::min<double>(newPerField * static_cast<double>(expected) + 16, kMaxElements)));
    }

    const std::int64_t fileBytes_;
    const bool numbers_;
    const zblstring lineEnd_;
    std::int64_t bytesRead_ = 0;
    bool sized_ = false;
    std::vector<zbllong> kinds_;
    std::vector<zblulong> handles_;  // entries up to the last Flush
    std::size_t adopted_ = 0;        // handles_ moved into a block by TakeTexts
    std::string bytes_;              // fields since the last Flush
    std::vector<std::size_t> ends_;  // end of each of them in bytes_
    std::vector<std::string_view> views_;
    std::vector<zblulong> interned_;
};

enum class DataRead { kOk, kFailed, kTooMany, kNoMemory, kStopped };

bool HasSelection(const zbllong* ranges, zbllong rangeCount, const zbllong* mask,
                  zbllong maskLength) {
    return (ranges != nullptr && rangeCount > 0) || (mask != nullptr && maskLength > 0);
}

// Reads the pieces of the file and gives the fields of the taken lines to out.
DataRead ReadDataLines(std::FILE* file, const SeparatorTable& sep, int mode,
                       const AsciiSelection& sel, DataFields& out) {
    // Without ranges or a mask every line and field passes the selection test.
    const bool lineSelection =
        HasSelection(sel.lineRanges, sel.lineRangeCount, sel.lineMask, sel.lineMaskLength);
    const bool fieldSelection =
        HasSelection(sel.fieldRanges, sel.fieldRangeCount, sel.fieldMask, sel.fieldMaskLength);
    Z4TextReader in(file);
    char piece[kDataPiece + 1];
    zbllong lineNumber = 0, rowCounter = 0;
    // A question to the stop test every 16 K pieces (a few milliseconds).
    const StopTest stop = InterruptStop();
    std::int64_t pieces = 0;
    while (in.gets(piece, sizeof piece) != nullptr) {
        if (++pieces % (kStopBlock / 4) == 0 && stop()) return DataRead::kStopped;
        if (lineNumber < INT32_MAX) ++lineNumber;
        const std::size_t n = std::strlen(piece);
        out.CountBytes(n);
        if (lineSelection &&
            !checkreadasciidatacondition(lineNumber, sel.lineRanges, sel.lineRangeCount,
                                         &rowCounter, sel.lineMask, sel.lineMaskLength, true))
            continue;
        if (!out.LineStart()) return DataRead::kNoMemory;
        zbllong position = 0, colCounter = 0;
        SplitPiece(piece, n, sep, mode, [&](const char* field, std::size_t length) {
            if (position < INT32_MAX) ++position;
            if (fieldSelection &&
                !checkreadasciidatacondition(position, sel.fieldRanges, sel.fieldRangeCount,
                                             &colCounter, sel.fieldMask, sel.fieldMaskLength, true))
                return;
            out.Field(field, length);
        });
        if (!out.LineEnd()) return out.tooMany() ? DataRead::kTooMany : DataRead::kNoMemory;
    }
    return in.failed() ? DataRead::kFailed : DataRead::kOk;
}

}  // namespace

bool IsDataNumber(const char* field) {
    return field != nullptr && IsNumberText(field);
}

int ReadASCIIData(const char* name, const char* separators, ZblChar* texts,
                  ZblArray<zbllong>* kinds, int numbers, int mode,
                  const ZblArray<zbllong>* rowranges, const ZblArray<zbllong>* colranges,
                  const ZblArray<zbllong>* rowmask, const ZblArray<zbllong>* colmask) {
    std::string seps(separators != nullptr ? separators : "");
    makefmtstring(seps);

    FilePtr file(opendatafile(name, "r"));
    if (!file) {
        globalError.Set(kErrStream,
                        NamedWithSearch("Can not open data file : ", name, "r").c_str());
        return 0;
    }
    const AsciiSelection sel(rowranges, colranges, rowmask, colmask);
    DataFields fields(xbinary_detail::RemainingBytes(file.get()), numbers != 0);
    const DataRead read = ReadDataLines(file.get(), SeparatorTable(seps), mode, sel, fields);
    file.reset();

    if (read == DataRead::kFailed) {
        globalError.Set(kErrStream, Named("Cannot read data file : ", name).c_str());
        return 0;
    }
    if (read == DataRead::kTooMany) {
        globalError.Set(kErrTooBig, Named("Data file holds too many fields : ", name).c_str());
        return 0;
    }
    if (read == DataRead::kNoMemory) return 0;  // the store or the budget recorded error 1
    if (read == DataRead::kStopped) {
        RecordInterrupt();
        return 0;
    }
    if (fields.empty()) {
        globalError.Set(kErrStream, Named("No data found: ", name).c_str());
        return 0;
    }
    if (!fields.Flush()) return 0;
    const ZblIndex shape(fields.count());
    // Both blocks are had before either output changes.
    std::unique_ptr<zbllong[]> kindBlock(kinds != nullptr ? fields.TakeKinds() : nullptr);
    if (kinds != nullptr && kindBlock == nullptr) return 0;
    if (texts != nullptr) {
        zblstring* textBlock = fields.TakeTexts();
        if (textBlock == nullptr) return 0;
        Install<zblstring>(*texts, shape, textBlock);
    }
    if (kinds != nullptr) Install<zbllong>(*kinds, shape, kindBlock.release());
    return 1;
}

// ---- mixed tables -------------------------------------------------------------------

namespace {

// What the table reader collected: the fields of every line in order, the
// texts of the text fields, and the lines that hold fields.
struct Table {
    std::vector<TableField> fields;
    std::vector<zblstring> texts;
    std::vector<TableLine> lines;
};

// One field starting at piece[i] (not a blank): a quoted text, a word that
// starts with a letter (a text), or a number. Moves i past it.
TableField ReadField(const char* piece, std::size_t n, std::size_t& i, Table& t) {
    TableField f{};
    if (piece[i] == '"') {
        const std::size_t start = ++i;
        while (i < n && piece[i] != '"') ++i;
        f.kind = Kind::kText;
        f.text = t.texts.size();
        t.texts.emplace_back(std::string_view(piece + start, i - start));
        if (i < n) ++i;  // the closing quote
        return f;
    }
    const std::size_t start = i;
    while (i < n && piece[i] != ' ' && piece[i] != '\n') ++i;
    const std::string_view word(piece + start, i - start);
    f.kind = IsAsciiLetter(word[0]) ? Kind::kText : NumberKind(word);
    if (f.kind == Kind::kText) {
        f.text = t.texts.size();
        t.texts.emplace_back(word);
    } else if (f.kind == Kind::kInteger) {
        f.integer = IntegerValue(word);
    } else {
        f.real = RealValue(word);
    }
    return f;
}

// Phase 1: the fields of every line. Control characters and bytes above 0x7E
// count as blanks. False after recording error 2 for a table beyond the
// element limit, error 7 when reading the file fails, or error 1 when the
// budget refuses the collections room to grow.
bool ReadTableFields(std::FILE* file, Table& t) {
    Z4TextReader in(file);
    char piece[kTablePiece + 1];
    zbllong lineNumber = 0;
    std::size_t n;
    while ((n = ReadPiece(in, piece, kTablePiece)) > 0) {
        if (lineNumber < INT32_MAX) ++lineNumber;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(piece[i]);
            if ((c < 0x20 || c > 0x7E) && c != '\n') piece[i] = ' ';
        }
        // A line holds at most one field per two bytes.
        if (!RoomFor(t.fields, kTablePiece / 2 + 1) || !RoomFor(t.texts, kTablePiece / 2 + 1) ||
            !RoomFor(t.lines, 1))
            return false;
        const std::size_t first = t.fields.size();
        std::size_t i = 0;
        for (;;) {
            while (i < n && (piece[i] == ' ' || piece[i] == '\n')) ++i;
            if (i >= n) break;
            t.fields.push_back(ReadField(piece, n, i, t));
        }
        if (t.fields.size() > first)
            t.lines.push_back({lineNumber, first, t.fields.size() - first});
        if (static_cast<std::int64_t>(t.fields.size()) > kMaxElements) {
            globalError.Set(kErrTooBig, "ReadZblArray : table too large");
            return false;
        }
    }
    if (in.failed()) {
        globalError.Set(kErrStream, "Can not read inputfile");
        return false;
    }
    return true;
}

// Phase 2: the kind of every column, set by the first line with fields and
// checked on every other (a real in an integer column makes it real). False
// after recording error 12 for a line of another length or a text where a
// number stands (or the reverse).
bool ColumnKinds(const Table& t, std::vector<Kind>& columns) {
    if (!t.lines.empty()) {
        for (std::size_t j = 0; j < t.lines[0].count; ++j)
            columns.push_back(t.fields[t.lines[0].first + j].kind);
    }
    for (const TableLine& line : t.lines) {
        if (line.count != columns.size()) {
            globalError.Set(
                kErrFormat,
                ("Wrong number of fields in line " + std::to_string(line.number)).c_str());
            return false;
        }
        for (std::size_t j = 0; j < line.count; ++j) {
            const Kind found = t.fields[line.first + j].kind;
            Kind& column = columns[j];
            const bool clash = (found == Kind::kText) != (column == Kind::kText);
            if (clash) {
                const std::string text = std::string(KindWord(found)) + " expected in line " +
                                         std::to_string(line.number) + " and col " +
                                         std::to_string(j + 1);
                globalError.Set(kErrFormat, text.c_str());
                return false;
            }
            if (found == Kind::kReal) column = Kind::kReal;
        }
    }
    return true;
}

// Phase 3: the three outputs, one column per table column of their kind,
// and the column kinds. False (outputs unchanged) after recording error 1
// when the budget refuses a block, or error 4000 when the interrupt stopped
// the placing.
bool InstallTable(Table& t, const std::vector<Kind>& columns, ZblChar& texts,
                  ZblArray<double>& reals, ZblArray<zbllong>& integers, ZblArray<zbllong>& kinds) {
    // Column positions within the output of their kind.
    std::vector<zbllong> slot(columns.size());
    zbllong nText = 0, nInteger = 0, nReal = 0;
    for (std::size_t j = 0; j < columns.size(); ++j) {
        slot[j] = columns[j] == Kind::kText      ? nText++
                  : columns[j] == Kind::kInteger ? nInteger++
                                                 : nReal++;
    }
    const std::int64_t rows = static_cast<std::int64_t>(t.lines.size());
    // Each output holds at most the fields read, which are within the limit.
    std::unique_ptr<zblstring[]> textOwner(NewAskedBlock<zblstring>(rows * nText));
    std::unique_ptr<zbllong[]> integerOwner(NewAskedBlock<zbllong>(rows * nInteger));
    std::unique_ptr<double[]> realOwner(NewAskedBlock<double>(rows * nReal));
    if ((rows * nText > 0 && !textOwner) || (rows * nInteger > 0 && !integerOwner) ||
        (rows * nReal > 0 && !realOwner))
        return false;
    zblstring* textBlock = textOwner.get();
    zbllong* integerBlock = integerOwner.get();
    double* realBlock = realOwner.get();
    // A question per stop block of fields placed: a table of millions of
    // fields takes a good part of a second.
    StopPacer pacer(InterruptStop());
    for (std::int64_t r = 0; r < rows; ++r) {
        const TableLine& line = t.lines[static_cast<std::size_t>(r)];
        if (pacer.Ask(static_cast<std::int64_t>(line.count) + 1)) return RecordInterrupt();
        for (std::size_t j = 0; j < line.count; ++j) {
            TableField& f = t.fields[line.first + j];
            const std::int64_t at = r + rows * slot[j];
            switch (columns[j]) {
                case Kind::kText:
                    textBlock[at] = std::move(t.texts[f.text]);
                    break;
                case Kind::kInteger:
                    integerBlock[at] = f.integer;
                    break;
                case Kind::kReal:
                    realBlock[at] =
                        f.kind == Kind::kInteger ? static_cast<double>(f.integer) : f.real;
                    break;
            }
        }
    }
    zbllong* kindBlock = columns.empty() ? nullptr : new zbllong[columns.size()];
    for (std::size_t j = 0; j < columns.size(); ++j) {
        kindBlock[j] = columns[j] == Kind::kText      ? kColumnText
                       : columns[j] == Kind::kInteger ? kColumnInteger
                                                      : kColumnReal;
    }
    const zbllong r32 = static_cast<zbllong>(rows);
    Install<zblstring>(texts, ZblIndex(r32, nText), textOwner.release());
    Install<zbllong>(integers, ZblIndex(r32, nInteger), integerOwner.release());
    Install<double>(reals, ZblIndex(r32, nReal), realOwner.release());
    Install<zbllong>(kinds, ZblIndex(static_cast<zbllong>(columns.size()), 1), kindBlock);
    return true;
}

}  // namespace

int ReadZblArray(const char* name, ZblChar& texts, ZblArray<double>& reals,
                 ZblArray<zbllong>& integers, ZblArray<zbllong>& kinds) {
    FilePtr file(opendatafile(name, "r"));
    if (!file) {
        globalError.Set(kErrStream, "Can not open inputfile");
        return 0;
    }
    Table table;
    if (!ReadTableFields(file.get(), table)) return 0;
    file.reset();
    std::vector<Kind> columns;
    if (!ColumnKinds(table, columns)) return 0;
    return InstallTable(table, columns, texts, reals, integers, kinds) ? 1 : 0;
}

}  // namespace zbl
