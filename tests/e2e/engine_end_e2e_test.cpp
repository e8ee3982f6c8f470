// How a run through zbl ends, seen from outside: the engine ends with its
// client, whatever ends the client (SIGKILL included); no run leaves a file
// in the working folder, however it ends; and a working folder that cannot
// take files sends the engine's temporary files to the system's folder.
//
// zbl runs here as a user starts it, a child of the test with its own
// standard output; the engine is found as the zorbelsrv process whose
// working folder is the run's own fresh folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A generous bound on what takes milliseconds: an engine left without its
// client would compute for minutes.
constexpr auto kPrompt = 2s;

// Runs for minutes: a procedure that counts to 10^10.
constexpr const char kLong[] =
    "x = 1\nx\nproc () = spin(n)\n  i = 0\n  while (i < n)\n    i = i + 1\n  endo\nendp\n"
    "spin(1e10)\n";
// Prints about 2 MB (a value prints at most 2048 elements).
std::string BigScript() {
    std::string s = "x = 1:2000\n";
    for (int i = 0; i < 60; ++i) s += "x\n";
    return s;
}

std::string ZblPath() {
    const std::string engine = zble2e::EnginePath();
    return engine.substr(0, engine.rfind('/')) + "/zbl";
}

// A fresh folder, removed again afterwards.
class Folder {
  public:
    Folder() {
        std::string templ = (fs::temp_directory_path() / "zbl-end-XXXXXX").string();
        if (mkdtemp(templ.data()) != nullptr) path_ = fs::canonical(templ).string();
        EXPECT_FALSE(path_.empty()) << "no folder for the test";
    }
    ~Folder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string write(const std::string& name, const std::string& text) const {
        const std::string p = path_ + "/" + name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // Every entry but the script.
    std::vector<std::string> strays() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(path_, ec))
            if (e.path().filename() != "run.zbl") names.push_back(e.path().filename().string());
        return names;
    }

  private:
    std::string path_;
};

std::string Joined(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += n + " ";
    return s;
}

// The live engines (not zombies) whose working folder is dir.
std::vector<pid_t> EnginesIn(const std::string& dir) {
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code lec;
        if (fs::read_symlink(e.path() / "cwd", lec).string() != dir || lec) continue;
        std::string comm;
        std::ifstream(e.path() / "comm") >> comm;
        if (comm != "zorbelsrv") continue;
        // The state follows the parenthesised name in stat.
        std::string stat;
        std::getline(std::ifstream(e.path() / "stat"), stat);
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z')
            continue;
        pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return pids;
}

// Waits until no engine runs in dir; false when one still does after bound.
bool EnginesGone(const std::string& dir, std::chrono::milliseconds bound) {
    const auto until = Clock::now() + bound;
    while (!EnginesIn(dir).empty()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Where zbl's standard output goes.
enum class Out { Pipe, DevFull };

// A zbl started by the test.
struct Zbl {
    pid_t pid = -1;
    int out = -1;  // the read end of its standard output (Out::Pipe)
};

// Starts zbl with args in dir; TEMP unset and TMPDIR as given (unset when
// empty), so that the working folder is the engine's temporary folder.
Zbl StartZbl(const std::vector<std::string>& args, const std::string& dir, Out out) {
    std::vector<std::string> store{ZblPath()};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "TEMP=", 5) != 0) envStore.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2] = {-1, -1};
    if (out == Out::Pipe && pipe2(fds, O_CLOEXEC) != 0) return {};
    const int sink = out == Out::Pipe ? fds[1] : open("/dev/full", O_WRONLY | O_CLOEXEC);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    Zbl z;
    z.pid = fork();
    if (z.pid == 0) {
        if (dup2(null, 0) < 0 || dup2(sink, 1) < 0 || dup2(null, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(sink);
    close(null);
    z.out = fds[0];
    return z;
}

// Reads zbl's output until it holds text (or the pipe ends, or 20 s pass).
bool ReadUntil(int fd, const std::string& text) {
    std::string seen;
    const auto until = Clock::now() + 20s;
    char buf[4096];
    while (seen.find(text) == std::string::npos && Clock::now() < until) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    return seen.find(text) != std::string::npos;
}

// Reads zbl's output to its end (at most 20 s).
std::string ReadAll(int fd) {
    std::string seen;
    const auto until = Clock::now() + 20s;
    char buf[4096];
    for (ssize_t n; Clock::now() < until && (n = read(fd, buf, sizeof buf)) > 0;)
        seen.append(buf, static_cast<std::size_t>(n));
    return seen;
}

// Waits for zbl to end (at most 20 s, then it is killed); its wait status.
int WaitZbl(pid_t pid) {
    const auto until = Clock::now() + 20s;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "zbl did not end";
            return status;
        }
        std::this_thread::sleep_for(5ms);
    }
    return status;
}

// Ends whatever engine the test left running in dir.
void KillEnginesIn(const std::string& dir) {
    for (pid_t p : EnginesIn(dir)) kill(p, SIGKILL);
}

