#include "books.h"

#include "settings.h"
#include "z4system.h"

namespace lauvika {

namespace {

std::optional<std::string> Between(const std::string& line, const char* open, const char* close) {
    const std::size_t start = line.find(open);
    if (start == std::string::npos) return std::nullopt;
    const std::size_t from = start + std::char_traits<char>::length(open);
    const std::size_t end = line.find(close, from);
    if (end == std::string::npos) return std::nullopt;
    return line.substr(from, end - from);
}

}  // namespace

std::optional<std::string> TitleOfLine(const std::string& line) {
    if (line.find("<title>") != std::string::npos) return Between(line, "<title>", "</title>");
    return Between(line, "<TITLE>", "</TITLE>");
}

std::optional<std::string> TitleOfPage(const std::string& path) {
    const std::optional<std::string> page = z4readregularfile(path);
    if (!page) return std::nullopt;
    std::size_t from = 0;
    while (from < page->size()) {
        std::size_t end = page->find('\n', from);
        if (end == std::string::npos) end = page->size();
        if (auto title = TitleOfLine(page->substr(from, end - from))) {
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
        if (books.size() >= kMaxBooks) break;
        if (!entry.directory || entry.name.empty() || entry.name[0] == '.') continue;
        const std::string path = "ebooks/" + entry.name + "/start.html";
        if (auto title = TitleOfPage(base + path)) books.push_back({path, std::move(*title)});
    }
    return books;
}

}  // namespace lauvika
