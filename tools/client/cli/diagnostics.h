// The engine's standard error as zbl reads it, and error locations named
// after the file they come from.
//
// zbl starts the engine with its error marks on (see the engine's
// kErrorMarksWord): before each error text, a line
// "zorbelsrv: error <code> shown at <position>" arrives on standard error,
// position being where the text's 10007 starts in the un-stuffed stream. The
// mark reaches the pipe before the text is even written, so once a text has
// been read, reading what is waiting on standard error tells whether it is an
// error. The marks are taken out; every other line is a diagnostic (warnings
// among them) to show.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace zblcli {

class DiagnosticStream {
  public:
    // Adds bytes read from the engine's standard error; returns the complete
    // diagnostic lines among them (marks taken out), each with its line end.
    std::string feed(std::string_view bytes);
    // What is left of an unfinished line (at the end of a script text or of
    // the engine), handed over.
    std::string rest();
    // True when an error mark names position at; that mark and any older
    // ones are used up.
    bool isError(std::uint64_t at);

  private:
    std::string partial_;
    std::deque<std::uint64_t> marks_;
};

// Parses an error mark line (without its line end); false for other lines.
bool ParseErrorMark(std::string_view line, std::uint64_t& at);

// The engine names the top level "CommandLine" in its location lines
// ("in CommandLine line: <n>", or "CommandLine line: <n>"). Returns text with
// those lines naming name instead, and line n as line n + firstLine - 1 of
// that file (a text sent from line firstLine of it; line 0, before any
// statement, is left as it is).
std::string NameLocations(std::string_view text, const std::string& name, int firstLine);

}  // namespace zblcli
