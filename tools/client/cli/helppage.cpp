// zbl's help pages: lookup by name, search by word, and showing a page.
#include "helppage.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zblcli {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

// The length of the well-formed UTF-8 sequence of two to four bytes at s[i]
// that is no C1 control (U+0080 to U+009F), or 0.
std::size_t PrintableUtf8Length(std::string_view s, std::size_t i) {
    const auto at = [&s](std::size_t k) {
        return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u;
    };
    const auto cont = [&](std::size_t k, unsigned low = 0x80, unsigned high = 0xBF) {
        return at(k) >= low && at(k) <= high;
    };
    const unsigned b = at(i);
    if (b == 0xC2) return cont(i + 1, 0xA0) ? 2 : 0;
    if (b >= 0xC3 && b <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF)
        return cont(i + 1, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF) && cont(i + 2) ? 3 : 0;
    if (b >= 0xF0 && b <= 0xF4)
        return cont(i + 1, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF) && cont(i + 2) &&
                       cont(i + 3)
                   ? 4
                   : 0;
    return 0;
}

}  // namespace

namespace {

// Visible and VisibleControls: otherBytes lets bytes from 0xA0 up that form
// no UTF-8 character pass (text in another encoding).
std::string ShownBytes(std::string_view word, std::string_view keep, bool otherBytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < word.size();) {
        const auto b = static_cast<unsigned char>(word[i]);
        std::size_t n =
            b >= 0x80 ? PrintableUtf8Length(word, i)
                      : ((b >= 0x20 && b != 0x7F) || keep.find(word[i]) != std::string_view::npos);
        if (n == 0 && otherBytes && b >= 0xA0) n = 1;
        if (n == 0) {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
            ++i;
        } else {
            out.append(word.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace

std::string Visible(std::string_view word, std::string_view keep) {
    return ShownBytes(word, keep, false);
}

std::string VisibleControls(std::string_view text, std::string_view keep) {
    return ShownBytes(text, keep, true);
}

namespace {

// The words of s, lowered: runs of letters and digits.
std::vector<std::string> LoweredWords(std::string_view s) {
    std::vector<std::string> words;
    std::string w;
    for (char c : s) {
        const char l = Lower(c);
        if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) {
            w += l;
        } else if (!w.empty()) {
            words.push_back(std::move(w));
            w.clear();
        }
    }
    if (!w.empty()) words.push_back(std::move(w));
    return words;
}

// True when the words of phrase stand in text, whole and in a row: "lm" is
// not found in "nelmin", "rep" not in "reproducible".
bool HoldsWords(std::string_view text, const std::vector<std::string>& phrase) {
    const std::vector<std::string> words = LoweredWords(text);
    return !phrase.empty() &&
           std::search(words.begin(), words.end(), phrase.begin(), phrase.end()) != words.end();
}

// True for a word of operator characters only (~, |, .*, ==, #( ...): the
// operators are explained in the page of the language, and no index word
// holds them (the words of the index are letters and digits).
bool IsOperator(std::string_view word) {
    constexpr std::string_view kOperatorChars = "~|*/+-^.'=!<>&:[]#();\\,";
    return !word.empty() && word.find_first_not_of(kOperatorChars) == std::string_view::npos;
}

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    text = ss.str();
    return true;
}

}  // namespace

std::vector<HelpIndexEntry> ParseHelpIndex(std::string_view text) {
    std::vector<HelpIndexEntry> out;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t tab = line.find('\t');
        HelpIndexEntry e{line.substr(0, tab), {}};
        if (e.name.empty()) continue;
        if (tab != std::string::npos) {
            std::size_t at = tab + 1;
            while (at <= line.size()) {
                std::size_t end = line.find(", ", at);
                if (end == std::string::npos) end = line.size();
                if (end > at) e.keywords.push_back(line.substr(at, end - at));
                at = end + 2;
            }
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::string FindHelpPage(const std::vector<HelpIndexEntry>& index, std::string_view word) {
    const std::string w = Lowered(word);
    for (const HelpIndexEntry& e : index)
        if (Lowered(e.name) == w) return e.name;
    return {};
}

std::vector<HelpMatch> SearchHelp(const std::vector<HelpIndexEntry>& index, std::string_view word) {
    std::vector<HelpMatch> out;
    const std::vector<std::string> phrase = LoweredWords(word);
    if (phrase.empty()) return out;
    for (const HelpIndexEntry& e : index) {
        if (HoldsWords(e.name, phrase)) {
            out.push_back({e.name, "name"});
            continue;
        }
        for (const std::string& k : e.keywords) {
            if (HoldsWords(k, phrase)) {
                out.push_back({e.name, k});
                break;
            }
        }
    }
    return out;
}

int ShowHelp(const std::string& dir, const std::string& word, std::ostream& out,
             std::ostream& err) {
    std::string text;
    if (!ReadFile(dir + "/index.tsv", text)) {
        err << "zbl: no help page for \"" << Visible(word) << "\": the help pages are not in "
            << dir << "\n";
        return 1;
    }
    const std::vector<HelpIndexEntry> index = ParseHelpIndex(text);
    const std::string name = FindHelpPage(index, IsOperator(word) ? "language" : word);
    if (!name.empty() && ReadFile(dir + "/" + name + ".txt", text)) {
        out << text;
        out.flush();
        return 0;
    }
    err << "zbl: no help page for \"" << Visible(word) << "\"";
    const std::vector<HelpMatch> found = SearchHelp(index, word);
    if (found.empty()) {
        err << "\n";
        return 1;
    }
    err << "; the pages whose name or keywords hold it:\n";
    std::size_t column = 0;
    for (const HelpMatch& m : found) column = std::max(column, m.name.size());
    for (const HelpMatch& m : found) {
        err << "  " << m.name << std::string(column - m.name.size() + 2, ' ')
            << (m.where == "name" ? std::string("(name)") : "(" + m.where + ")") << "\n";
    }
    err << "Show one with: zbl --help NAME\n";
    return 1;
}

}  // namespace zblcli
