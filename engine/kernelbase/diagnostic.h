// The engine's diagnostics on standard error, placed among its protocol
// output.
//
// Standard output carries the protocol and standard error the diagnostics
// (warnings, internal errors, trace lines). A reader of both streams cannot
// tell in which order two pipes were written, so every diagnostic goes out
// through WriteDiagnostic, which first asks the installed hook where it
// falls: the interpreter's hook writes out the protocol output that waits in
// its buffers (whatever was sent before the diagnostic reaches its pipe
// first) and names the position in the protocol stream. For a client that
// asked for marks, a diagnostic that starts a line is then preceded by the
// line "zorbelsrv: diagnostic at <position>", position being the count of
// un-stuffed protocol bytes written before it; such a client shows the lines
// that follow after it has shown that much of the protocol stream.
//
// Thread-safe: one diagnostic's mark and text stay together. Not for signal
// handlers or the new-handler (they write with z4writeerr, unmarked).
#pragma once

#include <cstdint>
#include <string_view>

namespace zbl {

// Where a diagnostic falls: marked is false when no mark is to be written.
struct DiagnosticPlace {
    bool marked = false;
    std::uint64_t at = 0;
};

// Called before each diagnostic is written; null (the default) for none.
using DiagnosticHook = DiagnosticPlace (*)();
void SetDiagnosticHook(DiagnosticHook hook);

// The head of a mark line; the position and a line end follow.
inline constexpr std::string_view kDiagnosticMark = "zorbelsrv: diagnostic at ";

// Writes text to standard error as it is (no line end added), placed as
// described above.
void WriteDiagnostic(std::string_view text);
// The same for a text formatted as by printf.
void WriteDiagnosticF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes text to standard error without asking the hook: for the marks of
// the protocol itself, which name their own position.
void WriteMarkLine(std::string_view text);

}  // namespace zbl
