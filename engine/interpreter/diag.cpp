/*
 * Passes characters, texts and numbers to the diagnostic writer and derives the trace switch from
 * the word count.
 */
#include "diag.h"

#include <cstdio>

#include "diagnostic.h"

namespace zbl {

int TraceSwitchForWords(std::size_t words) {
    return words == 2 || words > 3 ? 1 : 0;
}

void vmkmessage(char c) {
    // The view has length 1 because c has no terminator.
    WriteDiagnostic(std::string_view(&c, 1));
}

void vmkmessage(const char* text) {
    if (text != nullptr) WriteDiagnostic(text);
}

void vmkmessage(zbllong value) {
    WriteDiagnosticF("%d", static_cast<int>(value));
}

void loginit() {}
void logl(zbllong) {}

}  // namespace zbl
