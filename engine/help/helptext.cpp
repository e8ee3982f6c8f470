/*
 * Rewrites help texts for HTML and LaTeX output and re-indents example source. Most transforms are
 * chains of replace2, and a later step sees what earlier ones inserted, so the order of the steps
 * decides the result. The HTML functions escape the text first and then look for the markers in
 * their escaped form; HtmlDefinition restores the value markers before replace1 builds the list.
 * The LaTeX functions share LatexEscape and differ in the frame they put around it. No state is
 * kept between calls.
 */
#include "helptext.h"

#include <algorithm>

#include "xctype.h"

namespace zbl::help {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
    // substr clips at the end of s, so a text shorter than the prefix compares unequal. An empty
    // prefix matches everywhere.
    return s.substr(0, prefix.size()) == prefix;
}

// A prefix that is followed by a character that is not a letter or digit
// (or by the end of the line).
bool StartsWithWord(std::string_view s, std::string_view word) {
    if (!StartsWith(s, word)) return false;
    if (s.size() == word.size()) return true;
    const char c = s[word.size()];
    return !IsAsciiLetter(c) && !IsAsciiDigit(c);
}

// Calls f for every line of s; the line holds its line feed when it has one.
// A last line without a line feed is passed too, an empty tail is not.
template <class F>
void ForEachLine(std::string_view s, F f) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t lf = s.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos ? s.size() : lf + 1;
        f(s.substr(pos, end - pos));
        pos = end;
    }
}

// A line feed is not stripped, so a line of blanks still ends its line.
std::string_view StripLeadingBlanks(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return line.substr(i);
}

// Placeholder for a backslash while the LaTeX escapes insert their own.
constexpr char kBackslashMark = '\x01';

std::string LatexEscape(std::string_view text, bool valueMarkers) {
    std::string s(text);
    // The placeholder byte cannot be typeset anyway; it must not stand for a
    // backslash that the text never had.
    s.erase(std::remove(s.begin(), s.end(), kBackslashMark), s.end());
    // Backslashes are hidden first, so that those inserted below are not taken for the text's own:
    // "a_b\c" ends as "a\_b\textbackslash{}c".
    s = replace2(s, "\\", std::string(1, kBackslashMark));
    // Must come before "&" is quoted, or the marker would no longer be found.
    s = replace2(s, "&nl;", " \\newline ");
    s = replace2(s, "\n\n", " \\newline ");
    s = replace2(s, "_", "\\_");
    s = replace2(s, "%", "\\%");
    s = replace2(s, "&", "\\&");
    // Braces are quoted before the "^" step and the value markers insert braces of their own.
    s = replace2(s, "{", "\\{");
    s = replace2(s, "}", "\\}");
    s = replace2(s, "#", "\\#");
    s = replace2(s, "^", " $\\hat{ }$");
    s = replace2(s, "~", " $\\sim$");
    s = replace2(s, "<", " $<$");
    s = replace2(s, ">", " $>$");
    s = replace2(s, "-", " $-$");
    // The pair goes before the single bar, which would otherwise consume both halves.
    s = replace2(s, "||", " $\\parallel$");
    s = replace2(s, "|", " $\\mid$");
    if (valueMarkers) {
        // The "&" of each marker is "\&" by now: "\" + "\ &" is a LaTeX line
        // break followed by a column separator.
        s = replace2(s, "&val;", "\\ &   ");
        s = replace2(s, "&means;", "\\ &  \\hspace{0.8cm}");
    }
    // Last, because the braces and backslash inserted here must not be quoted.
    return replace2(s, std::string(1, kBackslashMark), "\\textbackslash{}");
}

}  // namespace

