#include "zbldisplay.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cast.h"
#include "datax.h"
#include "dispcell.h"
#include "handler.h"
#include "object.h"
#include "remnan.h"
#include "setmask.h"
#include "xblock.h"
#include "xchar.h"
#include "xinterrupt.h"
#include "zblcatalog.h"
#include "zblerror.h"
#include "zformat.h"
#include "zjframe.h"
#include "zjprotocol.h"

namespace zbl {

namespace {

// Ids of displays, 1 for the first; raised by every display made.
zbllong displayId = 1;

// Element i of a, or NaN when a has no such element (fails every range test).
double ElementOr(const ZblReal<double>& a, zbllong i) {
    return a.hasdata() && i < a.size() ? a[i] : std::numeric_limits<double>::quiet_NaN();
}

// The cleaned data set of a data argument: the argument itself or a new
// object owned here.
struct Cleaned {
    ZblObject* obj = nullptr;
    std::unique_ptr<ZblObject> owned;
};

// Cleans every argument from first on that pick selects; false (error 2011
// recorded) when one of them has no complete row.
template <class Pick>
bool CleanAll(Liste<ZblObject*>* args, int first, Pick pick, std::vector<Cleaned>& out) {
    const int n = ArgCount(args);
    out.resize(static_cast<std::size_t>(n > first ? n - first : 0));
    for (int i = first; i < n; ++i) {
        ZblObject* a = Arg(args, i);
        Cleaned& c = out[static_cast<std::size_t>(i - first)];
        if (!pick(a)) continue;
        c.obj = RemoveNaN(a);
        if (c.obj == nullptr) return false;
        if (c.obj != a) c.owned.reset(c.obj);
    }
    return true;
}

// True when an interrupt was taken before (the interpreter's copies of the
// arguments hear it and call the command all the same) or waits now: the
// command then sends nothing.
bool Interrupted() {
    CheckInterrupt();
    return globalError.isSet && globalError.code == kErrInterrupt;
}

void SendHeader(ZJprotocol& p, const Cell& cell, zbllong parts, zbllong dim) {
    const zbllong h[5] = {cell.id, cell.row, cell.column, parts, dim};
    SendLongs(p, h, 5);
    SendNonEmptyString(p, cell.name);
}

// ---- show ----

constexpr const char* kShowNoMemory = "show: no memory for the data";

// The polylines of a data set into w: per row of "lines", each run of two or
// more point numbers between breaks (0) and the row's ends as 10012, its
// length, the row's word and the points. False when the interrupt stopped it.
bool PreparePolylines(WireBytes& w, const ZblObject* obj) {
    const ZblReal<double>* lines = AttributeReal(obj, "lines");
    if (lines == nullptr || !lines->hasdata()) return true;
    const WordSource words = LineWords(obj, WordLayout::Show);
    const zbllong rows = lines->dimension(0), cols = lines->dimension(1);
    const double* e = lines->getptr();
    std::vector<zbllong> run;
    zbllong word = 0;
    auto flush = [&] {
        if (run.size() >= 2) {
            w.Token(zjcmd::kPolyline);
            w.Token(static_cast<zbllong>(run.size()));
            w.Token(word);
            w.Longs(run.data(), static_cast<zbllong>(run.size()));
        }
        run.clear();
    };
    // Row by row over the column-major elements, in blocks of elements.
    return BlocksHearingInterrupt(std::int64_t{rows} * cols, [&](std::int64_t lo, std::int64_t hi) {
        auto j = static_cast<zbllong>(lo / cols);
        auto c = static_cast<zbllong>(lo % cols);
        for (std::int64_t k = lo; k < hi; ++k) {
            if (c == 0) word = AttributeWord(words, j, WordLayout::Show);
            const double v = e[j + std::int64_t{c} * rows];
            if (v == 0) {
                flush();
            } else {
                run.push_back(DoubleToLong(v));
            }
            if (++c == cols) {
                flush();
                c = 0;
                ++j;
            }
        }
    });
}

// The labels of a data set into w: 10020, then per label its text and word.
// False when the interrupt stopped it.
bool PrepareLabels(WireBytes& w, const ZblObject* obj) {
    const ZblChar* labels = AttributeText(obj, "ptext");
    if (labels == nullptr) return true;
    const WordSource words = LabelWords(obj, WordLayout::Show);
    w.Token(zjcmd::kLabels);
    const zbllong n = labels->hasdata() ? labels->dimension(0) : 0;
    return BlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
        for (auto j = static_cast<zbllong>(lo); j < static_cast<zbllong>(hi); ++j) {
            w.TextElement((*labels)[j]);
            w.Token(AttributeWord(words, j, WordLayout::Show));
        }
    });
}

