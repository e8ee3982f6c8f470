#include "subscript.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "cast.h"
#include "membudget.h"
#include "xinterrupt.h"
#include "zblerror.h"

namespace zbl {

namespace {

// Records error 2005 with text and, as a further line, detail.
void SelectionError(const char* text, const char* detail) {
    globalError.Set(kErrSelection, text);
    globalError.AppendText(kErrSelection, detail);
}

// Handle of element i of a text array; the default text array (no block)
// reads as null texts.
zblulong HandleAt(const ZblChar& a, zbllong i) {
    const zblstring* p = a.getptr();
    return p != nullptr ? p[i].handle() : 0;
}

// Rows of the first column: extent 0, none for an array without elements.
zbllong FirstColumnRows(const ZblChar& a) {
    if (a.getptr() == nullptr) return a.shape().total64() == 1 ? 1 : 0;
    return a.dimension(0);
}

}  // namespace

std::unique_ptr<IndexList> MakeArglist(const Liste<ZblObject*>* subscripts, const ZblObject* x) {
    if (subscripts == nullptr) return nullptr;
    for (auto* node = subscripts->head; node != nullptr; node = node->next) {
        const ZblObject* o = node->value;
        if (o == nullptr) continue;
        if (o->defaultDouble == nullptr && (o->type & kObjText) == 0) {
            SelectionError("cannot use object ", o->Name());
            return nullptr;
        }
    }

    auto list = std::make_unique<IndexList>();
    int dim = 1;  // 1-based dimension of the next subscript
    bool afterExpression = false;
    bool lastWasNull = false;
    for (auto* node = subscripts->head; node != nullptr; node = node->next) {
        const ZblObject* o = node->value;
        lastWasNull = o == nullptr;
        if (o == nullptr) {
            // A comma right after an expression ends that subscript; any
            // other comma stands for an empty subscript.
            if (!afterExpression) {
                list->Append(static_cast<const ZblReal<double>*>(nullptr));
                ++dim;
            }
            afterExpression = false;
            continue;
        }
        if (afterExpression) {
            globalError.Set(kErrSelection, "missing , ");
            return nullptr;
        }
        if (o->defaultDouble != nullptr) {
            list->Append(static_cast<const ZblReal<double>*>(o->defaultDouble));
        } else {
            const ZblChar* wanted = GetDefaultZblChar(o);
            const std::string labelName = "names" + std::to_string(dim);
            const ZblChar* labels = GetZblChar(x, labelName.c_str());
            std::unique_ptr<ZblReal<double>> rows = LabelSelection(wanted, labels);
            // A failed lookup ends the list: a stand-in for all positions
            // would let an assignment x["missing"] = v write the whole
            // dimension before the statement stops.
            if (!rows) return nullptr;
            list->Append(std::move(rows));
        }
        ++dim;
        afterExpression = true;
    }
    // The empty subscript after a trailing comma.
    if (lastWasNull) list->Append(static_cast<const ZblReal<double>*>(nullptr));
    return list;
}

std::vector<ZblSelection> GenerateZblSelection(const ZblIndex& shape,
                                               std::unique_ptr<IndexList> indexes) {
    std::vector<ZblSelection> sel;
    if (!indexes) return sel;

    int dims = 1;
    for (unsigned d = 0; d < ZblIndex::kDims; ++d)
        if (shape(d) > 1) dims = static_cast<int>(d) + 1;

    sel.reserve(static_cast<std::size_t>(dims));
    for (int i = 0; i < dims; ++i) {
        const ZblReal<double>* idx = i < indexes->size() ? (*indexes)[i] : nullptr;
        const zbllong n = idx == nullptr   ? shape(static_cast<unsigned>(i))
                          : idx->hasdata() ? idx->dimension(0)
                                           : 0;
        if (n <= 0) {
            sel.emplace_back(zbllong{0});
            continue;
        }
        if (!BlockFitsBudget(static_cast<std::uint64_t>(n) * sizeof(zbllong))) {
            globalError.Set(kErrNoMemory, "no memory for the selection");
            return {};
        }
        // Tens of millions of positions take a second to make: the interrupt
        // is heard between blocks, before anything is selected or written.
        // The block grows with them, so that its pages are not all cleared
        // before the first question.
        std::vector<zbllong> positions;
        positions.reserve(static_cast<std::size_t>(n));
        bool zero = false;
        const bool made = BlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
            positions.resize(static_cast<std::size_t>(hi));
            zbllong* out = positions.data();
            if (idx == nullptr) {
                for (std::int64_t k = lo; k < hi; ++k) out[k] = static_cast<zbllong>(k);
                return;
            }
            const double* p = idx->getptr();
            for (std::int64_t k = lo; k < hi && !zero; ++k) {
                const zbllong v = DoubleToLong(p[k]);
                zero = v == 0;
                // NaN and values outside the 32-bit range come back as the
                // smallest value, which stays a position outside every array.
                out[k] = v == kCastInvalid ? kCastInvalid : v - 1;
            }
        });
        if (!made) return {};
        if (zero) {
            globalError.Set(kErrSelection, "Index is 0");
            return {};
        }
        sel.emplace_back(std::move(positions));
    }
    return sel;
}

std::unique_ptr<ZblReal<double>> LabelSelection(const ZblChar* wanted, const ZblChar* labels) {
    if (wanted == nullptr || labels == nullptr) return nullptr;

    // Label text -> its last 1-based row, so that the lookup stays linear.
    const zbllong nlabels = FirstColumnRows(*labels);
    std::unordered_map<zblulong, zbllong> rowOf;
    rowOf.reserve(static_cast<std::size_t>(nlabels));
    for (zbllong q = 0; q < nlabels; ++q) rowOf[HandleAt(*labels, q)] = q + 1;

    const zbllong rows = FirstColumnRows(*wanted);
    auto result = std::make_unique<ZblReal<double>>();
    if (rows == 0) {
        result->setdim(ZblIndex(0, 1));
        return result;
    }
    *result = ZblReal<double>(rows, 1);
    double* out = result->getptr();
    if (out == nullptr) return nullptr;
    for (zbllong p = 0; p < rows; ++p) {
        const zblulong h = HandleAt(*wanted, p);
        const auto it = rowOf.find(h);
        if (it == rowOf.end()) {
            const zblstring* w = wanted->getptr();
            const std::string text = w != nullptr ? std::string(w[p].view()) : std::string();
            SelectionError("name not found ", text.c_str());
            return nullptr;
        }
        out[p] = static_cast<double>(it->second);
    }
    return result;
}

const ZblChar* GetDefaultZblChar(const ZblObject* obj) {
    if (obj == nullptr) {
        globalError.Set(kErrSelection, "GDXC got NULL pointer");
        return nullptr;
    }
    const Component* c = obj->defaultComponent;
    if (c == nullptr) {
        SelectionError("can not find object's component ", obj->Name());
        return nullptr;
    }
    if (c->text() == nullptr) {
        SelectionError("object does not have a text component ", obj->Name());
        return nullptr;
    }
    return c->text();
}

const ZblChar* GetZblChar(const ZblObject* obj, const char* name) {
    if (obj == nullptr || name == nullptr) {
        globalError.Set(kErrSelection, "GXC got NULL pointer");
        return nullptr;
    }
    const Component* c = obj->GetComponent(name);
    if (c == nullptr) {
        SelectionError("can not find object's component ", obj->Name());
        return nullptr;
    }
    if (c->object() == nullptr) {
        SelectionError("object does not have appropriated sub object ", obj->Name());
        return nullptr;
    }
    return GetDefaultZblChar(c->object());
}

}  // namespace zbl
