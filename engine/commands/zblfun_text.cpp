#include "zblfun_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cast.h"
#include "handler.h"
#include "initxa.h"
#include "object.h"
#include "xchar.h"
#include "xnan.h"
#include "xpiecewise.h"
#include "xreal.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "membudget.h"
#include "zblerror.h"
#include "zformat.h"

namespace zbl {

namespace {

// Rows that string formats between two questions to the interrupt (a row
// takes about a microsecond).
constexpr zbllong kRowsPerStopQuestion = kStopBlock / 4;

// Runs body(r0, r1) over the rows [0, n) in pieces of kRowsPerStopQuestion,
// asking the interrupt before each; false (the interrupt recorded) when it
// stopped the loop.
template <class F>
bool RowsHearingInterrupt(zbllong n, F&& body) {
    const StopTest stop = InterruptStop();
    for (zbllong r0 = 0; r0 < n; r0 += kRowsPerStopQuestion) {
        if (stop()) return RecordInterrupt();
        body(r0, std::min<zbllong>(n, r0 + kRowsPerStopQuestion));
    }
    return true;
}

// Element i of a text array, or the null text where it has no block.
const zblstring& TextAt(const ZblChar& t, zbllong i) {
    static const zblstring kNull;
    const zblstring* p = t.getptr();
    return p != nullptr && i < t.size() ? p[i] : kNull;
}

// The text of element i; a null text records error 14 and reads as "".
std::string_view TextView(const ZblChar& t, zbllong i) {
    const zblstring& s = TextAt(t, i);
    if (s.zblisnull()) {
        globalError.Set(kErrString, "Dup from NULL");
        return {};
    }
    return s.view();
}

// "%%" pairs of a literal text turned into "%".
std::string Unpercent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
    return out;
}

// ---- string ----

// Positions of the conversions of a format row: every "%" that is not part
// of a "%%" pair taken from the left, a "%" at the end included.
std::vector<std::size_t> Conversions(std::string_view row) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] != '%') continue;
        if (i + 1 < row.size() && row[i + 1] == '%') {
            ++i;
        } else {
            at.push_back(i);
        }
    }
    return at;
}

// The conversion as written at the start of a piece: up to its conversion
// letter (length modifiers passed over), or the whole piece without one.
std::string_view ConversionSpec(std::string_view piece) {
    for (std::size_t i = 1; i < piece.size(); ++i) {
        const char c = piece[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter && std::string_view("hlLqjzt").find(c) == std::string_view::npos) {
            return piece.substr(0, i + 1);
        }
    }
    return piece;
}

// The piece with every run of digits above the largest field width or
// precision a format may hold replaced by "1"; the piece itself when none is.
std::string WithWidthsInLimit(const std::string& piece) {
    std::string out;
    std::size_t i = 0;
    while (i < piece.size()) {
        if (piece[i] < '0' || piece[i] > '9') {
            out += piece[i++];
            continue;
        }
        const std::size_t start = i;
        while (i < piece.size() && piece[i] >= '0' && piece[i] <= '9') ++i;
        const std::string_view run(piece.data() + start, i - start);
        const std::string_view digits =
            run.substr(std::min(run.find_first_not_of('0'), run.size()));
        const bool above = digits.size() > 4 ||
                           (!digits.empty() && std::stoi(std::string(digits)) > kMaxFormatWidth);
        out += above ? std::string_view("1") : run;
    }
    return out;
}

enum class ParamKind { kNumber, kText, kOther };

struct Param {
    ParamKind kind = ParamKind::kOther;
    const ZblReal<double>* number = nullptr;
    const ZblChar* text = nullptr;
    zbllong rows = 1;
};

// One format row, checked against the parameters: the literal head and one
// checked format per conversion (empty where the parameter is of another
// kind, so that the piece is left out).
struct FormatRow {
    std::string head;
    std::vector<std::string> pieces;
    // Per piece: the conversion when it is a plain one of a number (formatted
    // without printf), else nullopt.
    std::vector<std::optional<PlainDouble>> plain;
};

