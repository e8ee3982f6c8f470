// Tells when the lines typed so far make statements the engine can run.
//
// A text is complete when it ends outside a quoted text (quotes pair up
// across lines and know no escape), outside a /* */ comment (they nest) and
// outside a procedure definition (proc ... endp). The rest of a line from a
// ';' or "//" on (outside a quoted text) is a comment whose words and quotes
// do not count. Control flow is only allowed inside
// procedures, so no other block keeps a text open.
#pragma once

#include <string>
#include <string_view>

namespace zblcli {

// A character of a name: a letter, a digit or the underscore.
bool IsWordChar(char c);

class StatementReader {
  public:
    // Adds one line (without its line end); true when the text is complete.
    bool add(std::string_view line);
    // The text gathered since the last take(), each line ended by a line feed.
    const std::string& text() const { return text_; }
    // Line of the whole input on which the gathered text starts (from 1).
    int firstLine() const { return firstLine_; }
    // Hands the gathered text over and starts the next.
    std::string take();
    bool empty() const { return text_.empty(); }

  private:
    void scan(std::string_view line);

    std::string text_;
    int lines_ = 0;  // lines added in all
    int firstLine_ = 1;
    bool inQuote_ = false;
    int commentDepth_ = 0;
    int procDepth_ = 0;
};

}  // namespace zblcli
