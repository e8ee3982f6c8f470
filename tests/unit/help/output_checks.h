// Checks of generated pages that do not depend on their exact bytes: the
// HTML is well formed and escaped, its links resolve, and the LaTeX text has
// balanced braces and environments.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zbl::testing_help {

inline std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Empty when the page is well formed: every element that needs an end tag is
// closed in order (the end tags that HTML lets a page leave out, and the void
// elements, are not tracked), attribute values are quoted or plain tokens,
// "<" and ">" never stand in text, and every "&" starts a known entity.
inline std::string CheckHtml(const std::string& html) {
    static const std::set<std::string> kTracked = {
        "HTML", "HEAD", "BODY",   "TITLE", "TABLE", "A",  "B",  "I", "TT",
        "FONT", "BIG",  "CENTER", "PRE",   "UL",    "DL", "H1", "H2"};
    static const std::set<std::string> kUntracked = {"BR", "HR", "P",  "META", "TR",
                                                     "TD", "LI", "DT", "DD"};
    static const std::set<std::string> kEntities = {"amp", "lt", "gt", "quot"};
    std::vector<std::string> open;
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '>') return "stray '>' at " + std::to_string(i);
        if (c == '&') {
            const std::size_t semi = html.find(';', i);
            if (semi == std::string::npos || !kEntities.count(html.substr(i + 1, semi - i - 1))) {
                return "bad entity at " + std::to_string(i) + ": " + html.substr(i, 12);
            }
            continue;
        }
        if (c != '<') continue;
        const std::size_t close = html.find('>', i);
        if (close == std::string::npos) return "unclosed tag at " + std::to_string(i);
        std::string tag = html.substr(i + 1, close - i - 1);
        i = close;
        const bool end = !tag.empty() && tag[0] == '/';
        if (end) tag.erase(0, 1);
        std::size_t n = 0;
        while (n < tag.size() && std::isalnum(static_cast<unsigned char>(tag[n]))) ++n;
        const std::string name = Upper(tag.substr(0, n));
        if (!kTracked.count(name) && !kUntracked.count(name)) return "unknown tag <" + tag + ">";
        // Attributes: NAME=VALUE with VALUE quoted (no '<' or '"' inside) or a token.
        std::size_t p = n;
        while (p < tag.size()) {
            if (tag[p] == ' ' || tag[p] == '\n') {
                ++p;
                continue;
            }
            const std::size_t eq = tag.find('=', p);
            if (end || eq == std::string::npos) return "bad attribute in <" + tag + ">";
            p = eq + 1;
            if (p < tag.size() && tag[p] == '"') {
                const std::size_t q = tag.find('"', p + 1);
                if (q == std::string::npos || tag.find('<', p) < q) {
                    return "bad quoted value in <" + tag + ">";
                }
                p = q + 1;
            } else {
                while (p < tag.size() && tag[p] != ' ') {
                    if (tag[p] == '"' || tag[p] == '\'' || tag[p] == '<') {
                        return "bad value in <" + tag + ">";
                    }
                    ++p;
                }
            }
        }
        if (!kTracked.count(name)) continue;
        if (!end) {
            open.push_back(name);
        } else if (open.empty() || open.back() != name) {
            return "</" + name + "> closes " + (open.empty() ? "nothing" : "<" + open.back() + ">");
        } else {
            open.pop_back();
        }
    }
    if (!open.empty()) return "<" + open.back() + "> left open";
    return "";
}

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string Unescape(std::string s) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"&quot;", "\""},
                                   {"&lt;", "<"},
                                   {"&gt;", ">"},
                                   {"&amp;", "&"}}) {
        for (std::size_t at; (at = s.find(from)) != std::string::npos;)
            s.replace(at, from.size(), to);
    }
    return s;
}

// The links of a page that do not resolve: a relative HREF must name an
// existing file (relative to the page), and its "#anchor" a NAME in that
// file. Links with a scheme ("http:" ...) are not followed.
inline std::vector<std::string> BrokenLinks(const std::filesystem::path& page) {
    std::vector<std::string> broken;
    const std::string html = ReadAll(page);
    const std::string key = "HREF=\"";
    for (std::size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        const std::string href = Unescape(html.substr(start, html.find('"', start) - start));
        if (href.find(':') != std::string::npos) continue;
        const std::size_t hash = href.find('#');
        const std::string file = href.substr(0, hash);
        const std::filesystem::path target = file.empty() ? page : page.parent_path() / file;
        if (!std::filesystem::is_regular_file(target)) {
            broken.push_back(page.filename().string() + " -> " + href);
            continue;
        }
        if (hash != std::string::npos) {
            const std::string anchor = "NAME=\"" + href.substr(hash + 1) + "\"";
            if (ReadAll(target).find(anchor) == std::string::npos) {
                broken.push_back(page.filename().string() + " -> " + href);
            }
        }
    }
    return broken;
}

// Empty when braces and \begin/\end environments balance; verbatim text is
// not looked at, and a backslash quotes the character after it.
inline std::string CheckLatex(const std::string& tex) {
    std::vector<std::string> envs;
    int braces = 0;
    for (std::size_t i = 0; i < tex.size(); ++i) {
        const char c = tex[i];
        if (c == '\\') {
            const std::string rest = tex.substr(i, 40);
            for (const char* word : {"\\begin{", "\\end{"}) {
                const std::string w = word;
                if (rest.compare(0, w.size(), w) != 0) continue;
                const std::size_t close = tex.find('}', i + w.size());
                const std::string env = tex.substr(i + w.size(), close - i - w.size());
                if (w == "\\begin{") {
                    envs.push_back(env);
                    if (env == "verbatim") {
                        const std::size_t stop = tex.find("\\end{verbatim}", close);
                        if (stop == std::string::npos) return "verbatim left open";
                        i = stop - 1;  // the \end is read next
                        goto next;
                    }
                } else {
                    if (envs.empty() || envs.back() != env) return "\\end{" + env + "} unmatched";
                    envs.pop_back();
                }
                i = close;
                goto next;
            }
            ++i;  // a quoted character
            continue;
        }
        if (c == '{') ++braces;
        if (c == '}' && --braces < 0) return "unbalanced } at " + std::to_string(i);
    next:;
    }
    if (braces != 0) return std::to_string(braces) + " braces left open";
    if (!envs.empty()) return "\\begin{" + envs.back() + "} left open";
    return "";
}

}  // namespace zbl::testing_help
