// Help converter: the terminal page of an entry, the whole entry as plain
// text for a terminal (what `zbl --help NAME` prints), and the line of the
// page index that lets zbl find a page by name or keyword.
//
// The page holds every section the entry has, in this order: the name and
// group, the description, usage, arguments, result, notes (the errors a user
// meets), each example with what it prints, and see also. Prose is wrapped
// to the page width at blanks ("&nl;" starts a new line, two or a blank line
// a new paragraph), but not inside a short text in double quotes; usage,
// examples and their results are kept as written.
// The page is built from an entry as the readers and the linker left it
// (helpconv.h); nothing of the entry is changed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "helpentry.h"

namespace zbl::help {

// The whole entry as plain text, no line of prose longer than width columns
// (a single word longer than the room left stands on a line of its own).
std::string TerminalPage(const HelpEntry& e, std::size_t width = 78);

// One line of the page index: the page's name (the source's file name), a
// tab, and its keywords
// separated by ", " (line feeds of the source become blanks), then a line
// feed.
std::string TerminalIndexLine(const HelpEntry& e);

// Prose as wrapped lines: each line begins with indent blanks, the first
// with first instead when it is given (its length counts as the indent).
std::string WrapProse(std::string_view text, std::size_t indent, std::size_t width,
                      std::string_view first = {});

}  // namespace zbl::help
