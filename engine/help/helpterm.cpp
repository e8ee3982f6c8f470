// The terminal page of an entry and its line of the page index.
#include "helpterm.h"

#include <algorithm>
#include <string>
#include <vector>

#include "helptext.h"

namespace zbl::help {

namespace {

constexpr std::size_t kIndent = 4;
constexpr std::string_view kLineMark = "&nl;";
// Largest distance from opening to closing quote for a kept quotation, so at most 23 characters
// stand between the two quotes.
constexpr std::size_t kShortQuote = 24;

enum class Break { kNone, kLine, kParagraph };

struct Word {
    std::string_view text;
    Break before;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The words of prose with the break that comes before each: "&nl;" a line,
// two of them or an empty source line a paragraph.
std::vector<Word> ProseWords(std::string_view text) {
    std::vector<Word> out;
    int marks = 0;
    int feeds = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // The marker is tested before blanks and also ends a word below, so it needs no blanks
        // around it: "a&nl;b" gives a, then b with a line break.
        if (text.substr(i, kLineMark.size()) == kLineMark) {
            ++marks;
            i += kLineMark.size();
            continue;
        }
        if (IsBlank(text[i])) {
            if (text[i] == '\n') ++feeds;
            ++i;
            continue;
        }
        std::size_t j = i;
        // A short text in double quotes stays on one line ("% 8.5g").
        if (text[i] == '"') {
            const std::size_t close = text.find('"', i + 1);
            // j stops on the closing quote and the loop below goes on to the next blank, so
            // punctuation behind the quotation stays attached. A quotation that is longer,
            // unclosed, or holds a line feed or "&" is split at its blanks like other text.
            if (close != std::string_view::npos && close - i <= kShortQuote &&
                text.substr(i, close - i).find_first_of("\n&") == std::string_view::npos)
                j = close;
        }
        while (j < text.size() && !IsBlank(text[j]) &&
               text.substr(j, kLineMark.size()) != kLineMark)
            ++j;
        Break b = marks >= 2 || feeds >= 2 ? Break::kParagraph
                  : marks == 1             ? Break::kLine
                                           : Break::kNone;
        // The first word gets no break, so markers at the start open no empty lines. Breaks after
        // the last word are lost, because only a word can carry one.
        out.push_back({text.substr(i, j - i), out.empty() ? Break::kNone : b});
        marks = feeds = 0;
        i = j;
    }
    return out;
}

// The lines of text without the empty lines at its start and end; each line
// keeps its own leading blanks, trailing blanks and carriage returns go.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The <= yields an extra empty line after a final line feed, which the trimming below removes.
    // When no line feed is left, start becomes size + 1 and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        while (!line.empty() && IsBlank(line.back())) line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    const auto first =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); });
    lines.erase(lines.begin(), first);
    return lines;
}

void Verbatim(std::string& f, std::string_view text, std::size_t indent) {
    for (const std::string& line : Lines(text)) {
        if (!line.empty()) f.append(indent, ' ');
        f += line + "\n";
    }
}

void Heading(std::string& f, std::string_view title) {
    f += "\n";
    f += title;
    f += "\n";
}

// A list of parameters: the names in a column, each definition wrapped
// beside its name.
void Items(std::string& f, const std::vector<HelpItem>& items, std::size_t width) {
    std::vector<std::string> names;
    std::size_t column = 0;
    for (const HelpItem& item : items) {
        // An item without a name still adds an empty entry, so that names[i] belongs to items[i];
        // the loop below skips such an item, definition included.
        std::string name = item.first ? *item.first : std::string();
        trim(name);
        column = std::max(column, name.size());
        names.push_back(std::move(name));
    }
    // Widest name plus a gap of two, capped so that one long name does not squeeze the
    // definitions: names of 3 and 9 characters give 11, a name of 20 gives 16.
    column = std::min<std::size_t>(column + 2, 16);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].first) continue;
        std::string label = std::string(kIndent, ' ') + names[i];
        // With a column of 11, the name "x" is padded from 5 to 15 characters, the indent of the
        // wrapped lines. With a column of 16, a name of 20 is already past it and gets two blanks.
        label.append(label.size() < kIndent + column ? kIndent + column - label.size() : 2, ' ');
        // A list of values and their meanings: one value a line.
        const HelpText& def = items[i].second;
        const std::string text =
            def ? replace2(replace2(*def, "&val;", "&nl;"), "&means;", " -") : std::string();
        f += WrapProse(text, kIndent + column, width, label);
    }
}

}  // namespace

