#include "diagnostics.h"
#include "statements.h"

#include <algorithm>
#include <charconv>

namespace zblcli {

std::vector<std::string_view> TextLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

namespace {

// Longest unfinished line kept while waiting for its line end.
constexpr std::size_t kLongestLine = 65536;

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool IsName(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!IsWordChar(c)) return false;
    return true;
}

// The code of script lines as the engine's scanner sees it: texts in quotes
// blanked, comments (";" to the end of the line, "//", nested "/* */") left
// out. Quotes and block comments run over lines.
class CodeReader {
  public:
    std::string code(std::string_view line) {
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            const char next = i + 1 < line.size() ? line[i + 1] : '\0';
            if (inQuote_) {
                if (c == '"') inQuote_ = false;
                out += ' ';
            } else if (depth_ > 0) {
                if (c == '/' && next == '*') ++depth_, ++i;
                if (c == '*' && next == '/') --depth_, ++i;
            } else if (c == '"') {
                inQuote_ = true;
                out += ' ';
            } else if (c == ';' || (c == '/' && next == '/')) {
                break;
            } else if (c == '/' && next == '*') {
                ++depth_;
                ++i;
            } else {
                out += c;
            }
        }
        return out;
    }

  private:
    bool inQuote_ = false;
    int depth_ = 0;
};

}  // namespace

std::string LineCode(std::string_view line) {
    return CodeReader().code(line);
}

