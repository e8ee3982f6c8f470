#include "diagnostic.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace zbl {

namespace {

std::mutex writing;
DiagnosticHook hook = nullptr;
// The last byte written ended a line: a mark may go before the next one.
bool atLineStart = true;

// Writes all of text to descriptor 2, going on after a signal cuts a write
// short. Standard error is not buffered by the C library, so nothing of it
// waits elsewhere.
void WriteAll(std::string_view text) {
    const int saved = errno;
    std::fflush(stderr);
    while (!text.empty()) {
        const ssize_t w = ::write(STDERR_FILENO, text.data(), text.size());
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        text.remove_prefix(static_cast<std::size_t>(w));
    }
    errno = saved;
}

}  // namespace

void SetDiagnosticHook(DiagnosticHook h) {
    const std::lock_guard<std::mutex> lock(writing);
    hook = h;
}

void WriteDiagnostic(std::string_view text) {
    if (text.empty()) return;
    const std::lock_guard<std::mutex> lock(writing);
    const DiagnosticPlace place = hook != nullptr ? hook() : DiagnosticPlace{};
    // A line written in several pieces keeps the place of its first piece:
    // a mark inside it would cut it.
    if (place.marked && atLineStart) {
        char mark[64];
        const int n =
            std::snprintf(mark, sizeof mark, "%.*s%llu\n", static_cast<int>(kDiagnosticMark.size()),
                          kDiagnosticMark.data(), static_cast<unsigned long long>(place.at));
        if (n > 0) WriteAll(std::string_view(mark, static_cast<std::size_t>(n)));
    }
    WriteAll(text);
    atLineStart = text.back() == '\n';
}

void WriteDiagnosticF(const char* format, ...) {
    char small[512];
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        va_end(again);
        WriteDiagnostic(std::string_view(small, static_cast<std::size_t>(n)));
        return;
    }
    std::string large(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    large.pop_back();
    WriteDiagnostic(large);
}

void WriteMarkLine(std::string_view text) {
    const std::lock_guard<std::mutex> lock(writing);
    WriteAll(text);
}

}  // namespace zbl
