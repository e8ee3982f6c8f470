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
#include "xchar.h"
#include "zblerror.h"
#include "zformat.h"
#include "zjframe.h"
#include "zjprotocol.h"

namespace zbl {

namespace {

// No upper limit on the number of data arguments.
constexpr int kAnyCount = 1 << 30;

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

void SendHeader(ZJprotocol& p, const Cell& cell, zbllong parts, zbllong dim) {
    const zbllong h[5] = {cell.id, cell.row, cell.column, parts, dim};
    SendLongs(p, h, 5);
    SendNonEmptyString(p, cell.name);
}

// ---- show ----

void ShowPolylines(ZJprotocol& p, const ZblObject* obj) {
    const ZblReal<double>* lines = AttributeReal(obj, "lines");
    if (lines == nullptr || !lines->hasdata()) return;
    const WordSource words = LineWords(obj, WordLayout::Show);
    const zbllong rows = lines->dimension(0), cols = lines->dimension(1);
    std::vector<zbllong> run;
    for (zbllong j = 0; j < rows; ++j) {
        const zbllong word = AttributeWord(words, j, WordLayout::Show);
        auto flush = [&] {
            if (run.size() >= 2) {
                p.sendCommand(zjcmd::kPolyline);
                p.sendLongParameter(static_cast<zbllong>(run.size()));
                p.sendLongParameter(word);
                SendLongs(p, run.data(), static_cast<zbllong>(run.size()));
            }
            run.clear();
        };
        for (zbllong c = 0; c < cols; ++c) {
            const double e = (*lines)[j + c * rows];
            if (e == 0) {
                flush();
            } else {
                run.push_back(DoubleToLong(e));
            }
        }
        flush();
    }
}

void ShowLabels(ZJprotocol& p, const ZblObject* obj) {
    const ZblChar* labels = AttributeText(obj, "ptext");
    if (labels == nullptr) return;
    const WordSource words = LabelWords(obj, WordLayout::Show);
    p.sendCommand(zjcmd::kLabels);
    const zbllong n = labels->hasdata() ? labels->dimension(0) : 0;
    for (zbllong j = 0; j < n; ++j) {
        SendTextElement(p, (*labels)[j]);
        p.sendLongParameter(AttributeWord(words, j, WordLayout::Show));
    }
}

void ShowDataSet(ZJprotocol& p, const ZblObject* obj, zbllong dim) {
    const ZblReal<double>& a = *obj->defaultDouble;
    const zbllong rows = a.dimension(0);
    p.sendCommand(zjcmd::kDataPart);
    p.sendLongParameter(1);
    p.sendLongParameter(rows);
    std::vector<float> column(static_cast<std::size_t>(rows));
    for (zbllong c = 0; c < dim; ++c) {
        for (zbllong i = 0; i < rows; ++i) column[i] = NearestFloat(a[i + c * rows]);
        p.sendFloat(column.data(), rows);
    }
    std::vector<zbllong> words(static_cast<std::size_t>(rows));
    const WordSource src = PointWords(obj);
    for (zbllong i = 0; i < rows; ++i) words[i] = AttributeWord(src, i, WordLayout::Show);
    SendLongs(p, words.data(), rows);
    ShowPolylines(p, obj);
    ShowLabels(p, obj);
    p.sendCommand(zjcmd::kDataEnd);
}

void ShowText(ZJprotocol& p, const Cell& cell, const ZblChar& t) {
    p.sendCommand(zjcmd::kDisplayHeader);
    SendHeader(p, cell, 1, 2);
    p.sendCommand(zjcmd::kDataPart);
    p.sendLongParameter(2);
    const zbllong n = t.hasdata() ? t.dimension(0) : 0;
    p.sendLongParameter(n);
    for (zbllong i = 0; i < n; ++i) SendTextElement(p, t[i]);
}

// ---- adddata ----

void SendWords(ZJprotocol& p, const WordSource& src, zbllong rows) {
    const std::vector<zbllong> list = WordList(src, rows, WordLayout::AddData);
    SendLongs(p, list.data(), static_cast<zbllong>(list.size()));
}

// The matrices of one data part: the coordinates, the polylines and the
// labels, each followed by its word list. attrs (may be null) holds the
// attribute components.
void SendDataPart(ZJprotocol& p, const ZblReal<double>* data, const ZblObject* attrs) {
    if (data == nullptr || !data->hasdata()) return;
    SendNumericMatrix(p, "data", data);
    SendWords(p, PointWords(attrs), data->dimension(0));
    if (const ZblReal<double>* lines = AttributeReal(attrs, "lines"); lines != nullptr) {
        SendNumericMatrix(p, "lines", lines);
        SendWords(p, LineWords(attrs, WordLayout::AddData),
                  lines->hasdata() ? lines->dimension(0) : 0);
    }
    if (const ZblChar* ptext = AttributeText(attrs, "ptext"); ptext != nullptr) {
        SendTextMatrix(p, "ptext", ptext);
        SendWords(p, LabelWords(attrs, WordLayout::AddData),
                  ptext->hasdata() ? ptext->dimension(0) : 0);
    }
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
    CommandArgs args(list, name);
    if (!args.Count(4, kAnyCount, "Must be at least 4 arguments")) return;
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
    if (p == nullptr) return;
    BeginZorbelCommand(*p, name);
    SendHeader(*p, cell, args.count() - 3, dim);
    int part = 1;
    for (int i = 3; i < args.count(); ++i) {
        const ZblObject* a = args[i];
        const Cleaned& c = sets[static_cast<std::size_t>(i - 3)];
        p->sendCommand(zjcmd::kDataPart);
        if (IsComposite(a)) {
            SendDataPart(*p, PartData(a, c.obj), c.obj);
        } else if (const ZblChar* t = TextOf(a)) {
            SendTextMatrix(*p, StrPrintf("data%i", part).c_str(), t);
            ++part;
        } else if (IsNumeric(a)) {
            SendDataPart(*p, c.obj->defaultDouble, nullptr);
            ++part;
        }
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
    CommandArgs args(list, "showJava");
    if (!args.Count(4, kAnyCount, "Must be at least 4")) return nullptr;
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
    if (p == nullptr) return nullptr;
    p->sendCommand(zjcmd::kDisplayHeader);
    SendHeader(*p, cell, n - 3, dim);
    for (const Cleaned& c : sets) ShowDataSet(*p, c.obj, dim);
    return nullptr;
}

ZblObject* addDataJava(Liste<ZblObject*>* args) {
    SendGraphicData("adddata", args);
    return nullptr;
}

}  // namespace zbl
