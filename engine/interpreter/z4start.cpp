#include "z4start.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "diag.h"
#include "diagnostic.h"
#include "directory.h"
#include "filesearch.h"
#include "function.h"
#include "membudget.h"
#include "globlist.h"
#include "z4dir.h"
#include "z4proc.h"
#include "zblcatalog.h"
#include "zblerror.h"
#include "zblhooks.h"
#include "macrotext.h"
#include "tokenlist.h"
#include "variable.h"
#include "zblstart.h"
#include "zformat.h"

namespace zbl {

const char programId[] = "Zorbel version 4.6\r\n";

namespace {

bool IsWordSeparator(char c) {
    return c == ' ' || c == ',' || c == '\t' || c == '\n';
}

int alreadyInvoked = 0;

// Steps of the interpreter's start-up whose pieces come with later parts of
// the engine. Each stays empty until its piece exists.

// The object lists (objList/globObjList, constList, displayList), the
// procedure and command vectors (funList, macList), the parser's scratch
// lists (tmparg, seltmp, ctmp) and the procedure-source recorder (origmtp).
void CreateGlobalLists() {
    CreateObjectLists();
    InstallVariableAccess();
    IdleRecorder();
}
// The built-in command table, sorted by name (the command library's step).
void InstallFunctions() {
    if (installFunctionsHook != nullptr) installFunctionsHook();
}
// The built-in constants pi, eh, NaN and Inf (the command library's step).
void InstallObjects() {
    if (installObjectsHook != nullptr) installObjectsHook();
}

}  // namespace

std::vector<std::string> make_arg(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsWordSeparator(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !IsWordSeparator(line[i])) ++i;
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

std::string JoinCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        if (!line.empty()) line += ' ';
        line += argv[i];
    }
    return line;
}

void SetBuiltinDefaults(Properties& store) {
    store.setProperty("system", "i686-pc-cygwin32", 1);
    store.setProperty("os", "windows", 1);
    store.setProperty("build", StrPrintf("%i", 77).c_str(), 1);
    store.setProperty("builddate", "Jan 21 2003", 1);
    for (const char* key : {"system", "os", "build", "builddate"}) store.protectProperty(key);
    store.setProperty("outheadline", "\r\nContents of %s\r\n\r\n", 1);
    store.setProperty("outlayerline", "[,,%li,%li,%li,%li,%li,%li]\r\n", 1);
    store.setProperty("outlineno", "[%*li,] ", 1);
    store.setProperty("outmaxdata", "2048", 1);
    store.setProperty("outputformat", "% 8.5g", 1);
    store.setProperty("outputstringformat", "\"%s\"", 1);
    store.setProperty("browser", "netscape", 1);
    store.setProperty("startup", "startup.zbl", 1);
    store.setProperty("logfile", "zorbel.log", 1);
    // The double next above 2^-53.
    double eps = std::nextafter(std::ldexp(1.0, -53), 1.0);
    store.setProperty("machineeps", StrPrintf("%20.16g", eps).c_str(), 1);
    store.protectProperty("machineeps");
}

std::string SettingsFilePath(const std::string& cwd, const std::string& name) {
    bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\');
    if (absolute || name.find(':') != std::string::npos || cwd.empty()) return name;
    return cwd + "/" + name;
}

SettingsOutcome LoadCommandLineSettings(Properties& store, const std::vector<std::string>& words,
                                        const std::string& cwd) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "-v") return SettingsOutcome::kPrintVersion;
        if (words[i] == "-ini") {
            if (i + 1 >= words.size()) return SettingsOutcome::kMissingIniArgument;
            ++i;
            store.load(SettingsFilePath(cwd, words[i]).c_str());
        }
    }
    return SettingsOutcome::kContinue;
}

void ProtectLocationKeys(Properties& store) {
    static constexpr const char* kKeys[] = {
        "zbl4nethome", "zbl4netlib",  "zbl4netdata", "zbl4nethelp", "zbl4netdll",
        "zbl4netprog", "zbl4nettemp", "zbl4syshome", "zbl4syslib",  "zbl4sysdata",
        "zbl4syshelp", "zbl4sysdll",  "zbl4sysprog", "zbl4systemp", "zbl4home"};
    for (const char* key : kKeys) store.protectProperty(key);
}

