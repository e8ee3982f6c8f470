// zbl: runs script files through the engine and shows what they print.
//
//   zbl [-v] [-q] [--engine PATH] [--timeout SECONDS] [FILE ...]
//
// Each FILE (or standard input when there is none, or for "-") goes to the
// engine as one script text. Text output goes to standard output with line
// ends as the reader expects them (CR LF becomes LF); error texts go to
// standard error. The engine's warnings and other diagnostics (its standard
// error) follow on standard error after each script text's output; -q hides
// them. With -v, status texts and further protocol events are shown on
// standard error too.
//
// Display commands (displays, plotted data with their colours, styles and
// sizes, lines, labels, plot options, window size) are shown on standard
// output as bracketed lines in a readable form. Dialogs (selectitem,
// readvalue, slidevalue) are shown there too and answered: when every script
// comes from a file, each answer is read as a line of standard input (an
// empty line, or the end of input, takes the default); otherwise the defaults
// are taken (no item chosen, the given values). A dialog shows when it
// opens; the rest of its script text's output shows when the text is done.
//
// Exit status: 0 when no error was shown, 1 when an error was shown, 2 for a
// usage error or when the engine could not be run or talked to.
//
// The engine is looked for next to this program (bin/zorbelsrv) unless
// --engine names it. It runs in the current directory, so that directory's
// Zorbel.ini applies.
//
// How an error is told from other output: the protocol carries no error
// flag. A text output is an error when it came in one piece and holds an
// error location line ("in <procedure> line: <n>"), or when the engine
// reported on its standard error that it showed an error ("zorbelsrv: error
// <code> shown"): then the last text outputs in one piece before the script
// text's completion code are its errors, one per report. The reports
// themselves are not shown.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "zblclient.h"

namespace {

void Usage() {
    std::fputs("usage: zbl [-v] [-q] [--engine PATH] [--timeout SECONDS] [FILE ...]\n", stderr);
}

// The engine's standard error of one stretch: its reports of errors shown
// to the client counted and taken out, the other diagnostics kept.
struct Diagnostics {
    int errorsShown = 0;
    std::string rest;
};

Diagnostics SplitDiagnostics(std::string_view text) {
    constexpr std::string_view kHead = "zorbelsrv: error ";
    constexpr std::string_view kTail = " shown";
    Diagnostics d;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(0, end == std::string_view::npos ? next : end);
        const bool report = line.size() > kHead.size() + kTail.size() &&
                            line.substr(0, kHead.size()) == kHead &&
                            line.substr(line.size() - kTail.size()) == kTail;
        if (report) {
            ++d.errorsShown;
        } else {
            d.rest.append(text.substr(0, next));
        }
        text.remove_prefix(next);
    }
    return d;
}

// Marks as errors the last text outputs not marked yet, one per
// error the engine reported and did not already get marked.
void MarkReportedErrors(zblclient::Transcript& t, int reported) {
    int marked = 0;
    for (const zblclient::Event& ev : t.events) marked += ev.error ? 1 : 0;
    for (auto it = t.events.rbegin(); it != t.events.rend() && marked < reported; ++it) {
        if (it->kind != zblclient::Event::Kind::Text || it->error) continue;
        it->error = true;
        ++marked;
    }
}

// The engine next to this program.
std::string DefaultEngine() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "zorbelsrv";
    std::string self(buf, static_cast<std::size_t>(n));
    const std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/zorbelsrv";
}