// The words are views into s, which must outlive them. Runs of separators yield no empty words:
// "a,,b" split at commas gives two.
std::vector<std::string_view> SplitWords(std::string_view s, std::string_view separators) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < s.size()) {
        pos = s.find_first_not_of(separators, pos);
        if (pos == std::string_view::npos) break;
        std::size_t end = s.find_first_of(separators, pos);
        if (end == std::string_view::npos) end = s.size();
        words.push_back(s.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

int numberoflinks(std::string_view s) {
    return static_cast<int>(SplitWords(s, kLinkSeparators).size());
}

std::string cutnewline(std::string_view s) {
    return std::string(s.substr(0, s.find_first_of("\r\n")));
}

void deletenewline(std::string& s) {
    s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
}

void trim(std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    // A text of blanks only has no first or last character to cut at. Tabs and line feeds are not
    // blanks here and stay.
    if (first == std::string::npos) {
        s.clear();
        return;
    }
    const std::size_t last = s.find_last_not_of(' ');
    s = s.substr(first, last - first + 1);
}

std::string ignorenewline(std::string_view s) {
    std::string out(s);
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

std::string replace2(std::string_view s, std::string_view from, std::string_view to) {
    // An empty from would be found at pos again and again without moving on, and the loop would
    // never end.
    if (from.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = s.find(from, pos);
        if (at == std::string_view::npos) break;
        out.append(s.substr(pos, at - pos));
        out.append(to);
        // The search goes on in the source, not in the result, so to may contain from, as when "_"
        // becomes "\_".
        pos = at + from.size();
    }
    out.append(s.substr(pos));
    return out;
}

std::string insertchar(std::string_view s, std::string_view before, std::string_view ins) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The test for an empty before is needed because StartsWith accepts an empty prefix at
        // each position.
        if (!before.empty() && StartsWith(s.substr(i), before)) out.append(ins);
        out += s[i];
    }
    return out;
}

std::string exampblanks1(std::string_view src) {
    std::string out;
    out.reserve(src.size() + src.size() / 4);
    int level = 0;
    ForEachLine(src, [&](std::string_view raw) {
        const std::string_view line = StripLeadingBlanks(raw);
        // c is the indent of this line, level that of the lines after it. An opening word raises
        // only level, a closing word lowers both: proc stands at 0, its body at 2, endp at 0.
        int c = level;
        bool blankAfter = false;
        if (StartsWithWord(line, "proc")) level += 2;
        if (StartsWithWord(line, "endp")) {
            c -= 2;
            level -= 2;
            blankAfter = true;
        }
        if (StartsWith(line, "if")) level += 2;
        if (StartsWith(line, "else")) c -= 2;
        if (StartsWith(line, "endif")) {
            c -= 2;
            level -= 2;
        }
        if (StartsWith(line, "while")) level += 2;
        if (StartsWith(line, "endo")) {
            c -= 2;
            level -= 2;
        }
        if (StartsWith(line, "do")) level += 2;
        if (StartsWith(line, "until")) {
            c -= 2;
            level -= 2;
        }
        if (StartsWith(line, "switch")) level += 2;
        // Only this line moves left, level stays: a case stands under its switch and the
        // statements after it are 2 further in.
        if (StartsWith(line, "case")) c -= 2;
        if (StartsWith(line, "default")) c -= 2;
        if (StartsWith(line, "endsw")) {
            c -= 2;
            level -= 2;
        }
        if (StartsWith(line, ";")) c = 0;
        if (StartsWith(line, "//")) c = 0;
        // Closing words without an opening one can take c below zero, which the cast would turn
        // into a huge count.
        if (c > 0) out.append(static_cast<std::size_t>(c), ' ');
        out.append(line);
        // The line already holds its line feed, so this one leaves an empty line after the
        // procedure.
        if (blankAfter) out += '\n';
    });
    return out;
}

std::string exampblanks2(std::string_view res) {
    std::string out;
    out.reserve(res.size());
    ForEachLine(res, [&](std::string_view raw) { out.append(StripLeadingBlanks(raw)); });
    return out;
}

// Text before the first value stays in front of the list. "Mode&val;0&means;off" gives Mode, then
// the term 0 with the definition off; without a value marker the text returns unchanged.
std::string replace1(std::string_view def) {
    constexpr std::string_view kVal = "&val;";
    constexpr std::string_view kMeans = "&means;";
    const std::size_t first = def.find(kVal);
    if (first == std::string_view::npos) return std::string(def);
    std::string out(def.substr(0, first));
    out += "<DL><DT>";
    // Tells which element is open when the text ends, and so which one to close.
    bool lastWasMeans = false;
    std::size_t i = first + kVal.size();
    while (i < def.size()) {
        const std::string_view rest = def.substr(i);
        if (StartsWith(rest, kVal)) {
            out += "</DD><DT>";
            lastWasMeans = false;
            i += kVal.size();
        } else if (StartsWith(rest, kMeans)) {
            out += "</DT><DD>";
            lastWasMeans = true;
            i += kMeans.size();
        } else {
            out += def[i++];
        }
    }
    // A list that ends in a value without meaning is closed as well, so that
    // it does not swallow the rest of the page.
    out += lastWasMeans ? "</DD></DL>" : "</DT></DL>";
    return out;
}

std::string EscapeHtml(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (const char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string HtmlDefinition(std::string_view def) {
    // Escaping comes first, or the markup that replace1 adds would be escaped too.
    std::string s = EscapeHtml(def);
    s = replace2(s, "&amp;val;", "&val;");
    s = replace2(s, "&amp;means;", "&means;");
    return replace1(s);
}

std::string correcttext1(std::string_view text) {
    // "&" goes first, or the ampersands of the entities inserted next would be escaped again.
    std::string s = replace2(text, "&", "&amp;");
    s = replace2(s, "<", "&lt;");
    s = replace2(s, ">", "&gt;");
    // Pairs before single markers, or a paragraph would come out as two line breaks. Three markers
    // give a paragraph and a line break.
    s = replace2(s, "&amp;nl;&amp;nl;", "<P>");
    s = replace2(s, "&amp;nl;", "<BR>");
    s = replace2(s, "\"", "&quot;");
    return insertchar(s, "\n\n", "<P>");
}

std::string correcttext2(std::string_view s) {
    return " & \\sl{ " + LatexEscape(s, true) + " } & \n";
}

std::string correcttext3(std::string_view s) {
    return LatexEscape(s, true);
}

std::string correcttext4(std::string_view s) {
    // One of the four closing braces ends the group opened here; the other three close groups that
    // the output must already have open. Value markers are not turned into cells.
    return " {\\rm\\bf\\Large " + LatexEscape(s, false) + " }}}} \\\\ \n ";
}

}  // namespace zbl::help