std::string WrapProse(std::string_view text, std::size_t indent, std::size_t width,
                      std::string_view first) {
    std::string out;
    std::string line = first.empty() ? std::string(indent, ' ') : std::string(first);
    // True once the line holds a word besides its indent or label. A word too long for the width
    // then takes the line it is on instead of leaving an empty one before it.
    bool hasWord = false;
    const auto flush = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
        line.assign(indent, ' ');
        hasWord = false;
    };
    // A line may be exactly width long: at 78, a line of 70 takes a word of 7 (70 + 1 + 7), while
    // a word of 8 wraps. Lengths are counted in bytes.
    for (const Word& w : ProseWords(text)) {
        if (w.before == Break::kParagraph) {
            flush();
            out += "\n";
        } else if (w.before == Break::kLine ||
                   (hasWord && line.size() + 1 + w.text.size() > width)) {
            flush();
        }
        if (hasWord) line += ' ';
        line += w.text;
        hasWord = true;
    }
    if (hasWord || !first.empty()) flush();
    return out;
}

// Each section brings its own empty line in front, from Heading or written here, so a missing
// section leaves neither gap nor heading.
std::string TerminalPage(const HelpEntry& e, std::size_t width) {
    std::string f = e.name ? *e.name : std::string();
    if (e.group) {
        std::string group = ignorenewline(*e.group);
        trim(group);
        f += " - " + group;
    }
    f += "\n";
    if (e.description) {
        f += "\n";
        f += WrapProse(*e.description, kIndent, width);
    }
    if (e.usage) {
        Heading(f, "Usage");
        Verbatim(f, *e.usage, kIndent);
    }
    if (!e.input.empty()) {
        Heading(f, "Arguments");
        Items(f, e.input, width);
    }
    if (!e.output.empty()) {
        Heading(f, "Result");
        Items(f, e.output, width);
    }
    if (e.notes) {
        Heading(f, "Notes");
        f += WrapProse(*e.notes, kIndent, width);
    }
    if (!e.example.empty()) Heading(f, e.example.size() == 1 ? "Example" : "Examples");
    for (std::size_t i = 0; i < e.example.size(); ++i) {
        const HelpItem& ex = e.example[i];
        if (i > 0) f += "\n";
        if (ex.first) Verbatim(f, *ex.first, kIndent);
        if (ex.second) {
            // zbl prints empty lines around every "Contents of" and a blank
            // after every number; the example's result leaves them out.
            f += "  prints (empty lines and blanks at line ends left out)\n";
            Verbatim(f, replace2(*ex.second, "&rem;", "\n"), kIndent);
        }
    }
    if (!e.seealsonames.empty()) {
        std::string names;
        for (const std::string& n : e.seealsonames) names += (names.empty() ? "" : ", ") + n;
        Heading(f, "See also");
        f += WrapProse(names, kIndent, width);
    }
    if (e.references) {
        Heading(f, "References");
        f += WrapProse(*e.references, kIndent, width);
    }
    return f;
}

std::string TerminalIndexLine(const HelpEntry& e) {
    std::string line = e.filename ? *e.filename : e.name ? *e.name : std::string();
    line += '\t';
    if (e.keywords) {
        bool first = true;
        // Blank pieces are dropped, and first changes only after a keyword is written, so no stray
        // separator appears: "box plot, ,bar" gives "box plot, bar".
        for (std::string_view piece : SplitWords(*e.keywords, ",\r\n")) {
            std::string k = ignorenewline(piece);
            trim(k);
            if (k.empty()) continue;
            if (!first) line += ", ";
            line += k;
            first = false;
        }
    }
    return line + "\n";
}

}  // namespace zbl::help
