// Container templates of the engine.
//
// Liste<T>: a singly linked list with a remembered read position (the cursor),
// so that walking it by increasing index takes one step per access.
// Vector<T>: a growable block of plain records with an append operation.
// bsortlist / qsortlist: keep vectors of named records sorted by name, so that
// the interpreter's name lookups can search them by bisection.
//
// Both templates store the element values themselves; for pointer elements
// they never create, copy or delete what the pointers point to.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "diagnostic.h"
#include "zblassert.h"
#include "zblhooks.h"
#include "zbltypes.h"

namespace zbl {

template <class T>
class Liste {
  public:
    struct Node {
        T value;
        Node* next;
    };

    Node* head;       // first node; null for an empty list
    int count;        // number of nodes
    Node* cursor;     // node of the last non-const access; null when unset
    int cursorIndex;  // index of the node that cursor points to
    // A token that an index over the list may set. Every change other than
    // appending at the end sets it back to 0, so an index that still finds its
    // own token knows the list has at most grown at the end; code that edits
    // the nodes directly must do the same.
    std::uint64_t stamp;

    constexpr Liste() noexcept
        : head(nullptr), count(0), cursor(nullptr), cursorIndex(0), stamp(0) {}

    Liste(const Liste& src) : Liste() { copy(src); }

    Liste& operator=(const Liste& src) {
        if (this != &src) {
            dest();
            copy(src);
        }
        return *this;
    }

    virtual ~Liste() { dest(); }

    // Appends value at the end. The walk to the last node starts at the
    // cursor, and the cursor is left on the new node, so that a run of
    // appends takes constant time per element.
    void haengeAn(const T& value) {
        Node* node = new Node{value, nullptr};
        if (head == nullptr) {
            head = node;
        } else {
            Node* last = cursor != nullptr ? cursor : head;
            while (last->next != nullptr) last = last->next;
            last->next = node;
        }
        ++count;
        cursor = node;
        cursorIndex = count - 1;
    }

    // Inserts value before the node at position pos (0 = front, count =
    // append). Returns 1, or 0 without change for a position out of
    // 0..count. The cursor returns to the head.
    int fuegeEin(const T& value, int pos) {
        if (pos < 0 || pos > count) return 0;
        if (pos != count) stamp = 0;
        Node* node = new Node{value, nullptr};
        if (pos == 0) {
            node->next = head;
            head = node;
        } else {
            Node* before = head;
            for (int k = 1; k < pos; ++k) before = before->next;
            node->next = before->next;
            before->next = node;
        }
        ++count;
        cursor = head;
        cursorIndex = 0;
        return 1;
    }

    // Element at index i, walking on from the cursor when i is not behind
    // it. A negative index yields element 0. An index not below count has no
    // element: after the message a value-initialised scratch element is
    // returned and no node past the last one is ever touched.
    T& operator[](int i) {
        if (i < 0 || i >= count) {
            error("Liste [] :   Falscher Index");
            if (i >= count || head == nullptr) return Scratch();
            i = 0;
        }
        if (i < cursorIndex || cursor == nullptr) {
            cursor = head;
            cursorIndex = 0;
        }
        while (cursorIndex < i && cursor->next != nullptr) {
            cursor = cursor->next;
            ++cursorIndex;
        }
        // Fewer nodes than count: the element handed out would be another one.
        ZBL_ASSERT(cursorIndex == i);
        return cursor->value;
    }

    // Element at index i, always walking from the head; the cursor is
    // neither used nor changed.
    T& operator[](int i) const {
        if (i < 0 || i >= count) {
            error("Liste[] :   Falscher Index");
            if (i >= count || head == nullptr) return Scratch();
            i = 0;
        }
        Node* node = head;
        int k = 0;
        for (; k < i && node->next != nullptr; ++k) node = node->next;
        ZBL_ASSERT(k == i);
        return node->value;
    }

    // Frees every node, front to back; the elements are not touched. The
    // list is left empty with the cursor unset, so that nothing can reach a
    // freed node through a stale count or cursor.
    void dest() noexcept {
        Node* node = head;
        while (node != nullptr) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        head = nullptr;
        count = 0;
        cursor = nullptr;
        cursorIndex = 0;
        stamp = 0;
    }

    // Deletes the node at position pos (0..count-1); returns 1, or 0 without
    // change for any other position. The element itself is not freed.
    int loesche(int pos) {
        if (pos < 0 || pos >= count) return 0;
        stamp = 0;
        Node* node = head;
        if (pos == 0) {
            head = node->next;
        } else {
            Node* before = head;
            for (int k = 1; k < pos; ++k) before = before->next;
            node = before->next;
            before->next = node->next;
        }
        delete node;
        --count;
        cursor = head;
        cursorIndex = 0;
        return 1;
    }

    // Empties the list; the elements are not freed.
    void remove() {
        for (int n = count; n > 0; --n) loesche(0);
        cursor = nullptr;
        cursorIndex = 0;
    }

  private:
    // Shared scratch element handed out for an access without an element; it
    // is reset on every such access so no earlier write through it shows.
    static T& Scratch() {
        static T scratch{};
        scratch = T{};
        return scratch;
    }

