// The error texts that the help pages quote are texts the engine prints.
//
// Each page lists "Errors a user meets most": items of one or more quoted
// error lines, then the catalogue headline in parentheses and the cause. A
// quoted line must be composed from the engine's own message texts (the
// string literals of its sources, comments left out): a whole text, or a
// command prefix that the engine uses in its messages, a colon and such a
// text or one of the generated forms ("Must be 1, 2 or 3", "first
// argument"); NAME in a quote stands for a name the user gave, and a number
// may stand between two texts ("in arg2 numeric matrix expected"). The
// headline must be one of the catalogue's texts (or say that it is a
// warning).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../unit/help/output_checks.h"

namespace {

namespace fs = std::filesystem;
using zbl::testing_help::ReadAll;

const fs::path kSources = ZBL_HELP_SOURCE_DIR;  // help/commands
const fs::path kEngine = fs::path(ZBL_E2E_DIR) / ".." / ".." / "engine";

std::string Trim(std::string_view s, std::string_view chars = " \t\r\n") {
    const std::size_t a = s.find_first_not_of(chars);
    if (a == std::string_view::npos) return {};
    const std::size_t b = s.find_last_not_of(chars);
    return std::string(s.substr(a, b - a + 1));
}

// text with every from replaced by to, left to right. Built by appending:
// GCC 12 warns wrongly (-Wrestrict) on string::replace with a literal.
std::string Replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t p; (p = text.find(from, start)) != std::string_view::npos;) {
        out.append(text.substr(start, p - start)).append(to);
        start = p + from.size();
    }
    return out.append(text.substr(start));
}

// The string literals of C++ source text, escapes resolved, adjacent
// literals joined; comments and character literals are skipped.
std::vector<std::string> Literals(std::string_view t) {
    std::vector<std::string> out;
    std::size_t lastEnd = std::string_view::npos;
    std::size_t i = 0;
    while (i < t.size()) {
        if (t.substr(i, 2) == "//") {
            i = std::min(t.find('\n', i), t.size());
        } else if (t.substr(i, 2) == "/*") {
            const std::size_t e = t.find("*/", i + 2);
            i = e == std::string_view::npos ? t.size() : e + 2;
        } else if (t[i] == '\'') {
            std::size_t j = i + 1;
            while (j < t.size() && t[j] != '\'') j += t[j] == '\\' ? 2 : 1;
            i = j + 1;
        } else if (t[i] == '"') {
            std::string s;
            std::size_t j = i + 1;
            for (; j < t.size() && t[j] != '"'; ++j) {
                if (t[j] != '\\' || j + 1 >= t.size()) {
                    s += t[j];
                    continue;
                }
                const char e = t[++j];
                s += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
            }
            const bool adjacent =
                lastEnd != std::string_view::npos && Trim(t.substr(lastEnd, i - lastEnd)).empty();
            if (adjacent) {
                out.back() += s;
            } else {
                out.push_back(s);
            }
            lastEnd = j + 1;
            i = j + 1;
        } else {
            ++i;
        }
    }
    return out;
}

bool IsIdentifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// Length of a printf conversion at t[i] ('%' there), 0 when there is none.
std::size_t Conversion(std::string_view t, std::size_t i) {
    std::size_t j = i + 1;
    while (j < t.size() && std::string_view("-+ #0").find(t[j]) != std::string_view::npos) ++j;
    while (j < t.size() && (std::isdigit(static_cast<unsigned char>(t[j])) || t[j] == '.')) ++j;
    while (j < t.size() && std::string_view("hlz").find(t[j]) != std::string_view::npos) ++j;
    if (j < t.size() && std::string_view("sdifgGeExXucp").find(t[j]) != std::string_view::npos)
        return j + 1 - i;
    return 0;
}

// A message text as fixed pieces between printf conversions, which match any text.
struct Template {
    std::vector<std::string> pieces;  // pieces[k] follows conversion k - 1
    std::size_t fixed = 0;            // letters and digits outside the conversions

    explicit Template(std::string_view t) {
        pieces.emplace_back();
        for (std::size_t i = 0; i < t.size(); ++i) {
            const std::size_t n = t[i] == '%' ? Conversion(t, i) : 0;
            if (n == 0) {
                pieces.back() += t[i];
                if (std::isalnum(static_cast<unsigned char>(t[i]))) ++fixed;
                continue;
            }
            pieces.emplace_back();
            i += n - 1;
        }
    }

