#include "otxtstream.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <streambuf>

#include "membudget.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

namespace {

// Buffered stream buffer onto standard error. Standard error itself is
// unbuffered, so a table printed there as many small texts would cost one
// system call per text; this collects them and writes in blocks. Every
// stream that writes here flushes it when it is destroyed.
class StderrBuf final : public std::streambuf {
  public:
    StderrBuf() { setp(buf_, buf_ + sizeof buf_); }
    ~StderrBuf() override { flush(); }

  protected:
    int_type overflow(int_type ch) override {
        if (flush() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n <= 0) return 0;
        const auto count = static_cast<std::size_t>(n);
        if (count <= static_cast<std::size_t>(epptr() - pptr())) {
            std::memcpy(pptr(), s, count);
            pbump(static_cast<int>(count));
            return n;
        }
        if (flush() != 0) return 0;
        if (count < sizeof buf_) {
            std::memcpy(pptr(), s, count);
            pbump(static_cast<int>(count));
            return n;
        }
        WriteDiagnostic(std::string_view(s, count));
        return n;
    }

    int sync() override { return flush(); }

  private:
    int flush() {
        const auto n = static_cast<std::size_t>(pptr() - pbase());
        setp(buf_, buf_ + sizeof buf_);
        if (n == 0) return 0;
        WriteDiagnostic(std::string_view(buf_, n));
        return 0;
    }

    char buf_[8192];
};

std::ostream& ErrStream() {
    static StderrBuf buf;
    static std::ostream stream(&buf);
    return stream;
}

}  // namespace

// ---------------------------------------------------------------- otxtstream

otxtstream::~otxtstream() {
    delete[] text_;
    text_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

otxtstream& otxtstream::operator<<(const char* s) {
    return append(s, s ? std::strlen(s) : 0);
}

otxtstream& otxtstream::append(const char* s, std::size_t n) {
    if (refused_) return *this;
    if (s == nullptr) n = 0;
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    if (n > kMax - kStep - length_) throw std::length_error("otxtstream: text too long");
    const std::size_t need = length_ + n + 1;
    if (text_ == nullptr || need > capacity_) {
        // Whole steps, and at least twice the old block: the many small texts
        // of a large table then cost O(1) each, amortised.
        std::size_t cap = (need + kStep - 1) / kStep * kStep;
        if (capacity_ <= kMax / 2 && cap < 2 * capacity_) cap = 2 * capacity_;
        // A table's text grows with the table: the block is asked of the
        // budget, and a refusal ends the collection (the text collected so
        // far stays, marked as cut short).
        if (cap > kStep && !BlockFitsBudget(cap)) {
            refused_ = true;
            if (note_.empty()) {
                globalError.Set(kErrNoMemory);
            } else {
                globalError.Set(kErrNoMemory, note_.c_str());
            }
            return *this;
        }
        char* block = new char[cap];
        if (text_ != nullptr) std::memcpy(block, text_, length_);
        // The source may lie inside the old block, so copy it before that
        // block is released.
        if (n > 0) std::memcpy(block + length_, s, n);
        delete[] text_;
        text_ = block;
        capacity_ = cap;
    } else if (n > 0) {
        std::memcpy(text_ + length_, s, n);
    }
    length_ += n;
    text_[length_] = '\0';
    return *this;
}

// ---------------------------------------------------------------- Zblostream

Zblostream::Zblostream() : buffer_(new otxtstream), collecting_(true), owner_(true) {}

Zblostream::Zblostream(std::string refusalNote) : Zblostream() {
    buffer_->setRefusalNote(std::move(refusalNote));
}

Zblostream::Zblostream(Zblostream* other) {
    if (other != nullptr) {
        target_ = other->target_;
        buffer_ = other->buffer_;
        collecting_ = other->collecting_;
    } else {
        target_ = &ErrStream();
    }
}

Zblostream::Zblostream(std::ostream& target) : target_(&target) {}

Zblostream::~Zblostream() {
    if (owner_) delete buffer_;
    if (target_ == &ErrStream()) target_->flush();
}

Zblostream& Zblostream::operator<<(const char* s) {
    return write(s, s ? std::strlen(s) : 0);
}

Zblostream& Zblostream::write(const char* s, std::size_t n) {
    if (collecting_) {
        buffer_->append(s, n);
    } else if (s != nullptr && n > 0) {
        target_->write(s, static_cast<std::streamsize>(n));
    }
    return *this;
}

const char* Zblostream::ptr() const {
    return collecting_ ? buffer_->c_str() : "";
}

std::size_t Zblostream::len() const {
    return collecting_ ? buffer_->length() : 0;
}

bool Zblostream::refused() const {
    return collecting_ && buffer_->refused();
}

}  // namespace zbl
