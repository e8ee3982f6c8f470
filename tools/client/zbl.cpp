// zbl: runs script files through the engine and shows what they print.
//
// Each FILE (or standard input for "-", or when there is none) goes to the
// engine as one script text; with no FILE and a terminal on standard input,
// zbl is interactive instead: it prompts, sends each statement as soon as it
// is complete and prints the answer before the next prompt (see
// cli/statements.h). Everything the engine sends is printed as it arrives
// (see cli/runner.h).
//
// Dialogs are answered from lines of standard input when every script comes
// from a file, from the terminal when interactive, and with their defaults
// otherwise.
//
// Exit status: 0 when no error was shown, 1 when an error was shown, 2 for a
// usage error, a file that cannot be read as a script, standard output that
// cannot be written, or when the engine could not be run or talked to, or
// ended unexpectedly or without answering (then the message names the file it
// was running and those it did not run). When quit or bye ended the engine
// during a file, one line on standard error says so and names the files not
// run; the status stays.
//
// Scripts are read from regular files and FIFOs only, and up to
// kMaxScriptBytes each, in text mode: CR LF ends a line, and the first 0x1A
// ends the text. A file that holds a NUL byte is not run (zbl names the
// line, runs no later file and exits 2); one whose text 0x1A ends before its
// last line runs up to it, and zbl names the line where it ended (the status
// and the later files are those of a file that ends there; see
// cli/scriptbytes.h). Descriptors 0, 1 and 2
// are opened on /dev/null when zbl is started without them, so that nothing
// else takes their numbers; a closed standard input stays one that cannot be
// read, and a closed standard output one that cannot be written (exit 2).
//
// An engine that closes its output or stops reading its input without
// ending is ended by zbl after kEndGraceMs; one that cannot be started is
// named with the reason before any file is read.
//
// The engine runs in the current directory, so that directory's Zorbel.ini
// applies.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "helppage.h"
#include "interactive.h"
#include "runner.h"
#include "scriptbytes.h"
#include "z4textfile.h"
#include "zblclient.h"