    bool Matches(std::string_view s) const {
        if (pieces.size() == 1) return s == pieces[0];
        if (!s.starts_with(pieces.front()) || !s.ends_with(pieces.back()) ||
            s.size() < pieces.front().size() + pieces.back().size())
            return false;
        std::size_t at = pieces.front().size();
        const std::size_t end = s.size() - pieces.back().size();
        for (std::size_t k = 1; k + 1 < pieces.size(); ++k) {
            const std::size_t f = s.substr(0, end).find(pieces[k], at);
            if (f == std::string_view::npos) return false;
            at = f + pieces[k].size();
        }
        return at <= end;
    }
};

// A text as it is compared: blanks at both ends and a leading colon removed.
std::string Stripped(std::string_view s) {
    return Trim(Trim(s), ": \t");
}

struct Messages {
    std::vector<Template> texts;     // every line of every literal, stripped
    std::set<std::string> prefixes;  // the names in front of a message's colon
    std::set<std::string> headlines;

    bool Known(std::string_view s) const {
        const std::string t = Stripped(s);
        return !t.empty() && std::any_of(texts.begin(), texts.end(),
                                         [&](const Template& m) { return m.Matches(t); });
    }
};

// Headlines compare in lower case, line breaks as ", ", blanks collapsed.
std::string Headline(std::string_view s) {
    std::string out;
    for (const char c : s) {
        const char d =
            c == '\n' ? ',' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (d == ',') {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            out += ", ";
        } else if (d == ' ' || d == '\t' || d == '\r') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += d;
        }
    }
    std::string t = Trim(out, " ,");
    for (std::size_t p; (p = t.find(",,")) != std::string::npos;) t.erase(p, 1);
    for (std::size_t p; (p = t.find(",  ")) != std::string::npos;) t.erase(p + 1, 1);
    return t;
}

Messages EngineMessages() {
    Messages m;
    // A row of the command table names a command, not a message prefix.
    const std::regex tableRow(R"(\{\s*"\w+"\s*,\s*&?\w+\s*,\s*\w+\s*\})");
    for (const auto& e : fs::recursive_directory_iterator(kEngine)) {
        const std::string ext = e.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string text = std::regex_replace(ReadAll(e.path()), tableRow, "");
        for (const std::string& lit : Literals(text)) {
            if (IsIdentifier(lit)) m.prefixes.insert(lit);
            const std::size_t colon = lit.find(':');
            if (colon != std::string::npos && IsIdentifier(Trim(lit.substr(0, colon))))
                m.prefixes.insert(Trim(lit.substr(0, colon)));
            std::size_t start = 0;
            while (start <= lit.size()) {
                std::size_t end = lit.find('\n', start);
                if (end == std::string::npos) end = lit.size();
                Template t(Stripped(lit.substr(start, end - start)));
                if (t.fixed >= 3) m.texts.push_back(std::move(t));
                start = end + 1;
            }
        }
    }
    const std::string catalogue = ReadAll(kEngine / "core" / "zblcatalog.h");
    const std::regex entry(R"re(X\(\s*\w+\s*,\s*\d+\s*,\s*\w+\s*,\s*"((?:[^"\\]|\\.)*)"\s*\))re");
    for (std::sregex_iterator it(catalogue.begin(), catalogue.end(), entry), end; it != end; ++it) {
        m.headlines.insert(Headline(Replaced((*it)[1].str(), "\\n", "\n")));
    }
    return m;
}

// s split around a number (or the stand-in of a name): both sides texts of
// the engine, or empty.
bool TextsAroundValue(const Messages& m, const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::size_t j = i;
        if (s.compare(i, 4, "NAME") == 0) {
            j = i + 4;
        } else {
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            if (j == i || (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1])))) continue;
        }
        const std::string a = Stripped(s.substr(0, i)), b = Stripped(s.substr(j));
        if ((a.empty() && b.empty()) || (!a.empty() && !m.Known(a)) || (!b.empty() && !m.Known(b)))
            continue;
        return true;
    }
    return false;
}

bool Generated(const std::string& s) {
    static const std::regex count(R"(Must be \d+((, \d+)* or \d+)?)");
    static const std::regex ordinal(
        R"((first|second|third|fourth|fifth|sixth|seventh|eighth|ninth|tenth) argument)");
    return std::regex_match(s, count) || std::regex_match(s, ordinal);
}

// A quoted error line the engine can print.
bool Printed(const Messages& m, const std::string& quote) {
    // NAME: a name the user gave, as a printf conversion would place it.
    const std::string named = Replaced(quote, "NAME", "x");
    // A name alone is the whole text of some errors ("Can not find tavel" and
    // the name).
    if (quote == "NAME" || m.Known(named) || TextsAroundValue(m, quote)) return true;
    const std::size_t colon = quote.find(':');
    if (colon == std::string::npos || m.prefixes.count(Trim(quote.substr(0, colon))) == 0)
        return false;
    const std::string rest = Stripped(quote.substr(colon + 1));
    const std::string restNamed = Replaced(rest, "NAME", "x");
    return rest.empty() || Generated(rest) || m.Known(restNamed) || TextsAroundValue(m, rest);
}

