// The launcher program itself: installed into a fixture folder, started from
// elsewhere, driven through its standard input, with the desktop opener and
// the Java runtime replaced by recording stand-ins. The command lines and
// working directories they were given are checked exactly.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "fixture.h"

namespace lauvika {
namespace {

using lvtest::TempDir;
namespace fs = std::filesystem;

std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The Java runtime and the opener are started without waiting for them: a record appears
// once it has run. The wait is bounded; nothing is asserted about time.
std::string ReadWhenWritten(const std::string& path) {
    for (int i = 0; i < 400; ++i) {
        const std::string text = Read(path);
        if (!text.empty() && text.back() == '\n' && text.find("end\n") != std::string::npos) {
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return Read(path);
}

// A stand-in that writes its working directory and arguments to log.
std::string Recorder(const std::string& log, int status = 0) {
    return "#!/bin/sh\n{ echo \"pwd=$(pwd)\"; for a in \"$@\"; do echo \"arg=$a\"; done; "
           "echo end; } >> '" +
           log + "'\nexit " + std::to_string(status) + "\n";
}

class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(t.ok());
        dir = t.dir().substr(0, t.dir().size() - 1);
        t.Write("ebooks/a/start.html", "<title>Alpha</title>\n");
        t.Write("ebooks/b/start.html", "<title>Zeta</title>\n");
        t.Write("start.html", "<title>Start</title>\n");
        t.Write("Start/help.html", "help\n");
        fs::create_directories(dir + "/zorbel/vrel");
        Script("bin/java", Recorder(dir + "/java.log"));
        Script("bin/opener", Recorder(dir + "/open.log"));
        Install(LAUVIKA_PATH, "start-renamed");
        Install(LAUVIKA_PLAIN_PATH, "plain");
    }

    void Script(const std::string& name, const std::string& text) {
        fs::permissions(t.Write(name, text), fs::perms::owner_all);
    }
    void Install(const char* from, const std::string& name) {
        fs::copy_file(from, dir + "/" + name);
        fs::permissions(dir + "/" + name, fs::perms::owner_all);
    }
    void Ini(const std::string& text) { t.Write("lauvika.ini", text); }

    // Runs a program of the folder from the root directory with the input;
    // its exit code. Standard output and error go to out.txt and err.txt.
    // args: words for the shell after the program.
    int Launch(const std::string& program, const std::string& input,
               const std::string& opener = "bin/opener", const std::string& args = "") {
        t.Write("input.txt", input);
        const std::string command = "cd / && LAUVIKA_OPENER='" + dir + "/" + opener + "' '" + dir +
                                    "/" + program + "' " + args + " < '" + dir + "/input.txt' > '" +
                                    dir + "/out.txt' 2> '" + dir + "/err.txt'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir t;
    std::string dir;
    const std::string kIni =
        "start.html\r\nbin\\java\r\n-classpath \"jre lib\" Brokan brokan.ini\r\nzorbel\\vrel\r\n"
        "Start\\help.html\r\n";
};

TEST_F(Program, ChoosingABookOpensItAndStartsTheMiddleware) {
    Ini(kIni);
    ASSERT_EQ(Launch("start-renamed", "1\n"), 0);
    EXPECT_EQ(ReadWhenWritten(dir + "/open.log"),
              "pwd=/\narg=" + dir + "/ebooks/a/start.html\nend\n");
    EXPECT_EQ(ReadWhenWritten(dir + "/java.log"),
              "pwd=" + dir +
                  "/zorbel/vrel\narg=-classpath\narg=jre lib\narg=Brokan\n"
                  "arg=brokan.ini\nend\n");
    EXPECT_EQ(Read(dir + "/out.txt"),
              "Nedrix StartUp\n  1  Alpha\n  2  Zeta\n"
              "Enter: start   1-2: start that e-book   s: Setup   q or Esc: close\n> \n");
    EXPECT_EQ(Read(dir + "/err.txt"), "");
}

TEST_F(Program, EnterOpensTheConfiguredStartPage) {
    Ini(kIni);
    ASSERT_EQ(Launch("start-renamed", "\n"), 0);
    EXPECT_EQ(ReadWhenWritten(dir + "/open.log"), "pwd=/\narg=" + dir + "/start.html\nend\n");
    EXPECT_NE(ReadWhenWritten(dir + "/java.log").find("arg=Brokan\n"), std::string::npos);
}

TEST_F(Program, SetupOpensTheSetupDocumentAndEscapeOnlyCloses) {
    Ini(kIni);
    ASSERT_EQ(Launch("start-renamed", "s\n"), 0);
    EXPECT_EQ(ReadWhenWritten(dir + "/open.log"),
              "pwd=" + dir + "\narg=" + dir + "/Start/help.html\nend\n");
    fs::remove(dir + "/open.log");
    ASSERT_EQ(Launch("start-renamed", "\x1b\n"), 0);
    ASSERT_EQ(Launch("start-renamed", ""), 0);
    EXPECT_FALSE(fs::exists(dir + "/open.log"));
    EXPECT_FALSE(fs::exists(dir + "/java.log"));
}

TEST_F(Program, FailuresShowTheirBoxOnStandardError) {
    // No start page (no box), no Java runtime.
    Ini("missing.html\nbin/nojava\n\n\nStart/help.html\n");
    ASSERT_EQ(Launch("start-renamed", "\n"), 0);
    EXPECT_EQ(Read(dir + "/err.txt"), dir + "/bin/nojava: File not found\n");
    EXPECT_FALSE(fs::exists(dir + "/open.log"));
    // A start page in a folder that does not exist.
    Ini("nodir/start.html\nbin/java\n\n\n\n");
    ASSERT_EQ(Launch("start-renamed", "\n"), 0);
    EXPECT_EQ(Read(dir + "/err.txt"), dir + "/nodir/start.html: Path not found\n");
    // An opener that cannot be run finds no program for the document.
    Ini(kIni);
    ASSERT_EQ(Launch("start-renamed", "s\n", "bin/nosuchopener"), 0);
    EXPECT_EQ(Read(dir + "/err.txt"), dir + "/Start/help.html: No association found\n");
}

// A dialog that cannot be written was not seen: the launcher says so and
// exits 2, whichever build, instead of ending as if it had been answered.
TEST_F(Program, AnOutputThatCannotBeWrittenIsNamed) {
    Ini(kIni);
    for (const char* program : {"start-renamed", "plain"}) {
        const std::string command = "cd / && '" + dir + "/" + program +
                                    "' < /dev/null > /dev/full 2> '" + dir + "/err.txt'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << program;
        EXPECT_EQ(WEXITSTATUS(status), 2) << program;
        const std::string err = Read(dir + "/err.txt");
        // The cause, where one is named, is the device's own (it was once
        // "Input/output error": errno of a later call, not of the write).
        EXPECT_TRUE(err == "lauvika: cannot write standard output\n" ||
                    err == "lauvika: cannot write standard output: No space left on device\n")
            << err;
    }
    EXPECT_FALSE(fs::exists(dir + "/open.log"));
}

// The launcher waits for nothing it starts: an opener that stays open (as a
// browser started by it does) still runs when the launcher has ended, so the
// dialog never waits for it.
TEST_F(Program, TheOpenerIsNotWaitedFor) {
    Script("bin/staysopen", "#!/bin/sh\necho $$ > '" + dir + "/opener.pid'\nexec sleep 30\n");
    Ini(kIni);
    for (const char* input : {"\n", "s\n", "1\n"}) {
        fs::remove(dir + "/opener.pid");
        ASSERT_EQ(Launch("start-renamed", input, "bin/staysopen"), 0);
        std::string pid;
        for (int i = 0; i < 400 && (pid = Read(dir + "/opener.pid")).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ASSERT_FALSE(pid.empty()) << input;
        const pid_t opener = static_cast<pid_t>(std::stol(pid));
        EXPECT_EQ(::kill(opener, 0), 0) << input << ": the launcher waited for its opener";
        ::kill(opener, SIGKILL);
    }
}

// Pages and documents go to the opener even when their execute bit is set;
// only the middleware is run as a program.
TEST_F(Program, ExecutablePagesAreOpenedNeverRun) {
    const std::string page = "#!/bin/sh\ntouch '" + dir + "/ran'\n";
    Script("start.html", page);
    Script("ebooks/a/start.html", "<title>Alpha</title>\n" + page);
    Script("Start/help.html", page);
    Ini(kIni);
    for (const auto& [input, opened] :
         {std::pair{"\n", "/start.html"}, std::pair{"1\n", "/ebooks/a/start.html"},
          std::pair{"s\n", "/Start/help.html"}}) {
        fs::remove(dir + "/open.log");
        ASSERT_EQ(Launch("start-renamed", input), 0);
        EXPECT_NE(ReadWhenWritten(dir + "/open.log").find("arg=" + dir + opened + "\n"),
                  std::string::npos)
            << input;
    }
    EXPECT_NE(ReadWhenWritten(dir + "/java.log").find("arg=Brokan\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir + "/ran"));
}

// Middleware arguments beyond what the system passes to a program.
TEST_F(Program, AnArgumentLineTooLongIsReportedAsSuch) {
    Ini("start.html\nbin/java\n" + std::string(200000, 'x') + "\n\n\n");
    ASSERT_EQ(Launch("start-renamed", "\n"), 0);
    EXPECT_EQ(Read(dir + "/err.txt"), dir + "/bin/java: Argument line too long for the system\n");
    EXPECT_FALSE(fs::exists(dir + "/java.log"));
}

// -h and --help print the usage and open no dialog; any other argument is
// refused before a dialog opens.
TEST_F(Program, HelpPrintsTheUsageAndOtherArgumentsAreRefused) {
    Ini(kIni);
    struct Case {
        const char* args;
        int status;
        const char* outStarts;
        const char* errStarts;
    } cases[] = {
        {"--help", 0, "usage: lauvika\n", ""},
        {"-h", 0, "usage: lauvika\n", ""},
        {"--nosuch", 2, "", "lauvika: takes no argument but -h or --help\nusage: lauvika\n"},
        {"--help more", 2, "", "lauvika: takes no argument but -h or --help\n"},
    };
    for (const char* program : {"start-renamed", "plain"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program) + " " + c.args);
            // "1" would start the first e-book in a dialog.
            EXPECT_EQ(Launch(program, "1\n", "bin/opener", c.args), c.status);
            EXPECT_TRUE(Read(dir + "/out.txt").starts_with(c.outStarts)) << Read(dir + "/out.txt");
            EXPECT_EQ(Read(dir + "/out.txt").find("StartUp"), std::string::npos);
            const std::string err = Read(dir + "/err.txt");
            EXPECT_TRUE(err.starts_with(c.errStarts)) << err;
            if (*c.errStarts == '\0') {
                EXPECT_EQ(err, "");
            }
            EXPECT_FALSE(fs::exists(dir + "/open.log"));
        }
    }
}

TEST_F(Program, PlainBuild) {
    Ini(kIni);
    ASSERT_EQ(Launch("plain", "s\n"), 0);
    EXPECT_FALSE(fs::exists(dir + "/open.log"));
    EXPECT_EQ(Read(dir + "/out.txt"),
              "Nedrix StartUp\nEnter: Start e-book   s: Setup   q or Esc: close\n> \n");
    ASSERT_EQ(Launch("plain", "\n"), 0);
    EXPECT_EQ(ReadWhenWritten(dir + "/open.log"), "pwd=/\narg=" + dir + "/start.html\nend\n");
}

}  // namespace
}  // namespace lauvika
