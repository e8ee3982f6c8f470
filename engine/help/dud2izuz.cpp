// One converter run: options, reading, linking, the chosen outputs and the
// run log.
#include <optional>
#include <string>
#include <vector>

#include "helpconv.h"

namespace zbl::help {

namespace {

// The switches that choose outputs. -m3 and -simple live in the run instead and do not count in
// any(), so a run given only those has nothing to do.
struct Options {
    std::optional<bool> html;  // the value: with source code links (-fullhtml)
    bool ascii = false;
    bool latex = false;
    bool rtf = false;
    bool vertest = false;
    bool dump = false;
    bool any() const { return html || ascii || latex || rtf || vertest || dump; }
};

}  // namespace

int dodud2izuz(const std::vector<std::string>& words, const HelpDates* dates,
               HelpRunControl* control) {
    HelpRun run;
    if (dates != nullptr) run.dates = *dates;
    if (control != nullptr) run.makeDirs = control->makeDirs;
    // The result is not needed here: without a log Print writes nothing, the outputs are still
    // made, and CloseLog reports the missing log at the end.
    run.OpenLog("makehelp.log");

    Options opt;
    std::optional<std::string> dir;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.empty()) continue;
        if (w[0] != '-') {
            dir = w;
        } else if (w == "-html") {
            // Both HTML options set the same value, so the later one on the command line decides
            // about the links.
            opt.html = false;
        } else if (w == "-fullhtml") {
            opt.html = true;
        } else if (w == "-ascii") {
            opt.ascii = true;
        } else if (w == "-latex") {
            opt.latex = true;
        } else if (w == "-rtf") {
            opt.rtf = true;
        } else if (w == "-vertest") {
            opt.vertest = true;
        } else if (w == "-dump") {
            opt.dump = true;
        } else if (w == "-m3") {
            run.m3 = true;
        } else if (w == "-simple") {
            run.simple = true;
        }
    }
    // Points into dir, which must stay unchanged until the writers are done.
    const char* d = dir ? dir->c_str() : nullptr;

    run.ClearHeading();
    run.Print(2, "\r\nDUD2IZUZ v 2.1 (");
    run.Print(2, run.dates.buildDate);
    run.Print(2, ") \r\n\r\n");

    if (!opt.any()) {
        run.Print(2, "  Nothing to do!\r\n");
    } else {
        if (!run.simple) readhlp2(run, d);
        // Scripts are read second, and InsertEntry puts a newcomer ahead of equal names, so a
        // script's entry comes before a help source's entry of the same name and is the one
        // FindByName returns.
        readzbl(run, d);
        if (run.entries().empty()) {
            run.Print(2, "  Nothing to do!\r\n");
        } else {
            // Has to follow both readers, since see-also names may refer to entries from either,
            // and precede the writers, which read the keyword index it fills.
            linkall(run);
            if (opt.html) generatehtml(run, d, *opt.html);
            if (opt.rtf) generatertf(run);
            if (opt.latex) generatelatex(run, d);
            if (opt.ascii) generateascii(run, d);
            if (opt.vertest) generatevertest(run, d);
            if (opt.dump) generatedump(run);
            run.DeleteAll();
        }
    }
    run.Print(2, "\r\nGenerating helpsystem(s) finished\r\n\r\n");
    if (!run.CloseLog()) run.ret = kHelpNoLog;
    if (control != nullptr) control->notWritten = run.notWritten();
    return run.ret;
}

int dodud2izuz(int argc, char** argv) {
    std::vector<std::string> words;
    words.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    // A null argument becomes an empty word, which the option loop skips, so the positions of the
    // others are kept.
    for (int i = 0; i < argc; ++i) words.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return dodud2izuz(words);
}

}  // namespace zbl::help
