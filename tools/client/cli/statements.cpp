/*
 * Gathers lines until they form a complete text. Each added line is scanned once, and the quote
 * state and both depths carry over to the next. Taking the text clears them, but the line count
 * runs on.
 */
#include "statements.h"

namespace zblcli {

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool StatementReader::add(std::string_view line) {
    if (text_.empty()) firstLine_ = lines_ + 1;
    ++lines_;
    text_.append(line);
    text_ += '\n';
    scan(line);
    return !inQuote_ && commentDepth_ == 0 && procDepth_ == 0;
}

std::string StatementReader::take() {
    std::string t;
    t.swap(text_);
    inQuote_ = false;
    commentDepth_ = 0;
    procDepth_ = 0;
    return t;
}

void StatementReader::scan(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (inQuote_) {
            if (c == '"') inQuote_ = false;
            ++i;
        } else if (c == '"') {
            inQuote_ = true;
            ++i;
        } else if (c == ';' || (c == '/' && next == '/')) {
            // The engine's scanner skips the rest of the line after either,
            // wherever they stand (also inside a block comment).
            return;
        } else if (c == '/' && next == '*') {
            ++commentDepth_;
            i += 2;
        } else if (c == '*' && next == '/' && commentDepth_ > 0) {
            --commentDepth_;
            i += 2;
        } else if (IsWordChar(c)) {
            // Takes the whole word, so "proc1" opens no procedure.
            std::size_t j = i;
            while (j < line.size() && IsWordChar(line[j])) ++j;
            const std::string_view w = line.substr(i, j - i);
            if (commentDepth_ == 0) {
                if (w == "proc" || w == "PROC") ++procDepth_;
                // A stray endp leaves the depth at 0.
                if ((w == "endp" || w == "ENDP") && procDepth_ > 0) --procDepth_;
            }
            i = j;
        } else {
            ++i;
        }
    }
}

}  // namespace zblcli
