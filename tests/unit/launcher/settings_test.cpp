// The settings file, the program directory, the target paths, and the three
// actions with their error boxes.
#include <gtest/gtest.h>

#include <string>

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

TEST(Actions, EmptyFieldsResolveToTheProgramDirectory) {
    Recorder r;
    Launcher l({"a.html", "j", "args", "", ""}, "/apps/", r.Shell(), r.Message());
    l.startProducts();
    l.runSetup();
    ASSERT_EQ(r.requests.size(), 3u);
    EXPECT_EQ(r.requests[1].directory, "/apps/");
    EXPECT_EQ(r.requests[2].file, "/apps/");
}

}  // namespace
}  // namespace lauvika
