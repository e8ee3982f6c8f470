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

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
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

// Marks as errors the last one-piece text outputs not marked yet, one per
// error the engine reported and did not already get marked.
void MarkReportedErrors(zblclient::Transcript& t, int reported) {
    int marked = 0;
    for (const zblclient::Event& ev : t.events) marked += ev.error ? 1 : 0;
    for (auto it = t.events.rbegin(); it != t.events.rend() && marked < reported; ++it) {
        if (it->kind != zblclient::Event::Kind::Text || it->error || it->chunked) continue;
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
            } else if (verbose && ev.kind != zblclient::Event::Kind::Done) {
                std::fprintf(stderr, "zbl: %s\n", ev.describe().c_str());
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
