#include "fold.h"

#include <vector>

namespace zblcli {

namespace {

// The longest cycle of procedures calling each other that is folded.
constexpr std::size_t kFoldPeriod = 4;

// The procedure a "<name> frame: <depth>" line names (and its depth); empty
// for other lines.
std::string_view FrameName(std::string_view line, std::string_view& depth) {
    constexpr std::string_view kFrame = " frame: ";
    const std::size_t at = line.find(kFrame);
    if (at == std::string_view::npos || at == 0) return {};
    const std::string_view name = line.substr(0, at);
    depth = line.substr(at + kFrame.size());
    if (depth.empty()) return {};
    for (char c : depth)
        if (c < '0' || c > '9') return {};
    for (char c : name) {
        const bool word =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!word) return {};
    }
    return name;
}

// One level of an error: its frame line, then what the level added.
struct Level {
    std::string_view name, depth;
    std::size_t start = 0;  // where its frame line starts
    std::size_t body = 0;   // where the line after it starts
};

}  // namespace

std::string FoldFrames(std::string_view text) {
    std::vector<Level> levels;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(at, end - at);
        if (line.ends_with('\n')) line.remove_suffix(1);
        std::string_view depth;
        const std::string_view name = FrameName(line, depth);
        if (!name.empty()) levels.push_back({name, depth, at, end});
        at = end;
    }
    if (levels.size() < static_cast<std::size_t>(kFoldRun)) return std::string(text);
    // A level runs to the next frame line, the last one to the end.
    auto whole = [&](std::size_t i) {
        const std::size_t end = i + 1 < levels.size() ? levels[i + 1].start : text.size();
        return text.substr(levels[i].start, end - levels[i].start);
    };
    auto added = [&](std::size_t i) { return whole(i).substr(levels[i].body - levels[i].start); };

    auto alike = [&](std::size_t a, std::size_t b) {
        return levels[a].name == levels[b].name && added(a) == added(b);
    };

    std::string out(text.substr(0, levels.front().start));
    for (std::size_t i = 0; i < levels.size();) {
        // The cycle of procedures (one, or several calling each other) that
        // repeats longest from here.
        std::size_t period = 1, span = 1;
        for (std::size_t p = 1; p <= kFoldPeriod && i + p <= levels.size(); ++p) {
            std::size_t j = i + p;
            while (j < levels.size() && alike(j, j - p)) ++j;
            const std::size_t cycles = (j - i) / p;
            if (cycles >= static_cast<std::size_t>(kFoldRun) && cycles * p > span) {
                period = p;
                span = cycles * p;
            }
        }
        for (std::size_t k = i; k < i + period; ++k) out += whole(k);
        if (span > period) {
            std::string names;
            for (std::size_t k = i; k < i + period; ++k) {
                if (k > i) names += k + 1 == i + period ? " and " : ", ";
                names += levels[k].name;
            }
            out += "... and " + std::to_string(span - period) + " more of " + names + ", frames " +
                   std::string(levels[i + period].depth) + " to " +
                   std::string(levels[i + span - 1].depth) + "\n";
        }
        i += span;
    }
    return out;
}

std::string RepeatFolder::feed(std::string_view lines) {
    std::string out;
    while (!lines.empty()) {
        std::size_t end = lines.find('\n');
        end = end == std::string_view::npos ? lines.size() : end + 1;
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(end);
        if (line == last_ && line.ends_with('\n')) {
            ++repeats_;
            continue;
        }
        out += flush();
        out += line;
        last_ = line;
    }
    return out;
}

std::string RepeatFolder::flush() {
    std::string out;
    if (repeats_ >= kFoldRun - 1) {
        out = "... and " + std::to_string(repeats_) + " more\n";
    } else {
        for (long i = 0; i < repeats_; ++i) out += last_;
    }
    repeats_ = 0;
    last_.clear();
    return out;
}

}  // namespace zblcli
