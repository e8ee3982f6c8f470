// The engine process: command-line options, settings precedence as seen in
// where the engine makes its temporary files, exclusive temporary names, the
// exact messages of the command loop's ends, and the trace switch.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "harness.h"
#include "zblclient.h"

namespace {

namespace fs = std::filesystem;
using zblclient::WireWriter;
using namespace zble2e;
namespace code = zblclient::code;

const std::string kParseFile = "tmp+00000001";

using Files = std::map<std::string, std::string>;
using Args = std::vector<std::string>;

Settings With(std::string ini, Files files = {}, Args args = {}) {
    Settings s;
    s.ini = std::move(ini);
    s.files = std::move(files);
    s.args = std::move(args);
    return s;
}

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename());
    return names;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An engine in a fresh directory laid out as a Session's (Zorbel.ini, the
// files, tmp as TEMP), whose subdirectories are watched from before the
// engine starts: the parse file lives for an instant only, so where it was
// made is seen in the directories' events.
struct WatchedRun {
    WatchedRun(const std::string& ini, const Files& files, const Args& args,
               const std::vector<std::string>& watched) {
        std::string templ = (fs::temp_directory_path() / "zbl-e2e-XXXXXX").string();
        EXPECT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
        fs::create_directory(dir + "/tmp");
        std::ofstream(dir + "/Zorbel.ini") << ini;
        for (const auto& [name, text] : files) {
            fs::create_directories((fs::path(dir) / name).parent_path());
            std::ofstream(fs::path(dir) / name, std::ios::binary) << text;
        }
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(fd, 0);
        for (const std::string& w : watched) {
            const int wd = inotify_add_watch(fd, (dir + "/" + w).c_str(), IN_CREATE | IN_DELETE);
            EXPECT_GE(wd, 0) << w;
            names[wd] = w;
        }
        options.path = EnginePath();
        options.workDir = dir;
        options.args = args;
        options.setEnv = {{"TEMP", dir + "/tmp"}};
    }
    ~WatchedRun() {
        if (fd >= 0) close(fd);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // "made DIR/NAME" and "gone DIR/NAME" in the order they happened.
    std::vector<std::string> events() {
        std::vector<std::string> out;
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                out.push_back(std::string(e->mask & IN_CREATE ? "made " : "gone ") + names[e->wd] +
                              "/" + (e->len > 0 ? e->name : ""));
                p += sizeof(inotify_event) + e->len;
            }
        }
        return out;
    }

    std::string dir;
    int fd = -1;
    std::map<int, std::string> names;
    zblclient::EngineOptions options;
    zblclient::Engine engine;
};

TEST(ProcessE2E, VersionOptionPrintsTheIdentificationLine) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-v"}, {"-ini", "a.ini", "-v"}, {"x,-v"}}) {
        Session s(With("", {}, args));
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(s.engine().rawOutput(), "Zorbel version 4.6\r\n\n");
        EXPECT_EQ(s.engine().stderrText(), "");
        // It exits before any temporary file is made.
        EXPECT_TRUE(Names(s.tempDir()).empty());
    }
}

TEST(ProcessE2E, IniWithoutFileNameEndsWithCodeOne) {
    Session s(With("", {}, {"-ini"}));
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.finish(), 1);
    EXPECT_EQ(s.engine().stderrText(), "missing argument for -ini\n");
    EXPECT_EQ(s.engine().rawOutput(), "");
}

TEST(ProcessE2E, EndsOfTheConversationWriteTheirMessages) {
    const std::string nul(1, '\0');
    const std::string retry = "): Error by read from stdin. Retry ... \n";
    WireWriter sixEmpty;
    for (int i = 0; i < 6; ++i) sixEmpty.token(code::kScript).counted(nul);
    sixEmpty.token(code::kScript).counted("x = 1");  // never read
    struct Ending {
        const char* what;
        std::string input;
        std::string stderrText;
    };
    const Ending endings[] = {
        {"end command", WireWriter().token(code::kEnd).bytes(),
         "): End of SingleServer session. Good bye ... \n"},
        {"unknown command", WireWriter().token(12345).bytes(), "): Unknown command: 12345\n"},
        {"negative code", WireWriter().token(-7).bytes(), "): Unknown command: -7\n"},
        {"six empty texts", sixEmpty.bytes(),
         retry + retry + retry + retry + retry + "): stdin Connection lost. Exit ... \n"},
        {"end of input", "", ""},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        Session s;
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s.engine().sendWire(e.input));
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(s.engine().stderrText(), e.stderrText);
        EXPECT_EQ(s.engine().rawOutput(), "");
        // The parse file is gone on every ordinary exit.
        EXPECT_TRUE(Names(s.tempDir()).empty());
    }
}

TEST(ProcessE2E, ScriptTextsAreAnsweredUntilEndOfInput) {
    Session s;
    ASSERT_TRUE(s.ok());
    for (const char* script : {"x = 1", "proc() = f(a)\n  return a\nendp", "nonsense ((("}) {
        const zblclient::Transcript t = s.run(script);
        EXPECT_TRUE(t.completed) << t.describe();
    }
    // The parse file made at start-up is gone at once: an engine killed at
    // any point leaves nothing in the temporary directory.
    EXPECT_TRUE(Names(s.tempDir()).empty());
    EXPECT_EQ(s.finish(), 0);
    EXPECT_TRUE(Names(s.tempDir()).empty());
    EXPECT_TRUE(zble2e::ProtocolOnly(s.engine()));
}

