// The e-book list: the folders of "ebooks" whose start page has a title.
//
// A book is the folder ebooks/<name> holding a readable start.html (a regular
// file) whose title is found by TitleOfLine on one of its lines. Folders are
// taken in the order in which the file system gives them; names that begin
// with a dot and plain files are passed over; at most kMaxBooks books are
// listed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lauvika {

inline constexpr std::size_t kMaxBooks = 100;
// The part of a start page searched for its title, which sits near the top.
inline constexpr std::size_t kTitleScanBytes = std::size_t{64} << 10;

struct Book {
    std::string path;   // "ebooks/<name>/start.html", relative to the base
    std::string title;  // as the page gives it, blanks and entities included,
                        // control characters removed
};

// The title of one line of a page: the text after "<title>" up to the first
// "</title>" after it; only when the line holds no "<title>", the same with
// "<TITLE>" and "</TITLE>". A title tag without its closing tag on the same
// line gives none. Other spellings of the tag are not recognised.
std::optional<std::string> TitleOfLine(std::string_view line);

// The title of the page at path (the first line that has one within its
// first kTitleScanBytes), with its control characters removed as
// StripControlChars removes them from settings lines, or none. Only a
// regular file is read: a FIFO or a device under the name gives none at once.
std::optional<std::string> TitleOfPage(const std::string& path);

// The books under base (a directory ending in "/", or "" for the current
// directory).
std::vector<Book> ScanBooks(const std::string& base);

}  // namespace lauvika
