#include "changenotes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "binding.h"
#include "globlist.h"
#include "object.h"
#include "zblerror.h"

namespace zbl {

namespace {

// One noted variable. Names longer than the room are cut (with "..."): the
// note must not ask for memory while a statement fails for the lack of it.
struct Note {
    const char* command = nullptr;
    InPlaceChange how = InPlaceChange::kChanged;
    zbllong id = 0;
    char name[120] = {};
};

// The first eight variables the statement changed are named; the rest are
// counted, each variable once (ZblObject::changeNoted marks the ones noted
// in this statement). A statement changes one or two variables in practice.
constexpr int kNamedChanges = 8;
Note notes[kNamedChanges];
int noted = 0;
long long notNamed = 0;
// The statement whose changes are noted: a new count for each.
std::uint64_t statement = 1;

Note* NoteOf(zbllong id) {
    for (int i = 0; i < noted; ++i) {
        if (notes[i].id == id) return &notes[i];
    }
    return nullptr;
}

void CopyName(char (&to)[sizeof Note::name], const char* name) {
    const std::size_t room = sizeof to - 1;
    const std::size_t n = std::strlen(name);
    if (n <= room) {
        std::memcpy(to, name, n + 1);
        return;
    }
    std::memcpy(to, name, room - 3);
    std::memcpy(to + room - 3, "...", 4);
}

}  // namespace

void NoteInPlaceChange(const char* command, const ZblObject* holder, InPlaceChange how) {
    // Only the top level's variables outlive a failed statement: a
    // procedure's frame ends with it (its arguments are copies).
    if (holder == nullptr || holder->writeprot == 0 || objList == nullptr || objList != globObjList)
        return;
    if (holder->changeNoted == statement) {
        // One note per variable: a deletion says what the variable came to.
        Note* n = NoteOf(holder->id);
        if (n != nullptr && how == InPlaceChange::kDeleted && n->how != how) {
            n->command = command;
            n->how = how;
        }
        return;
    }
    const_cast<ZblObject*>(holder)->changeNoted = statement;
    if (noted == kNamedChanges) {
        ++notNamed;
        return;
    }
    Note& n = notes[noted++];
    n.command = command;
    n.how = how;
    n.id = holder->id;
    CopyName(n.name, holder->Name() != nullptr ? holder->Name() : "");
}

void NoteInPlaceChangeWithin(const char* command, const ZblObject* changed) {
    if (changed == nullptr || objList == nullptr || objList != globObjList) return;
    NoteInPlaceChange(command, GetContainerZblObject(globObjList, changed->id));
}

void ForgetInPlaceChanges() {
    noted = 0;
    notNamed = 0;
    ++statement;
}

void NameInPlaceChanges() {
    if (globalError.isSet) {
        for (int i = 0; i < noted; ++i) {
            const Note& n = notes[i];
            char line[sizeof n.name + 64];
            std::snprintf(line, sizeof line, "%s had already %s %s", n.command,
                          n.how == InPlaceChange::kDeleted ? "deleted" : "changed", n.name);
            globalError.AppendText(line);
        }
        if (notNamed > 0) {
            char line[64];
            std::snprintf(line, sizeof line, "and %lld more change%s in place", notNamed,
                          notNamed == 1 ? "" : "s");
            globalError.AppendText(line);
        }
    }
    ForgetInPlaceChanges();
}

const char* InPlaceChangeOf(const char* name, InPlaceChange* how) {
    if (name == nullptr) return nullptr;
    for (int i = 0; i < noted; ++i) {
        if (std::strcmp(notes[i].name, name) != 0) continue;
        if (how != nullptr) *how = notes[i].how;
        return notes[i].command;
    }
    return nullptr;
}

}  // namespace zbl
