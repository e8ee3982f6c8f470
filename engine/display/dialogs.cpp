// Dialogs on the client: selectitem, readvalue and slidevalue (zbldisplay.h).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "diagnostic.h"
#include "dispcell.h"
#include "handler.h"
#include "object.h"
#include "socketio.h"
#include "xchar.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "zbldisplay.h"
#include "zblerror.h"
#include "zjframe.h"
#include "zjprotocol.h"

namespace zbl {

namespace {

bool TransportOk(ZJprotocol& p) {
    return p.transport().state() == SocketIO::kOk;
}

// Items of a dialog's answer read between two waits for input. The client
// sends its answer whole: the wait, which the interrupt ends, comes before
// each block, and the block's items follow without one (a wait per item
// cost four system calls, seconds of CPU for 10^6 items).
constexpr zbllong kAnswerBlock = 4096;

// Waits for the next block of the answer: true once it arrives, false when
// the interrupt came first. The wait asks the interrupt as a question of the
// flag does, and counts as one.
bool AwaitBlock(ZJprotocol& p) {
    const bool input = p.transport().awaitInput(&interruptFlag);
    NoteStopQuestion();
    return input;
}

// The interrupt stops the statement with "Interrupted" (false), and the
// items of the answer from i on are owed, to be dropped with skip(q, count)
// when the client sends them (ZJprotocol::oweAnswer). The skip reads them
// in blocks: the rest of a long answer is dropped in milliseconds, before
// the next command is read.
template <class Skip>
bool OweRest(ZJprotocol& p, zbllong i, zbllong n, Skip skip) {
    p.oweAnswer([skip, i, n](ZJprotocol& q) {
        if (TransportOk(q)) skip(q, n - i);
    });
    return RecordInterrupt();
}

// Reads the n items of a dialog's answer with read(p) and hands each to
// store(i, item), a block of kAnswerBlock items after each wait; stopped,
// it owes the rest to skip.
template <class Read, class Store, class Skip>
bool ReadAnswer(ZJprotocol& p, zbllong n, Read read, Store store, Skip skip) {
    for (zbllong i = 0; i < n; ++i) {
        if (i % kAnswerBlock == 0 && !AwaitBlock(p)) return OweRest(p, i, n, skip);
        store(i, read(p));
    }
    return true;
}

// Reads the n frames of a dialog's answer with a FrameReader (one number or
// one text per item) and hands each to store(i, size, kept), a block of
// kAnswerBlock items after each wait; a wait comes only when the reader has
// no bytes of the answer at hand, for the client sends nothing more until
// the engine has read them. Stopped, the reader is owed the rest. A read
// that fails ends the loop early: the transport's state tells the caller.
template <class Store>
bool ReadFrames(ZJprotocol& p, zbllong n, std::int64_t elementBytes, std::int64_t keepBytes,
                bool emptyIsBad, Store store) {
    auto reader =
        std::make_shared<FrameReader>(p.transport(), n, elementBytes, keepBytes, emptyIsBad);
    zbllong size = 0;
    std::string_view kept;
    for (zbllong i = 0; i < n; ++i) {
        if (i % kAnswerBlock == 0 && (reader->buffered() ? InterruptPending() : !AwaitBlock(p)))
            return OweRest(p, i, n, [reader](ZJprotocol&, zbllong) { reader->skipRest(); });
        if (!reader->next(size, kept)) return true;
        store(i, size, kept);
    }
    return true;
}

// Reads the n tokens of a dialog's answer a block at a time (one read of
// the transport for each, not one per token) and hands each to store(i, v).
template <class Store>
bool ReadTokens(ZJprotocol& p, zbllong n, Store store) {
    for (zbllong i = 0; i < n; i += kAnswerBlock) {
        if (!AwaitBlock(p))
            return OweRest(p, i, n, [](ZJprotocol& q, zbllong count) {
                q.transport().skipBytes(std::int64_t{4} * count);
            });
        const zbllong k = std::min(kAnswerBlock, n - i);
        // A failed read sets the transport's state, which the caller checks.
        const std::unique_ptr<unsigned char[]> block = p.transport().readData(std::int64_t{4} * k);
        if (block == nullptr) return true;
        for (zbllong j = 0; j < k; ++j) {
            const unsigned char* b = block.get() + std::ptrdiff_t{4} * j;
            const std::uint32_t u = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                                    (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
            store(i + j, static_cast<zbllong>(u));
        }
    }
    return true;
}

// The request's items made ahead with the interrupt asked between blocks
// (item(w, i) appends item i), then sent in one piece after the head: false
// when the interrupt stopped it (error 4000) or the budget refused the bytes
// (error 1), and nothing was sent.
template <class Head, class Item>
bool SendRequest(ZJprotocol& p, zbllong n, const char* name, Head head, Item item) {
    WireBytes w(name);
    head(w);
    if (!BlocksHearingInterrupt(n,
                                [&](std::int64_t lo, std::int64_t hi) {
                                    for (std::int64_t i = lo; i < hi; ++i)
                                        item(w, static_cast<zbllong>(i));
                                }) ||
        !w.ok())
        return false;
    w.Send(p);
    return true;
}

}  // namespace

ZblObject* selectItemJava(Liste<ZblObject*>* list) {
    CommandArgs args(list, "selectItemJava");
    if (!args.Count(2, CommandArgs::kAnyCount, "Must be 2")) return nullptr;
    const ZblChar* title = args.Text(0);
    if (title == nullptr) return nullptr;
    const ZblChar* items = args.Text(1);
    if (items == nullptr) return nullptr;
    ZJprotocol* p = Protocol();
    if (p == nullptr) return nullptr;
    const zbllong n = items->dimension(0);
    p->settleOwedAnswers();
    const auto head = [&](WireBytes& w) {
        w.Token(zjcmd::kSelectItem);
        w.TextElement((*title)[0]);
        w.Token(n);
    };
    if (!SendRequest(*p, n, "selectitem", head,
                     [items](WireBytes& w, zbllong i) { w.TextElement((*items)[i]); }))
        return nullptr;
    // The answer is read whole even when its array was refused (error 1), so
    // that the engine stays in step with the client. The client's first token
    // carries nothing.
    auto a = NewArray<ZblReal<double>>(n, 1);
    if (!ReadTokens(*p, n + 1, [&a](zbllong i, zbllong v) {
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
    const auto head = [&](WireBytes& w) {
        w.Token(zjcmd::kReadValue);
        w.TextElement((*names)[0]);
        w.Token(n);
        w.Token(kind);
    };
    if (!SendRequest(*p, n, "readvalue", head, [&](WireBytes& w, zbllong i) {
            w.TextElement((*names)[i]);
            if (kind == 1) {
                w.Double((*defaults.number)[i]);
            } else {
                w.TextElement((*defaults.text)[i]);
            }
        }))
        return nullptr;
    // The client answers each item with a frame of one number (an array of
    // doubles) or one text (a string); a number's frame of another count
    // gives its first value (or NaN when empty), as a number parameter does.
    if (kind == 1) {
        auto a = NewArray<ZblReal<double>>(n, 1);
        bool counted = true;
        if (!ReadFrames(*p, n, sizeof(double), sizeof(double), false,
                        [&](zbllong i, zbllong size, std::string_view kept) {
                            counted = counted && size <= 1;
                            if (a == nullptr) return;
                            double v = std::numeric_limits<double>::quiet_NaN();
                            if (kept.size() == sizeof(double)) {
                                std::uint64_t u = 0;
                                for (const char c : kept)
                                    u = (u << 8) | static_cast<unsigned char>(c);
                                v = std::bit_cast<double>(u);
                            }
                            (*a)[i] = v;
                        }))
            return nullptr;
        if (!counted) WriteDiagnostic("getDoubleParameter: got more than a single value\n");
        if (!args.Require(TransportOk(*p), kErrInternal, "no answer")) return nullptr;
        if (a == nullptr) return nullptr;
        return NumericResult(std::move(a), "readvalue").release();
    }
    // A text's frame: cut at its first NUL byte, less the line end the
    // client ends it with.
    auto t = NewArray<ZblChar>(n, 1);
    if (!ReadFrames(*p, n, 1, SocketIO::kDefaultMaxBlockBytes, true,
                    [&](zbllong i, zbllong, std::string_view v) {
                        if (t == nullptr) return;
                        v = v.substr(0, v.find('\0'));
                        if (!v.empty() && v.back() == '\n') v.remove_suffix(1);
                        (*t)[i] = zblstring(v);
                    }))
        return nullptr;
    if (!args.Require(TransportOk(*p), kErrInternal, "no answer")) return nullptr;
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
    // What the request carries is made before it goes out, the interrupt
    // asked per block: a stopped statement sends no part of it.
    constexpr const char* kNoMemory = "slidevalue: no memory";
    WireBytes namesWire(kNoMemory);
    if (!PrepareTextMatrix(namesWire, "valuesnames", names)) return nullptr;
    std::unique_ptr<float[]> floats[3];
    for (int i = 0; i < 3; ++i) {
        floats[i] = FloatsHearingInterrupt(*values[i], values[i]->shape().total64(), kNoMemory);
        if (globalError.isSet) return nullptr;
    }
    p->settleOwedAnswers();
    BeginZorbelCommand(*p, "slidevalue");
    namesWire.Send(*p);
    SendFloatMatrix(*p, "defaults", values[0], floats[0].get());
    SendFloatMatrix(*p, "minima", values[1], floats[1].get());
    SendFloatMatrix(*p, "maxima", values[2], floats[2].get());
    std::unique_ptr<ZblReal<double>> answer;
    const bool read = ReadAnswer(
        *p, 1, GetNumericMatrix, [&answer](zbllong, auto m) { answer = std::move(m); },
        [](ZJprotocol& q, zbllong count) {
            for (zbllong k = 0; k < count && TransportOk(q); ++k) GetNumericMatrix(q);
        });
    EndZorbelCommand(*p);
    if (!read) return nullptr;
    if (!args.Require(answer != nullptr, kErrInternal, "bad answer")) return nullptr;
    return NumericResult(std::move(answer), "slidevalue").release();
}

}  // namespace zbl