// The coordinates, point words, polylines and labels of a cleaned data set,
// made before the first byte of the display goes out: a packet once begun
// must be sent to its end, so an interrupt heard here leaves the display as
// it was.
struct ShowSet {
    zbllong rows = 0;
    std::unique_ptr<float[]> coords;  // dim columns of rows values
    std::unique_ptr<zbllong[]> words;
    WireBytes linesAndLabels{kShowNoMemory};
};

// False when a block was refused (error 1) or the interrupt stopped the work
// (error 4000).
bool PrepareShowSet(const ZblObject* obj, zbllong dim, ShowSet& s) {
    const ZblReal<double>& a = *obj->defaultDouble;
    s.rows = a.dimension(0);
    if (s.rows > 0) {
        s.coords = FloatsHearingInterrupt(a, std::int64_t{s.rows} * dim, kShowNoMemory);
        if (s.coords == nullptr) return false;
        s.words.reset(TryNewBlock<zbllong>(s.rows));
        if (!Require(s.words != nullptr, kErrNoMemory, kShowNoMemory)) return false;
        const WordSource src = PointWords(obj);
        zbllong* words = s.words.get();
        if (!BlocksHearingInterrupt(s.rows, [&](std::int64_t lo, std::int64_t hi) {
                for (auto i = static_cast<zbllong>(lo); i < static_cast<zbllong>(hi); ++i)
                    words[i] = AttributeWord(src, i, WordLayout::Show);
            }))
            return false;
    }
    return PreparePolylines(s.linesAndLabels, obj) && PrepareLabels(s.linesAndLabels, obj) &&
           s.linesAndLabels.ok();
}

void ShowDataSet(ZJprotocol& p, const ShowSet& s, zbllong dim) {
    const zbllong rows = s.rows;
    p.sendCommand(zjcmd::kDataPart);
    p.sendLongParameter(1);
    p.sendLongParameter(rows);
    for (zbllong c = 0; c < dim; ++c)
        p.sendFloat(s.coords != nullptr ? s.coords.get() + std::int64_t{c} * rows : nullptr, rows);
    SendLongs(p, s.words.get(), rows);
    s.linesAndLabels.Send(p);
    p.sendCommand(zjcmd::kDataEnd);
}

// A text shown as a data set: its texts are made into bytes first (asking
// the interrupt), then the packet goes out.
void ShowText(ZJprotocol& p, const Cell& cell, const ZblChar& t) {
    const zbllong n = t.hasdata() ? t.dimension(0) : 0;
    WireBytes texts(kShowNoMemory);
    if (Interrupted()) return;
    const bool made = BlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
        for (auto i = static_cast<zbllong>(lo); i < static_cast<zbllong>(hi); ++i)
            texts.TextElement(t[i]);
    });
    if (!made || !texts.ok() || Interrupted()) return;
    p.sendCommand(zjcmd::kDisplayHeader);
    SendHeader(p, cell, 1, 2);
    p.sendCommand(zjcmd::kDataPart);
    p.sendLongParameter(2);
    p.sendLongParameter(n);
    texts.Send(p);
}

// ---- adddata ----

void SendWords(ZJprotocol& p, const std::vector<zbllong>& list) {
    SendLongs(p, list.data(), static_cast<zbllong>(list.size()));
}

// The parts of one data argument that take time to make, made before the
// first byte of the command goes out (a command once begun must be sent to
// its end, so an interrupt heard here leaves the display as it was): the
// coordinates and the polylines in single precision and the word lists.
struct AddPart {
    const ZblReal<double>* data = nullptr;  // null: nothing to send
    const ZblReal<double>* lines = nullptr;
    std::unique_ptr<float[]> dataFloats, lineFloats;
    std::vector<zbllong> pointWords, lineWords;
    // The labels' text matrix and word list, or a text argument's matrix.
    WireBytes texts{"adddata: no memory for the data"};
};

// The word list of rows 0..n-1 into out; false when the interrupt stopped it.
bool MakeWordList(const WordSource& src, zbllong n, std::vector<zbllong>& out) {
    out = WordList(src, n, WordLayout::AddData);
    return n <= 0 || !out.empty();
}