namespace {

constexpr const char kUsage[] = "usage: zbl [OPTION ...] [FILE ...]\n";

constexpr const char kOptions[] =
    "Runs each FILE (standard input for \"-\" or when none is given) through the engine.\n"
    "With no FILE and a terminal on standard input, statements are run as they are typed.\n"
    "  -h, --help         this list of options\n"
    "  --help NAME        the help page NAME (a command, or \"language\"), whatever its\n"
    "                     case; for an operator (~, |, .*, ...) that of the language;\n"
    "                     else the pages whose name or keywords hold the word NAME\n"
    "                     (whole words)\n"
    "  --version          the version of zbl\n"
    "  -q                 hide the engine's warnings and other diagnostics\n"
    "  -v                 show status texts and other protocol events on standard error\n"
    "  --engine PATH      the engine to run (before ZBL_ENGINE and the one beside zbl)\n"
    "  --timeout SECONDS  longest run of a statement typed, whatever it prints (it is\n"
    "                     then interrupted); given, also of each FILE's whole script\n"
    "                     (its run is then ended); the longest wait for the engine\n"
    "                     at any point and for what a FIFO sends (whole seconds from\n"
    "                     1 to 86400, default 3600)\n"
    "  --                 ends the options: every later word is a FILE\n"
    "The engine is the first of: --engine PATH, the environment variable ZBL_ENGINE,\n"
    "zorbelsrv in the directory of zbl.\n"
    "Exit status: 0 no error shown, 1 an error shown, 2 a usage error, a script that\n"
    "could not be read, output that could not be written, or an engine that could not\n"
    "be run, ended unexpectedly or sent what cannot be decoded.\n";

// Name under which standard input appears in locations and messages.
const std::string kStdinName = "<stdin>";

// The directory of this program.
std::string SelfDirectory() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    const std::string self(buf, static_cast<std::size_t>(n));
    const std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

// The terminal help pages installed with zbl.
std::string HelpDirectory() {
    return SelfDirectory() + "/../share/zorbel/help/page";
}

std::string FindEngine(const std::string& option) {
    if (!option.empty()) return option;
    if (const char* env = std::getenv("ZBL_ENGINE"); env != nullptr && *env != '\0') return env;
    return SelfDirectory() + "/zorbelsrv";
}

// The largest script zbl reads, and its name in messages.
constexpr std::size_t kMaxScriptBytes = std::size_t{64} << 20;
constexpr const char kMaxScriptName[] = "64 MiB";

// Why a file of this type is not read as a script; null when it is read.
const char* NotAScript(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a directory";
    if (!S_ISREG(mode) && !S_ISFIFO(mode)) return "it is not a regular file";
    return nullptr;
}

// Reads a script: standard input for "-", otherwise a regular file or a FIFO.
// A FIFO is opened without waiting for its writer; each wait for what it
// sends lasts at most timeoutSec. Returns why it could not be read; empty
// when it was.
std::string ReadScript(const std::string& name, int timeoutSec, std::string& text) {
    text.clear();
    int fd = STDIN_FILENO;
    bool fifo = false;
    if (name != "-") {
        // A device is refused before it is opened: opening one may block or act.
        struct stat st {};
        if (stat(name.c_str(), &st) != 0) return std::strerror(errno);
        if (const char* why = NotAScript(st.st_mode)) return why;
        fifo = S_ISFIFO(st.st_mode);
        do {
            fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (fifo ? O_NONBLOCK : 0));
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return std::strerror(errno);
        if (fstat(fd, &st) != 0 || NotAScript(st.st_mode) != nullptr ||
            S_ISFIFO(st.st_mode) != fifo) {
            close(fd);
            return "it changed while being opened";
        }
    }
    std::string why;
    char buf[65536];
    for (;;) {
        if (fifo) {
            // Without a writer a read would end at once: the wait is poll's,
            // which lasts until a writer has sent something or has gone.
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, timeoutSec * 1000);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                why = "nothing came from it within the timeout of " + std::to_string(timeoutSec) +
                      " s (--timeout)";
                break;
            }
        }
        const ssize_t got = read(fd, buf, sizeof buf);
        if (got < 0 && (errno == EINTR || (fifo && errno == EAGAIN))) continue;
        if (got < 0) {
            why = std::strerror(errno);
            break;
        }
        if (got == 0) break;
        if (text.size() + static_cast<std::size_t>(got) > kMaxScriptBytes) {
            why = std::string("it is larger than ") + kMaxScriptName +
                  ", the largest script zbl reads";
            break;
        }
        text.append(buf, static_cast<std::size_t>(got));
    }
    if (fd != STDIN_FILENO) close(fd);
    if (!why.empty()) text.clear();
    return why;
}

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed:
// otherwise the pipes to the engine would take those numbers, and standard
// input, output or error would be the engine's pipes. Standard input and
// output are opened the wrong way round (input for writing, output for
// reading), so that a read or write fails as one of a closed descriptor
// does (EBADF), and zbl reports it: a script that cannot be read is not
// taken for an empty one, output that goes nowhere is not delivered. False
// when one cannot be opened.
bool EnsureStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int null = open("/dev/null", fd == 1 ? O_RDONLY : O_WRONLY);
        if (null < 0) return false;
        if (null != fd) {
            const bool moved = dup2(null, fd) == fd;
            close(null);
            if (!moved) return false;
        }
    }
    return true;
}

struct Options {
    zblcli::RunOptions run;
    std::string engine;
    int timeoutSec = 3600;
    bool timeoutGiven = false;
    std::vector<std::string> files;
};

// Names what is wrong with the command line, then the usage; the status of a
// usage error.
int UsageError(const std::string& why) {
    std::fprintf(stderr, "zbl: %s\n%szbl -h lists the options\n", why.c_str(), kUsage);
    return 2;
}

