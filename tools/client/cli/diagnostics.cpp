#include "diagnostics.h"

#include <charconv>

namespace zblcli {

namespace {

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The location line "[in ]CommandLine line: <n>" with the name and line
// replaced; nullopt-like empty result when line is no such line.
bool Renamed(std::string_view line, const std::string& name, int firstLine, std::string& out) {
    constexpr std::string_view kTop = "CommandLine line: ";
    std::string_view prefix;
    if (line.starts_with("in ")) {
        prefix = "in ";
        line.remove_prefix(3);
    }
    if (!line.starts_with(kTop)) return false;
    std::string_view num = line.substr(kTop.size());
    if (!AllDigits(num) || num.size() > 9) return false;
    int n = 0;
    std::from_chars(num.data(), num.data() + num.size(), n);
    if (n > 0) n += firstLine - 1;
    out.append(prefix);
    out += name;
    out += " line: ";
    out += std::to_string(n);
    return true;
}

}  // namespace

bool ParseErrorMark(std::string_view line, std::uint64_t& at) {
    constexpr std::string_view kHead = "zorbelsrv: error ";
    constexpr std::string_view kShown = " shown at ";
    if (!line.starts_with(kHead)) return false;
    line.remove_prefix(kHead.size());
    const std::size_t shown = line.find(kShown);
    if (shown == std::string_view::npos) return false;
    std::string_view code = line.substr(0, shown);
    if (code.starts_with('-')) code.remove_prefix(1);
    const std::string_view pos = line.substr(shown + kShown.size());
    if (!AllDigits(code) || !AllDigits(pos)) return false;
    const auto r = std::from_chars(pos.data(), pos.data() + pos.size(), at);
    return r.ec == std::errc() && r.ptr == pos.data() + pos.size();
}

std::string DiagnosticStream::feed(std::string_view bytes) {
    partial_.append(bytes);
    std::string lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1) {
        const std::string_view line(partial_.data() + start, nl - start);
        std::uint64_t at = 0;
        if (ParseErrorMark(line, at)) {
            marks_.push_back(at);
        } else {
            lines.append(partial_, start, nl + 1 - start);
        }
    }
    partial_.erase(0, start);
    return lines;
}

std::string DiagnosticStream::rest() {
    std::string r;
    r.swap(partial_);
    return r;
}

bool DiagnosticStream::isError(std::uint64_t at) {
    while (!marks_.empty() && marks_.front() < at) marks_.pop_front();
    if (marks_.empty() || marks_.front() != at) return false;
    marks_.pop_front();
    return true;
}

std::string NameLocations(std::string_view text, const std::string& name, int firstLine) {
    if (text.find("CommandLine line: ") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + name.size());
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        if (!Renamed(line, name, firstLine, out)) out.append(line);
        if (nl == std::string_view::npos) break;
        out += '\n';
        text.remove_prefix(nl + 1);
    }
    return out;
}

}  // namespace zblcli
