// The scanner: script text to tokens.
//
// The whole input is held in memory and scanned by one pass of hand-written
// code over a character-class table. At each position the longest possible
// match wins; among matches of the same length the earlier rule wins:
//
//   blanks and tabs                  skipped
//   ";" ... line end, at line start  COMMENT (the builder drops it)
//   "/*"  "*/"                       COMBEGIN  COMEND
//   ";" ... line end, "//" ... line end, "\", CR, LF   newline (10)
//   "..." (no escapes, may span lines)                  STRCONST
//   quit, bye (lower case)           the process ends (ExitZbl)
//   keywords (all lower or all upper case)              their tokens
//   operators (tokens.h)             OP_... with the operator code
//   letter (letter | digit)*         NEWSTRING     "#" NEWSTRING "##"
//   "_" name                         REFMAC        "." DOT
//   digits [. digits] | . digits, optional exponent     CONSTANT
//   = ( ) [ ] } ,                    the character's code
//   blanks "{", or "{" at line start ASSIGNBRACKET; other "{" is 123
//   any other character              UNKNOWNINPUT (one-character text)
//
// "Line start" is the beginning of the input or the position after a match
// that ends with a line feed. The text of every match is also fed to the
// procedure-source recorder (macrotext.h): a new recorder starts at "proc"
// and stops recording after "endp".
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "macrotext.h"
#include "tokenlist.h"
#include "tokens.h"

namespace zbl {

// What Scanner::Next returns for the words quit and bye.
inline constexpr int kQuitWord = -1;

class Scanner {
  public:
    Scanner() = default;
    // Scans text, which must outlive the scanner's use of it.
    explicit Scanner(std::string_view text) { Reset(text); }

    // Makes text the input, at line start, with the idle recorder current.
    void Reset(std::string_view text);

    // The next token number, its value in value (zero bits for tokens
    // without a value); 0 at the end of the input (and at every call after
    // it), kQuitWord for quit and bye.
    int Next(TokenValue& value);

    // The recorders started at "proc" since the last call, their text up to
    // date; the caller owns them. A scanner that is destroyed frees the ones
    // it still holds.
    std::vector<std::unique_ptr<MacroText>> TakeRecorders() {
        Flush(p_);
        return std::move(recorders_);
    }

    // Hands the text matched so far to its recorder; to be called before the
    // input text is changed or freed.
    void Flush() { Flush(p_); }

    // After a newline token: true when it was a backslash, which ends a
    // statement but not the line, so the next statement is on the same line.
    bool LastWasStatementBreak() const { return p_ != nullptr && p_[-1] == '\\'; }
    // After a STRCONST token: the line feeds between its quotes, lines the
    // string runs over.
    std::size_t LineFeedsInLastString() const { return stringLineFeeds_; }

  private:
    // Each match function reads the token at s, moves p_ past it and returns
    // its token number with its value in value.
    int Word(const char* s, TokenValue& value);
    int Number(const char* s, TokenValue& value);
    // A run of blanks: true with type set when it ends in a token of its own
    // ("{" after blanks, a ";" comment line); otherwise it is skipped (and
    // recorded) and the result is false.
    bool Blanks(const char* s, bool atLineStart, int& type);
    int Semicolon(const char* s, bool atLineStart, TokenValue& value);
    // "/*", "*/" and "//" comments at a slash or star, else the operator.
    int Comment(const char* s, TokenValue& value);
    int Quoted(const char* s, TokenValue& value);
    // "_name", a procedure reference.
    int Reference(const char* s, TokenValue& value);
    // The longest operator at s (one table of all operators).
    int OperatorAt(const char* s, TokenValue& value);
    // The character at s as unknown input.
    int Unknown(const char* s, TokenValue& value);

    // The text of every match belongs to the recorder mtp. Matches follow
    // each other without gaps, so while one recorder records, its text is
    // the input from feedFrom_ to the current position: it is appended in
    // one piece when the recorder stops or changes, at the end of the input
    // and when the input changes, not match by match.
    void Record(const char* s) {
        if (mtp != seen_) Switch(s);
    }
    void Switch(const char* s);
    void Flush(const char* at);

    const char* p_ = nullptr;          // next character
    const char* end_ = nullptr;        // end of the input
    bool lineStart_ = true;            // the last match ended with a line feed
    MacroText* seen_ = nullptr;        // mtp at the last match
    MacroText* feeding_ = nullptr;     // seen_ while it records, else null
    const char* feedFrom_ = nullptr;   // start of the text feeding_ has not received
    std::size_t stringLineFeeds_ = 0;  // line feeds inside the last string
    std::vector<std::unique_ptr<MacroText>> recorders_;
};

// ---- The process's scanner, fed by the script runners ----

// The process's scanner, which the token-list builder reads.
Scanner& ProcessScanner();

// Ends the process: "ExitZbl ..." on standard error, the temporary parse file
// removed, exit with code. Sends nothing to the client.
[[noreturn]] void ExitZbl(int code);

// The next token of scanner; the words quit and bye end the process.
inline int NextToken(Scanner& scanner, TokenValue& value) {
    const int type = scanner.Next(value);
    if (type == kQuitWord) ExitZbl(0);
    return type;
}

// The value of the token the process's scanner returned last.
extern TokenValue scanValue;

// Makes the rest of file (read in text mode, from its current position) the
// input of the process's scanner; the caller opens and closes the file. A
// null file makes the input empty. Returns false when reading the file
// failed; the input is then empty.
bool yyrestart(std::FILE* file);
// Makes a copy of text the input of the process's scanner.
void ScanFromText(std::string_view text);
// The same for a text it takes over (no copy).
void ScanFromOwnedText(std::string&& text);
// The recorders the process's scanner started since the last call.
std::vector<std::unique_ptr<MacroText>> TakeScannedRecorders();

}  // namespace zbl