// Writes text to standard output and flushes it; status, or 2 when it could
// not all be written (said here, and reported set).
int WriteStdout(const std::string& text, int status, bool& reported) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return status;
    std::fprintf(stderr, "zbl: cannot write standard output: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    reported = true;
    return 2;
}

// Parses the command line; an exit status when zbl is done with it.
std::optional<int> ParseOptions(int argc, char** argv, Options& o, bool& outputReported) {
    o.run.helpDir = HelpDirectory();
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (optionsEnded || a == "--") {
            // Every word after "--" is a file, also one that starts with '-'.
            if (optionsEnded) o.files.push_back(a);
            optionsEnded = true;
            continue;
        }
        if (a == "-v") {
            o.run.verbose = true;
        } else if (a == "-q") {
            o.run.quiet = true;
        } else if (a == "--engine" && i + 1 < argc) {
            o.engine = argv[++i];
            if (o.engine.empty())
                return UsageError("--engine needs the path of an engine, not \"\"");
        } else if (a == "--timeout" && i + 1 < argc) {
            char* end = nullptr;
            errno = 0;
            const long v = std::strtol(argv[++i], &end, 10);
            if (errno != 0 || *end != '\0' || v <= 0 || v > 86400) {
                return UsageError("--timeout takes whole seconds from 1 to 86400, not '" +
                                  zblcli::Visible(argv[i]) + "'");
            }
            o.timeoutSec = static_cast<int>(v);
            o.timeoutGiven = true;
        } else if (a == "--version") {
            std::printf("zbl %s\n", ZBL_VERSION);
            return 0;
        } else if (a == "--help" && i + 1 < argc) {
            // The page is written in one checked write, so that a failure
            // is named by its own errno.
            std::ostringstream page;
            const int status = zblcli::ShowHelp(HelpDirectory(), argv[i + 1], page, std::cerr);
            return WriteStdout(page.str(), status, outputReported);
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs(kOptions, stdout);
            return 0;
        } else if (a == "--engine" || a == "--timeout") {
            return UsageError("option " + a + " needs a value");
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("unknown option '" + zblcli::Visible(a) + "'");
        } else {
            o.files.push_back(a);
        }
    }
    return std::nullopt;
}

// The answers to dialogs: lines of standard input when it holds no script.
zblcli::Answers FileAnswers(const std::vector<std::string>& files) {
    zblcli::Answers a;
    if (std::find(files.begin(), files.end(), "-") != files.end()) return a;
    a.read = [](const std::string& prompt) -> std::optional<std::string> {
        std::fputs(prompt.c_str(), stdout);
        std::string s;
        if (!std::getline(std::cin, s)) return std::nullopt;
        return s;
    };
    return a;
}

// The name of a script file in messages: standard input is "<stdin>", and
// control bytes show as \xHH.
std::string Shown(const std::string& file) {
    return file == "-" ? kStdinName : zblcli::Visible(file);
}

// "; not run: NAME ..." for the files after index i; empty when there are none.
std::string NotRun(const std::vector<std::string>& files, std::size_t i) {
    std::string names;
    for (std::size_t k = i + 1; k < files.size(); ++k) names += " " + Shown(files[k]);
    return names.empty() ? names : "; not run:" + names;
}

// Says where a file holds a byte that ends its script, and the files after
// it, which are not run either.
void ReportStrayByte(const zblcli::StrayByte& b, const std::vector<std::string>& files,
                     std::size_t i) {
    const std::string msg = zblcli::DescribeStrayByte(b, Shown(files[i])) + NotRun(files, i);
    std::fprintf(stderr, "zbl: %s\n", msg.c_str());
}