    // Makes this (empty) list a node-by-node copy of src, with the cursor at
    // the same index as the source's.
    void copy(const Liste& src) {
        count = src.count;
        if (src.head == nullptr) {
            count = 0;
            cursorIndex = 0;
            cursor = head;
            return;
        }
        cursorIndex = src.cursorIndex;
        cursor = nullptr;
        Node** link = &head;
        for (const Node* from = src.head; from != nullptr; from = from->next) {
            Node* node = new Node{from->value, nullptr};
            *link = node;
            link = &node->next;
            if (from == src.cursor) cursor = node;
        }
        if (cursor == nullptr) {
            cursor = head;
            cursorIndex = 0;
        }
    }
};

template <class T>
class Vector {
    static_assert(std::is_trivially_copyable_v<T>,
                  "Vector moves its elements as raw bytes: T must be a plain record");

  public:
    zbllong count;      // elements in use
    zbllong capacity;   // element slots in the block
    zbllong increment;  // slots added when the block is full
    T* data;            // the element block

    Vector() : count(0), capacity(64), increment(256), data(Allocate(64)) {
        if (vmkdebug) Trace("construct");
    }

    Vector(const Vector& src) : count(0), capacity(0), increment(256), data(nullptr) {
        *this = src;
    }

    virtual ~Vector() {
        if (vmkdebug) Trace("destruct");
        delete[] data;
    }

    // Appends a copy of value, growing the block by increment slots when it
    // is full.
    void haengeAn(const T& value) {
        if (count == capacity) {
            if (capacity > INT32_MAX - increment) Fatal("FatalError Vector: too many elements");
            zbllong grown = capacity + increment;
            T* block = Allocate(grown);
            // T may be a pointer: the block holds count of them.
            // NOLINTNEXTLINE(bugprone-sizeof-expression)
            if (count > 0) std::memcpy(block, data, sizeof(T) * static_cast<std::size_t>(count));
            delete[] data;
            data = block;
            capacity = grown;
        }
        data[count] = value;
        ++count;
    }

    // Element at index i; an index outside 0..count-1 ends the process.
    T& operator[](zbllong i) {
        if (i < 0 || i >= count) Fatal("FatalError [] Vector");
        return data[i];
    }

    const T& operator[](zbllong i) const {
        if (i < 0 || i >= count) Fatal("FatalError [] Vector");
        return data[i];
    }

    // Copies the source's elements into a block of exactly their count.
    Vector& operator=(const Vector& src) {
        if (this == &src) return *this;
        if (capacity != src.count || data == nullptr) {
            T* block = Allocate(src.count);
            delete[] data;
            data = block;
        }
        count = src.count;
        capacity = src.count;
        increment = src.increment;
        if (count > 0) std::memcpy(data, src.data, sizeof(T) * static_cast<std::size_t>(count));
        return *this;
    }

  private:
    static T* Allocate(zbllong n) { return new T[static_cast<std::size_t>(n)](); }

    void Trace(const char* what) const {
        WriteDiagnosticF("Tokl:\t%s\t%p\t%d\n", what, static_cast<const void*>(this),
                         static_cast<int>(count));
    }

    [[noreturn]] static void Fatal(const char* text) {
        WriteDiagnosticF("%s\n", text);
        std::exit(1);
    }
};

// Name of a named record for the sorts: a SortName(record) found by
// argument-dependent lookup, else the record's member `name`.
template <class T>
const char* RecordName(const T* rec) {
    if constexpr (requires {
                      { SortName(*rec) } -> std::convertible_to<const char*>;
                  }) {
        return SortName(*rec);
    } else {
        return rec->name;
    }
}

// Moves the last element of v to its place in the sorted prefix 0..count-2.
// An element whose name equals existing ones lands after them.
template <class T>
void bsortlist(Vector<T*>& v) {
    zbllong n = v.count;
    if (n < 1) return;
    T* last = v.data[n - 1];
    const char* lastName = RecordName(last);
    for (zbllong i = n - 2; i >= 0; --i) {
        if (std::strcmp(RecordName(v.data[i]), lastName) > 0) {
            v.data[i + 1] = v.data[i];
        } else {
            v.data[i + 1] = last;
            return;
        }
    }
    v.data[0] = last;
}

// Sorts the elements low..high (both included) into ascending order of the
// records' names (byte-wise, case-sensitive). Quicksort with the middle
// element as pivot; it recurses into the smaller part and loops over the
// larger one, so the stack depth stays logarithmic.
template <class T>
void qsortlist(Vector<T*>& v, zbllong low, zbllong high) {
    if (low < 0) low = 0;
    if (high > v.count - 1) high = v.count - 1;
    T** d = v.data;
    while (low < high) {
        // The midpoint in 64 bits: low + high may exceed the 32-bit range.
        const char* pivot = RecordName(d[static_cast<zbllong>((std::int64_t{low} + high) / 2)]);
        zbllong i = low;
        zbllong j = high;
        do {
            while (std::strcmp(RecordName(d[i]), pivot) < 0) ++i;
            while (std::strcmp(RecordName(d[j]), pivot) > 0) --j;
            if (i <= j) {
                std::swap(d[i], d[j]);
                ++i;
                --j;
            }
        } while (i < j);
        if (j - low < high - i) {
            if (low < j) qsortlist(v, low, j);
            low = i;
        } else {
            if (i < high) qsortlist(v, i, high);
            high = j;
        }
    }
}

}  // namespace zbl
