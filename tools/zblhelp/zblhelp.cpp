// zblhelp: runs the help converter from the command line.
//
//   zblhelp OPTION ... [DIR | FILE.hlp2 | FILE.zbl]
//
// The options are those of one converter run ("-html", "-fullhtml",
// "-ascii", "-latex", "-rtf", "-vertest", "-dump", "-m3", "-simple"), at
// least one of them an output; the argument is a help tree (a directory with
// the subdirectories "hlp2", "lib" and "help"), one help source or one
// script. Anything else is a usage error: an unknown option, a second
// argument, an argument that is neither an existing directory nor an existing
// help source or script, or no output option. The output directories are
// created when missing. The run log "makehelp.log" is written to the current
// directory.
//
// Exit status: 0 success; 1 the run log could not be created; 2 a usage
// error or serious errors in the sources (an entry without file name); 3 an
// output file, or the usage on standard output, could not be written. On a failure of the run the
// reason and the run log's path are written to standard error.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "helpconv.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kNotWritten = 3;

constexpr const char kUsage[] =
    "usage: zblhelp OPTION ... [DIR | FILE.hlp2 | FILE.zbl]\n"
    "Converts help sources (DIR/hlp2/*.hlp2) and the help headers of scripts\n"
    "(DIR/lib/*.zbl) into help pages; without DIR the current directory's hlp2/\n"
    "and lib/ are read and the pages written below help/.\n"
    "  -html      HTML pages and their indexes into DIR/help\n"
    "  -fullhtml  the same with each script's source\n"
    "  -ascii     text pages (the usage card) into DIR/help/text\n"
    "  -latex     DIR/overview.tex\n"
    "  -vertest   DIR/vertestn.zbl, every example as one script\n"
    "  -dump      dud2izuz.dmp, every field of every entry\n"
    "  -rtf       accepted, writes nothing\n"
    "  -m3        without DIR, read and write the current directory itself\n"
    "  -simple    scripts only, no index pages\n"
    "  -h, --help this text\n"
    "A single FILE.hlp2 or FILE.zbl gives its page in the directory of the setting\n"
    "ZBL4OUTHELP. Output directories are created when missing. The run log\n"
    "makehelp.log is written to the current directory.\n"
    "Exit status: 0 done, 1 the run log could not be created, 2 a usage error or\n"
    "serious errors in the sources, 3 an output file (or this text) could not be\n"
    "written.\n";

bool IsOption(std::string_view w) {
    for (const char* o : {"-html", "-fullhtml", "-ascii", "-latex", "-rtf", "-vertest", "-dump",
                          "-m3", "-simple"}) {
        if (w == o) return true;
    }
    return false;
}

bool IsOutputOption(std::string_view w) {
    return IsOption(w) && w != "-m3" && w != "-simple";
}

int UsageError(const std::string& why) {
    std::cerr << "zblhelp: " << why << "\n" << kUsage;
    return kUsageError;
}

// Writes the usage to standard output; 0, or kNotWritten with the reason
// on standard error when it could not all be delivered (a full disk, a
// closed pipe).
int WriteUsage() {
    errno = 0;
    const std::size_t size = sizeof kUsage - 1;
    bool ok = std::fwrite(kUsage, 1, size, stdout) == size;
    ok = std::fflush(stdout) == 0 && ok;
    ok = std::fclose(stdout) == 0 && ok;
    if (ok) return 0;
    std::fprintf(stderr, "zblhelp: cannot write standard output: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return kNotWritten;
}

// True when the argument names what a run can read: a directory, or an
// existing help source or script.
bool IsReadableArgument(const std::string& arg) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(arg, ec);
    if (ec) return false;
    if (std::filesystem::is_directory(st)) return true;
    return std::filesystem::is_regular_file(st) &&
           (zbl::help::ishelp2(arg) || zbl::help::ismacro(arg));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words{std::string()};
    bool output = false;
    int arguments = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string w = argv[i];
        if (w == "-h" || w == "--help") return WriteUsage();
        if (!w.empty() && w[0] == '-') {
            if (!IsOption(w)) return UsageError("unknown option '" + w + "'");
            output = output || IsOutputOption(w);
        } else {
            if (++arguments > 1) return UsageError("more than one help tree or file: '" + w + "'");
            if (!IsReadableArgument(w)) {
                return UsageError("'" + w +
                                  "' is neither a directory nor a help source (.hlp2) or script "
                                  "(.zbl)");
            }
        }
        words.push_back(w);
    }
    if (argc < 2) {
        std::cerr << kUsage;
        return kUsageError;
    }
    if (!output) return UsageError("no output option given");

    zbl::help::HelpRunControl control;
    control.makeDirs = true;
    const int ret = zbl::help::dodud2izuz(words, nullptr, &control);
    if (ret == zbl::help::kHelpOk && control.notWritten == 0) return 0;

    std::error_code ec;
    std::filesystem::path log = std::filesystem::absolute("makehelp.log", ec);
    if (ec) log = "makehelp.log";
    std::string what;
    int status = ret;
    if (ret == zbl::help::kHelpNoLog) {
        what = "could not open";
    } else if (ret == zbl::help::kHelpNoFilename) {
        what = "serious errors, please check";
    } else if (ret != zbl::help::kHelpOk) {
        what = "unknown error, please check";
    } else {
        what = std::to_string(control.notWritten) + (control.notWritten == 1 ? " file" : " files") +
               " could not be written, see";
        status = kNotWritten;
    }
    std::cerr << "zblhelp: " << what << " '" << log.string() << "'\n";
    return status;
}
