// zblpages: writes the terminal help pages that `zbl --help NAME` shows.
//
//   zblpages OUTDIR SOURCEDIR ...
//
// Every help source (*.hlp2) of the SOURCEDIRs is read and linked as the
// converter does it, then OUTDIR/<name>.txt receives its whole entry as plain
// text (helpterm.h) and OUTDIR/index.tsv one line per page: the page's name,
// a tab and its keywords. OUTDIR is created when missing; pages of an earlier
// run whose source is gone are removed.
//
// Exit status: 0 success, 1 a source could not be read or a page not
// written (the message names it), 2 a usage error.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "helpconv.h"
#include "helpterm.h"

namespace {

namespace fs = std::filesystem;

bool WriteText(const fs::path& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    f.close();
    if (f) return true;
    std::cerr << "zblpages: cannot write " << path.string() << "\n";
    return false;
}

// A page's file name holds letters, digits and underscores only.
bool PlainName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

// The results of every entry's examples as read, in entry order; the one
// blank that parts a result's tag from its first line is no part of it
// ("&exresult;   [texts ..." is a line indented by two).
std::vector<std::vector<zbl::help::HelpText>> ExampleResults(const zbl::help::HelpRun& run) {
    std::vector<std::vector<zbl::help::HelpText>> out;
    for (const auto& e : run.entries()) {
        std::vector<zbl::help::HelpText>& results = out.emplace_back();
        for (const zbl::help::HelpItem& ex : e->example) {
            zbl::help::HelpText r = ex.second;
            if (r && !r->empty() && ((*r)[0] == ' ' || (*r)[0] == '\t')) r->erase(0, 1);
            results.push_back(std::move(r));
        }
    }
    return out;
}

void RestoreExampleResults(zbl::help::HelpRun& run,
                           const std::vector<std::vector<zbl::help::HelpText>>& results) {
    for (std::size_t i = 0; i < run.entries().size() && i < results.size(); ++i) {
        std::vector<zbl::help::HelpItem>& examples = run.entries()[i]->example;
        for (std::size_t k = 0; k < examples.size() && k < results[i].size(); ++k)
            examples[k].second = results[i][k];
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: zblpages OUTDIR SOURCEDIR ...\n";
        return 2;
    }
    const fs::path out = argv[1];
    std::vector<fs::path> sources;
    for (int i = 2; i < argc; ++i) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(argv[i], ec))
            if (e.path().extension() == ".hlp2") sources.push_back(e.path());
        if (ec) {
            std::cerr << "zblpages: cannot read " << argv[i] << ": " << ec.message() << "\n";
            return 1;
        }
    }
    std::sort(sources.begin(), sources.end());

    zbl::help::HelpRun run;
    for (const fs::path& p : sources) zbl::help::readhlp2file(run, p.string(), p.string());
    if (run.entries().size() != sources.size()) {
        std::cerr << "zblpages: of " << sources.size() << " help sources, " << run.entries().size()
                  << " give a page\n";
        return 1;
    }
    // Linking takes the leading blanks off every line of an example's
    // result; the terminal page shows the printed output as it was written.
    const std::vector<std::vector<zbl::help::HelpText>> results = ExampleResults(run);
    zbl::help::linkall(run);
    RestoreExampleResults(run, results);

    std::error_code ec;
    fs::create_directories(out, ec);
    for (const auto& e : fs::directory_iterator(out, ec))
        if (e.path().extension() == ".txt") fs::remove(e.path(), ec);
    std::string index;
    bool ok = true;
    for (const auto& e : run.entries()) {
        if (!PlainName(*e->filename)) {
            std::cerr << "zblpages: no page for the file name \"" << *e->filename << "\"\n";
            ok = false;
            continue;
        }
        ok = WriteText(out / (*e->filename + ".txt"), zbl::help::TerminalPage(*e)) && ok;
        index += zbl::help::TerminalIndexLine(*e);
    }
    ok = WriteText(out / "index.tsv", index) && ok;
    return ok ? 0 : 1;
}