TEST(EngineEnd, TheEngineEndsWithItsClientAndLeavesNoFile) {
    // How zbl ends: by a signal (a closed terminal sends SIGHUP, timeout
    // SIGTERM), by output it cannot write, or by its engine being killed.
    enum class How { Normal, SignalZbl, DevFull, ReaderStops, KillEngine };
    struct Case {
        const char* what;
        std::string script;
        How how;
        int signal = 0;
    } cases[] = {
        {"a run to its end", "x = 1\nx\n", How::Normal},
        {"zbl ended by SIGTERM mid-statement", kLong, How::SignalZbl, SIGTERM},
        {"zbl ended by SIGHUP mid-statement", kLong, How::SignalZbl, SIGHUP},
        {"zbl ended by SIGKILL mid-statement", kLong, How::SignalZbl, SIGKILL},
        {"zbl ended by SIGINT mid-statement", kLong, How::SignalZbl, SIGINT},
        {"output to /dev/full", BigScript(), How::DevFull},
        {"a reader that stops after the first line", BigScript(), How::ReaderStops},
        {"the engine killed mid-statement", kLong, How::KillEngine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        f.write("run.zbl", c.script);
        Zbl z = StartZbl({"run.zbl"}, f.path(), c.how == How::DevFull ? Out::DevFull : Out::Pipe);
        ASSERT_GT(z.pid, 0);
        if (c.how == How::SignalZbl || c.how == How::KillEngine) {
            // The first statements have printed: the long one runs now.
            EXPECT_TRUE(ReadUntil(z.out, "Contents of x"));
            const std::vector<pid_t> engines = EnginesIn(f.path());
            EXPECT_EQ(engines.size(), 1u);
            EXPECT_EQ(Joined(f.strays()), "") << "while the engine runs";
            if (c.how == How::SignalZbl) kill(z.pid, c.signal);
            if (c.how == How::KillEngine)
                for (pid_t p : engines) kill(p, SIGKILL);
        }
        if (c.how == How::ReaderStops) {
            EXPECT_TRUE(ReadUntil(z.out, "\n"));
        }
        if (c.how == How::Normal) {
            EXPECT_NE(ReadAll(z.out).find("Contents of x"), std::string::npos);
        }
        // The reader ends here, before zbl has written all it would.
        if (z.out >= 0) close(z.out);
        const int status = WaitZbl(z.pid);
        const auto ended = Clock::now();
        EXPECT_TRUE(EnginesGone(f.path(), kPrompt)) << "the engine outlives zbl";
        EXPECT_LT(Clock::now() - ended, kPrompt);
        KillEnginesIn(f.path());
        EXPECT_EQ(Joined(f.strays()), "");
        switch (c.how) {
            case How::Normal:
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
                break;
            case How::SignalZbl:
                // zbl either dies of the signal or ends the run itself.
                EXPECT_TRUE(WIFSIGNALED(status) || WIFEXITED(status)) << status;
                break;
            case How::DevFull:
            case How::ReaderStops:
            case How::KillEngine:
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
                break;
        }
    }
}

TEST(EngineEnd, AFolderThatTakesNoFilesSendsTemporaryFilesToTheSystemFolder) {
    // Tests run as root, whom permissions do not stop, so the folders that
    // cannot take files are ones no one can write: /proc, and a path under
    // a regular file.
    Folder f;
    Folder system;
    const std::string script = f.write("hello.zbl", "x = 6 * 7\nx\n");
    const std::string underFile = f.write("plain", "") + "/sub";
    struct Case {
        const char* what;
        std::string dir;                                         // the working folder
        std::vector<std::pair<std::string, std::string>> env{};  // TMPDIR, TEMP
        std::string ini{};                                       // Zorbel.ini in f
        int status = 0;                                          // of zbl
        std::string err{};                                       // in its standard error
    } cases[] = {
        {.what = "a working folder without room, TMPDIR unset", .dir = "/proc"},
        {.what = "a working folder without room, TMPDIR set",
         .dir = "/proc",
         .env = {{"TMPDIR", system.path()}}},
        {.what = "the settings' folder under a file",
         .dir = f.path(),
         .ini = "zbl4outtemp=" + underFile + "\n"},
        {.what = "TEMP under a file", .dir = f.path(), .env = {{"TEMP", underFile}}},
        {.what = "neither the working folder nor TMPDIR takes files: /tmp does",
         .dir = "/proc",
         .env = {{"TMPDIR", underFile}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(f.path() + "/Zorbel.ini", ec);
        if (!c.ini.empty()) f.write("Zorbel.ini", c.ini);
        std::vector<std::string> unset = {"TMPDIR", "TEMP"};
        for (const auto& e : c.env) std::erase(unset, e.first);
        const zble2e::CliRun r = zble2e::RunProgram(ZblPath(), {script}, c.dir, "", c.env, unset);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_NE(r.out.find("Contents of x"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("42"), std::string::npos) << r.out;
        }
        if (!c.err.empty()) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        // Nothing is left in either folder.
        EXPECT_EQ(Joined(system.strays()), "");
    }
    std::vector<std::string> left = f.strays();
    std::erase_if(left, [](const std::string& n) {
        return n == "hello.zbl" || n == "plain" || n == "Zorbel.ini";
    });
    EXPECT_EQ(Joined(left), "");
}

}  // namespace