// attrs (may be null) holds the attribute components. False when a block was
// refused (error 1) or the interrupt stopped the work (error 4000); an error
// recorded before (a bad mask of the cleaning) does not stop it.
bool PrepareDataPart(const ZblReal<double>* data, const ZblObject* attrs, AddPart& part) {
    if (data == nullptr || !data->hasdata()) return true;
    constexpr const char* kNoMemory = "adddata: no memory for the data";
    part.data = data;
    part.dataFloats = FloatsHearingInterrupt(*data, data->shape().total64(), kNoMemory);
    if (part.dataFloats == nullptr) return false;
    if (!MakeWordList(PointWords(attrs), data->dimension(0), part.pointWords)) return false;
    part.lines = AttributeReal(attrs, "lines");
    if (part.lines != nullptr && part.lines->hasdata()) {
        part.lineFloats =
            FloatsHearingInterrupt(*part.lines, part.lines->shape().total64(), kNoMemory);
        if (part.lineFloats == nullptr) return false;
        if (!MakeWordList(LineWords(attrs, WordLayout::AddData), part.lines->dimension(0),
                          part.lineWords))
            return false;
    }
    const ZblChar* ptext = AttributeText(attrs, "ptext");
    if (ptext == nullptr) return true;
    if (!PrepareTextMatrix(part.texts, "ptext", ptext)) return false;
    std::vector<zbllong> labelWords;
    if (ptext->hasdata() &&
        !MakeWordList(LabelWords(attrs, WordLayout::AddData), ptext->dimension(0), labelWords))
        return false;
    part.texts.Longs(labelWords.data(), static_cast<zbllong>(labelWords.size()));
    return part.texts.ok();
}

// The matrices of one data part: the coordinates, the polylines and the
// labels, each followed by its word list.
void SendDataPart(ZJprotocol& p, const AddPart& part) {
    if (part.data != nullptr) {
        SendFloatMatrix(p, "data", part.data, part.dataFloats.get());
        SendWords(p, part.pointWords);
        if (part.lines != nullptr) {
            SendFloatMatrix(p, "lines", part.lines, part.lineFloats.get());
            SendWords(p, part.lineWords);
        }
    }
    part.texts.Send(p);
}

bool IsComposite(const ZblObject* o) {
    return o != nullptr && o->type == kObjComposed;
}
bool IsNumeric(const ZblObject* o) {
    return o != nullptr && o->defaultComponent != nullptr && o->defaultComponent->real() != nullptr;
}

// The coordinates of a cleaned data part.
const ZblReal<double>* PartData(const ZblObject* arg, const ZblObject* cleaned) {
    if (IsComposite(arg)) return AttributeReal(cleaned, "data");
    return cleaned->defaultDouble;
}

void SendGraphicData(const char* name, Liste<ZblObject*>* list) {
    if (Interrupted()) return;
    CommandArgs args(list, name);
    if (!args.Count(4, CommandArgs::kAnyCount, "Must be at least 4 arguments")) return;
    const CellTexts texts{"first argument must be display", "second argument must be numeric",
                          "third argument must be numeric", "number of row invalid",
                          "number of col invalid",          true};
    Cell cell;
    if (!CheckCell(args, texts, cell)) return;
    std::vector<Cleaned> sets;
    auto plotted = [](const ZblObject* a) { return IsComposite(a) || IsNumeric(a); };
    if (!CleanAll(list, 3, plotted, sets)) return;
    // The plot dimension as show computes it, over the parts with coordinates.
    zbllong dim = 3;
    bool any = false;
    for (int i = 3; i < args.count(); ++i) {
        const Cleaned& c = sets[static_cast<std::size_t>(i - 3)];
        if (c.obj == nullptr) continue;
        const ZblReal<double>* d = PartData(args[i], c.obj);
        if (d == nullptr) continue;
        any = true;
        if (d->dimension(1) < 3) dim = 2;
    }
    if (!any) dim = 2;
    ZJprotocol* p = Protocol();
    if (p == nullptr || Interrupted()) return;
    std::vector<AddPart> parts(sets.size());
    int number = 1;  // of the text and numeric arguments, for the names "data<n>"
    for (int i = 3; i < args.count(); ++i) {
        const ZblObject* a = args[i];
        const Cleaned& c = sets[static_cast<std::size_t>(i - 3)];
        AddPart& part = parts[static_cast<std::size_t>(i - 3)];
        if (IsComposite(a)) {
            if (!PrepareDataPart(PartData(a, c.obj), c.obj, part)) return;
        } else if (const ZblChar* t = TextOf(a)) {
            if (!PrepareTextMatrix(part.texts, StrPrintf("data%i", number++).c_str(), t)) return;
        } else if (IsNumeric(a)) {
            if (!PrepareDataPart(c.obj->defaultDouble, nullptr, part)) return;
            ++number;
        }
    }
    if (Interrupted()) return;
    BeginZorbelCommand(*p, name);
    SendHeader(*p, cell, args.count() - 3, dim);
    for (const AddPart& part : parts) {
        p->sendCommand(zjcmd::kDataPart);
        SendDataPart(*p, part);
        p->sendCommand(zjcmd::kDataEnd);
    }
    EndZorbelCommand(*p);
}

}  // namespace

