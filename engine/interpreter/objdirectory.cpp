#include "objdirectory.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "object.h"
#include "zblassert.h"

namespace zbl {

namespace {

using Node = Liste<ZblObject*>::Node;

// Lists shorter than this are searched by walking them: building a table
// costs more than it saves there (procedure frames are mostly this short).
constexpr int kDirectoryFrom = 32;

// Directories of lists that are gone linger until this many are kept; then
// all are dropped and the live ones rebuilt when next asked.
constexpr std::size_t kMostDirectories = 64;

std::uint64_t lastStamp = 0;

struct Directory {
    std::uint64_t stamp = 0;                         // the token given to the list; 0: none
    std::vector<Node*> nodes;                        // the node at each position
    std::unordered_map<std::string, zbllong> first;  // first position of a name
    bool tidy = false;                               // nodes[0..tidied) held no empty object
    std::size_t tidied = 0;                          // at the last tidy-up
};

std::unordered_map<const void*, Directory>& Directories() {
    static std::unordered_map<const void*, Directory> directories;
    return directories;
}

void TakeIn(Directory& d, Node* node) {
    const auto pos = static_cast<zbllong>(d.nodes.size());
    d.nodes.push_back(node);
    if (node->value != nullptr) d.first.emplace(node->value->Name(), pos);
}

void Rebuild(Liste<ZblObject*>* list, Directory& d) {
    d.stamp = ++lastStamp;
    list->stamp = d.stamp;
    d.nodes.clear();
    d.first.clear();
    d.tidy = false;
    d.nodes.reserve(static_cast<std::size_t>(list->count));
    for (Node* node = list->head; node != nullptr; node = node->next) TakeIn(d, node);
}

// The directory of a long list, brought up to date: rebuilt after any change
// but appends, else extended by the nodes appended since.
Directory& Current(Liste<ZblObject*>* list) {
    auto& all = Directories();
    auto it = all.find(list);
    if (it == all.end()) {
        if (all.size() >= kMostDirectories) all.clear();
        it = all.emplace(list, Directory{}).first;
    }
    Directory& d = it->second;
    if (d.stamp == 0 || list->stamp != d.stamp) {
        Rebuild(list, d);
        return d;
    }
    // The token still holds, so the list has at most grown at the end: the directory's nodes
    // are its first nodes. A list changed otherwise without clearing its stamp would leave
    // the directory pointing at freed or moved nodes.
    ZBL_ASSERT(d.nodes.size() <= static_cast<std::size_t>(list->count));
    ZBL_ASSERT(d.nodes.empty() || d.nodes.front() == list->head);
    if (d.nodes.size() < static_cast<std::size_t>(list->count)) {
        Node* node = d.nodes.empty() ? list->head : d.nodes.back()->next;
        for (; node != nullptr; node = node->next) TakeIn(d, node);
    }
    if (d.nodes.size() != static_cast<std::size_t>(list->count)) Rebuild(list, d);
    return d;
}

bool Long(const Liste<ZblObject*>* list) {
    return list->count >= kDirectoryFrom;
}

ZblObject* WalkForName(Liste<ZblObject*>* list, const char* name, zbllong& pos) {
    zbllong i = 0;
    for (Node* node = list->head; node != nullptr; node = node->next, ++i) {
        ZblObject* obj = node->value;
        if (obj != nullptr && std::strcmp(obj->Name(), name) == 0) {
            pos = i;
            return obj;
        }
    }
    return nullptr;
}

}  // namespace

ZblObject* FindObjectByName(Liste<ZblObject*>* list, const char* name, zbllong& pos) {
    pos = -1;
    if (list == nullptr || name == nullptr) return nullptr;
    if (!Long(list)) return WalkForName(list, name, pos);
    for (int attempt = 0; attempt < 2; ++attempt) {
        Directory& d = Current(list);
        auto it = d.first.find(name);
        if (it == d.first.end()) return nullptr;
        ZblObject* obj = d.nodes[static_cast<std::size_t>(it->second)]->value;
        if (obj != nullptr && std::strcmp(obj->Name(), name) == 0) {
            pos = it->second;
            return obj;
        }
        d.stamp = 0;  // an object was renamed in place: look again afresh
    }
    return WalkForName(list, name, pos);
}

ZblObject* ObjectAtPosition(Liste<ZblObject*>* list, zbllong pos) {
    if (list == nullptr || pos < 0 || pos >= list->count) return nullptr;
    if (!Long(list)) return (*list)[static_cast<int>(pos)];
    return Current(list).nodes[static_cast<std::size_t>(pos)]->value;
}

void AppendObject(Liste<ZblObject*>* list, ZblObject* obj) {
    if (list == nullptr) return;
    if (!Long(list)) {
        list->fuegeEin(obj, list->count);
        return;
    }
    Directory& d = Current(list);
    auto* node = new Node{obj, nullptr};
    if (d.nodes.empty()) {
        list->head = node;
    } else {
        d.nodes.back()->next = node;
    }
    ++list->count;
    list->cursor = list->head;
    list->cursorIndex = 0;
    TakeIn(d, node);
}

void TidyUp(Liste<ZblObject*>* list) {
    if (list == nullptr) return;
    if (Long(list) && ZblObject::EmptiedObjects() == 0) {
        // No object lost its components since the last tidy-up: only the
        // entries appended since can be empty.
        Directory& d = Current(list);
        if (d.tidy) {
            bool found = false;
            for (std::size_t i = d.tidied; i < d.nodes.size() && !found; ++i) {
                const ZblObject* obj = d.nodes[i]->value;
                found = obj != nullptr && obj->empty == 1;
            }
            if (!found) {
                d.tidied = d.nodes.size();
                return;
            }
        }
    }
    // One walk: each empty object is unlinked first and destroyed after, so
    // that its destruction never meets its own entry.
    Node** link = &list->head;
    while (*link != nullptr) {
        Node* node = *link;
        ZblObject* obj = node->value;
        if (obj == nullptr || obj->empty != 1) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        delete node;
        --list->count;
        list->stamp = 0;
        list->cursor = list->head;
        list->cursorIndex = 0;
        // The list owns the object; protection only says that a variable
        // refers to it, and an empty object holds nothing to share.
        obj->DelWriteProtection();
        delete obj;
    }
    if (Long(list)) {
        Directory& d = Current(list);
        d.tidy = true;
        d.tidied = d.nodes.size();
    }
}

void ForgetObjectList(const Liste<ZblObject*>* list) {
    Directories().erase(list);
}

}  // namespace zbl
