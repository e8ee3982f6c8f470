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
//
// The engine writes out its protocol output before each diagnostic and puts
// the line "zorbelsrv: diagnostic at <position>" before a diagnostic that
// starts a line: the diagnostic came after the first <position> un-stuffed
// bytes of the protocol stream. zbl shows it once it has shown that much of
// the stream, so that the two streams show in the order the engine wrote
// them, whichever pipe zbl happens to read first.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zblcli {

// The lines of text, without their line ends (a last line without one
// included).
std::vector<std::string_view> TextLines(std::string_view text);

// The code of one script line as the engine's scanner sees it: texts in
// quotes blanked, comments left out (the line taken on its own).
std::string LineCode(std::string_view line);

// Diagnostic lines with their place in the protocol stream.
struct PlacedLines {
    std::uint64_t at = 0;  // protocol bytes written before them
    std::string lines;     // whole lines, each with its line end
};

class DiagnosticStream {
  public:
    // Adds bytes read from the engine's standard error; returns the complete
    // diagnostic lines among them (marks taken out), grouped by place. A
    // line without a mark of its own has the place of the line before it
    // (the start of the stream for the first).
    std::vector<PlacedLines> feedPlaced(std::string_view bytes);
    // The same without the places: the lines, each with its line end.
    std::string feed(std::string_view bytes);
    // What is left of an unfinished line (at the end of a script text or of
    // the engine), handed over.
    std::string rest();
    // True when an error mark names position at; that mark and any older
    // ones are used up.
    bool isError(std::uint64_t at);
    // The error code of the mark that isError found last (0: none found).
    long errorCode() const { return lastCode_; }

  private:
    struct Mark {
        std::uint64_t at = 0;
        long code = 0;
    };
    std::string partial_;
    std::deque<Mark> marks_;
    long lastCode_ = 0;
    std::uint64_t place_ = 0;  // of the lines that follow
};

// Parses an error mark line (without its line end); false for other lines.
// code: the error's code.
bool ParseErrorMark(std::string_view line, std::uint64_t& at);
bool ParseErrorMark(std::string_view line, std::uint64_t& at, long& code);
// Parses a diagnostic mark line (without its line end); false for other
// lines.
bool ParseDiagnosticMark(std::string_view line, std::uint64_t& at);

// Where the texts zbl sent come from, so that the engine's location lines
// can name the file and the file's line. The engine names the top level
// "CommandLine" ("in CommandLine line: <n>", or "CommandLine line: <n>" and
// " line: <n>" from its block-structure check) and counts lines from the
// start of the text it was sent; inside a procedure it names the procedure
// and counts the lines of the text that defined it. Its line is that of the
// token under its cursor: a check finding in a body names the body's first
// line, an error found at the end of a statement in a body names the line
// after it, a missing endp the end of the text, and an unclosed parenthesis
// line 0 (its own text says "Line <n>"). Locations keeps the current text
// and the lines of each procedure definition it has seen and names, for each
// such location line, the file and the line the error belongs to, as
// "in FILE line: N" whether or not the engine's line had "in".
class Locations {
  public:
    // A text about to be sent, which starts at line firstLine of file.
    void sent(std::string_view text, const std::string& file, int firstLine);
    // text (an error text or diagnostic lines) with its location lines
    // naming files and their lines; other lines stay as they are.
    std::string name(std::string_view text) const;
    // The line of the procedure's definition that a named location ("FILE
    // line: N (procedure NAME)") points to, also in an earlier text; empty
    // when it is none of the latest definition's lines.
    std::string_view procedureLine(std::string_view procedure, std::string_view file,
                                   int line) const;
    // True when a text sent defined a procedure called name (to its endp).
    bool defines(std::string_view name) const;

  private:
    struct Source {
        std::string file;
        int firstLine = 1;
    };
    // A procedure definition: its lines, the first being the header.
    struct Definition {
        std::shared_ptr<const Source> source;
        int header = 1;  // line of the header in the text that held it
        std::vector<std::string> lines;
        bool closed = false;  // ended by its endp
    };
    std::string rename(std::string_view line, std::string_view rest) const;

    std::shared_ptr<const Source> current_ = std::make_shared<Source>(Source{"CommandLine", 1});
    int currentLines_ = 0;  // lines of the current text
    std::map<std::string, Definition> definitions_;
};

// text with the top-level locations of a text sent from line firstLine of
// file name (see Locations).
std::string NameLocations(std::string_view text, const std::string& name, int firstLine);

}  // namespace zblcli