namespace {

// The words of a line of code, in order.
std::vector<std::string_view> Words(std::string_view code) {
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < code.size();) {
        if (!IsWordChar(code[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < code.size() && IsWordChar(code[j])) ++j;
        words.push_back(code.substr(i, j - i));
        i = j;
    }
    return words;
}

bool IsKeyword(std::string_view w, std::string_view lower) {
    if (w.size() != lower.size()) return false;
    for (std::size_t i = 0; i < w.size(); ++i)
        if ((w[i] | 0x20) != lower[i]) return false;
    return true;
}

// A line that holds nothing that runs: blank, a comment, or a keyword that
// closes a block.
bool RunsNothing(const std::string& code) {
    const std::vector<std::string_view> w = Words(code);
    if (w.empty()) return code.find_first_not_of(" \t\r") == std::string::npos;
    for (const char* k : {"endp", "endo", "endif", "else", "endsw"})
        if (IsKeyword(w.front(), k) && w.size() == 1) return true;
    return false;
}

// A location line "[in ]NAME line: <n>"; false for other lines.
struct LocationLine {
    bool in = false;
    std::string_view name;
    int line = 0;
};
bool ParseLocation(std::string_view line, LocationLine& loc) {
    constexpr std::string_view kLine = " line: ";
    loc.in = line.starts_with("in ");
    if (loc.in) line.remove_prefix(3);
    const std::size_t at = line.find(kLine);
    if (at == std::string_view::npos) return false;
    loc.name = line.substr(0, at);
    const std::string_view num = line.substr(at + kLine.size());
    if (!AllDigits(num) || num.size() > 9) return false;
    if (!(loc.name.empty() ? !loc.in : IsName(loc.name))) return false;
    std::from_chars(num.data(), num.data() + num.size(), loc.line);
    return true;
}

// The variable a finding of the procedure check names: the line after its
// message, within the next lines of the error text. called: the finding is
// a name called that is no command or procedure.
std::string_view FindingName(const std::vector<std::string_view>& rest, bool& called) {
    for (std::size_t i = 0; i + 1 < rest.size() && i < 3; ++i) {
        const std::string_view m = rest[i];
        called = m.starts_with("\tCannot find tavel");
        if (called || m.starts_with("\tCannot access variable") ||
            m.starts_with("\tCannot assign selected variable") ||
            m.starts_with("\tCannot access selection of variable"))
            return rest[i + 1];
    }
    called = false;
    return {};
}

// The line of code holds the word name followed by "(" (blanks between).
bool CallsName(std::string_view code, std::string_view name) {
    for (const std::string_view w : Words(code)) {
        if (w != name) continue;
        const std::size_t after = static_cast<std::size_t>(w.data() - code.data()) + w.size();
        const std::size_t open = code.find_first_not_of(" \t", after);
        if (open != std::string_view::npos && code[open] == '(') return true;
    }
    return false;
}

// The line that "Line <n>" ends a balance error with; 0 when none follows.
int BalanceLine(const std::vector<std::string_view>& rest) {
    constexpr std::string_view kLine = ". Line ";
    for (std::size_t i = 0; i < rest.size() && i < 2; ++i) {
        const std::size_t at = rest[i].rfind(kLine);
        if (at == std::string_view::npos) continue;
        std::string_view num = rest[i].substr(at + kLine.size());
        while (!num.empty() && (num.back() == ' ' || num.back() == '\r')) num.remove_suffix(1);
        if (!AllDigits(num) || num.size() > 9) continue;
        int n = 0;
        std::from_chars(num.data(), num.data() + num.size(), n);
        return n;
    }
    return 0;
}

}  // namespace

bool ParseErrorMark(std::string_view line, std::uint64_t& at) {
    long code = 0;
    return ParseErrorMark(line, at, code);
}

bool ParseErrorMark(std::string_view line, std::uint64_t& at, long& code) {
    constexpr std::string_view kHead = "zorbelsrv: error ";
    constexpr std::string_view kShown = " shown at ";
    if (!line.starts_with(kHead)) return false;
    line.remove_prefix(kHead.size());
    const std::size_t shown = line.find(kShown);
    if (shown == std::string_view::npos) return false;
    std::string_view digits = line.substr(0, shown);
    const bool negative = digits.starts_with('-');
    if (negative) digits.remove_prefix(1);
    const std::string_view pos = line.substr(shown + kShown.size());
    if (!AllDigits(digits) || !AllDigits(pos)) return false;
    const auto r = std::from_chars(pos.data(), pos.data() + pos.size(), at);
    if (r.ec != std::errc() || r.ptr != pos.data() + pos.size()) return false;
    // A code too long for a long is still a mark; its code is then unknown (0).
    const auto c = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    if (c.ec != std::errc()) code = 0;
    if (negative) code = -code;
    return true;
}

bool ParseDiagnosticMark(std::string_view line, std::uint64_t& at) {
    constexpr std::string_view kHead = "zorbelsrv: diagnostic at ";
    if (!line.starts_with(kHead)) return false;
    line.remove_prefix(kHead.size());
    if (!AllDigits(line)) return false;
    const auto r = std::from_chars(line.data(), line.data() + line.size(), at);
    return r.ec == std::errc() && r.ptr == line.data() + line.size();
}

std::vector<PlacedLines> DiagnosticStream::feedPlaced(std::string_view bytes) {
    partial_.append(bytes);
    std::vector<PlacedLines> placed;
    auto add = [&placed, this](std::string_view text) {
        if (placed.empty() || placed.back().at != place_) placed.push_back({place_, {}});
        placed.back().lines.append(text);
    };
    std::size_t start = 0;
    for (std::size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1) {
        const std::string_view line(partial_.data() + start, nl - start);
        std::uint64_t at = 0;
        long code = 0;
        if (ParseErrorMark(line, at, code)) {
            marks_.push_back({at, code});
        } else if (ParseDiagnosticMark(line, at)) {
            place_ = at;
        } else {
            add(std::string_view(partial_).substr(start, nl + 1 - start));
        }
    }
    partial_.erase(0, start);
    // A line that never ends is handed on in pieces: the stream's memory is
    // bounded, and no mark is that long.
    if (partial_.size() > kLongestLine) add(rest());
    return placed;
}

std::string DiagnosticStream::feed(std::string_view bytes) {
    std::string lines;
    for (const PlacedLines& p : feedPlaced(bytes)) lines += p.lines;
    return lines;
}

std::string DiagnosticStream::rest() {
    std::string r;
    r.swap(partial_);
    return r;
}

bool DiagnosticStream::isError(std::uint64_t at) {
    while (!marks_.empty() && marks_.front().at < at) marks_.pop_front();
    if (marks_.empty() || marks_.front().at != at) return false;
    lastCode_ = marks_.front().code;
    marks_.pop_front();
    return true;
}

void Locations::sent(std::string_view text, const std::string& file, int firstLine) {
    current_ = std::make_shared<Source>(Source{file, firstLine});
    const std::vector<std::string_view> lines = TextLines(text);
    currentLines_ = static_cast<int>(lines.size());
    CodeReader reader;
    Definition* open = nullptr;
    int depth = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string code = reader.code(lines[i]);
        const std::vector<std::string_view> w = Words(code);
        if (open != nullptr) open->lines.emplace_back(lines[i]);
        for (std::size_t k = 0; k < w.size(); ++k) {
            if (IsKeyword(w[k], "proc")) {
                // The name is the word after "=" that a "(" follows.
                if (depth++ > 0 || open != nullptr) continue;
                const std::size_t eq = code.find('=');
                if (eq == std::string::npos) continue;
                const std::vector<std::string_view> after =
                    Words(std::string_view(code).substr(eq));
                if (after.empty()) continue;
                Definition& d = definitions_[std::string(after.front())];
                d = Definition{current_, static_cast<int>(i) + 1, {std::string(lines[i])}, false};
                open = &d;
            } else if (IsKeyword(w[k], "endp") && depth > 0 && --depth == 0 && open != nullptr) {
                open->closed = true;
                open = nullptr;
            }
        }
    }
}