// ---- the cell ----

ZJprotocol* Protocol() {
    return protocol;
}

bool CheckCell(CommandArgs& args, const CellTexts& texts, Cell& cell) {
    const ZblReal<double>* disp = RealOf(args[0]);
    if (!args.Require(disp != nullptr, kErrNotNumeric, texts.display)) return false;
    const ZblReal<double>* row = RealOf(args[1]);
    if (!args.Require(row != nullptr, kErrNotNumeric, texts.row)) return false;
    const double r = ScalarOf(*row);
    auto rowOk = [&] {
        return args.Require(r >= 1 && r <= ElementOr(*disp, 1), kErrNotNumeric, texts.rowRange);
    };
    if (texts.rowFirst && !rowOk()) return false;
    const ZblReal<double>* col = RealOf(args[2]);
    if (!args.Require(col != nullptr, kErrNotNumeric, texts.column)) return false;
    if (!texts.rowFirst && !rowOk()) return false;
    const double c = ScalarOf(*col);
    if (!args.Require(c >= 1 && c <= ElementOr(*disp, 2), kErrNotNumeric, texts.columnRange))
        return false;
    cell.id = DoubleToLong(ScalarOf(*disp));
    cell.row = DoubleToLong(r);
    cell.column = DoubleToLong(c);
    cell.name = args[0]->Name();
    return true;
}

// ---- handlers ----

ZblObject* createJavaDisplay(Liste<ZblObject*>* list) {
    CommandArgs args(list, "createJavaDisplay");
    if (!args.Count(2)) return nullptr;
    const ZblReal<double>* rows = args.Numeric(0);
    if (rows == nullptr) return nullptr;
    const ZblReal<double>* cols = args.Numeric(1);
    if (cols == nullptr) return nullptr;
    auto d = NewArray<ZblReal<double>>(3, 1);
    if (d == nullptr) return nullptr;
    (*d)[0] = displayId++;
    (*d)[1] = ScalarOf(*rows);
    (*d)[2] = ScalarOf(*cols);
    if (ZJprotocol* p = Protocol()) {
        p->sendCommand(zjcmd::kCreateDisplay);
        for (zbllong i = 0; i < 3; ++i) p->sendLongParameter(DoubleToLong((*d)[i]));
    }
    return NumericResult(std::move(d), "displayJ").release();
}

ZblObject* showJava(Liste<ZblObject*>* list) {
    if (Interrupted()) return nullptr;
    CommandArgs args(list, "showJava");
    if (!args.Count(4, CommandArgs::kAnyCount, "Must be at least 4")) return nullptr;
    const CellTexts texts{"first argument", "second argument", "third argument",
                          "number of row invalid", "number of col invalid"};
    Cell cell;
    if (!CheckCell(args, texts, cell)) return nullptr;
    ZJprotocol* p = Protocol();
    if (const ZblChar* t = TextOf(args[3])) {
        if (p != nullptr) ShowText(*p, cell, *t);
        return nullptr;
    }
    const int n = args.count();
    zbllong dim = 3;
    for (int i = 3; i < n; ++i) {
        const ZblReal<double>* a = RealOf(args[i]);
        if (!args.Require(a != nullptr, kErrNotNumeric, StrPrintf("%d. argument", i)))
            return nullptr;
        if (!args.Require(a->dimension(1) >= 2, kErrInternal,
                          StrPrintf("%d. argument too less columns", i)))
            return nullptr;
        if (a->dimension(1) < 3) dim = 2;
    }
    std::vector<Cleaned> sets;
    if (!CleanAll(
            list, 3, [](const ZblObject*) { return true; }, sets))
        return nullptr;
    if (p == nullptr || Interrupted()) return nullptr;
    std::vector<ShowSet> prepared(sets.size());
    for (std::size_t k = 0; k < sets.size(); ++k)
        if (!PrepareShowSet(sets[k].obj, dim, prepared[k])) return nullptr;
    if (Interrupted()) return nullptr;
    p->sendCommand(zjcmd::kDisplayHeader);
    SendHeader(*p, cell, n - 3, dim);
    for (const ShowSet& s : prepared) ShowDataSet(*p, s, dim);
    return nullptr;
}

ZblObject* addDataJava(Liste<ZblObject*>* args) {
    SendGraphicData("adddata", args);
    return nullptr;
}

}  // namespace zbl
