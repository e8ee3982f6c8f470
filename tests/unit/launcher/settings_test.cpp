// The settings file, the program directory, the target paths, and the three
// actions with their error boxes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "actions.h"
#include "fixture.h"
#include "settings.h"

namespace lauvika {
namespace {

using lvtest::Recorder;
using lvtest::TempDir;

TEST(Settings, DefaultsWithoutAFile) {
    const LauncherSettings s = ReadSettings("/nonexistent/lauvika.ini", Build::kFull);
    EXPECT_EQ(s.startPage, "start.html");
    EXPECT_EQ(s.middlewareProgram, "zorbel\\vrel\\jre\\bin\\javaw.exe");
    EXPECT_EQ(s.middlewareArguments,
              "-classpath jre\\lib\\rt.jar;jre\\lib;jre\\bin;.\\brokan.jar Brokan brokan.ini");
    EXPECT_EQ(s.middlewareDirectory, "zorbel\\vrel");
    EXPECT_EQ(s.setupDocument, "Start\\help.html");
    const LauncherSettings p = ReadSettings("/nonexistent/lauvika.ini", Build::kPlain);
    EXPECT_EQ(p.middlewareArguments,
              "-classpath jre\\lib\\rt.jar;jre\\lib;jre\\bin;.\\brokan.jar Middleware brokan.ini");
    EXPECT_EQ(p.setupDocument, "plugins\\install\\setup.exe");
}

TEST(Settings, LinesOfTheFile) {
    TempDir t;
    ASSERT_TRUE(t.ok());
    // Line ends of both kinds, a tab inside a line, an accented letter (é in
    // UTF-8 and in Latin-1), the byte 127.
    const std::string path = t.Write(
        "lauvika.ini", "start.html\r\nbin\\ja\tva\nargs \"x y\"\x7f\r\ncaf\xc3\xa9\nd\xe9j\xe0\n");
    LauncherSettings s = ReadSettings(path, Build::kFull);
    EXPECT_EQ(s.startPage, "start.html");
    EXPECT_EQ(s.middlewareProgram, "bin\\java");
    EXPECT_EQ(s.middlewareArguments, "args \"x y\"");
    EXPECT_EQ(s.middlewareDirectory, "caf\xc3\xa9");
    EXPECT_EQ(s.setupDocument, "d\xe9j\xe0");

    // C1 controls, as UTF-8 and as raw bytes, go; letters whose UTF-8 bytes
    // fall in the same range stay.
    s = ReadSettings(t.Write("c1.ini",
                             "a\xc2\x9b"
                             "b\x9b"
                             "c\xc2\x85\n\xc4\x81\xe2\x80\x94\xc2\xa0\n"),
                     Build::kFull);
    EXPECT_EQ(s.startPage, "abc");
    EXPECT_EQ(s.middlewareProgram, "\xc4\x81\xe2\x80\x94\xc2\xa0");

    // Three lines: the last two fields are empty, no default fills them.
    s = ReadSettings(t.Write("three.ini", "a.html\nj\nargs\n"), Build::kFull);
    EXPECT_EQ(s.middlewareArguments, "args");
    EXPECT_EQ(s.middlewareDirectory, "");
    EXPECT_EQ(s.setupDocument, "");

    // A long line is one field, whatever its length.
    const std::string longLine(1500, 'p');
    s = ReadSettings(t.Write("long.ini", longLine + "\nprog\nargs\n"), Build::kFull);
    EXPECT_EQ(s.startPage, longLine);
    EXPECT_EQ(s.middlewareProgram, "prog");
    EXPECT_EQ(s.middlewareArguments, "args");
}

// Something other than a regular file under the name counts as no file, at
// once: a FIFO without a writer, a link to an endless device, a directory.
TEST(Settings, OnlyARegularFileIsRead) {
    TempDir t;
    ASSERT_TRUE(t.ok());
    const std::string fifo = t.dir() + "fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = t.dir() + "zero.ini";
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    t.Write("dir.ini/x", "");
    for (const std::string& path : {fifo, zero, t.dir() + "dir.ini"}) {
        auto read =
            std::async(std::launch::async, [&] { return ReadSettings(path, Build::kFull); });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << path << " blocks or grows without end";
            // Let a reader blocked on the FIFO go; nothing helps one on /dev/zero.
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        }
        EXPECT_EQ(read.get().startPage, "start.html") << path;
    }
}

// The peak resident size of the process, in KiB.
long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A line longer than the cap leaves its field empty and the next line is the
// next field; a huge file is read no further than five lines of the cap.
TEST(Settings, LongLinesAreRefusedAndTheReadIsBounded) {
    TempDir t;
    ASSERT_TRUE(t.ok());
    const std::string atCap(kMaxSettingsLine, 'p');
    const std::string overCap(kMaxSettingsLine + 1, 'q');
    const struct {
        std::string text;
        LauncherSettings expected;
    } cases[] = {
        {atCap + "\nprog\n", {atCap, "prog", "", "", ""}},
        {overCap + "\nprog\nargs\n", {"", "prog", "args", "", ""}},
        {"a\n" + overCap + "\r\n" + overCap + "\nd\ns", {"a", "", "", "d", "s"}},
        // Five lines over the cap reach past the read: the rest is not seen.
        {overCap + "\n" + overCap + "\n" + overCap + "\n" + overCap + "\n" + overCap + "\nx\n",
         {"", "", "", "", ""}},
        // The read ends inside line 5 exactly at the cap: what it holds of
        // the line looks like a whole line of the longest kind, but the line
        // is longer and is refused as such.
        {std::string(kMaxSettingsLine + 6, 'a') + "\n" + atCap + "\n" + atCap + "\n" + atCap +
             "\n" + std::string(kMaxSettingsLine + 100, 'e') + "\n",
         {"", atCap, atCap, atCap, ""}},
    };
    for (const auto& c : cases) {
        const LauncherSettings s = ReadSettings(t.Write("long.ini", c.text), Build::kFull);
        EXPECT_EQ(s.startPage, c.expected.startPage) << c.text.size();
        EXPECT_EQ(s.middlewareProgram, c.expected.middlewareProgram) << c.text.size();
        EXPECT_EQ(s.middlewareArguments, c.expected.middlewareArguments) << c.text.size();
        EXPECT_EQ(s.middlewareDirectory, c.expected.middlewareDirectory) << c.text.size();
        EXPECT_EQ(s.setupDocument, c.expected.setupDocument) << c.text.size();
    }

    // 512 MiB of NUL bytes with no line end (a sparse file: no disk used).
    const std::string huge = t.Write("huge.ini", "");
    std::filesystem::resize_file(huge, std::uintmax_t{512} << 20);
    const long before = PeakKiB();
    const LauncherSettings s = ReadSettings(huge, Build::kFull);
    EXPECT_EQ(s.startPage, "");
    EXPECT_LT(PeakKiB() - before, 64 * 1024) << "the whole file was read";
}

TEST(Settings, ProgramDirectoryAndTargets) {
    EXPECT_EQ(ProgramDirectory("/opt/apps/lauvika"), "/opt/apps/");
    EXPECT_EQ(ProgramDirectory("/opt/apps/renamed-launcher"), "/opt/apps/");
    EXPECT_EQ(ProgramDirectory("/lauvika"), "/");
    EXPECT_EQ(ProgramDirectory("lauvika"), "");
    EXPECT_EQ(JoinTarget("/opt/apps/", "zorbel\\vrel\\jre\\bin\\javaw.exe"),
              "/opt/apps/zorbel/vrel/jre/bin/javaw.exe");
    // The program directory keeps its own characters.
    EXPECT_EQ(JoinTarget("/a\\b/", "c"), "/a\\b/c");
    EXPECT_EQ(JoinTarget("/opt/apps/", ""), "/opt/apps/");
}

TEST(Actions, StartProductsWithTheDefaults) {
    Recorder r;
    Launcher l(DefaultSettings(Build::kFull), "/apps/", r.Shell(), r.Message());
    l.startProducts();
    ASSERT_EQ(r.requests.size(), 2u);
    EXPECT_EQ(r.requests[0], (ShellRequest{"open", "/apps/start.html", "", "", kShowNormal}));
    EXPECT_EQ(r.requests[1],
              (ShellRequest{"open", "/apps/zorbel/vrel/jre/bin/javaw.exe",
                            "-classpath jre\\lib\\rt.jar;jre\\lib;jre\\bin;.\\brokan.jar Brokan "
                            "brokan.ini",
                            "/apps/zorbel/vrel", kShowMinNoActive, true}));
    EXPECT_TRUE(r.boxes.empty());

    l.runSetup();
    ASSERT_EQ(r.requests.size(), 3u);
    EXPECT_EQ(r.requests[2],
              (ShellRequest{"open", "/apps/Start/help.html", "", "/apps/", kShowMinNoActive}));
}

TEST(Actions, ErrorBoxes) {
    const struct {
        std::vector<int> results;  // start page, middleware
        std::vector<std::pair<std::string, std::string>> boxes;
    } cases[] = {
        // A missing start page shows no box; the middleware starts all the same.
        {{2, 42}, {}},
        {{3, 42}, {{"Path not found", "/apps/start.html"}}},
        {{42, 2}, {{"File not found", "/apps/zorbel/vrel/jre/bin/javaw.exe"}}},
        {{31, 11},
         {{"No association found", "/apps/start.html"},
          {"Invalid executable", "/apps/zorbel/vrel/jre/bin/javaw.exe"}}},
        {{33, 64}, {}},
        {{42, 24},
         {{"Argument line too long for the system", "/apps/zorbel/vrel/jre/bin/javaw.exe"}}},
    };
    for (const auto& c : cases) {
        Recorder r;
        r.results = c.results;
        Launcher l(DefaultSettings(Build::kFull), "/apps/", r.Shell(), r.Message());
        l.startProducts();
        EXPECT_EQ(r.requests.size(), 2u);
        EXPECT_EQ(r.boxes, c.boxes) << c.results[0] << " " << c.results[1];
    }
    EXPECT_STREQ(ShellErrorText(0), "Out of memory");
    EXPECT_STREQ(ShellErrorText(6), "Library required separate data segements");
    EXPECT_STREQ(ShellErrorText(21), "Application requires Win32 system");
    EXPECT_EQ(ShellErrorText(1), nullptr);
    EXPECT_EQ(ShellErrorText(32), nullptr);  // no text, so no box
    EXPECT_EQ(ShellErrorText(33), nullptr);
}

// An empty field names no target: the start page and the middleware are each
// passed over, Setup opens nothing; an empty working directory is the
// program directory.
TEST(Actions, EmptyFieldsStartNothing) {
    const struct {
        LauncherSettings settings;
        std::vector<ShellRequest> requests;  // startProducts, then runSetup
    } cases[] = {
        {{"a.html", "j", "args", "", ""},
         {{"open", "/apps/a.html", "", "", kShowNormal},
          {"open", "/apps/j", "args", "/apps/", kShowMinNoActive, true}}},
        {{"", "j", "", "d", "s.html"},
         {{"open", "/apps/j", "", "/apps/d", kShowMinNoActive, true},
          {"open", "/apps/s.html", "", "/apps/", kShowMinNoActive}}},
        {{"a.html", "", "args", "d", ""}, {{"open", "/apps/a.html", "", "", kShowNormal}}},
        {{"", "", "", "", ""}, {}},
    };
    for (const auto& c : cases) {
        Recorder r;
        Launcher l(c.settings, "/apps/", r.Shell(), r.Message());
        l.startProducts();
        l.runSetup();
        EXPECT_EQ(r.requests, c.requests)
            << c.settings.startPage << "|" << c.settings.middlewareProgram;
        EXPECT_TRUE(r.boxes.empty());
    }
}

}  // namespace
}  // namespace lauvika
