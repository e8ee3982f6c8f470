// zblhelp: runs the help converter from the command line.
//
//   zblhelp [OPTION ...] [DIR | FILE.hlp2 | FILE.zbl ...]
//
// The words are those of one converter run: the options "-html", "-fullhtml",
// "-ascii", "-latex", "-rtf", "-vertest", "-dump", "-m3" and "-simple" (other
// words beginning with "-" are ignored), and the directory argument (a help
// tree with the subdirectories "hlp2", "lib" and "help", one help source or
// one script; of several, the last counts). The run log "makehelp.log" is
// written to the current directory.
//
// Exit status: the run's result, 0 success, 1 the run log could not be
// created, 2 serious errors (an entry without file name). On a failure the
// reason and the run log's path are written to standard error.

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "helpconv.h"

int main(int argc, char** argv) {
    std::vector<std::string> words{std::string()};
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    const int ret = zbl::help::dodud2izuz(words);
    if (ret == zbl::help::kHelpOk) return 0;

    std::error_code ec;
    std::filesystem::path log = std::filesystem::absolute("makehelp.log", ec);
    if (ec) log = "makehelp.log";
    const char* what = ret == zbl::help::kHelpNoLog        ? "could not open"
                       : ret == zbl::help::kHelpNoFilename ? "serious errors, please check"
                                                           : "unknown error, please check";
    std::cerr << "zblhelp: " << what << " '" << log.string() << "'\n";
    return ret;
}