SettingsOutcome InitializeSettings(Properties& store, Z4DirTable& table,
                                   const std::vector<std::string>& words, const Z4DirEnv& env) {
    SetBuiltinDefaults(store);
    SettingsOutcome outcome = LoadCommandLineSettings(store, words, env.cwd);
    if (outcome != SettingsOutcome::kContinue) return outcome;
    store.load(SettingsFilePath(env.cwd, kSettingsFileName).c_str());
    initdirectories(store, table, env);
    ProtectLocationKeys(store);
    return SettingsOutcome::kContinue;
}

void InitializeProperties(const std::vector<std::string>& words) {
    switch (InitializeSettings(property, z4dir, words, CurrentDirEnv())) {
        case SettingsOutcome::kPrintVersion:
            std::fputs(programId, stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            std::exit(0);
        case SettingsOutcome::kMissingIniArgument:
            WriteDiagnostic("missing argument for -ini\n");
            std::exit(1);
        case SettingsOutcome::kContinue:
            break;
    }
    if (const auto mib = property.getProperty("maxmemory"))
        SetMemoryBudgetFromSetting(mib->c_str());
    ArmRefusalSwitch();
}

void SetLogfileName(const char* name) {
    if (name != nullptr) property.setProperty("logfile", name, 1);
}

void NewHandler() {
    // Out of memory: format on the stack and write without further
    // allocation.
    char line[512];
    int n = std::snprintf(line, sizeof line, "In %s line %d\n", CurrentMacro ? CurrentMacro : "",
                          static_cast<int>(CurrentLine()));
    if (n > 0) z4writeerr(line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
    static const char kNoMemory[] = "Error in new: No memory left\n";
    z4writeerr(kNoMemory, sizeof kNoMemory - 1);
    n = std::snprintf(line, sizeof line, "Zorbel(%d) goes down ...\n", z4getpid());
    if (n > 0) z4writeerr(line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
    std::exit(1);
}

void InitializeInterpreter() {
    if (alreadyInvoked) {
        WriteDiagnostic("ERROR:  InitializeInterpreter already called. Ignored!\n");
        return;
    }
    zbl4parsefile.clear();
    docheck = 1;
    std::set_new_handler(NewHandler);
    z4catchinterrupt(InterruptHandler);
    // Error texts and the out-of-memory message name the line of the token
    // at the parser's cursor.
    InstallTokenListHooks();
    opendatafileHook = SearchDataFile;  // data files of the array library: the directory search
    datafileNoteHook = DataFileSearchNote;
    CreateGlobalLists();
    InstallFunctions();
    InstallObjects();
    InitializeErrorList();
    CurrentMacro = "CommandLine";

    std::vector<std::string> tried;
    std::optional<std::string> parseFile = xtmpnam(&tried);
    if (!parseFile) {
        const std::string message = NoTemporarySpaceMessage(tried);
        WriteDiagnostic(message + "\n");
        std::exit(1);
    }
    // Every text is scanned from memory, so nothing needs the file itself:
    // it shows that temporary files can be made, and is removed at once, so
    // that no run leaves it behind, however the process ends (a client that
    // kills it included).
    z4unlink(parseFile->c_str());

    InitializeZblArray();
    alreadyInvoked = 1;
}

void Z4Start(const std::vector<std::string>& words) {
    InitializeProperties(words);
    property.dump();
    InitializeInterpreter();
}

void ZorbelMain(int argc, char** argv) {
    std::vector<std::string> words = make_arg(JoinCommandLine(argc, argv));
    // The error-marks word is the client's request, not one of the words the
    // trace switch counts.
    vmkdebug = TraceSwitchForWords(static_cast<std::size_t>(std::count_if(
        words.begin(), words.end(), [](const std::string& w) { return w != kErrorMarksWord; })));
    Z4Start(words);
    StartZorbel(words);
}

}  // namespace zbl