std::optional<FormatRow> CheckRow(std::string_view row, const std::vector<Param>& params) {
    const std::vector<std::size_t> at = Conversions(row);
    FormatRow out;
    out.head = Unpercent(row.substr(0, at.empty() ? row.size() : at[0]));
    for (std::size_t j = 0; j < at.size(); ++j) {
        const std::size_t end = j + 1 < at.size() ? at[j + 1] : row.size();
        const std::string piece(row.substr(at[j], end - at[j]));
        const Param& p = params[j];
        std::optional<std::string> checked;
        if (p.kind == ParamKind::kNumber) checked = CheckFormat(piece.c_str(), {FmtArg::Double});
        if (p.kind == ParamKind::kText) checked = CheckFormat(piece.c_str(), {FmtArg::String});
        if (p.kind == ParamKind::kOther) checked = std::string();
        if (!checked) {
            const std::string_view spec = ConversionSpec(piece);
            const std::string inLimit = WithWidthsInLimit(piece);
            const FmtArg kind = p.kind == ParamKind::kNumber ? FmtArg::Double : FmtArg::String;
            if (inLimit != piece && CheckFormat(inLimit.c_str(), {kind})) {
                const std::string message = "string: conversion " + std::string(spec) +
                                            ": field width or precision above the limit " +
                                            std::to_string(kMaxFormatWidth);
                globalError.Set(kErrValue, message.c_str());
                return std::nullopt;
            }
            const std::string message = "string: conversion " + std::string(spec) +
                                        " does not suit parameter " + std::to_string(j + 1);
            globalError.Set(kErrNotText, message.c_str());
            return std::nullopt;
        }
        out.plain.push_back(p.kind == ParamKind::kNumber ? PlainDoubleOf(*checked) : std::nullopt);
        out.pieces.push_back(std::move(*checked));
    }
    return out;
}

// Appends piece j of a row formatted with element r of its parameter.
void AppendPiece(std::string& out, const std::string& piece,
                 const std::optional<PlainDouble>& plain, const Param& p, zbllong r) {
    const zbllong i = r % p.rows;
    if (p.kind == ParamKind::kNumber) {
        const double v = p.number->getptr()[i];
        if (!std::isfinite(v)) {
            out += z4format(piece.c_str(), v);
        } else if (!plain || !AppendPlainDouble(out, *plain, v)) {
            out += StrPrintf(piece.c_str(), v);
        }
    } else if (p.kind == ParamKind::kText) {
        const std::string text(TextView(*p.text, i));
        out += StrPrintf(piece.c_str(), text.c_str());
    }
}

// ---- vec ----

// Kind code of an argument's default component (0 without one).
zbllong ComponentKind(const ZblObject* o) {
    return o->defaultComponent != nullptr ? o->defaultComponent->type : 0;
}

template <class T, class A>
std::unique_ptr<T> Stack(Liste<ZblObject*>* args, A* (*arrayOf)(const ZblObject*),
                         std::int64_t total) {
    auto out = std::make_unique<T>(static_cast<zbllong>(total));
    if (!out->hasdata()) return out;  // refused: error 1 recorded
    std::int64_t k = 0;
    for (int i = 0; i < ArgCount(args); ++i) {
        const A* a = arrayOf(Arg(args, i));
        if (!a->hasdata()) continue;
        const std::int64_t n = a->shape().total64();
        // Copied per block, asking the interrupt: an argument may hold many
        // millions of elements. Interrupted, the error is recorded and the
        // caller's Finish gives no result.
        const auto* src = a->getptr();
        auto* dst = out->getptr() + k;
        if (!BlocksHearingInterrupt(n, [src, dst](std::int64_t lo, std::int64_t hi) {
                std::copy(src + lo, src + hi, dst + lo);
            }))
            return out;
        k += n;
    }
    return out;
}

// ---- atof, strlen ----

