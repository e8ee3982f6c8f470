#include "show.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <vector>

#include "helppage.h"

namespace zblcli {

namespace code = zblclient::code;
using zblclient::Event;
using zblclient::Value;

namespace {

// At most this many points, labels or elements of one data set are listed.
constexpr std::size_t kListed = 20;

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

// "colour #RRGGBB style S size Z" of one attribute word: the layout of the
// show commands (colour, style, size from the top) or of the framed
// matrices (style and size on top of the colour).
std::string WordText(std::int32_t w, bool showLayout) {
    const auto u = static_cast<std::uint32_t>(w);
    const unsigned s = showLayout ? (u >> 4) & 0xF : (u >> 28) & 0xF;
    const unsigned z = showLayout ? u & 0xF : (u >> 24) & 0xF;
    return "colour " + Hex6(w, showLayout) + " style " + std::to_string(s) + " size " +
           std::to_string(z);
}

// The arguments of an event, read with neutral values where one is missing.
struct Args {
    const std::vector<Value>& a;
    std::int32_t tok(std::size_t i) const { return i < a.size() ? a[i].token : 0; }
    std::vector<std::int32_t> longs(std::size_t i) const {
        return i < a.size() ? a[i].longs : std::vector<std::int32_t>{};
    }
    std::string str(std::size_t i) const { return i < a.size() ? a[i].str : std::string(); }
};

std::string Cell(const std::vector<std::int32_t>& h) {
    if (h.size() < 3) return "?";
    return "display " + std::to_string(h[0]) + " cell " + std::to_string(h[1]) + "," +
           std::to_string(h[2]);
}

std::string Size(const std::vector<std::int32_t>& s) {
    return s.size() == 2 ? std::to_string(s[0]) + " x " + std::to_string(s[1]) : "?";
}

// Extents up to the last one that is not 1 (at least two).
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

// 10008 and 10009: a display created, a show into one of its cells.
std::string ShowDisplay(const Event& ev) {
    const Args x{ev.args};
    if (ev.code == code::kCreateDisplay)
        return "[display " + std::to_string(x.tok(0)) + " created: " + std::to_string(x.tok(1)) +
               " x " + std::to_string(x.tok(2)) + " cells]\n";
    const auto h = x.longs(0);
    return "[show in " + Cell(h) + " of \"" + x.str(1) +
           "\": " + std::to_string(h.size() > 3 ? h[3] : 0) + " data set(s), " +
           std::to_string(h.size() > 4 ? h[4] : 2) + "-D]\n";
}

// 10010: a text column or the points of a data set; nothing for adddata,
// whose matrices follow as commands of their own.
std::string ShowDataPart(const Event& ev) {
    const auto& a = ev.args;
    const Args x{a};
    if (a.empty()) return "";
    std::string out;
    if (x.tok(0) == 2) {
        out = "  [text column of " + std::to_string(x.tok(1)) + "]\n";
        for (std::size_t i = 2; i < a.size() && i < 2 + kListed; ++i)
            out += "    " + a[i].str + "\n";
        return out;
    }
    const std::size_t n = static_cast<std::size_t>(std::max(0, x.tok(1)));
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

// 10012 and 10020: a line through points of the data set, its labels.
std::string ShowLinesAndLabels(const Event& ev) {
    const Args x{ev.args};
    std::string out;
    if (ev.code == code::kPolyline) {
        out = "  [line through points";
        // Appended in two steps: GCC 12 warns wrongly (-Wrestrict) on
        // " " + std::to_string(p).
        for (std::int32_t p : x.longs(2)) {
            out += ' ';
            out += std::to_string(p);
        }
        return out + ", " + WordText(x.tok(1), true) + "]\n";
    }
    out = "  [labels]\n";
    const auto& a = ev.args;
    for (std::size_t i = 0; i + 1 < a.size() && i / 2 < kListed; i += 2)
        out += "    \"" + a[i].str + "\" " + WordText(a[i + 1].token, true) + "\n";
    return out;
}

// 11000, 11010, 11011, 11020, 11021: the framed commands; adddata and its
// named matrices with their attribute words (the slider dialog shows itself).
std::string ShowFramed(const Event& ev) {
    const auto& a = ev.args;
    const Args x{a};
    std::string out;
    switch (ev.code) {
        case code::kFrameBegin: {
            if (x.str(0) != "adddata") return "";
            const auto h = x.longs(1);
            return "[add data to " + Cell(h) + " of \"" + x.str(2) +
                   "\": " + std::to_string(h.size() > 3 ? h[3] : 0) + " part(s)]\n";
        }
        case code::kNumMatrix:
        case code::kTextMatrix: {
            if (a.size() < 2) return "";
            const bool numeric = ev.code == code::kNumMatrix;
            out = std::string("  [") + (numeric ? "matrix " : "texts ") + a[0].str + ": " +
                  Extents(a[1].longs) + "]";
            if (!numeric)
                for (std::size_t i = 2; i < a.size() && i < 2 + kListed; ++i)
                    out += " \"" + a[i].str + "\"";
            return out + "\n";
        }
        default: {  // the matrix ends with their attribute words
            const auto w = x.longs(0);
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
    }
}

// 10100 .. 10107: the plot options of a cell.
std::string ShowPlotOption(const Event& ev) {
    const Args x{ev.args};
    switch (ev.code) {
        case code::kPlotOptions:
            return "[plot options of " + Cell(x.longs(0)) + "]\n";
        case code::kOptTitle:
            return "  title \"" + x.str(0) + "\"\n";
        case code::kOptDisplaySize:
            return "  display size " + Size(x.longs(0)) + "\n";
        case code::kOptXAxis:
        case code::kOptYAxis:
        case code::kOptZAxis:
            return std::string("  ") + "xyz"[ev.code - code::kOptXAxis] + " axis " +
                   (x.tok(0) ? "shown" : "hidden") + "\n";
        default:  // the axis labels
            return std::string("  ") + "xy"[ev.code - code::kOptXLabel] + " label \"" + x.str(0) +
                   "\"\n";
    }
}

// 10200 .. 10202: the window's size and its axes.
std::string ShowWindow(const Event& ev) {
    if (ev.code == code::kWindowSize) return "[window size " + Size(Args{ev.args}.longs(0)) + "]\n";
    return ev.code == code::kAxesOn ? "[axes on]\n" : "[axes off]\n";
}

}  // namespace

std::string Readable(const Event& ev) {
    switch (ev.code) {
        case code::kCreateDisplay:
        case code::kDisplayHeader:
            return ShowDisplay(ev);
        case code::kDataPart:
            return ShowDataPart(ev);
        case code::kPolyline:
        case code::kLabels:
            return ShowLinesAndLabels(ev);
        case code::kFrameBegin:
        case code::kNumMatrix:
        case code::kTextMatrix:
        case code::kNumMatrixEnd:
        case code::kTextMatrixEnd:
            return ShowFramed(ev);
        case code::kPlotOptions:
        case code::kOptTitle:
        case code::kOptDisplaySize:
        case code::kOptXAxis:
        case code::kOptYAxis:
        case code::kOptZAxis:
        case code::kOptXLabel:
        case code::kOptYLabel:
            return ShowPlotOption(ev);
        case code::kWindowSize:
        case code::kAxesOn:
        case code::kAxesOff:
            return ShowWindow(ev);
        default:
            return "";
    }
}

// ---- answering dialogs ----

namespace {

// The control bytes that pass in a dialog's texts, as in printed text data.
constexpr std::string_view kDialogControls = "\n\t";

// A text of the engine's dialog as zbl shows it (Answers::terminalOutput).
std::string Shown(const Answers& in, std::string_view text) {
    return in.terminalOutput ? VisibleControls(text, kDialogControls) : std::string(text);
}

}  // namespace

std::optional<std::string> Answers::line(const std::string& prompt) {
    if (!ended && interrupted && interrupted()) ended = true;
    if (ended) return std::nullopt;
    std::optional<std::string> s;
    if (read) {
        std::fflush(stdout);
        s = read(prompt);
    } else {
        std::fputs(prompt.c_str(), stdout);
    }
    if (interrupted && interrupted()) {
        // The line typed so far is no answer.
        ended = true;
        std::fputc('\n', stdout);
        return std::nullopt;
    }
    if (s && !s->empty() && s->back() == '\r') s->pop_back();
    const bool none = !s || s->empty();
    if (none || echo) std::fputs(none ? "(default)\n" : (Shown(*this, *s) + "\n").c_str(), stdout);
    if (none) return std::nullopt;
    return s;
}

namespace {

// A number typed by the person, or fallback for an empty or unreadable line.
double NumberOr(const std::optional<std::string>& s, double fallback) {
    if (!s) return fallback;
    char* end = nullptr;
    const double v = std::strtod(s->c_str(), &end);
    return end != s->c_str() ? v : fallback;
}

// 10016: title, n, the items; the answer is 0 and a flag per item.
void AnswerSelectItem(Answers& in, const std::vector<Value>& a, zblclient::WireWriter& w) {
    const std::int32_t n = a[1].token;
    std::printf("[dialog \"%s\": choose from", Shown(in, a[0].str).c_str());
    for (std::int32_t i = 0; i < n && 2 + static_cast<std::size_t>(i) < a.size(); ++i)
        std::printf(" %d=%s", i + 1, Shown(in, a[2 + static_cast<std::size_t>(i)].str).c_str());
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
}

// 10015: title, n, kind, then name and default pairs; a value per pair.
void AnswerReadValue(Answers& in, const std::vector<Value>& a, zblclient::WireWriter& w) {
    std::printf("[dialog \"%s\": %d value(s)]\n", Shown(in, a[0].str).c_str(), a[1].token);
    for (std::size_t i = 3; i + 1 < a.size(); i += 2) {
        const Value& d = a[i + 1];
        if (d.type == Value::Type::Doubles) {
            const double def = d.doubles.empty() ? 0.0 : d.doubles[0];
            w.doubles(
                {NumberOr(in.line("  " + Shown(in, a[i].str) + " [" + Num(def) + "]: "), def)});
        } else {
            const auto s = in.line("  " + Shown(in, a[i].str) + " [" + Shown(in, d.str) + "]: ");
            w.counted((s ? *s : d.str) + "\n");
        }
    }
}

// The slider frame: valuesnames, defaults, minima, maxima, each as name,
// extents, values (the names joined by line feeds); the answer is the
// extents and the chosen values.
void AnswerSliders(Answers& in, const std::vector<Value>& a, zblclient::WireWriter& w) {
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
        std::string prompt =
            "  " + (k < names.size() ? Shown(in, names[k]) : std::to_string(k + 1));
        if (k < lo.size() && k < hi.size()) prompt += " (" + Num(lo[k]) + " .. " + Num(hi[k]) + ")";
        prompt += " [" + Num(def[k]) + "]: ";
        def[k] = static_cast<float>(NumberOr(in.line(prompt), def[k]));
    }
    w.longs({static_cast<std::int32_t>(ext.size())}).longs(ext).floats(def);
}

}  // namespace

std::string AnswerDialog(Answers& in, const Event& ev) {
    zblclient::WireWriter w;
    const auto& a = ev.args;
    in.ended = false;
    if (ev.code == code::kSelectItem && a.size() >= 2) {
        AnswerSelectItem(in, a, w);
    } else if (ev.code == code::kReadValue && a.size() >= 3) {
        AnswerReadValue(in, a, w);
    } else if (ev.code == code::kFrameBegin) {
        AnswerSliders(in, a, w);
    }
    std::fflush(stdout);
    return w.bytes();
}

}  // namespace zblcli
