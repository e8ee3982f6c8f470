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

#include "initxa.h"
#include "xbinary.h"
#include "xctype.h"
#include "z4textfile.h"
#include "zblhooks.h"

namespace zbl {

namespace {

using xbinary_detail::FilePtr;
using xbinary_detail::Named;

// Moves the collected elements into a new block of as many elements.
template <class T>
T* ToBlock(std::vector<T>& v) {
    if (v.empty()) return nullptr;
    T* block = new T[v.size()];
    for (std::size_t i = 0; i < v.size(); ++i) block[i] = std::move(v[i]);
    v.clear();
    return block;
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
// a false count cannot make more elements than the data hold.
bool ReadTexts(std::FILE* f, std::int64_t count, std::vector<zblstring>* out) {
    const std::int64_t remaining = xbinary_detail::RemainingBytes(f);
    if (remaining >= 0 && remaining < count) return false;  // every text has its zero byte
    std::string text;
    for (std::int64_t i = 0; i < count; ++i) {
        text.clear();
        int c;
        while ((c = std::getc(f)) != EOF && c != 0) text.push_back(static_cast<char>(c));
        if (c == EOF) return false;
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

zbllong FieldKind(const char* field, bool numbers) {
    if (!numbers) return kFieldText;
    const std::string_view f(field);
    if (EqualNoCase(f, ".") || EqualNoCase(f, "nan") || EqualNoCase(f, "na")) return kFieldMissing;
    return IsDataNumber(field) ? kFieldNumber : kFieldText;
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
            if (!ReadTexts(file, shape.total64(), &texts)) return {};
            ZblChar c;
            Install<zblstring>(c, shape, ToBlock(texts));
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

bool IsDataNumber(const char* field) {
    if (field == nullptr) return false;
    // States: 0 start, 1 after a leading sign, 2 integer digits, 3 after the
    // decimal separator, 4 fraction digits, 5 after the exponent letter,
    // 7 exponent digits; -1 rejects.
    int state = 0;
    for (const char* p = field; *p != '\0'; ++p) {
        const char c = *p;
        const bool digit = IsAsciiDigit(c), sign = c == '+' || c == '-';
        const bool point = c == '.' || c == ',';
        const bool letter = c == 'e' || c == 'd' || c == 'E' || c == 'D';
        switch (state) {
            case 0:
                state = digit ? 2 : sign ? 1 : point ? 3 : -1;
                break;
            case 1:
            case 2:
                state = digit ? 2 : point ? 3 : (letter && state == 2) ? 5 : -1;
                break;
            case 3:
            case 4:
                state = digit ? 4 : letter ? 5 : -1;
                break;
            case 5:
                state = (digit || sign) ? 7 : -1;
                break;
            case 7:
                state = digit ? 7 : -1;
                break;
        }
        if (state < 0) return false;
    }
    return state != 0;
}

int ReadASCIIData(const char* name, const char* separators, ZblChar* texts,
                  ZblArray<zbllong>* kinds, int numbers, int mode,
                  const ZblArray<zbllong>* rowranges, const ZblArray<zbllong>* colranges,
                  const ZblArray<zbllong>* rowmask, const ZblArray<zbllong>* colmask) {
    std::string seps(separators != nullptr ? separators : "");
    makefmtstring(seps);

    FilePtr file(opendatafile(name, "r"));
    if (!file) {
        globalError.Set(kErrStream, Named("Can not open data file : ", name).c_str());
        return 0;
    }
    const AsciiSelection sel(rowranges, colranges, rowmask, colmask);

    // The fields of a run of lines are collected as bytes and interned
    // together (their hash buckets fetched ahead). The first run tells how
    // many fields the whole file holds about, so that the outputs and the
    // string store are sized once instead of growing step by step.
    const std::int64_t fileBytes = xbinary_detail::RemainingBytes(file.get());
    std::vector<zblstring> fieldTexts;
    std::vector<zbllong> fieldKinds;
    const zblstring lineEnd("\n");
    std::string batchBytes;
    std::vector<std::size_t> batchEnds;  // end of each field in batchBytes
    std::vector<std::string_view> batchViews;
    std::int64_t bytesRead = 0;
    bool sized = false;
    const auto Flush = [&] {
        if (!sized && fileBytes > 0 && bytesRead > 0) {
            sized = true;
            const double perByte = static_cast<double>(fieldKinds.size()) / bytesRead;
            const auto expected = static_cast<std::size_t>(
                std::min<double>(perByte * fileBytes * 1.0625 + 16, kMaxElements + 1.0));
            fieldTexts.reserve(expected);
            fieldKinds.reserve(expected);
            zorbelbase.reserve(static_cast<zblulong>(expected));
        }
        batchViews.clear();
        std::size_t begin = 0;
        for (const std::size_t end : batchEnds) {
            batchViews.emplace_back(batchBytes.data() + begin, end - begin);
            begin = end;
        }
        // Line ends are entries of fieldKinds only; their texts follow.
        std::size_t next = 0;
        for (std::size_t i = fieldTexts.size(); i < fieldKinds.size(); ++i) {
            if (fieldKinds[i] == kFieldLineEnd) {
                fieldTexts.push_back(lineEnd);
                continue;
            }
            // A run of fields up to the next line end.
            std::size_t run = 1;
            while (i + run < fieldKinds.size() && fieldKinds[i + run] != kFieldLineEnd) ++run;
            const std::size_t at = fieldTexts.size();
            fieldTexts.resize(at + run);
            zblstring::internAll(batchViews.data() + next, run, fieldTexts.data() + at);
            next += run;
            i += run - 1;
        }
        batchBytes.clear();
        batchEnds.clear();
    };
    constexpr std::size_t kBatchFields = 16384;
    bool tooMany = false;
    bool readFailed = false;
    {
        Z4TextReader in(file.get());
        char piece[kDataPiece + 1];
        zbllong lineNumber = 0, rowCounter = 0;
        while (!tooMany && in.gets(piece, sizeof piece) != nullptr) {
            if (lineNumber < INT32_MAX) ++lineNumber;
            bytesRead += static_cast<std::int64_t>(std::strlen(piece));
            if (!checkreadasciidatacondition(lineNumber, sel.lineRanges, sel.lineRangeCount,
                                             &rowCounter, sel.lineMask, sel.lineMaskLength, true))
                continue;
            zbllong position = 0, colCounter = 0;
            char* state = nullptr;
            for (char* field = readasciistrtok(piece, seps.c_str(), mode, &state); field != nullptr;
                 field = readasciistrtok(nullptr, seps.c_str(), mode, &state)) {
                if (position < INT32_MAX) ++position;
                if (!checkreadasciidatacondition(position, sel.fieldRanges, sel.fieldRangeCount,
                                                 &colCounter, sel.fieldMask, sel.fieldMaskLength,
                                                 true))
                    continue;
                batchBytes.append(field);
                batchEnds.push_back(batchBytes.size());
                fieldKinds.push_back(FieldKind(field, numbers != 0));
            }
            fieldKinds.push_back(kFieldLineEnd);
            tooMany = static_cast<std::int64_t>(fieldKinds.size()) > kMaxElements;
            if (batchEnds.size() >= kBatchFields) Flush();
        }
        readFailed = in.failed();
    }
    file.reset();

    if (readFailed) {
        globalError.Set(kErrStream, Named("Cannot read data file : ", name).c_str());
        return 0;
    }
    if (tooMany) {
        globalError.Set(kErrTooBig, Named("Data file holds too many fields : ", name).c_str());
        return 0;
    }
    if (fieldKinds.empty()) {
        globalError.Set(kErrStream, Named("No data found: ", name).c_str());
        return 0;
    }
    Flush();
    const ZblIndex shape(static_cast<zbllong>(fieldKinds.size()));
    if (texts != nullptr) Install<zblstring>(*texts, shape, ToBlock(fieldTexts));
    if (kinds != nullptr) Install<zbllong>(*kinds, shape, ToBlock(fieldKinds));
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
// element limit, or error 7 when reading the file fails.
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
// and the column kinds.
void InstallTable(Table& t, const std::vector<Kind>& columns, ZblChar& texts,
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
    zblstring* textBlock =
        rows * nText > 0 ? new zblstring[static_cast<std::size_t>(rows * nText)] : nullptr;
    zbllong* integerBlock =
        rows * nInteger > 0 ? new zbllong[static_cast<std::size_t>(rows * nInteger)]() : nullptr;
    double* realBlock =
        rows * nReal > 0 ? new double[static_cast<std::size_t>(rows * nReal)]() : nullptr;
    for (std::int64_t r = 0; r < rows; ++r) {
        const TableLine& line = t.lines[static_cast<std::size_t>(r)];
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
    Install<zblstring>(texts, ZblIndex(r32, nText), textBlock);
    Install<zbllong>(integers, ZblIndex(r32, nInteger), integerBlock);
    Install<double>(reals, ZblIndex(r32, nReal), realBlock);
    Install<zbllong>(kinds, ZblIndex(static_cast<zbllong>(columns.size()), 1), kindBlock);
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
    InstallTable(table, columns, texts, reals, integers, kinds);
    return 1;
}

}  // namespace zbl
