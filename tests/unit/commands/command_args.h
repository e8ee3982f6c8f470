// An argument list for calling a command's handler directly, which owns
// (and deletes) the objects put into it.
#pragma once

#include <cstdint>

#include "liste.h"
#include "object.h"
#include "xreal.h"

namespace zbl {

class CommandArgs {
  public:
    CommandArgs() = default;
    CommandArgs(const CommandArgs&) = delete;
    CommandArgs& operator=(const CommandArgs&) = delete;
    ~CommandArgs() {
        for (auto* n = list.head; n != nullptr; n = n->next) delete n->value;
    }
    void Add(ZblObject* o) { list.fuegeEin(o, list.count); }
    // A column of n values value(i).
    void Add(std::int64_t n, double (*value)(std::int64_t)) {
        auto* a = new ZblReal<double>(static_cast<zbllong>(n));
        for (std::int64_t i = 0; i < n; ++i) a->getptr()[i] = value(i);
        Add(new ZblObject(a, "a"));
    }
    Liste<ZblObject*> list;
};

}  // namespace zbl