// Runs the files one after the other; the status so far and, when the engine
// ended during one, its index (silent: before it sent anything for it;
// unread: before it read all of it).
int RunFiles(zblcli::Runner& runner, const std::vector<std::string>& files, int timeoutSec,
             std::optional<std::size_t>& endedAt, bool& silent, bool& unread) {
    int status = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& name = files[i];
        std::string script;
        if (const std::string why = ReadScript(name, timeoutSec, script); !why.empty()) {
            std::fprintf(stderr, "zbl: cannot read %s: %s%s\n", Shown(name).c_str(), why.c_str(),
                         NotRun(files, i).c_str());
            return 2;
        }
        const std::string shown = Shown(name);
        const std::optional<zblcli::StrayByte> stray = zblcli::FindStrayByte(script);
        if (stray && stray->byte == 0) {
            ReportStrayByte(*stray, files, i);
            return 2;
        }
        // Read in text mode, as the engine reads its own script files: CR LF
        // is a line end, so lines count as the file's lines.
        script.resize(zbl::z4textdecode(script.data(), script.size()));
        if (script.empty() && !stray) continue;  // an empty text is not a script text
        const zblcli::Outcome out =
            script.empty() ? zblcli::Outcome{} : runner.run(script, shown, 1);
        if (out.error) status = 1;
        if (stray && out.ending == zblcli::Outcome::Ending::Done) {
            // The text ends at its first 0x1A, as in text mode: no fault, but
            // what follows it did not run, and zbl says where it ended.
            std::fprintf(stderr, "zbl: %s\n", zblcli::DescribeStrayByte(*stray, shown).c_str());
        }
        if (out.ending == zblcli::Outcome::Ending::Failed) {
            std::fprintf(stderr, "zbl: %s (running %s)%s\n", out.failure.c_str(), shown.c_str(),
                         NotRun(files, i).c_str());
            endedAt = i;
            return 2;
        }
        if (out.ending == zblcli::Outcome::Ending::EngineEnded) {
            endedAt = i;  // quit or bye, or the engine died: the wait tells
            silent = !out.output;
            unread = out.unread;
            break;
        }
    }
    return status;
}

// How long an engine that has closed its output, or stopped reading its
// input, may take to end before zbl ends it.
constexpr int kEndGraceMs = 3000;

// What went wrong with the engine's end, given wait()'s code; empty when it
// exited with 0. done: the engine had closed its output or stopped reading.
std::string EngineEndMessage(const zblclient::Engine& e, int code, bool done) {
    if (e.killedByClient()) {
        if (e.inputLost())
            return "the engine stopped reading its input but did not end; zbl ended it";
        if (done) return "the engine closed its output but did not end; zbl ended it";
        return "the engine did not end after its input was closed; zbl ended it";
    }
    if (const int sig = e.endSignal(); sig != 0) {
        const char* abbrev = sigabbrev_np(sig);
        const char* what = strsignal(sig);
        return "the engine was ended by signal " + std::to_string(sig) + " (" +
               (abbrev != nullptr ? "SIG" + std::string(abbrev) + ": " : std::string()) +
               (what != nullptr ? what : "unknown") + ")";
    }
    if (code != 0) return "the engine ended unexpectedly with code " + std::to_string(code);
    return {};
}

// Reports an engine that ended (msg says how), with the file it was sent
// and those it did not run. unread: the engine ended before it read all of
// the file, so none of it ran (an engine that fails as it starts, such as
// one without temporary space, never reads it).
void ReportEngineEnd(std::string msg, const std::vector<std::string>& files,
                     std::optional<std::size_t> endedAt, bool unread) {
    if (endedAt)
        msg += (unread ? " before it read " : " while running ") + Shown(files[*endedAt]) +
               NotRun(files, *endedAt);
    std::fprintf(stderr, "zbl: %s\n", msg.c_str());
}

// What zbl says when quit or bye ended the engine during a file: the words
// end it while the engine reads the script, before any statement of it runs.
void ReportQuit(const std::vector<std::string>& files, std::size_t endedAt, bool silent) {
    const std::string name = Shown(files[endedAt]);
    const std::string msg = (silent ? "zbl: quit or bye ended the engine as it read " + name +
                                          ": none of its statements ran"
                                    : "zbl: quit or bye ended the engine while running " + name) +
                            NotRun(files, endedAt);
    std::fprintf(stderr, "%s\n", msg.c_str());
}