// CR LF (and a CR before CR LF, as text arrays arrive) becomes LF.
std::string ForReading(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            std::size_t j = i;
            while (j < text.size() && text[j] == '\r') ++j;
            if (j < text.size() && text[j] == '\n') {
                i = j - 1;  // drop the CRs; the LF follows
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool ReadAll(const std::string& name, std::string& text) {
    if (name == "-") {
        std::ostringstream ss;
        ss << std::cin.rdbuf();
        text = ss.str();
        return true;
    }
    std::ifstream f(name, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    text = ss.str();
    return true;
}

// ---- display and dialog commands for a person ----

std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

std::string Hex6(std::int32_t w, bool showLayout) {
    const auto u = static_cast<std::uint32_t>(w);
    const std::uint32_t rgb = showLayout ? (u >> 8) : (u & 0xFFFFFFu);
    char b[16];
    std::snprintf(b, sizeof b, "#%06X", rgb);
    return b;
}

// "colour #RRGGBB style S size Z" of one attribute word.
std::string WordText(std::int32_t w, bool showLayout) {
    const auto u = static_cast<std::uint32_t>(w);
    const unsigned s = showLayout ? (u >> 4) & 0xF : (u >> 28) & 0xF;
    const unsigned z = showLayout ? u & 0xF : (u >> 24) & 0xF;
    return "colour " + Hex6(w, showLayout) + " style " + std::to_string(s) + " size " +
           std::to_string(z);
}

std::string Cell(const std::vector<std::int32_t>& h) {
    if (h.size() < 3) return "?";
    return "display " + std::to_string(h[0]) + " cell " + std::to_string(h[1]) + "," +
           std::to_string(h[2]);
}

// At most this many points, labels or elements of one data set are listed.
constexpr std::size_t kListed = 20;

std::string Extents(const std::vector<std::int32_t>& e) {
    std::string s;
    std::size_t used = 2;
    for (std::size_t i = 2; i < e.size(); ++i)
        if (e[i] != 1) used = i + 1;
    for (std::size_t i = 0; i < used && i < e.size(); ++i) {
        if (i) s += " x ";
        s += std::to_string(e[i]);
    }
    return s;
}

// Lines that show a display command to a person; empty for what shows nothing.
std::string Readable(const zblclient::Event& ev) {
    using zblclient::Value;
    const auto& a = ev.args;
    auto tok = [&](std::size_t i) { return i < a.size() ? a[i].token : 0; };
    auto longs = [&](std::size_t i) {
        return i < a.size() ? a[i].longs : std::vector<std::int32_t>{};
    };
    auto str = [&](std::size_t i) { return i < a.size() ? a[i].str : std::string(); };
    std::string out;
    switch (ev.code) {
        case 10008:
            return "[display " + std::to_string(tok(0)) + " created: " + std::to_string(tok(1)) +
                   " x " + std::to_string(tok(2)) + " cells]\n";
        case 10009: {
            const auto h = longs(0);
            return "[show in " + Cell(h) + " of \"" + str(1) +
                   "\": " + std::to_string(h.size() > 3 ? h[3] : 0) + " data set(s), " +
                   std::to_string(h.size() > 4 ? h[4] : 2) + "-D]\n";
        }
        case 10010: {
            if (a.empty()) return "";  // adddata: its matrices follow
            if (tok(0) == 2) {
                out = "  [text column of " + std::to_string(tok(1)) + "]\n";
                for (std::size_t i = 2; i < a.size() && i < 2 + kListed; ++i)
                    out += "    " + a[i].str + "\n";
                return out;
            }
            const std::size_t n = static_cast<std::size_t>(std::max(0, tok(1)));
            out = "  [data set of " + std::to_string(n) + " point(s)]\n";
            std::vector<const std::vector<float>*> coords;
            const std::vector<std::int32_t>* words = nullptr;
            for (std::size_t i = 2; i < a.size(); ++i) {
                if (a[i].type == Value::Type::Floats) coords.push_back(&a[i].floats);
                if (a[i].type == Value::Type::Longs) words = &a[i].longs;
            }
            for (std::size_t p = 0; p < n && p < kListed; ++p) {
                out += "    " + std::to_string(p + 1) + ": (";
                for (std::size_t c = 0; c < coords.size(); ++c)
                    out += (c ? ", " : "") + (p < coords[c]->size() ? Num((*coords[c])[p]) : "?");
                out += ")";
                if (words != nullptr && p < words->size()) out += " " + WordText((*words)[p], true);
                out += "\n";
            }
            if (n > kListed) out += "    ...\n";
            return out;
        }
        case 10012: {
            out = "  [line through points";
            for (std::int32_t p : longs(2)) out += " " + std::to_string(p);
            return out + ", " + WordText(tok(1), true) + "]\n";
        }
        case 10020:
            out = "  [labels]\n";
            for (std::size_t i = 0; i + 1 < a.size() && i / 2 < kListed; i += 2)
                out += "    \"" + a[i].str + "\" " + WordText(a[i + 1].token, true) + "\n";
            return out;
        case 11000:
            if (str(0) == "adddata") {
                const auto h = longs(1);
                return "[add data to " + Cell(h) + " of \"" + str(2) +
                       "\": " + std::to_string(h.size() > 3 ? h[3] : 0) + " part(s)]\n";
            }
            return "";  // the slider dialog shows itself
        case 11020:
        case 11010: {
            if (a.size() < 2) return "";
            out = std::string("  [") + (ev.code == 11020 ? "matrix " : "texts ") + a[0].str + ": " +
                  Extents(a[1].longs) + "]";
            if (ev.code == 11010) {
                for (std::size_t i = 2; i < a.size() && i < 2 + kListed; ++i)
                    out += " \"" + a[i].str + "\"";
            }
            return out + "\n";
        }
        case 11021:
        case 11011: {
            const auto w = longs(0);
            if (w.empty()) return "";
            out = "    attributes:";
            for (std::size_t i = 0; i < w.size() && i < kListed; ++i) {
                const auto u = static_cast<std::uint32_t>(w[i]);
                if ((u & 0xFF000000u) == 0xFF000000u) {
                    out += " x" + std::to_string(u & 0xFFFFFFu);
                } else {
                    out += (i ? "; " : " ") + WordText(w[i], false);
                }
            }
            return out + "\n";
        }
        case 10100:
            return "[plot options of " + Cell(longs(0)) + "]\n";
        case 10101:
            return "  title \"" + str(0) + "\"\n";
        case 10102: {
            const auto s = longs(0);
            return "  display size " +
                   (s.size() == 2 ? std::to_string(s[0]) + " x " + std::to_string(s[1])
                                  : std::string("?")) +
                   "\n";
        }
        case 10103:
        case 10104:
        case 10105:
            return std::string("  ") + "xyz"[ev.code - 10103] + " axis " +
                   (tok(0) ? "shown" : "hidden") + "\n";
        case 10106:
        case 10107:
            return std::string("  ") + "xy"[ev.code - 10106] + " label \"" + str(0) + "\"\n";
        case 10200: {
            const auto s = longs(0);
            return "[window size " +
                   (s.size() == 2 ? std::to_string(s[0]) + " x " + std::to_string(s[1])
                                  : std::string("?")) +
                   "]\n";
        }
        case 10201:
            return "[axes on]\n";
        case 10202:
            return "[axes off]\n";
        default:
            return "";
    }
}

// ---- answering dialogs ----

// Where answers come from: lines of standard input, or the defaults.
struct Answers {
    bool fromInput = false;

    // The next line, without its line end; nullopt at the end of input or
    // when answers are not read.
    std::optional<std::string> line(const std::string& prompt) {
        std::fputs(prompt.c_str(), stdout);
        std::fflush(stdout);
        std::string s;
        if (!fromInput || !std::getline(std::cin, s)) {
            std::fputs("(default)\n", stdout);
            return std::nullopt;
        }
        if (!s.empty() && s.back() == '\r') s.pop_back();
        std::fputs(s.empty() ? "(default)\n" : (s + "\n").c_str(), stdout);
        if (s.empty()) return std::nullopt;
        return s;
    }
};

// A number typed by the person, or fallback for an empty or unreadable line.
double NumberOr(const std::optional<std::string>& s, double fallback) {
    if (!s) return fallback;
    char* end = nullptr;
    const double v = std::strtod(s->c_str(), &end);
    return end != s->c_str() ? v : fallback;
}

std::string AnswerDialog(Answers& in, const zblclient::Event& ev) {
    using zblclient::Value;
    zblclient::WireWriter w;
    const auto& a = ev.args;
    if (ev.code == zblclient::code::kSelectItem && a.size() >= 2) {
        const std::int32_t n = a[1].token;
        std::printf("[dialog \"%s\": choose from", a[0].str.c_str());
        for (std::int32_t i = 0; i < n && 2 + static_cast<std::size_t>(i) < a.size(); ++i)
            std::printf(" %d=%s", i + 1, a[2 + static_cast<std::size_t>(i)].str.c_str());
        std::printf("]\n");
        std::vector<std::int32_t> chosen(static_cast<std::size_t>(std::max(0, n)), 0);
        if (const auto s = in.line("  item numbers (none): ")) {
            std::istringstream ss(*s);
            long k = 0;
            while (ss >> k)
                if (k >= 1 && k <= n) chosen[static_cast<std::size_t>(k - 1)] = 1;
        }
        w.token(0);
        for (std::int32_t c : chosen) w.token(c);
    } else if (ev.code == zblclient::code::kReadValue && a.size() >= 3) {
        std::printf("[dialog \"%s\": %d value(s)]\n", a[0].str.c_str(), a[1].token);
        for (std::size_t i = 3; i + 1 < a.size(); i += 2) {
            const Value& d = a[i + 1];
            if (d.type == Value::Type::Doubles) {
                const double def = d.doubles.empty() ? 0.0 : d.doubles[0];
                w.doubles({NumberOr(in.line("  " + a[i].str + " [" + Num(def) + "]: "), def)});
            } else {
                const auto s = in.line("  " + a[i].str + " [" + d.str + "]: ");
                w.counted((s ? *s : d.str) + "\n");
            }
        }
    } else if (ev.code == zblclient::code::kFrameBegin) {
        // The slider frame: valuesnames, defaults, minima, maxima, each as
        // name, extents, values (the names joined by line feeds).
        std::vector<std::string> names;
        std::vector<std::int32_t> ext{1};
        std::vector<float> def, lo, hi;
        for (std::size_t i = 1; i + 2 < a.size(); i += 3) {
            const std::string& m = a[i].str;
            if (m == "valuesnames") {
                std::istringstream ss(a[i + 2].str);
                for (std::string s; std::getline(ss, s);) names.push_back(s);
            } else if (m == "defaults") {
                ext = a[i + 1].longs;
                def = a[i + 2].floats;
            } else if (m == "minima") {
                lo = a[i + 2].floats;
            } else if (m == "maxima") {
                hi = a[i + 2].floats;
            }
        }
        std::printf("[dialog: %zu slider(s)]\n", def.size());
        for (std::size_t k = 0; k < def.size(); ++k) {
            std::string prompt = "  " + (k < names.size() ? names[k] : std::to_string(k + 1));
            if (k < lo.size() && k < hi.size())
                prompt += " (" + Num(lo[k]) + " .. " + Num(hi[k]) + ")";
            prompt += " [" + Num(def[k]) + "]: ";
            def[k] = static_cast<float>(NumberOr(in.line(prompt), def[k]));
        }
        w.longs({static_cast<std::int32_t>(ext.size())}).longs(ext).floats(def);
    }
    std::fflush(stdout);
    return w.bytes();
}

}  // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    bool quiet = false;
    std::string engine;
    int timeoutSec = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-v") {
            verbose = true;
        } else if (a == "-q") {
            quiet = true;
        } else if (a == "--engine" && i + 1 < argc) {
            engine = argv[++i];
        } else if (a == "--timeout" && i + 1 < argc) {
            char* end = nullptr;
            errno = 0;
            const long v = std::strtol(argv[++i], &end, 10);
            if (errno != 0 || *end != '\0' || v <= 0 || v > 86400) {
                Usage();
                return 2;
            }
            timeoutSec = static_cast<int>(v);
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            Usage();
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) files.push_back("-");
    if (engine.empty()) engine = DefaultEngine();

    zblclient::EngineOptions opt;
    opt.path = engine;
    // Scripts may run long; without --timeout the wait is generous.
    opt.timeoutMs = (timeoutSec > 0 ? timeoutSec : 3600) * 1000;
    zblclient::Engine e;
    if (!e.start(opt)) {
        std::fprintf(stderr, "zbl: %s\n", e.lastError().c_str());
        return 2;
    }

    Answers answers;
    answers.fromInput =
        std::none_of(files.begin(), files.end(), [](const std::string& f) { return f == "-"; });
    e.setDialogHandler(
        [&answers](const zblclient::Event& ev) { return AnswerDialog(answers, ev); });

    // The engine's diagnostics written since the last showing.
    std::size_t seen = 0;
    auto takeDiagnostics = [&]() {
        const std::string& all = e.stderrText();
        Diagnostics d = SplitDiagnostics(std::string_view(all).substr(seen));
        seen = all.size();
        return d;
    };
    auto showDiagnostics = [&](const std::string& text) {
        if (text.empty()) return;
        std::fflush(stdout);
        std::fputs(text.c_str(), stderr);
    };

    int status = 0;
    for (const std::string& name : files) {
        std::string script;
        if (!ReadAll(name, script)) {
            std::fprintf(stderr, "zbl: cannot read %s\n", name.c_str());
            status = 2;
            break;
        }
        if (script.empty()) continue;  // an empty text is not a script text
        zblclient::Transcript t = e.run(script);
        e.drain();
        const Diagnostics d = takeDiagnostics();
        MarkReportedErrors(t, d.errorsShown);
        for (const zblclient::Event& ev : t.events) {
            if (ev.kind == zblclient::Event::Kind::Text) {
                const std::string text = ForReading(ev.text);
                if (ev.error) {
                    std::fflush(stdout);
                    std::fputs(text.c_str(), stderr);
                    if (!text.empty() && text.back() != '\n') std::fputc('\n', stderr);
                } else {
                    std::fwrite(text.data(), 1, text.size(), stdout);
                }
            } else {
                if (ev.kind == zblclient::Event::Kind::Command) {
                    const std::string shown = Readable(ev);
                    std::fwrite(shown.data(), 1, shown.size(), stdout);
                }
                if (verbose && ev.kind != zblclient::Event::Kind::Done) {
                    std::fflush(stdout);
                    std::fprintf(stderr, "zbl: %s\n", ev.describe().c_str());
                }
            }
        }
        std::fflush(stdout);
        if (!quiet) showDiagnostics(d.rest);
        if (t.hasError()) status = 1;
        if (!t.completed) {
            if (!t.failure.empty()) {
                std::fprintf(stderr, "zbl: %s\n", t.failure.c_str());
                status = 2;
            }
            break;  // the engine has ended (quit, bye, or a failure)
        }
    }
    e.closeInput();
    const int code = e.wait();
    const Diagnostics last = takeDiagnostics();
    // When the engine failed, its last words are shown in any case.
    if (!quiet || code != 0) showDiagnostics(last.rest);
    if (code != 0) {
        std::fprintf(stderr, "zbl: the engine ended with code %d\n", code);
        if (status == 0) status = 2;
    }
    return status;
}