struct Quoted {
    std::string page, item;
    std::vector<std::string> errors;
    std::string headline;  // empty when the item names none
};

// The items of a page's list of errors: the raw source text of its note up
// to the first paragraph break, split at the line-break markers.
std::vector<Quoted> ErrorItems(const std::string& page, const std::string& source) {
    std::vector<Quoted> out;
    const std::size_t note = source.find("&note;");
    if (note == std::string::npos) return out;
    std::string text = source.substr(note + 6);
    const std::size_t nextTag = text.find("\n&");
    if (nextTag != std::string::npos) text.erase(nextTag);
    std::replace(text.begin(), text.end(), '\n', ' ');
    const std::string head = "Errors a user meets most:";
    const std::size_t list = text.find(head);
    if (list == std::string::npos) return out;
    text.erase(0, list + head.size());
    static const std::regex paragraph(R"(&nl;\s*&nl;)");
    std::smatch p;
    if (std::regex_search(text, p, paragraph)) text.erase(static_cast<std::size_t>(p.position(0)));
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find("&nl;", start);
        if (end == std::string::npos) end = text.size();
        const std::string item = Trim(text.substr(start, end - start));
        start = end + 4;
        Quoted q{page, item, {}, {}};
        std::size_t at = 0;
        while (at < item.size() && item[at] == '"') {
            const std::size_t close = item.find('"', at + 1);
            if (close == std::string::npos) break;
            q.errors.push_back(item.substr(at + 1, close - at - 1));
            at = item.find_first_not_of(' ', close + 1);
            if (at == std::string::npos) break;
            for (const char* joint : {"or ", "and ", ", "}) {
                if (item.compare(at, std::string(joint).size(), joint) == 0) {
                    at = item.find_first_not_of(' ', at + std::string(joint).size());
                    break;
                }
            }
            if (at == std::string::npos) break;
        }
        if (q.errors.empty()) continue;
        if (at != std::string::npos && at < item.size() && item[at] == '(') {
            const std::size_t close = item.find(')', at);
            if (close != std::string::npos) q.headline = item.substr(at + 1, close - at - 1);
        }
        out.push_back(std::move(q));
    }
    return out;
}

TEST(HelpPageErrors, EveryQuotedErrorIsOneTheEnginePrints) {
    const Messages m = EngineMessages();
    ASSERT_GT(m.texts.size(), 1000u);
    ASSERT_GT(m.headlines.size(), 80u);
    std::size_t quotes = 0;
    for (const auto& e : fs::directory_iterator(kSources)) {
        if (e.path().extension() != ".hlp2") continue;
        const std::string page = e.path().stem().string();
        for (const Quoted& q : ErrorItems(page, ReadAll(e.path()))) {
            for (const std::string& error : q.errors) {
                ++quotes;
                EXPECT_TRUE(Printed(m, error))
                    << page << ": the engine prints no error \"" << error << "\"\n  " << q.item;
            }
            if (q.headline.empty() || q.headline.starts_with("a warning")) continue;
            EXPECT_EQ(m.headlines.count(Headline(q.headline)), 1u)
                << page << ": \"" << q.headline << "\" is no catalogue headline\n  " << q.item;
        }
    }
    EXPECT_GT(quotes, 450u);
}

// The checks themselves: they accept what the engine prints and refuse what
// it does not.
TEST(HelpPageErrors, TheCheckTellsPrintedFromInvented) {
    const Messages m = EngineMessages();
    struct Case {
        const char* quote;
        bool printed;
    } cases[] = {
        {"chol: Must be 2", true},
        {"chold: Must be 2", false},  // the command's name, not its messages' prefix
        {"xaMean:  first argument", true},
        {"mean : dim out of range", true},
        {"mean : dim out of rang", false},
        {"knn: n < 2*k  value of k to large", true},
        {"knn: n < 2*k value of k to large", false},  // the engine writes two blanks
        {"kmeans: in arg2 numeric matrix expected", true},
        {"getGlobal:  can not find global object NAME", true},
        {"Can not open data file : NAME", true},
        {"Check ZBL4DLL!", true},
        {"BFGS: gradient (3. argument) is NaN", false},
        {"atof: the text is empty", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Printed(m, c.quote), c.printed) << c.quote;
    EXPECT_EQ(m.headlines.count(Headline("Wrong argument type, must be numeric")), 1u);
    EXPECT_EQ(m.headlines.count(Headline("Wrong argument type, must be a number")), 0u);
}

}  // namespace