// Where the parse file is made (and at once removed) shows which settings
// file set zbl4outtemp: built-in default (TEMP), then -ini files in order,
// then Zorbel.ini.
TEST(ProcessE2E, SettingsPrecedenceDecidesTheTemporaryDirectory) {
    const Files files = {
        {"a.ini", "zbl4outtemp = fromA\n"},
        {"b.ini", "zbl4outtemp : fromB\n"},
        {"c.ini", "# nothing about temporary files\n"},
        {"fromA/.keep", ""},
        {"fromB/.keep", ""},
        {"fromZ/.keep", ""},
    };
    struct Row {
        std::string ini;
        std::vector<std::string> args;
        std::string where;  // directory of the parse file, relative
    };
    const Row rows[] = {
        {"", {}, "tmp"},
        {"", {"-ini", "c.ini"}, "tmp"},
        {"", {"-ini", "a.ini"}, "fromA"},
        {"", {"-ini,a.ini", "-ini", "b.ini"}, "fromB"},
        {"", {"-ini", "b.ini", "-ini", "a.ini"}, "fromA"},
        {"ZBL4OUTTEMP=fromZ\n", {"-ini", "a.ini", "-ini", "b.ini"}, "fromZ"},
        {"zbl4outtemp=fromZ\n", {}, "fromZ"},
        // A list: the first entry holds the temporary files.
        {"zbl4outtemp=fromB;fromA\n", {}, "fromB"},
        // A backslash in a settings value separates directories too.
        {"zbl4outtemp=.\\fromA\n", {}, "fromA"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ini + " / " + (r.args.empty() ? "" : r.args.back()));
        WatchedRun run(r.ini, files, r.args, {"tmp", "fromA", "fromB", "fromZ"});
        ASSERT_TRUE(run.engine.start(run.options));
        EXPECT_TRUE(run.engine.run("x = 1").completed) << run.engine.stderrText();
        EXPECT_EQ(run.events(), (std::vector<std::string>{"made " + r.where + "/" + kParseFile,
                                                          "gone " + r.where + "/" + kParseFile}));
        run.engine.closeInput();
        EXPECT_EQ(run.engine.wait(), 0);
    }
}

TEST(ProcessE2E, TmpTakesTheTemporaryFilesWhenNothingElseDoes) {
    // Neither the directory of the settings nor the system's (TMPDIR) exists.
    WatchedRun run("zbl4outtemp=missing;tmp\n", {}, {}, {"tmp"});
    run.options.setEnv.emplace_back("TMPDIR", run.dir + "/missing-too");
    ASSERT_TRUE(run.engine.start(run.options));
    EXPECT_TRUE(run.engine.run("x = 1").completed) << run.engine.stderrText();
    run.engine.closeInput();
    EXPECT_EQ(run.engine.wait(), 0);
    EXPECT_EQ(run.engine.stderrText().find("No temporary space"), std::string::npos);
    EXPECT_TRUE(run.events().empty());
}

TEST(ProcessE2E, TemporaryNamesSkipFilesThatExist) {
    // Files already under the engine's names stay untouched: the parse file
    // made at start-up becomes tmp+00000003 (and is removed at once).
    WatchedRun run("",
                   {{"tmp/tmp+00000001", "someone else's"}, {"tmp/tmp+00000002", "also theirs"}},
                   {}, {"tmp"});
    ASSERT_TRUE(run.engine.start(run.options));
    EXPECT_TRUE(run.engine.run("x = 1").completed);
    EXPECT_EQ(run.events(),
              (std::vector<std::string>{"made tmp/tmp+00000003", "gone tmp/tmp+00000003"}));
    run.engine.closeInput();
    EXPECT_EQ(run.engine.wait(), 0);
    EXPECT_EQ(Names(run.dir + "/tmp"), (std::set<std::string>{"tmp+00000001", "tmp+00000002"}));
    EXPECT_EQ(Slurp(run.dir + "/tmp/tmp+00000001"), "someone else's");
    EXPECT_EQ(Slurp(run.dir + "/tmp/tmp+00000002"), "also theirs");
}

TEST(ProcessE2E, TraceSwitchNeverWritesToStandardOutput) {
    // Two words, or four and more, turn the trace switch on.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-ini", "x.ini"}, {"a", "b", "c", "d"}, {"a", "b", "c"}}) {
        Session s(With("", {{"x.ini", "outmaxdata=100\n"}}, args));
        ASSERT_TRUE(s.ok());
        for (const char* script : {"x = 1", "y = [1, 2]\ny"}) {
            EXPECT_TRUE(s.run(script).completed) << s.engine().stderrText();
        }
        ASSERT_TRUE(s.engine().sendWire(WireWriter().token(code::kEnd).bytes()));
        EXPECT_EQ(s.engine().wait(), 0);
        EXPECT_TRUE(zble2e::ProtocolOnly(s.engine()));
        EXPECT_EQ(s.engine().unreadBytes(), 0u);
    }
}

}  // namespace