// A result object named name whose one component (an array) is named part.
template <class A>
ZblObject* Named(std::unique_ptr<A> a, const char* part, const char* name) {
    if (globalError.isSet) return nullptr;
    auto* c = new Component(a.get(), part);
    a.release();
    return new ZblObject(c, name);
}

// One number per element, convert(text) (a null element records error 14
// and reads as the empty text), asking the stop test between pieces of rows;
// an array without a block takes op, the array's own form of the map.
template <class Convert>
ZblObject* MapText(Liste<ZblObject*>* list, const char* name,
                   ZblArray<double> (ZblChar::*op)() const, Convert convert) {
    CommandArgs args(list, name);
    if (!args.Count(1, 1, "Number of parameters <> 1")) return nullptr;
    const ZblChar* t = TextOf(args[0]);
    if (!args.Require(t != nullptr, kErrNotText, "Text matrix expected")) return nullptr;
    if (!t->hasdata()) return Named(std::make_unique<ZblReal<double>>((t->*op)()), "_tmpc", name);
    auto r = std::make_unique<ZblReal<double>>(t->shape());
    if (!r->hasdata()) return nullptr;
    double* out = r->getptr();
    if (!RowsHearingInterrupt(t->size(), [&](zbllong r0, zbllong r1) {
            for (zbllong k = r0; k < r1; ++k) out[k] = convert(TextView(*t, k));
        })) {
        return nullptr;
    }
    return Named(std::move(r), "_tmpc", name);
}

// ---- convert ----

// One text of the character codes of every element of x, up to the first
// 0; false when the interrupt stopped the loop (error 4000 recorded) or the
// budget refused the text (error 1).
bool DoubleToString(const ZblReal<double>& x, zblstring* text) {
    const double* p = x.getptr();
    const std::int64_t n = p != nullptr ? x.shape().total64() : 0;
    // Room for every code at once, written once: a long text straight into
    // the store's block (growing by doublings copied the text and touched
    // fresh pages inside a block, between two questions).
    std::string bytes;
    char* block = nullptr;
    if (static_cast<std::uint64_t>(n) >= ZblStringDatabase::kLongText) {
        block = zorbelbase.newTextBlock(static_cast<std::size_t>(n));
        if (block == nullptr) return false;
    } else {
        if (!BlockFitsBudget(static_cast<std::uint64_t>(n) + 1)) {
            globalError.Set(kErrNoMemory);
            return false;
        }
        bytes.resize(static_cast<std::size_t>(n));
    }
    char* out = block != nullptr ? block : bytes.data();
    std::size_t len = 0;
    bool ended = false;
    const bool done = BlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi && !ended; ++i) {
            const char c = static_cast<char>(static_cast<std::uint32_t>(TruncToLong(p[i])) & 0xFFu);
            ended = c == '\0';
            if (!ended) out[len++] = c;
        }
    });
    if (!done) {
        ZblStringDatabase::freeTextBlock(block);
        return false;
    }
    if (block == nullptr) {
        *text = zblstring(std::string_view(bytes.data(), len));
        return true;
    }
    const zblulong h = zorbelbase.insertBlock(block, len);
    zblstring::adoptAll(&h, 1, text);
    return h != 0;
}

// The codes of the first text's bytes, as signed bytes, and a closing 0.
std::unique_ptr<ZblReal<double>> StringToDouble(const ZblChar& t) {
    const std::string_view s = TextView(t, 0);
    if (s.size() >= static_cast<std::size_t>(INT32_MAX)) {
        globalError.Set(kErrRange, "convert: text too long");
        return nullptr;
    }
    auto x = NewArray<ZblReal<double>>(static_cast<zbllong>(s.size()) + 1);
    if (x == nullptr) return nullptr;
    double* codes = x->getptr();
    if (!BlocksHearingInterrupt(static_cast<std::int64_t>(s.size()),
                                [&](std::int64_t lo, std::int64_t hi) {
                                    for (std::int64_t i = lo; i < hi; ++i)
                                        codes[i] = static_cast<signed char>(s[i]);
                                })) {
        return nullptr;
    }
    codes[s.size()] = 0;
    return x;
}

