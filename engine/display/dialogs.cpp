// Dialogs on the client: selectitem, readvalue and slidevalue (zbldisplay.h).
#include <memory>
#include <string>

#include "dispcell.h"
#include "handler.h"
#include "object.h"
#include "xchar.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "zbldisplay.h"
#include "zblerror.h"
#include "zjframe.h"
#include "zjprotocol.h"

namespace zbl {

namespace {

// No upper limit on the number of arguments.
constexpr int kAnyCount = 1 << 30;

bool TransportOk(ZJprotocol& p) {
    return p.transport().state() == SocketIO::kOk;
}

// Reads the n items of a dialog's answer with read(p) and hands each to
// store(i, item). The interrupt ends the wait for an item: the statement
// stops with "Interrupted" (false), and the items still to come are owed, to
// be read and dropped when the client sends them (ZJprotocol::oweAnswer).
template <class Read, class Store>
bool ReadAnswer(ZJprotocol& p, zbllong n, Read read, Store store) {
    for (zbllong i = 0; i < n; ++i) {
        if (!p.transport().awaitInput(&interruptFlag)) {
            p.oweAnswer([read, i, n](ZJprotocol& q) {
                for (zbllong k = i; k < n && TransportOk(q); ++k) read(q);
            });
            RecordInterrupt();
            return false;
        }
        store(i, read(p));
    }
    return true;
}

}  // namespace

ZblObject* selectItemJava(Liste<ZblObject*>* list) {
    CommandArgs args(list, "selectItemJava");
    if (!args.Count(2, kAnyCount, "Must be 2")) return nullptr;
    const ZblChar* title = args.Text(0);
    if (title == nullptr) return nullptr;
    const ZblChar* items = args.Text(1);
    if (items == nullptr) return nullptr;
    ZJprotocol* p = Protocol();
    if (p == nullptr) return nullptr;
    const zbllong n = items->dimension(0);
    p->settleOwedAnswers();
    p->sendCommand(zjcmd::kSelectItem);
    SendTextElement(*p, (*title)[0]);
    p->sendLongParameter(n);
    for (zbllong i = 0; i < n; ++i) SendTextElement(*p, (*items)[i]);
    // The answer is read whole even when its array was refused (error 1), so
    // that the engine stays in step with the client. The client's first token
    // carries nothing.
    auto a = NewArray<ZblReal<double>>(n, 1);
    const auto token = [](ZJprotocol& q) { return q.getLongParameter(); };
    if (!ReadAnswer(*p, n + 1, token, [&a](zbllong i, zbllong v) {
            if (i > 0 && a != nullptr) (*a)[i - 1] = v;
        }))
        return nullptr;
    if (!args.Require(TransportOk(*p), kErrInternal, "no answer")) return nullptr;
    if (a == nullptr) return nullptr;
    return NumericResult(std::move(a), "selectitem").release();
}

ZblObject* readValueJava(Liste<ZblObject*>* list) {
    CommandArgs args(list, "readValueJava");
    if (!args.Count(2)) return nullptr;
    const ZblChar* names = args.Text(0);
    if (names == nullptr) return nullptr;
    const NumberOrText defaults = args.NumericOrText(1);
    if (!defaults) return nullptr;
    const zbllong n = names->dimension(0);
    const zbllong have =
        defaults.number != nullptr ? defaults.number->size() : defaults.text->size();
    if (!args.Require(have >= n, kErrValue, "second argument")) return nullptr;
    ZJprotocol* p = Protocol();
    if (p == nullptr) return nullptr;
    const zbllong kind = defaults.number != nullptr ? 1 : 2;
    p->settleOwedAnswers();
    p->sendCommand(zjcmd::kReadValue);
    SendTextElement(*p, (*names)[0]);
    p->sendLongParameter(n);
    p->sendLongParameter(kind);
    for (zbllong i = 0; i < n; ++i) {
        SendTextElement(*p, (*names)[i]);
        if (kind == 1) {
            p->sendDoubleParameter((*defaults.number)[i]);
        } else {
            SendTextElement(*p, (*defaults.text)[i]);
        }
    }
    if (kind == 1) {
        auto a = NewArray<ZblReal<double>>(n, 1);
        const auto number = [](ZJprotocol& q) {
            return TransportOk(q) ? q.getDoubleParameter() : 0.0;
        };
        if (!ReadAnswer(*p, n, number, [&a](zbllong i, double v) {
                if (a != nullptr) (*a)[i] = v;
            }))
            return nullptr;
        if (!args.Require(TransportOk(*p), kErrInternal, "no answer")) return nullptr;
        if (a == nullptr) return nullptr;
        return NumericResult(std::move(a), "readvalue").release();
    }
    auto t = NewArray<ZblChar>(n, 1);
    bool answered = true;
    const auto text = [](ZJprotocol& q) { return q.getStringParameter(); };
    if (!ReadAnswer(*p, n, text, [&](zbllong i, std::unique_ptr<char[]> s) {
            if (!answered) return;
            answered = s != nullptr && TransportOk(*p);
            if (!answered || t == nullptr) return;
            std::string v(s.get());
            if (!v.empty() && v.back() == '\n') v.pop_back();
            (*t)[i] = zblstring(std::string_view(v));
        }))
        return nullptr;
    if (!args.Require(answered, kErrInternal, "no answer")) return nullptr;
    if (t == nullptr) return nullptr;
    return TextResult(std::move(t), "readvalue").release();
}

ZblObject* slideValueJava(Liste<ZblObject*>* list) {
    CommandArgs args(list, "slidevalue");
    if (!args.Count(4, 4, "Must be 4 arguments")) return nullptr;
    const ZblChar* names = TextOf(args[0]);
    if (!args.Require(names != nullptr, kErrNotText, "first argument must be text")) return nullptr;
    const ZblReal<double>* values[3];
    for (int i = 0; i < 3; ++i) {
        values[i] = RealOf(args[i + 1]);
        if (!args.Require(values[i] != nullptr, kErrArgType,
                          "second, third and fourth argument must be numeric"))
            return nullptr;
    }
    ZJprotocol* p = Protocol();
    if (p == nullptr) return nullptr;
    p->settleOwedAnswers();
    BeginZorbelCommand(*p, "slidevalue");
    SendTextMatrix(*p, "valuesnames", names);
    SendNumericMatrix(*p, "defaults", values[0]);
    SendNumericMatrix(*p, "minima", values[1]);
    SendNumericMatrix(*p, "maxima", values[2]);
    std::unique_ptr<ZblReal<double>> answer;
    const bool read =
        ReadAnswer(*p, 1, GetNumericMatrix, [&answer](zbllong, auto m) { answer = std::move(m); });
    EndZorbelCommand(*p);
    if (!read) return nullptr;
    if (!args.Require(answer != nullptr, kErrInternal, "bad answer")) return nullptr;
    return NumericResult(std::move(answer), "slidevalue").release();
}

}  // namespace zbl
