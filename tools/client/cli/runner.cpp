#include "runner.h"

#include <cstdio>

namespace zblcli {

using zblclient::Event;

namespace {

// CR LF (and a CR before CR LF, as text arrays arrive) becomes LF.
std::string ForReading(std::string_view text) {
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

void ToStderr(const std::string& text) {
    if (text.empty()) return;
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

Runner::Runner(zblclient::Engine& engine, RunOptions options, Answers& answers)
    : engine_(engine), options_(options) {
    engine_.setDialogHandler([&answers](const Event& ev) { return AnswerDialog(answers, ev); });
}

void Runner::takeDiagnostics(bool all) {
    if (engine_.stderrText().empty() && !all) return;
    std::string lines = diagnostics_.feed(engine_.takeStderr());
    if (all) lines += diagnostics_.rest();
    if (!options_.quiet) ToStderr(locations_.name(ForReading(lines)));
}

bool Runner::showText(const Event& ev) {
    // The error mark, if any, was written before the text: it is waiting.
    engine_.drain();
    takeDiagnostics(false);
    std::string text = locations_.name(ForReading(ev.text));
    // An unmarked text with an error location line is taken for an error too.
    const bool marked = diagnostics_.isError(ev.at);
    if (marked || zblclient::LooksLikeError(ev.text)) {
        if (!text.empty() && text.back() != '\n') text += '\n';
        ToStderr(text);
        return true;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return false;
}

void Runner::showEvent(const Event& ev) {
    if (ev.kind == Event::Kind::Command) {
        const std::string shown = Readable(ev);
        std::fwrite(shown.data(), 1, shown.size(), stdout);
    }
    if (options_.verbose) ToStderr("zbl: " + ev.describe() + "\n");
}

Outcome Runner::run(std::string_view text, const std::string& name, int firstLine) {
    locations_.sent(text, name, firstLine);
    Outcome out;
    if (!engine_.sendScript(text)) {
        out.ending = Outcome::Ending::Failed;
        out.failure = engine_.lastError();
        return out;
    }
    Event ev;
    for (;;) {
        if (!engine_.next(ev)) {
            out.ending = engine_.timedOut() || !engine_.failure().empty()
                             ? Outcome::Ending::Failed
                             : Outcome::Ending::EngineEnded;
            out.failure = engine_.timedOut() ? engine_.lastError() : engine_.failure();
            break;
        }
        if (ev.kind == Event::Kind::Done) break;
        out.output = true;
        if (ev.kind == Event::Kind::Text) {
            if (showText(ev)) out.error = true;
        } else {
            showEvent(ev);
        }
        takeDiagnostics(false);
        // Output waits in the buffer only while more is already here.
        if (engine_.unreadBytes() == 0) std::fflush(stdout);
    }
    std::fflush(stdout);
    engine_.drain();
    takeDiagnostics(true);
    return out;
}

void Runner::finish(bool force) {
    const bool quiet = options_.quiet;
    options_.quiet = quiet && !force;
    takeDiagnostics(true);
    options_.quiet = quiet;
}

}  // namespace zblcli
