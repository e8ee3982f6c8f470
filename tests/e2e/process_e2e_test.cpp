// The engine process: command-line options, settings precedence as seen in
// where the engine puts its temporary files, exclusive temporary names, the
// exact messages of the command loop's ends, and the trace switch.

#include <gtest/gtest.h>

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
    // While the engine runs, its parse file lies in the temporary directory.
    EXPECT_EQ(Names(s.tempDir()), std::set<std::string>{kParseFile});
    EXPECT_EQ(s.finish(), 0);
    EXPECT_TRUE(Names(s.tempDir()).empty());
    EXPECT_TRUE(zble2e::ProtocolOnly(s.engine()));
}

// Where the parse file lands shows which settings file set zbl4outtemp:
// built-in default (TEMP), then -ini files in order, then Zorbel.ini.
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
        Session s(With(r.ini, files, r.args));
        ASSERT_TRUE(s.ok());
        EXPECT_TRUE(s.run("x = 1").completed) << s.engine().stderrText();
        EXPECT_TRUE(fs::exists(fs::path(s.dir()) / r.where / kParseFile));
        EXPECT_EQ(s.finish(), 0);
        EXPECT_FALSE(fs::exists(fs::path(s.dir()) / r.where / kParseFile));
    }
}

TEST(ProcessE2E, NoTemporarySpaceEndsBeforeTheFirstCommand) {
    Session s(With("zbl4outtemp=missing;tmp\n"));
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.finish(), 1);
    EXPECT_EQ(s.engine().stderrText(), "No temporary space found in missing - check Zorbel.ini\n");
    EXPECT_EQ(s.engine().rawOutput(), "");
}

TEST(ProcessE2E, TemporaryNamesSkipFilesThatExist) {
    // Files already under the engine's names stay untouched: the parse file
    // made at start-up becomes tmp+00000003.
    Session s(
        With("", {{"tmp/tmp+00000001", "someone else's"}, {"tmp/tmp+00000002", "also theirs"}}));
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s.run("x = 1").completed);
    EXPECT_EQ(Names(s.tempDir()),
              (std::set<std::string>{"tmp+00000001", "tmp+00000002", "tmp+00000003"}));
    EXPECT_EQ(fs::status(fs::path(s.tempDir()) / "tmp+00000003").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(Names(s.tempDir()), (std::set<std::string>{"tmp+00000001", "tmp+00000002"}));
    EXPECT_EQ(Slurp(s.tempDir() + "/tmp+00000001"), "someone else's");
    EXPECT_EQ(Slurp(s.tempDir() + "/tmp+00000002"), "also theirs");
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