// The parameters of string (the arguments after the format) and their row
// count: that of the first with more than one row. False (error recorded)
// when another one has a different count above 1. Empty arrays and other
// objects are kept as kOther, so that their conversions are left out.
bool StringParams(CommandArgs& args, std::vector<Param>& params, zbllong& rows) {
    for (std::size_t j = 0; j < params.size(); ++j) {
        const ZblObject* a = args[static_cast<int>(j) + 1];
        Param& p = params[j];
        if (const ZblReal<double>* x = RealOf(a); x != nullptr && x->hasdata()) {
            p = {ParamKind::kNumber, x, nullptr, x->dimension(0)};
        } else if (const ZblChar* t = TextOf(a); t != nullptr && t->hasdata()) {
            p = {ParamKind::kText, nullptr, t, t->dimension(0)};
        } else {
            continue;
        }
        if (rows == 1) {
            rows = p.rows;
        } else if (!args.Require(p.rows == rows || p.rows == 1, kErrNotText,
                                 "parameter vectors do not match in the number of rows")) {
            return false;
        }
    }
    return true;
}

// The texts of string's rows (row r formatted by row r of the formats, or
// by the single one). The result's elements are made block by block as the
// rows come, so that the first touch of a large result falls between the
// questions; on a stop the texts made so far go back to the store in one
// pass. Null on a stop or a refused block (error recorded).
// Room kept free in the buffer of a block of rows before a row is added.
constexpr std::size_t kRowRoom = 4096;

std::unique_ptr<ZblChar> FormatRows(const std::vector<FormatRow>& formats,
                                    const std::vector<Param>& params, zbllong rows) {
    PiecewiseBlock<zblstring> elements(rows);
    if (elements.data() == nullptr) {
        globalError.Set(kErrNoMemory);
        return nullptr;
    }
    const auto formatRows = static_cast<zbllong>(formats.size());
    // The rows of a block are formatted into one buffer, then interned
    // together (the store fetches their buckets ahead).
    std::string block;
    std::vector<std::size_t> ends;
    std::vector<std::string_view> texts;
    // The ends and views of one block of rows, asked of the budget once.
    const auto blockRows = static_cast<std::size_t>(std::min<zbllong>(rows, kRowsPerStopQuestion));
    if (!BlockFitsBudget(blockRows * (sizeof(std::size_t) + sizeof(std::string_view)))) {
        globalError.Set(kErrNoMemory);
        return nullptr;
    }
    ends.reserve(blockRows);
    texts.reserve(blockRows);
    const StopTest stop = InterruptStop();
    for (zbllong r0 = 0; r0 < rows; r0 += kRowsPerStopQuestion) {
        if (stop()) {
            RecordInterrupt();
            ReleaseTexts(elements);
            return nullptr;
        }
        const zbllong r1 = std::min<zbllong>(rows, r0 + kRowsPerStopQuestion);
        elements.makeUpTo(r1);
        block.clear();
        ends.clear();
        for (zbllong r = r0; r < r1; ++r) {
            const FormatRow& fr = formats[static_cast<std::size_t>(r % formatRows)];
            // The buffer grows by doubling, each step asked of the budget.
            if (block.capacity() - block.size() < kRowRoom) {
                const std::size_t want = 2 * block.capacity() + kRowRoom;
                if (!BlockFitsBudget(want)) {
                    zblstring::killAll(elements.data(), static_cast<std::size_t>(elements.made()));
                    globalError.Set(kErrNoMemory);
                    return nullptr;
                }
                block.reserve(want);
            }
            block += fr.head;
            for (std::size_t j = 0; j < fr.pieces.size(); ++j)
                AppendPiece(block, fr.pieces[j], fr.plain[j], params[j], r);
            ends.push_back(block.size());
        }
        texts.clear();
        std::size_t begin = 0;
        for (const std::size_t end : ends) {
            texts.emplace_back(block.data() + begin, end - begin);
            begin = end;
        }
        // A growth of the store's tables for these texts asks too.
        if (!zorbelbase.makeRoom(static_cast<zblulong>(texts.size()), stop)) {
            RecordInterrupt();
            ReleaseTexts(elements);
            return nullptr;
        }
        zblstring::internAll(texts.data(), texts.size(), elements.data() + r0);
    }
    auto result = std::make_unique<ZblChar>();
    result->setdim(ZblIndex(rows));
    result->setptr(elements.take());
    return result;
}

}  // namespace

