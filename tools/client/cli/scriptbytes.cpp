/*
 * Finds the byte that cuts a raw script short and words the message for it, which treats a byte
 * other than 0 as 0x1A.
 */
#include "scriptbytes.h"

#include <algorithm>

namespace zblcli {

std::optional<StrayByte> FindStrayByte(std::string_view raw) {
    // Past the first 0x1A nothing is data, NUL bytes included.
    const std::size_t eof = raw.find('\x1a');
    const std::string_view data = raw.substr(0, eof);
    StrayByte b;
    if (const std::size_t nul = data.find('\0'); nul != std::string_view::npos) {
        b.byte = 0;
        b.at = nul;
    } else if (eof != std::string_view::npos &&
               raw.find_first_not_of(std::string_view(" \t\r\n\x1a"), eof) !=
                   std::string_view::npos) {
        // The search starts at the mark and skips marks and blanks, so "x\x1a\x1a\n" passes.
        b.byte = 0x1A;
        b.at = eof;
    } else {
        return std::nullopt;
    }
    // Counts the line feeds before the byte: for "a\nb" followed by NUL, at is 3 and line is 2.
    b.line = 1 + static_cast<int>(std::count(raw.begin(), raw.begin() + b.at, '\n'));
    return b;
}

std::string DescribeStrayByte(const StrayByte& b, const std::string& name) {
    const std::string where = name + " line " + std::to_string(b.line);
    if (b.byte == 0)
        return where + " holds a NUL byte, which no script text holds: none of " + name +
               " was run";
    return where + " holds byte 0x1A, which ends a text file's data: the rest of " + name +
           " was not run";
}

}  // namespace zblcli
