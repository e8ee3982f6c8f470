// The launcher lauvika: reads its settings, lists the installed e-books and
// runs the start dialog on the terminal. Built twice: lauvika (the full
// build) and lauvika_plain (LAUVIKA_PLAIN: no e-book list, Setup only
// closes).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "actions.h"
#include "books.h"
#include "dialog.h"
#include "settings.h"
#include "terminal.h"
#include "z4shell.h"
#include "z4system.h"

namespace lauvika {

#ifdef LAUVIKA_PLAIN
constexpr Build kBuild = Build::kPlain;
#else
constexpr Build kBuild = Build::kFull;
#endif

// Delivers what the dialog wrote; status, or 2 with a line on standard
// error when standard output could not take it all (a full disk, a closed
// pipe): the person saw no dialog. The line names the cause only when the
// last flush or the close failed here; a write that failed during the
// dialog left no cause behind (errno has been reused since), and none is
// made up.
int CloseStdout(int status) {
    errno = 0;
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good();
    int err = errno;
    const bool closed = std::fclose(stdout) == 0;
    if (err == 0) err = errno;
    if (flushed && closed) return status;
    if (err != 0) {
        std::fprintf(stderr, "lauvika: cannot write standard output: %s\n", std::strerror(err));
    } else {
        std::fputs("lauvika: cannot write standard output\n", stderr);
    }
    return 2;
}

constexpr const char kUsage[] =
    "usage: lauvika\n"
    "Shows the start dialog on the terminal: the installed e-books, the start page\n"
    "and Setup, chosen with a key. The settings are read from lauvika.ini beside\n"
    "the program. Options:\n"
    "  -h, --help  this text\n";

int launcherMain(int argc, char** argv) {
    // The dialog takes no arguments: help is printed, anything else refused
    // before a dialog opens.
    if (argc > 1) {
        const std::string a = argv[1];
        if ((a == "-h" || a == "--help") && argc == 2) {
            std::fputs(kUsage, stdout);
            return CloseStdout(0);
        }
        std::fprintf(stderr, "lauvika: takes no argument but -h or --help\n%s", kUsage);
        return 2;
    }
    std::string program = z4modulepath();
    if (program.empty() && argc > 0) program = argv[0];
    const std::string dir = ProgramDirectory(program);
    Launcher launcher(ReadSettings(dir + "lauvika.ini", kBuild), dir, z4shellexecute, z4messagebox);
    StartDialog dialog(launcher, kBuild == Build::kFull ? ScanBooks(dir) : std::vector<Book>{},
                       kBuild);
    const int status = RunTerminal(dialog, std::cin, std::cout);
    return CloseStdout(status);
}

}  // namespace lauvika

int main(int argc, char** argv) {
    return lauvika::launcherMain(argc, argv);
}
