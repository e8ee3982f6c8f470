#include "diag.h"

#include <cstdio>

namespace zbl {

int TraceSwitchForWords(std::size_t words) {
    return words == 2 || words > 3 ? 1 : 0;
}

void vmkmessage(char c) {
    std::fputc(static_cast<unsigned char>(c), stderr);
}

void vmkmessage(const char* text) {
    if (text != nullptr) std::fputs(text, stderr);
}

void vmkmessage(zbllong value) {
    std::fprintf(stderr, "%d", static_cast<int>(value));
}

void loginit() {}
void logl(zbllong) {}

}  // namespace zbl
