/*
 * Builds the book list by reading the start of each folder's start page and searching it line by
 * line for a title. ScanBooks walks the folders and asks TitleOfPage for each, which splits the
 * text and lets TitleOfLine cut out the title. An empty optional means no title at every level,
 * and such a folder is left out.
 */
#include "books.h"

#include "settings.h"
#include "z4system.h"

namespace lauvika {

namespace {

std::optional<std::string> Between(std::string_view line, std::string_view open,
                                   std::string_view close) {
    const std::size_t start = line.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    // The closing tag is searched only behind the opening one: in "</title><title>A</title>" start
    // is 8, from is 15 and end is 16, which gives "A". Adjacent tags give an empty string, which
    // still counts as a title.
    const std::size_t from = start + open.size();
    const std::size_t end = line.find(close, from);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(from, end - from));
}

}  // namespace

std::optional<std::string> TitleOfLine(std::string_view line) {
    if (line.find("<title>") != std::string_view::npos) {
        return Between(line, "<title>", "</title>");
    }
    return Between(line, "<TITLE>", "</TITLE>");
}

std::optional<std::string> TitleOfPage(const std::string& path) {
    const std::optional<std::string> page = z4readregularfile(path, kTitleScanBytes);
    if (!page) return std::nullopt;
    const std::string_view text = *page;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        // A last line without a newline runs to the end of the text; from then becomes size + 1
        // and the loop ends.
        if (end == std::string_view::npos) end = text.size();
        if (auto title = TitleOfLine(text.substr(from, end - from))) {
            // A title goes to the terminal: no byte of it may control it.
            StripControlChars(*title);
            return title;
        }
        from = end + 1;
    }
    return std::nullopt;
}

std::vector<Book> ScanBooks(const std::string& base) {
    std::vector<Book> books;
    for (const Z4Entry& entry : z4listfolder(base + "ebooks")) {
        // The limit counts accepted books, so folders without a title do not use it up.
        if (books.size() >= kMaxBooks) break;
        if (!entry.directory || entry.name.empty() || entry.name[0] == '.') continue;
        const std::string path = "ebooks/" + entry.name + "/start.html";
        if (auto title = TitleOfPage(base + path)) books.push_back({path, std::move(*title)});
    }
    return books;
}

}  // namespace lauvika
