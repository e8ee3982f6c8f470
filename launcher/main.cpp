// The launcher lauvika: reads its settings, lists the installed e-books and
// runs the start dialog on the terminal. Built twice: lauvika (the full
// build) and lauvika_plain (LAUVIKA_PLAIN: no e-book list, Setup only
// closes).
#include <iostream>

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

int launcherMain(int argc, char** argv) {
    std::string program = z4modulepath();
    if (program.empty() && argc > 0) program = argv[0];
    const std::string dir = ProgramDirectory(program);
    Launcher launcher(ReadSettings(dir + "lauvika.ini", kBuild), dir, z4shellexecute, z4messagebox);
    StartDialog dialog(launcher, kBuild == Build::kFull ? ScanBooks(dir) : std::vector<Book>{},
                       kBuild);
    return RunTerminal(dialog, std::cin, std::cout);
}

}  // namespace lauvika

int main(int argc, char** argv) {
    return lauvika::launcherMain(argc, argv);
}
