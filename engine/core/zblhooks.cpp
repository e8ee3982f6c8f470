#include "zblhooks.h"

#include <cstdio>

namespace zbl {

int vmkdebug = 0;
const char* CurrentMacro = "CommandLine";
LineHook currentLineHook = nullptr;
SendStringHook sendStringHook = nullptr;

zbllong CurrentLine() { return currentLineHook ? currentLineHook() : 0; }

void SendString(const char* text) {
    if (sendStringHook) {
        sendStringHook(text);
        return;
    }
    if (text && *text) {
        std::fputs(text, stderr);
        std::fputc('\n', stderr);
    }
}

void vmkerror(const char* text) {
    if (text) std::fputs(text, stderr);
}

void error(const char* text) { vmkerror(text); }

void logt(const char*) {}

}  // namespace zbl
