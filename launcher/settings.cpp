#include "settings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "z4system.h"

namespace lauvika {

namespace {

constexpr std::size_t kFieldCount = 5;

// True when s[i] exists and lies in [low, high] (by default any UTF-8
// continuation byte).
bool Continuation(const std::string& s, std::size_t i, unsigned char low = 0x80,
                  unsigned char high = 0xBF) {
    if (i >= s.size()) return false;
    const auto b = static_cast<unsigned char>(s[i]);
    return b >= low && b <= high;
}

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at s[i], or 0 (overlong forms and surrogates are not well-formed).
std::size_t Utf8SequenceLength(const std::string& s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0xC2 && b <= 0xDF) return Continuation(s, i + 1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        const unsigned char low = b == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = b == 0xED ? 0x9F : 0xBF;
        return Continuation(s, i + 1, low, high) && Continuation(s, i + 2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const unsigned char low = b == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = b == 0xF4 ? 0x8F : 0xBF;
        return Continuation(s, i + 1, low, high) && Continuation(s, i + 2) && Continuation(s, i + 3)
                   ? 4
                   : 0;
    }
    return 0;
}

}  // namespace

LauncherSettings DefaultSettings(Build build) {
    const bool plain = build == Build::kPlain;
    return {
        "start.html",
        "zorbel\\vrel\\jre\\bin\\javaw.exe",
        std::string("-classpath jre\\lib\\rt.jar;jre\\lib;jre\\bin;.\\brokan.jar ") +
            (plain ? "Middleware" : "Brokan") + " brokan.ini",
        "zorbel\\vrel",
        plain ? "plugins\\install\\setup.exe" : "Start\\help.html",
    };
}

void StripControlChars(std::string& line) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < line.size();) {
        const auto b = static_cast<unsigned char>(line[i]);
        std::size_t n = b < 0x80 ? 1 : Utf8SequenceLength(line, i);
        bool keep = b >= 32 && b != 127;
        if (n == 0) {
            n = 1;  // a byte of a single-byte code page
            keep = b >= 0xA0;
        } else if (n == 2) {
            keep = !(b == 0xC2 && static_cast<unsigned char>(line[i + 1]) < 0xA0);
        }
        if (keep) {
            for (std::size_t k = 0; k < n; ++k) line[kept++] = line[i + k];
        }
        i += n;
    }
    line.resize(kept);
}

LauncherSettings ReadSettings(const std::string& path, Build build) {
    // Five lines of the longest kind with their CR LF fit in the read; a line
    // cut off by it belongs to a file with a longer line before it.
    const std::size_t limit = kFieldCount * (kMaxSettingsLine + 2);
    const std::optional<std::string> text = z4readregularfile(path, limit);
    if (!text) return DefaultSettings(build);
    const bool cut = text->size() == limit;
    LauncherSettings s;
    std::string_view rest = *text;
    const std::array<std::string*, kFieldCount> fields = {&s.startPage, &s.middlewareProgram,
                                                          &s.middlewareArguments,
                                                          &s.middlewareDirectory, &s.setupDocument};
    for (std::string* field : fields) {
        if (rest.empty()) break;
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if ((end != std::string_view::npos || !cut) && line.size() <= kMaxSettingsLine) {
            field->assign(line);
            StripControlChars(*field);
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return s;
}

std::string ProgramDirectory(const std::string& programPath) {
    const std::size_t slash = programPath.rfind('/');
    return slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
}

std::string JoinTarget(const std::string& dir, const std::string& field) {
    std::string target = dir + field;
    std::replace(target.begin() + static_cast<std::ptrdiff_t>(dir.size()), target.end(), '\\', '/');
    return target;
}

}  // namespace lauvika
