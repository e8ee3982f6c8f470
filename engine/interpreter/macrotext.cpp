#include "macrotext.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

#include "diagnostic.h"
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
    if (n == 0) return;
    std::int64_t need = std::int64_t{length} + static_cast<std::int64_t>(n);
    if (need > capacity) {
        // Room for the needed length plus a reserve, so that a long
        // definition grows rarely; the block keeps two characters more.
        std::int64_t grown = need + kGrowth;
        if (grown + 2 > INT32_MAX) Fatal("Fatal Error in MacroText:  Out of memory");
        char* block = AllocateText(grown + 2);
        std::memcpy(block, text.get(), static_cast<std::size_t>(length));
        text.reset(block);
        capacity = static_cast<zbllong>(grown);
    }
    std::memcpy(text.get() + length, s, n);
    length = static_cast<zbllong>(need);
    text[length] = '\0';
}

void MacroText::SetNewText() {
    length = 0;
    text[0] = '\0';
}

MacroText* IdleRecorder() {
    if (origmtp == nullptr) origmtp = new MacroText(MacroText::kDefaultSize);
    return origmtp;
}

}  // namespace zbl
