#include "namehint.h"

#include "diagnostics.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zblcli {

namespace {

// Pages named in the line at most; more are left to zbl --help.
constexpr std::size_t kNamedPages = 8;

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool IsPlainName(std::string_view s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s) {
        const bool word =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!word) return false;
    }
    return true;
}

// R's names for what the language writes otherwise: the line says so
// instead of the pages that merely hold the word (c, a single letter, is in
// many pages and none of them about joining values).
struct RName {
    const char* name;
    const char* instead;  // what to write here
    const char* page;     // the page to read, or null
};
constexpr RName kRNames[] = {
    {"c", "values are joined with ~ (side by side) and | (one below the other): 1 | 2 | 3",
     "language"},
    {"seq", "a sequence is from:to (1:10) or aseq(start, n, step)", "aseq"},
    {"nrow", "the number of rows is rows(x)", "rows"},
    {"ncol", "the number of columns is cols(x)", "cols"},
    {"cbind", "columns are joined side by side with ~: x ~ y", "language"},
    {"rbind", "rows are joined one below the other with |: x | y", "language"},
};

}  // namespace

std::string UnknownName(std::string_view errorText) {
    std::vector<std::string_view> lines = TextLines(errorText);
    while (!lines.empty() && Trimmed(lines.back()).empty()) lines.pop_back();
    if (lines.empty()) return {};
    std::string_view name;
    if (Trimmed(lines.front()) == "Can not find tavel") {
        // The header, its location, then the name alone on the last line.
        if (lines.size() >= 3) name = Trimmed(lines.back());
    } else {
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (Trimmed(lines[i]) == "Cannot find tavel") {
                name = Trimmed(lines[i + 1]);
                break;
            }
        }
    }
    return IsPlainName(name) ? std::string(name) : std::string();
}

std::string UnknownNameHint(const std::string& name, const std::vector<HelpIndexEntry>& index) {
    std::vector<std::string> pages;
    const std::string exact = FindHelpPage(index, name);
    if (!exact.empty()) pages.push_back(exact);
    for (const HelpMatch& m : SearchHelp(index, name))
        if (std::find(pages.begin(), pages.end(), m.name) == pages.end()) pages.push_back(m.name);

    std::string line = "zbl: no command or procedure is called \"" + name + "\"";
    for (const RName& r : kRNames) {
        if (name != r.name) continue;
        line += "; " + std::string(r.instead);
        if (r.page != nullptr && !FindHelpPage(index, r.page).empty())
            line += " (zbl --help " + std::string(r.page) + ")";
        return line + "\n";
    }
    // A single letter is in nearly every page: the pages that hold it say
    // nothing of the name (x(2) for an element of x is the likely case).
    if (name.size() == 1) {
        return line + (index.empty() ? "; info() lists the commands" : "") +
               "; an element of a variable is x[2], not x(2)\n";
    }
    if (!exact.empty() && exact != name) line += " (names are told apart by case)";
    if (index.empty()) return line + "; info() lists the commands\n";
    if (pages.empty()) {
        return line +
               ", and no help page holds the word; info() lists the commands, "
               "zbl --help NAME shows one\n";
    }
    line += "; help pages for the word:";
    for (std::size_t i = 0; i < pages.size() && i < kNamedPages; ++i)
        line += (i == 0 ? " " : ", ") + pages[i];
    if (pages.size() > kNamedPages) line += ", ...";
    return line + " (zbl --help " + (pages.size() == 1 ? pages[0] : std::string("NAME")) +
           " shows " + (pages.size() == 1 ? "it" : "one") + ")\n";
}

std::string IndexZeroHint(std::string_view errorText, bool pages) {
    std::vector<std::string_view> lines = TextLines(errorText);
    while (!lines.empty() && Trimmed(lines.back()).empty()) lines.pop_back();
    if (lines.empty() || Trimmed(lines.back()) != "Index is 0") return {};
    return std::string(
               "zbl: indices count from 1, and a mask of 1 and 0 is no index: x[x > 0] "
               "reads it as row numbers; paf(x, x > 0) keeps the rows where it is 1") +
           (pages ? " (zbl --help paf)\n" : "\n");
}

void NameHints::load() {
    if (loaded_) return;
    loaded_ = true;
    std::ifstream f(dir_ + "/index.tsv", std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    index_ = ParseHelpIndex(text.str());
}

std::string NameHints::hint(std::string_view errorText) {
    const std::string name = UnknownName(errorText);
    if (name.empty()) {
        if (IndexZeroHint(errorText, false).empty()) return {};
        load();
        return IndexZeroHint(errorText, !FindHelpPage(index_, "paf").empty());
    }
    load();
    return UnknownNameHint(name, index_);
}

}  // namespace zblcli
