// Text output streams of the table printers.
//
// The printers write a table as many small texts. otxtstream collects them in
// one growable block; Zblostream is the stream a printer writes to: it either
// appends to such a block (collecting) or passes every text on to another
// stream (forwarding).
//
// A printer receives the caller's stream pointer (or null), builds a local
// Zblostream from it, writes its texts and lets the local stream go out of
// scope before the caller's. A null pointer means standard error: standard
// output belongs to the client protocol and is never written here.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zbl {

// Growable text buffer. The block grows in whole steps of kStep bytes and at
// least doubles on each growth, so appending is amortised O(1). Once a block
// exists the text is always terminated by a zero byte.
class otxtstream {
  public:
    static constexpr std::size_t kStep = 16384;

    otxtstream() = default;
    ~otxtstream();
    otxtstream(const otxtstream&) = delete;
    otxtstream& operator=(const otxtstream&) = delete;

    // Appends a text; a null pointer appends nothing (but, like the empty
    // text, makes sure a block exists).
    otxtstream& operator<<(const char* s);
    otxtstream& operator<<(std::string_view s) { return append(s.data(), s.size()); }
    otxtstream& append(const char* s, std::size_t n);

    // The collected text; the empty text while no block exists. Valid until
    // the next append.
    const char* c_str() const { return text_ ? text_ : ""; }
    std::size_t length() const { return length_; }
    std::size_t capacity() const { return capacity_; }
    // True once the memory budget refused the block a growth needed: error 1
    // was recorded, and that append and every later one added nothing.
    bool refused() const { return refused_; }
    // The text recorded with error 1 on a refusal, which names what was being
    // written; without one the error has no text.
    void setRefusalNote(std::string note) { note_ = std::move(note); }

  private:
    std::string note_;
    char* text_ = nullptr;
    std::size_t length_ = 0;
    std::size_t capacity_ = 0;
    bool refused_ = false;
};

class Zblostream {
  public:
    // Collecting stream with a new, empty buffer that it owns.
    Zblostream();
    // The same, whose refusal records error 1 with refusalNote (the line
    // note in front), so that the error names what was being written.
    explicit Zblostream(std::string refusalNote);
    // A stream of the same mode as other that shares its buffer or target and
    // owns nothing; other must outlive it. A null other gives a forwarding
    // stream to standard error.
    explicit Zblostream(Zblostream* other);
    // Forwarding stream to target; target must outlive it.
    explicit Zblostream(std::ostream& target);
    ~Zblostream();

    Zblostream(const Zblostream&) = delete;
    Zblostream& operator=(const Zblostream&) = delete;

    // Only texts can be written; a null pointer writes nothing. Numbers and
    // single characters are refused at compile time, so that nothing is ever
    // dropped silently: format them into a text first.
    Zblostream& operator<<(const char* s);
    Zblostream& operator<<(std::string_view s) { return write(s.data(), s.size()); }
    template <class T>
    requires std::is_arithmetic_v<T> Zblostream& operator<<(T) = delete;
    Zblostream& write(const char* s, std::size_t n);

    // The collected text itself (not a copy), valid until the next write or
    // until the buffer is released; the empty text before the first write and
    // for a forwarding stream.
    const char* ptr() const;
    // Length of the collected text; 0 before the first write and for a
    // forwarding stream.
    std::size_t len() const;
    // True when the collected text was cut short: the memory budget refused
    // its buffer room (error 1 recorded). A caller then sends none of it.
    bool refused() const;

    bool collecting() const { return collecting_; }

  private:
    std::ostream* target_ = nullptr;
    otxtstream* buffer_ = nullptr;
    bool collecting_ = false;
    bool owner_ = false;
};

}  // namespace zbl
