// Start-up, settings, diagnostics, the interrupt check and the command loop.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "command_loop.h"
#include "diag.h"
#include "directory.h"
#include "filesearch.h"
#include "socketio.h"
#include "tokenlist.h"
#include "z4proc.h"
#include "zblcatalog.h"
#include "z4start.h"
#include "zblerror.h"
#include "zblstart.h"
#include "zjprotocol.h"

namespace zbl {
namespace {

using Words = std::vector<std::string>;

class TempDir {
  public:
    TempDir() {
        char templ[] = "/tmp/zbl-start-test-XXXXXX";
        const char* made = mkdtemp(templ);
        EXPECT_NE(made, nullptr);
        root_ = made ? made : "/nonexistent";
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + root_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    const std::string& root() const { return root_; }
    std::string write(const std::string& rel, const std::string& content) const {
        std::string p = root_ + "/" + rel;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

  private:
    std::string root_;
};

// ------------------------------------------------------- command line ---

TEST(Startup, CommandLineWordsAndTraceSwitch) {
    struct Case {
        const char* line;
        Words words;
        int trace;
    };
    const Case cases[] = {
        {"", {}, 0},
        {" ,\t\n ,", {}, 0},
        {"-v", {"-v"}, 0},
        {"-ini,file.ini", {"-ini", "file.ini"}, 1},
        {"  -ini \t file.ini\n", {"-ini", "file.ini"}, 1},
        {"a,,b  c", {"a", "b", "c"}, 0},
        {"a b c d", {"a", "b", "c", "d"}, 1},
        {"a b c d e", {"a", "b", "c", "d", "e"}, 1},
        {"\"quoted word\"", {"\"quoted", "word\""}, 1},
    };
    for (const Case& c : cases) {
        Words w = make_arg(c.line);
        EXPECT_EQ(w, c.words) << c.line;
        EXPECT_EQ(TraceSwitchForWords(w.size()), c.trace) << c.line;
    }

    char prog[] = "zorbelsrv", a[] = "-ini", b[] = "my file.ini";
    char* argv[] = {prog, a, b, nullptr};
    EXPECT_EQ(JoinCommandLine(3, argv), "-ini my file.ini");
    EXPECT_EQ(JoinCommandLine(1, argv), "");
}

// ----------------------------------------------------------- settings ---

TEST(Startup, BuiltinDefaults) {
    Properties store;
    SetBuiltinDefaults(store);
    struct Row {
        const char* key;
        const char* value;
        bool locked;
    };
    const Row rows[] = {
        {"system", "i686-pc-cygwin32", true},
        {"os", "windows", true},
        {"build", "77", true},
        {"builddate", "Jan 21 2003", true},
        {"outheadline", "\r\nContents of %s\r\n\r\n", false},
        {"outlayerline", "[,,%li,%li,%li,%li,%li,%li]\r\n", false},
        {"outlineno", "[%*li,] ", false},
        {"outmaxdata", "2048", false},
        {"outputformat", "% 8.5g", false},
        {"outputstringformat", "\"%s\"", false},
        {"browser", "netscape", false},
        {"startup", "startup.zbl", false},
        {"logfile", "zorbel.log", false},
        // 2^-53 * (1 + 2^-52) = 1.1102230246251567869e-16, 16 digits.
        {"machineeps", "1.110223024625157e-16", true},
    };
    EXPECT_EQ(store.length(), 14);
    for (const Row& r : rows) {
        EXPECT_EQ(store.getProperty(r.key), r.value) << r.key;
        EXPECT_EQ(store.setProperty(r.key, r.value, 1), !r.locked) << r.key;
    }
}

TEST(Startup, SettingsFilePaths) {
    EXPECT_EQ(SettingsFilePath("/w", "a.ini"), "/w/a.ini");
    EXPECT_EQ(SettingsFilePath("/w", "sub/a.ini"), "/w/sub/a.ini");
    EXPECT_EQ(SettingsFilePath("/w", "/etc/a.ini"), "/etc/a.ini");
    EXPECT_EQ(SettingsFilePath("/w", "\\\\host\\a.ini"), "\\\\host\\a.ini");
    EXPECT_EQ(SettingsFilePath("/w", "c:a.ini"), "c:a.ini");
    EXPECT_EQ(SettingsFilePath("", "a.ini"), "a.ini");
}

class StartupSettings : public ::testing::Test {
  protected:
    SettingsOutcome Run(const Words& words) {
        return InitializeSettings(store_, table_, words,
                                  Z4DirEnv{dir_.root(), std::nullopt, "http://n"});
    }
    TempDir dir_;
    Properties store_;
    Z4DirTable table_;
};

TEST_F(StartupSettings, LaterFilesOverrideEarlierOnes) {
    dir_.write("a.ini", "k = from-a\nj: from-a\nonlya from-a\n");
    dir_.write("b.ini", "k=from-b\n# j=comment\n");
    dir_.write("Zorbel.ini", "j=from-zorbel\nos=hacked\nmachineeps=1\nzbl4home=/h\n");
    EXPECT_EQ(Run({"-ini", "a.ini", "-ini", dir_.root() + "/b.ini"}), SettingsOutcome::kContinue);
    EXPECT_EQ(store_.getProperty("k"), "from-b");
    EXPECT_EQ(store_.getProperty("j"), "from-zorbel");
    EXPECT_EQ(store_.getProperty("onlya"), "from-a");
    EXPECT_EQ(store_.getProperty("os"), "windows");
    EXPECT_EQ(store_.getProperty("machineeps"), "1.110223024625157e-16");
    // The home list comes from the file and is locked afterwards.
    EXPECT_EQ(table_[DirSlot(kGroupHome, kKindHome)].paths, Words{"/h"});
    EXPECT_EQ(table_[DirSlot(kGroupHome, kKindLib)].paths, Words{"/h/lib"});
    EXPECT_FALSE(store_.setProperty("zbl4home", "/other", 1));
    EXPECT_TRUE(store_.setProperty("zbl4lib", "/other", 1));
}

TEST_F(StartupSettings, NoWordsAndNoFilesGiveDefaultsListsAndLockedKeys) {
    EXPECT_EQ(Run({}), SettingsOutcome::kContinue);
    // 14 defaults, 19 resolved location keys, and the locked keys that
    // were not resolved: net prog/temp, sys prog/temp.
    EXPECT_EQ(store_.length(), 14 + 19 + 4);
    EXPECT_EQ(store_.getProperty("zbl4outtemp"), dir_.root());
    for (const char* key : {"zbl4nethome", "zbl4nettemp", "zbl4sysprog", "zbl4systemp"}) {
        EXPECT_FALSE(store_.setProperty(key, "x", 1)) << key;
    }
    for (const char* key : {"zbl4lib", "zbl4temp", "zbl4outtemp", "zbl4outhome"}) {
        EXPECT_TRUE(store_.setProperty(key, "x", 1)) << key;
    }
}

TEST_F(StartupSettings, OptionWords) {
    dir_.write("a.ini", "k=a\n");
    dir_.write("Zorbel.ini", "z=1\n");
    // -v after a file: that file is loaded, then the walk stops before
    // Zorbel.ini.
    EXPECT_EQ(Run({"-ini", "a.ini", "-v", "-ini"}), SettingsOutcome::kPrintVersion);
    EXPECT_EQ(store_.getProperty("k"), "a");
    EXPECT_FALSE(store_.getProperty("z").has_value());
}

TEST_F(StartupSettings, IniConsumesTheNextWord) {
    dir_.write("Zorbel.ini", "z=1\n");
    // "-v" is the file name here; the file is missing and skipped.
    EXPECT_EQ(Run({"-ini", "-v"}), SettingsOutcome::kContinue);
    EXPECT_EQ(store_.getProperty("z"), "1");
    // Options compare exactly, with case.
    EXPECT_EQ(Run({"-V", "-vv", "-INI", "x"}), SettingsOutcome::kContinue);
}

TEST_F(StartupSettings, IniAsLastWordStopsBeforeZorbelIni) {
    dir_.write("a.ini", "k=a\n");
    dir_.write("Zorbel.ini", "z=1\n");
    EXPECT_EQ(Run({"-ini", "a.ini", "-ini"}), SettingsOutcome::kMissingIniArgument);
    EXPECT_EQ(store_.getProperty("k"), "a");
    EXPECT_FALSE(store_.getProperty("z").has_value());
}

TEST(Startup, ProcessEndsOnOptions) {
    EXPECT_EXIT(InitializeProperties({"-ini"}), ::testing::ExitedWithCode(1),
                "^missing argument for -ini\n$");
    EXPECT_EXIT(InitializeProperties({"-v"}), ::testing::ExitedWithCode(0), "^$");
}

// ------------------------------------------------------ process state ---

TEST(Startup, UnusableFolderAndTmpdirLeaveTmp) {
    // A child started afresh: these start-up steps run once a process, and
    // other tests of this program may have run them already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Neither the folder of the settings nor TMPDIR takes files: /tmp does.
    EXPECT_EXIT(
        {
            z4dir[DirSlot(kGroupOut, kKindTemp)].paths = {"/nonexistent-zbl-dir"};
            setenv("TMPDIR", "/nonexistent-zbl-dir/system", 1);
            InitializeInterpreter();
            std::exit(z4dir[DirSlot(kGroupOut, kKindTemp)].paths == Words{"/tmp"} ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Startup, NoTemporarySpaceNamesEveryFolderTried) {
    Z4Directory& list = z4dir[DirSlot(kGroupOut, kKindTemp)];
    const Words saved = list.paths;
    list.paths = {"/nonexistent-zbl-dir"};
    std::vector<std::string> tried;
    EXPECT_EQ(xtmpnam({"/nonexistent-zbl-dir/system", "/nonexistent-zbl-dir", "/proc"}, &tried),
              std::nullopt);
    // Each folder once, in the order tried; the list is left as it was.
    EXPECT_EQ(tried, (Words{"/nonexistent-zbl-dir", "/nonexistent-zbl-dir/system", "/proc"}));
    EXPECT_EQ(list.paths, Words{"/nonexistent-zbl-dir"});
    EXPECT_EQ(NoTemporarySpaceMessage(tried),
              "No temporary space found in /nonexistent-zbl-dir, /nonexistent-zbl-dir/system, "
              "/proc - check Zorbel.ini");
    list.paths = saved;
}

// True when dir holds no entry.
bool EmptyDir(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return false;
    int entries = 0;
    while (const dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++entries;
    closedir(d);
    return entries == 0;
}

TEST(Startup, InterpreterStartsOnceAndLeavesNoParseFile) {
    // A child started afresh: these start-up steps run once a process, and
    // other tests of this program may have run them already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    // The file is made (the counter moves on) and removed at once: an engine
    // killed at any later point leaves nothing behind.
    EXPECT_EXIT(
        {
            z4dir[DirSlot(kGroupOut, kKindTemp)].paths = {dir.root()};
            tmpnum = 1;
            InitializeInterpreter();
            if (tmpnum != 2) std::exit(3);
            if (!EmptyDir(dir.root())) std::exit(4);
            if (!zbl4parsefile.empty()) std::exit(5);
            InitializeInterpreter();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^ERROR:  InitializeInterpreter already called. Ignored!\n$");
    EXPECT_TRUE(EmptyDir(dir.root()));
}

TEST(Startup, TemporaryFilesMoveToTheSystemFolderWhenTheirOwnTakesNone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    TempDir system;
    // A path under a regular file can take no file, for root neither.
    const std::string unusable = dir.write("plain", "") + "/sub";
    EXPECT_EXIT(
        {
            z4dir[DirSlot(kGroupOut, kKindTemp)].paths = {unusable};
            setenv("TMPDIR", system.root().c_str(), 1);
            tmpnum = 1;
            InitializeInterpreter();
            if (tmpnum != 2) std::exit(3);
            if (!EmptyDir(system.root())) std::exit(4);
            // Later temporary files go there too.
            if (z4dir[DirSlot(kGroupOut, kKindTemp)].paths != Words{system.root()}) std::exit(5);
            std::optional<std::string> next = xtmpnam();
            if (next != system.root() + "/tmp+00000002") std::exit(6);
            std::remove(next->c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // TMPDIR unset: /tmp.
    EXPECT_EXIT(
        {
            z4dir[DirSlot(kGroupOut, kKindTemp)].paths = {unusable};
            unsetenv("TMPDIR");
            InitializeInterpreter();
            std::exit(z4dir[DirSlot(kGroupOut, kKindTemp)].paths == Words{"/tmp"} ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Startup, OutOfMemoryHandler) {
    EXPECT_EXIT(NewHandler(), ::testing::ExitedWithCode(1),
                "^In CommandLine line 0\nError in new: No memory left\nZorbel\\([0-9]+\\) goes "
                "down \\.\\.\\.\n$");
}

TEST(Startup, TraceOutputNeverUsesStandardOutput) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    vmkmessage('x');
    vmkmessage("text");
    vmkmessage(zbllong{-42});
    loginit();
    logt("nothing");
    logl(3);
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, "xtext-42");
    EXPECT_EQ(out, "");
}

// ----------------------------------------------------------- interrupt ---

class StartupInterrupt : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        // A test program started as a background job inherits an ignored
        // interrupt signal; these tests need the default disposition.
        signal(SIGINT, SIG_DFL);
        CheckInterrupt();     // no earlier interrupt leaks in:
        ClearErrorRecords();  // what it recorded is dropped
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        signal(SIGINT, SIG_DFL);
    }
    static std::string Raise() {
        testing::internal::CaptureStderr();
        raise(SIGINT);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(StartupInterrupt, BecomesErrorAtTheNextCheckPoint) {
    ASSERT_TRUE(z4catchinterrupt(InterruptHandler));
    EXPECT_EQ(Raise(), "in InterruptHandler i = " + std::to_string(SIGINT) + "\n");
    // The handler records nothing itself.
    EXPECT_TRUE(InterruptPending());
    EXPECT_EQ(globalError.isSet, 0);
    EXPECT_TRUE(CheckInterrupt());
    EXPECT_EQ(globalError.isSet, 1);
    EXPECT_EQ(globalError.code, 4000);
    ASSERT_NE(globalError.text, nullptr);
    EXPECT_NE(std::string(globalError.text).find("Interrupted"), std::string::npos);
    EXPECT_FALSE(CheckInterrupt());

    // A second interrupt in the same statement: the handler stays installed,
    // and the pending 4000 is kept as it was.
    std::string first = globalError.text;
    EXPECT_EQ(Raise(), "in InterruptHandler i = " + std::to_string(SIGINT) + "\n");
    EXPECT_TRUE(CheckInterrupt());
    EXPECT_EQ(globalError.code, 4000);
    EXPECT_EQ(std::string(globalError.text), first);
}

// After a statement's answer, while the engine lets go of what an
// interrupted statement left, no statement runs: an interrupt is dropped,
// also when the next command is there already (the signal may have been
// sent before it). Outside that time it stays.
TEST_F(StartupInterrupt, AfterTheAnswerItIsDroppedWhateverWaits) {
    ASSERT_TRUE(z4catchinterrupt(InterruptHandler));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    idleInputDescriptor = fds[0];
    EXPECT_EQ(Raise(), "in InterruptHandler i = " + std::to_string(SIGINT) + "\n");
    EXPECT_FALSE(InterruptPending()) << "kept with no input waiting";
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    Raise();
    EXPECT_FALSE(InterruptPending()) << "kept with the next command waiting";
    idleInputDescriptor = -1;
    close(fds[0]);
    close(fds[1]);
    Raise();
    EXPECT_TRUE(InterruptPending()) << "dropped outside the time after the answer";
    ClearInterrupt();
}

TEST_F(StartupInterrupt, LeavesAnEarlierErrorInPlace) {
    ASSERT_TRUE(z4catchinterrupt(InterruptHandler));
    globalError.Set(2011, "first");
    Raise();
    EXPECT_TRUE(CheckInterrupt());
    EXPECT_EQ(globalError.code, 2011);
    // Once shown and cleared, a new interrupt records 4000 again.
    globalError.Clear();
    Raise();
    EXPECT_TRUE(CheckInterrupt());
    EXPECT_EQ(globalError.code, 4000);
}

TEST_F(StartupInterrupt, IgnoredSignalStaysIgnored) {
    signal(SIGINT, SIG_IGN);
    EXPECT_FALSE(z4catchinterrupt(InterruptHandler));
    EXPECT_EQ(Raise(), "");
    EXPECT_FALSE(InterruptPending());
}

// -------------------------------------------------------- command loop ---

using zbltest::Encode;
using zbltest::LoopResult;

// Runs the command loop on the given client bytes (followed by end of input).
LoopResult RunLoop(const std::string& input, bool errorMarks = false) {
    static const bool catalogue = [] {
        InitializeErrorList();
        InstallTokenListHooks();
        return true;
    }();
    (void)catalogue;
    return zbltest::RunCommandLoop(input, errorMarks);
}

void Script(SocketIO& io, const char* text) {
    io.writeToken(zjcmd::kScript);
    io.writeString(text);
}
void EmptyScript(SocketIO& io) {
    io.writeToken(zjcmd::kScript);
    io.writeChar("", 1);  // a text whose first byte is NUL
}
void Named(SocketIO& io, zbllong code, const char* name) {
    io.writeToken(code);
    io.writeString(name);
}

const std::string kRetry = "): Error by read from stdin. Retry ... \n";
const std::string kLost = "): stdin Connection lost. Exit ... \n";
const std::string kBye = "): End of SingleServer session. Good bye ... \n";

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

TEST(StartupCommandLoop, Sessions) {
    auto done = [](int n) {
        return Encode([n](SocketIO& io) {
            for (int i = 0; i < n; ++i) io.writeToken(zjcmd::kDone);
        });
    };
    struct Case {
        const char* what;
        std::function<void(SocketIO&)> client;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"script texts are answered, also after an error, which is shown; end of input "
         "ends silently",
         [](SocketIO& io) {
             Script(io, "x = 1");
             Script(io, "syntax error ((");
         },
         done(1) + Encode([](SocketIO& io) {
             // Error 2013 (catalogue text one blank) of the scan, placed at
             // the line that left its parentheses open.
             io.writeToken(zjcmd::kTextStart);
             io.writeToken(zjcmd::kTextLast);
             io.writeString("  \nin CommandLine line: 1\n2 parentheses ( not closed. Line 1\n");
             io.writeToken(zjcmd::kDone);
         }),
         ""},
        {"10004 ends the conversation, nothing after it is read",
         [](SocketIO& io) {
             io.writeToken(zjcmd::kEnd);
             Script(io, "x = 1");
         },
         "", kBye},
        {"an unknown code ends the conversation",
         [](SocketIO& io) {
             Script(io, "x = 1");
             io.writeToken(10006);
             Script(io, "x = 1");
         },
         done(1), "): Unknown command: 10006\n"},
        {"the completion code from the client is unknown",
         [](SocketIO& io) { io.writeToken(zjcmd::kDone); }, "", "): Unknown command: 10019\n"},
        {"code 0 is unknown", [](SocketIO& io) { io.writeToken(0); }, "",
         "): Unknown command: 0\n"},
        {"five empty texts are retried",
         [](SocketIO& io) {
             for (int i = 0; i < 5; ++i) EmptyScript(io);
             Script(io, "x = 1");
         },
         done(1), Repeat(kRetry, 5)},
        {"the sixth empty text in a row ends the conversation",
         [](SocketIO& io) {
             for (int i = 0; i < 6; ++i) EmptyScript(io);
             Script(io, "x = 1");
         },
         "", Repeat(kRetry, 5) + kLost},
        {"a non-empty text resets the count",
         [](SocketIO& io) {
             for (int i = 0; i < 5; ++i) EmptyScript(io);
             Script(io, "x = 1");
             for (int i = 0; i < 5; ++i) EmptyScript(io);
         },
         done(1), Repeat(kRetry, 10)},
        {"data commands do not reset the count",
         [](SocketIO& io) {
             for (int i = 0; i < 3; ++i) EmptyScript(io);
             Named(io, zjcmd::kSendDouble, "v");
             for (int i = 0; i < 3; ++i) EmptyScript(io);
         },
         Encode([](SocketIO& io) {
             for (zbllong v : {8, 0, 0, 0, 0, 0, 0, 0, 0}) io.writeToken(v);
         }),
         Repeat(kRetry, 3) + "pSD v\n" + Repeat(kRetry, 2) + kLost},
        {"a script whose size token is 0 ends the conversation silently",
         [](SocketIO& io) {
             io.writeToken(zjcmd::kScript);
             io.writeSize(0);
             Script(io, "x = 1");
         },
         "", ""},
    };
    for (const Case& c : cases) {
        LoopResult r = RunLoop(Encode(c.client));
        EXPECT_EQ(r.code, 0) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(StartupCommandLoop, ErrorMarksOnlyWhenAskedWithTheTextsPosition) {
    // The scan error of the second text: its 10007 starts after the first
    // text's completion code; the third text's after that error and its
    // completion code (positions count un-stuffed bytes).
    const std::string errText = "  \nin CommandLine line: 1\n2 parentheses ( not closed. Line 1\n";
    const std::string input = Encode([](SocketIO& io) {
        Script(io, "x = 1");
        Script(io, "syntax error ((");
        Script(io, "syntax error ((");
    });
    // 10019; 10007, 10014, the size and the text; 10019.
    const std::size_t second = 4 + 2 * 4 + 4 + errText.size() + 4;
    EXPECT_EQ(RunLoop(input, true).err,
              "zorbelsrv: error 2013 shown at 4\n"
              "zorbelsrv: error 2013 shown at " +
                  std::to_string(second) + "\n");
    const LoopResult plain = RunLoop(input);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.out, RunLoop(input, true).out);
}

TEST(StartupCommandLoop, DataCommandsForUndefinedVariables) {
    LoopResult r = RunLoop(Encode([](SocketIO& io) {
        Named(io, zjcmd::kSendData, "nothere");
        Named(io, zjcmd::kSendDouble, "nothere");
        // Text data: read, nothing answered.
        Named(io, zjcmd::kGetData, "m");
        io.writeString("1 2\n3 4");
        // Floats with eight extents, and with two: everything is read.
        Named(io, zjcmd::kGetDouble, "m");
        zbllong k8[] = {8}, ext8[] = {2, 2, 1, 1, 1, 1, 1, 1}, k2[] = {2}, ext2[] = {2, 1};
        float el[] = {1, 2, 3, 4};
        io.writeLong(k8, 1);
        io.writeLong(ext8, 8);
        io.writeFloat(el, 4);
        Named(io, zjcmd::kGetDouble, "m");
        io.writeLong(k2, 1);
        io.writeLong(ext2, 2);
        io.writeFloat(el, 2);
        Script(io, "after = 1");  // still in step
    }));
    std::string expected = Encode([](SocketIO& io) {
        io.writeString("\n_END_DATA_\n");
        for (zbllong v : {8, 0, 0, 0, 0, 0, 0, 0, 0}) io.writeToken(v);
        io.writeToken(zjcmd::kNotStored);
        io.writeToken(zjcmd::kNotStored);
        io.writeToken(zjcmd::kDone);
    });
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "pSD nothere\npSD nothere\n");
    // The failure marker of 10017 begins with the length token 12.
    EXPECT_EQ(r.out.substr(0, 4), std::string("\0\0\0\x0c", 4));
}

TEST(StartupCommandLoop, EndOfInputInsideACommand) {
    // A name that never arrives: the loop calls nothing and ends silently.
    LoopResult r = RunLoop(Encode([](SocketIO& io) { io.writeToken(zjcmd::kSendData); }));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace zbl