// Flushes and closes standard output; the status, 2 when what was written
// could not all be delivered (reported unless the runner has already).
int CloseStdout(int status, bool reported) {
    // The first failure's errno is the one named: std::cout flushes through
    // the C library's stream, and a second flush fails without one.
    errno = 0;
    std::cout.flush();
    bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
    int err = errno;
    ok = std::fclose(stdout) == 0 && ok;
    if (err == 0) err = errno;
    if (ok) return status;
    if (!reported)
        std::fprintf(stderr, "zbl: cannot write standard output: %s\n",
                     std::strerror(err != 0 ? err : EIO));
    return 2;
}

int Main(int argc, char** argv, bool& outputReported) {
    Options o;
    if (const auto done = ParseOptions(argc, argv, o, outputReported)) return *done;
    const bool interactive = o.files.empty() && isatty(STDIN_FILENO);
    if (o.files.empty()) o.files.push_back("-");

    zblclient::EngineOptions opt;
    opt.path = FindEngine(o.engine);
    opt.args = {zblcli::kEngineErrorMarksWord};
    opt.timeoutMs = o.timeoutSec * 1000;
    opt.keepRaw = false;
    opt.textPieces = true;
    opt.ownProcessGroup = interactive;
    // A script run shares zbl's process group with its engine: an interrupt
    // zbl was started to ignore (sh -c 'zbl x.zbl &') is ignored by both,
    // and the terminal's key for another program stops neither. A session
    // takes the key whatever it found (see cli/interactive.h).
    opt.keepIgnoredInterrupt = !interactive;
    // A script run may print for hours: its whole run is bounded only when
    // the user asked for a timeout; a silent wait is bounded all the same.
    opt.timeAnswers = interactive || o.timeoutGiven;
    zblclient::Engine e;
    if (!e.start(opt)) {
        std::fprintf(stderr, "zbl: %s; nothing was run\n", zblcli::Visible(e.lastError()).c_str());
        return 2;
    }

    o.run.interruptOnTimeout = interactive;
    o.run.terminalOutput = isatty(STDOUT_FILENO) != 0;
    zblcli::Answers answers = interactive ? zblcli::TerminalAnswers() : FileAnswers(o.files);
    zblcli::Runner runner(e, o.run, answers);
    std::optional<std::size_t> endedAt;
    bool silent = false;
    bool unread = false;
    int status = interactive ? zblcli::RunInteractive(runner, e.pid(), kStdinName, endedAt)
                             : RunFiles(runner, o.files, o.timeoutSec, endedAt, silent, unread);
    if (runner.failed()) {
        // The engine's output could not be decoded or delivered: it is ended
        // at once rather than read on.
        e.terminate();
        runner.finish(true);
        outputReported = runner.outputFailed();
        return 2;
    }
    e.closeInput();
    // An engine that has closed its output or stopped reading its input has
    // nothing more to say: it ends now, or zbl ends it after a short wait.
    const bool done = endedAt.has_value() || e.inputLost();
    const int code = done ? e.wait(kEndGraceMs) : e.wait();
    // When the engine failed, its last words are shown in any case.
    const bool unanswered = code == 0 && endedAt && !runner.engineQuit();
    runner.finish(code != 0 || unanswered);
    if (const std::string why = EngineEndMessage(e, code, done); !why.empty()) {
        ReportEngineEnd(why, o.files, endedAt, unread);
        status = 2;
    } else if (unanswered) {
        // Only quit and bye end the engine without an answer, and it says so.
        ReportEngineEnd(unread ? "the engine ended" : "the engine ended without answering", o.files,
                        endedAt, unread);
        status = 2;
    } else if (endedAt && !interactive) {
        ReportQuit(o.files, *endedAt, silent);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (!EnsureStandardDescriptors()) return 2;
    bool outputReported = false;
    const int status = Main(argc, argv, outputReported);
    return CloseStdout(status, outputReported);
}
