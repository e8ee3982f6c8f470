#include "macrotext.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

#include "diagnostic.h"
#include "xinterrupt.h"
#include "zblhooks.h"

namespace zbl {

MacroText* origmtp = nullptr;
MacroText* mtp = nullptr;

namespace {

// A recorder that cannot work is an internal failure the engine cannot
// repair: message, then the process ends. The exit code says it failed.
[[noreturn]] void Fatal(const char* text) {
    vmkerror(text);
    vmkerror("\n");
    std::exit(1);
}

char* AllocateText(std::int64_t n) {
    if (n <= 0 || n > INT32_MAX) Fatal("Fatal Error in MacroText:  Out of memory");
    char* block = new (std::nothrow) char[static_cast<std::size_t>(n)];
    if (block == nullptr) Fatal("Fatal Error in MacroText:  Out of memory");
    return block;
}

// True when the interrupt stops a copy of text: asked between its blocks,
// except while an interrupt is deferred. The interrupt stays pending for the
// check point that takes it.
bool CopyStopped() {
    return interruptDeferred == 0 && InterruptPending();
}

// to[0..n) = from[0..n), kTextBlock bytes at a time with a question before
// every block but the first; false when it stopped the copy.
bool CopyAsking(char* to, const char* from, std::size_t n) {
    for (std::size_t lo = 0; lo < n; lo += MacroText::kTextBlock) {
        if (lo > 0 && CopyStopped()) return false;
        std::memcpy(to + lo, from + lo, std::min(n - lo, MacroText::kTextBlock));
    }
    return true;
}

}  // namespace

MacroText::MacroText(zbllong size) : length(0), capacity(0), recording(0) {
    if (size <= 0) Fatal("Fatal Error in MacroText: Negative Textlength");
    text.reset(AllocateText(size));
    text[0] = '\0';
    capacity = size - 1;
    if (vmkdebug) WriteDiagnosticF("MacText:\tconstruct\t%p\n", static_cast<const void*>(this));
}

MacroText::~MacroText() {
    if (vmkdebug) WriteDiagnosticF("MacText:\tdestruct\t%p\n", static_cast<const void*>(this));
}

void MacroText::AppendText(const char* s) {
    if (recording && s != nullptr) Append(s, std::strlen(s));
}

void MacroText::Append(const char* s, std::size_t n) {
    if (n == 0 || cut) return;
    std::int64_t need = std::int64_t{length} + static_cast<std::int64_t>(n);
    if (need > capacity) {
        // Room for the needed length plus a reserve, so that a long
        // definition grows rarely; the block keeps two characters more.
        std::int64_t grown = need + kGrowth;
        if (grown + 2 > INT32_MAX) Fatal("Fatal Error in MacroText:  Out of memory");
        std::unique_ptr<char[]> block(AllocateText(grown + 2));
        if (!CopyAsking(block.get(), text.get(), static_cast<std::size_t>(length))) {
            Cut();
            return;
        }
        text = std::move(block);
        capacity = static_cast<zbllong>(grown);
        text[length] = '\0';
    }
    // The text of a long definition comes at once: copied in blocks, so that
    // its first touch of fresh memory (80 MB for 4*10^6 lines) hears the
    // interrupt. A cut text is never defined (CopyOfText).
    std::size_t done = 0;
    while (done < n) {
        const std::size_t piece = std::min(n - done, kTextBlock);
        if (done > 0 && CopyStopped()) {
            Cut();
            break;
        }
        std::memcpy(text.get() + length, s + done, piece);
        done += piece;
        length += static_cast<zbllong>(piece);
    }
    text[length] = '\0';
}

void MacroText::Cut() {
    cut = 1;
    recording = 0;
}

std::unique_ptr<char[]> MacroText::CopyOfText() const {
    if (cut) return nullptr;
    const auto n = static_cast<std::size_t>(length);
    std::unique_ptr<char[]> copy(new (std::nothrow) char[n + 1]);
    if (copy == nullptr) Fatal("Fatal Error in MacroText:  Out of memory");
    if (!CopyAsking(copy.get(), text.get(), n)) return nullptr;
    copy[n] = '\0';
    return copy;
}

void MacroText::SetNewText() {
    length = 0;
    cut = 0;
    text[0] = '\0';
}

MacroText* IdleRecorder() {
    if (origmtp == nullptr) origmtp = new MacroText(MacroText::kDefaultSize);
    return origmtp;
}

}  // namespace zbl