ZblObject* vectorize(Liste<ZblObject*>* list) {
    CommandArgs args(list, "vectorize");
    if (!args.Count(1, INT32_MAX, "Must >= 1")) return nullptr;
    const zbllong kind = ComponentKind(args[0]);
    std::int64_t total = 0;
    for (int i = 0; i < args.count(); ++i) {
        const ZblObject* a = args[i];
        if (!args.Require(ComponentKind(a) == kind, kErrArgType, "must all be the same")) {
            return nullptr;
        }
        if (kind == kCompReal) total += RealOf(a)->hasdata() ? RealOf(a)->shape().total64() : 0;
        if (kind == kCompChar) total += TextOf(a)->hasdata() ? TextOf(a)->shape().total64() : 0;
    }
    if (!args.Require(kind == kCompReal || kind == kCompChar, kErrArgType,
                      "numeric or text expected")) {
        return nullptr;
    }
    if (!args.Require(total >= 1 && total <= INT32_MAX, kErrRange, "result too large")) {
        return nullptr;
    }
    if (kind == kCompReal) return FinishNumeric(Stack<ZblReal<double>>(list, &RealOf, total), "#");
    return FinishText(Stack<ZblChar>(list, &TextOf, total), "#");
}

ZblObject* xaMakeString(Liste<ZblObject*>* list) {
    CommandArgs args(list, "string");
    if (!args.Count(2, INT32_MAX, "Must >= 2")) return nullptr;
    const ZblChar* f = TextOf(args[0]);
    if (!args.Require(f != nullptr, kErrNotText, "expected formatstring as first parameter")) {
        return nullptr;
    }
    const zbllong formatRows = f->dimension(0);
    const int m = args.count() - 1;

    std::size_t most = 0;
    for (zbllong r = 0; r < formatRows; ++r) {
        most = std::max(most, Conversions(TextView(*f, r)).size());
    }
    if (!args.Require(
            most <= static_cast<std::size_t>(m), kErrNotText,
            "number of parameters does not match number of parameters in format string")) {
        return nullptr;
    }

    std::vector<Param> params(static_cast<std::size_t>(m));
    zbllong rows = 1;
    if (!StringParams(args, params, rows)) return nullptr;
    if (!args.Require(formatRows == rows || formatRows == 1, kErrNotText,
                      "format string vector does not match in the number of rows")) {
        return nullptr;
    }

    std::vector<FormatRow> formats;
    formats.reserve(static_cast<std::size_t>(formatRows));
    for (zbllong r = 0; r < formatRows; ++r) {
        std::optional<FormatRow> row = CheckRow(TextView(*f, r), params);
        if (!row) return nullptr;
        formats.push_back(std::move(*row));
    }
    std::unique_ptr<ZblChar> result = FormatRows(formats, params, rows);
    if (result == nullptr) return nullptr;
    return Named(std::move(result), "_tmpchar", "string");
}

ZblObject* xaAtof(Liste<ZblObject*>* list) {
    return MapText(list, "atof", &ZblChar::atof, [](std::string_view t) { return z4atof(t); });
}

ZblObject* xaStrlen(Liste<ZblObject*>* list) {
    return MapText(list, "strlen", &ZblChar::strlen,
                   [](std::string_view t) { return static_cast<double>(t.size()); });
}