std::string Locations::rename(std::string_view line, std::string_view restText) const {
    LocationLine loc;
    if (!ParseLocation(line, loc)) return {};
    const std::vector<std::string_view> rest = TextLines(restText);
    // Every location reads "in FILE line: N", also those the engine writes
    // without "in" (its block-structure check, a character it cannot read).
    const std::string prefix = "in ";
    if (loc.name == "CommandLine" || loc.name.empty()) {
        int n = loc.line;
        if (n == 0) n = BalanceLine(rest);
        if (n > 0) n += current_->firstLine - 1;
        return prefix + current_->file + " line: " + std::to_string(n);
    }
    const auto found = definitions_.find(std::string(loc.name));
    if (found == definitions_.end()) return {};
    const Definition& d = found->second;
    const int count = static_cast<int>(d.lines.size());
    int at = loc.line - d.header;  // 0: the header
    if (!loc.in) {
        // The block-structure check of the definition: past its end (an endp
        // missing) the definition is named by its header.
        if (at < 0 || at >= count || !d.closed) at = 0;
    } else if (at >= 0 && at < count) {
        std::vector<std::string> code;
        CodeReader reader;
        for (const std::string& l : d.lines) code.push_back(reader.code(l));
        bool called = false;
        const std::string_view finding = FindingName(rest, called);
        if (!finding.empty()) {
            // A finding of the check names the body's first line: the line
            // is the first that uses the name, for a name called the first
            // that calls it (v = x, then y = v(2)), if one does.
            int named = 0;
            int calling = 0;
            for (int i = 1; i < count && calling == 0; ++i) {
                const std::string& c = code[static_cast<std::size_t>(i)];
                const std::vector<std::string_view> w = Words(c);
                if (named == 0 && std::find(w.begin(), w.end(), finding) != w.end()) named = i;
                if (!called && named != 0) break;
                if (called && CallsName(c, finding)) calling = i;
            }
            if (calling != 0) {
                at = calling;
            } else if (named != 0) {
                at = named;
            }
        } else {
            // Found at the end of a statement, the error names the line after
            // it: a line that runs nothing leads back to the statement.
            while (at > 1 && RunsNothing(code[static_cast<std::size_t>(at)])) --at;
        }
    }
    const int fileLine = d.source->firstLine + d.header - 1 + std::max(at, 0);
    return prefix + d.source->file + " line: " + std::to_string(fileLine) + " (procedure " +
           std::string(loc.name) + ")";
}

std::string_view Locations::procedureLine(std::string_view procedure, std::string_view file,
                                          int line) const {
    const auto found = definitions_.find(std::string(procedure));
    if (found == definitions_.end() || found->second.source->file != file) return {};
    const Definition& d = found->second;
    const int at = line - (d.source->firstLine + d.header - 1);
    if (at < 0 || at >= static_cast<int>(d.lines.size())) return {};
    return d.lines[static_cast<std::size_t>(at)];
}

bool Locations::defines(std::string_view name) const {
    const auto found = definitions_.find(std::string(name));
    return found != definitions_.end() && found->second.closed;
}

std::string Locations::name(std::string_view text) const {
    if (text.find(" line: ") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 64);
    std::string lastLine;  // the line number the last location named
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        const std::string_view rest =
            nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        std::string renamed = rename(line, rest);
        constexpr std::string_view kPosition = " on position ";
        constexpr std::string_view kInLine = " in line ";
        const std::size_t inLine = line.rfind(kInLine);
        if (!renamed.empty()) {
            const std::size_t at = renamed.find(" line: ") + 7;
            lastLine = renamed.substr(at, renamed.find(' ', at) - at);
            out += renamed;
        } else if (!lastLine.empty() && line.starts_with(kPosition) &&
                   inLine != std::string_view::npos) {
            // The check's own position line names the same line.
            out.append(line.substr(0, inLine + kInLine.size()));
            out += lastLine;
        } else {
            out.append(line);
        }
        if (nl == std::string_view::npos) break;
        out += '\n';
        text.remove_prefix(nl + 1);
    }
    return out;
}

std::string NameLocations(std::string_view text, const std::string& name, int firstLine) {
    Locations l;
    l.sent("", name, firstLine);
    return l.name(text);
}

}  // namespace zblcli