ZblObject* xaStrtok(Liste<ZblObject*>* list) {
    CommandArgs args(list, "strtok");
    if (!args.Count(2, 2, "Number of parameters <> 2")) return nullptr;
    const ZblChar* text[2] = {};
    for (int i = 0; i < 2; ++i) {
        text[i] = TextOf(args[i]);
        if (!args.Require(text[i] != nullptr, kErrNotText, "Text matrix expected") ||
            !args.Require(text[i]->shape().total64() == 1, kErrNotText,
                          "1x1 text matrix expected")) {
            return nullptr;
        }
    }
    return Named(std::make_unique<ZblChar>(text[0]->strtok(*text[1])), "_tmpchar", "strtok");
}

ZblObject* xaSubString(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaSubString");
    if (!args.Count(3)) return nullptr;
    const ZblChar* s = TextOf(args[0]);
    if (!Require(s != nullptr, kErrNotText, "xaSubString:")) return nullptr;
    const ZblReal<double>* l = args.Numeric(1);
    if (l == nullptr) return nullptr;
    const ZblReal<double>* r = args.Numeric(2);
    if (r == nullptr) return nullptr;
    auto whole = [](const ZblReal<double>& x) {
        ZblNumber<zbllong> out(x.shape());
        if (x.hasdata() && out.hasdata()) cast(x.getptr(), out.getptr(), x.shape().total64());
        return out;
    };
    const ZblNumber<zbllong> from = whole(*l);
    const ZblNumber<zbllong> to = whole(*r);
    if (globalError.isSet) return nullptr;
    // One pair of positions for all, or one per element: the rows in pieces
    // with a question between them; other shapes take the array's own form.
    const bool single = from.hasdata() && to.hasdata() && from.size() == 1 && to.size() == 1;
    const bool each =
        from.hasdata() && to.hasdata() && from.shape() == s->shape() && to.shape() == s->shape();
    if (!s->hasdata() || !(single || each)) {
        return FinishText(std::make_unique<ZblChar>(s->substr(from, to)), "substr");
    }
    auto out = std::make_unique<ZblChar>(s->shape());
    if (!out->hasdata()) return nullptr;
    const zblstring* in = s->getptr();
    zblstring* o = out->getptr();
    const zbllong* fp = from.getptr();
    const zbllong* tp = to.getptr();
    // Positions from 1 to offsets from 0; one below the 32-bit range is still
    // refused as below 1, and the order of the two is kept.
    const auto offset = [](zbllong v) {
        return static_cast<zbllong>(std::max<std::int64_t>(std::int64_t{v} - 1, INT32_MIN));
    };
    if (!InternBlocksHearingInterrupt(s->size(), [&](std::int64_t r0, std::int64_t r1) {
            for (std::int64_t k = r0; k < r1; ++k) {
                const std::int64_t kk = single ? 0 : k;
                o[k] = ssubstr(in[k], offset(fp[kk]), offset(tp[kk]));
            }
        })) {
        return nullptr;
    }
    return FinishText(std::move(out), "substr");
}

ZblObject* xaChar(Liste<ZblObject*>* list) {
    CommandArgs args(list, "char");
    if (!args.Count(1, 1, "args must be 1")) return nullptr;
    const ZblReal<double>* x = RealOf(args[0]);
    if (!args.Require(x != nullptr, kErrNotNumeric, "in arg number matrix expected")) {
        return nullptr;
    }
    auto t = std::make_unique<ZblChar>();
    t->makechar(*x);
    return FinishText(std::move(t), "char");
}

ZblObject* xaConvert(Liste<ZblObject*>* list) {
    CommandArgs args(list, "convert");
    if (!args.Count(1, 1, "args must be 1")) return nullptr;
    const ZblObject* a = args[0];
    if (const ZblReal<double>* x = RealOf(a)) {
        zblstring text;
        if (!DoubleToString(*x, &text)) return nullptr;
        auto t = NewArray<ZblChar>(1);
        if (t == nullptr) return nullptr;
        (*t)[0] = std::move(text);
        return FinishText(std::move(t), "convert");
    }
    if (const ZblChar* t = TextOf(a)) return FinishNumeric(StringToDouble(*t), "convert");
    args.Fail(kErrArgCount, "arg must be text or numeric");
    return nullptr;
}

}  // namespace zbl
