#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "property.h"

using namespace zbl;

namespace {

// Writes settings files into the test's temporary directory and loads them.
class PropertyFile : public testing::Test {
  protected:
    std::string Write(const std::string& content) {
        std::string path = testing::TempDir() + "zbl_property_" + std::to_string(::getpid()) + "_" +
                           std::to_string(files_.size()) + ".ini";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        files_.push_back(path);
        return path;
    }
    void Load(Properties& p, const std::string& content) { p.load(Write(content).c_str()); }
    void TearDown() override {
        for (const std::string& f : files_) std::remove(f.c_str());
    }

    std::vector<std::string> files_;
};

std::optional<std::string> Get(const Properties& p, const char* key) {
    return p.getProperty(key);
}

// Keys and values of the store in insertion order, "key=value".
std::vector<std::string> Entries(const Properties& p) {
    std::vector<std::string> out;
    for (zbllong i = 0; i < p.length(); ++i) {
        out.push_back(std::string(p.propertyName(i)) + "=" + *p.getProperty(p.propertyName(i)));
    }
    return out;
}

// Defaults the start-up stores for the printers.
const char* const kHead = "\r\nContents of %s\r\n\r\n";
const char* const kLineNo = "[%*li,] ";
const char* const kLayer = "[,,%li,%li,%li,%li,%li,%li]\r\n";
const char* const kNumber = "% 8.5g";
const char* const kString = "\"%s\"";

void StoreOutputDefaults(Properties& p) {
    ASSERT_TRUE(p.setProperty("outheadline", kHead, 1));
    ASSERT_TRUE(p.setProperty("outlineno", kLineNo, 1));
    ASSERT_TRUE(p.setProperty("outlayerline", kLayer, 1));
    ASSERT_TRUE(p.setProperty("outputformat", kNumber, 1));
    ASSERT_TRUE(p.setProperty("outputstringformat", kString, 1));
}

}  // namespace

// One settings line in a file of its own, loaded into an empty store: the key
// and value it must give.
TEST_F(PropertyFile, LineSyntaxTable) {
    struct Case {
        const char* line;
        const char* key;
        const char* value;
    } cases[] = {
        {"key=value\n", "key", "value"},
        {"key = value\n", "key", "value"},
        {"key:value\n", "key", "value"},
        {"key : value\n", "key", "value"},
        {"key:=value\n", "key", "value"},
        {"key = : = value\n", "key", "value"},
        {"key value\n", "key", "value"},
        {"key\tvalue\n", "key", "value"},
        {" \t key\f=\fvalue \t \n", "key", "value"},  // leading and trailing blanks go
        {"key=value\r\n", "key", "value"},            // CR LF file
        {"key=value\r\r\n", "key", "value"},          // a lone CR is a trailing blank too
        {"key=value", "key", "value"},                // no line end at the end of the file
        {"key\n", "key", ""},                         // key alone
        {"key   \n", "key", ""},
        {"key =  \n", "key", ""},
        {"key=a b # c ! d\n", "key", "a b # c ! d"},  // no comments after a value
        {"key=a=b:c\n", "key", "a=b:c"},              // separators inside the value stay
        {"key=\"quoted\"\n", "key", "\"quoted\""},    // nothing is unquoted
        {"key#=v\n", "key#", "v"},                    // '#' inside a key is a key character
        {"=word\n", "", "word"},                      // empty key
        {": word\n", "", "word"},
        {"key=C:\\temp\\new\n", "key", "C:\temp\new"},  // escapes of a new key
        {"key=a\\qb\\\\t\n", "key", "a\\qb\\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
        Properties p;
        Load(p, c.line);
        ASSERT_EQ(p.length(), 1);
        EXPECT_STREQ(p.propertyName(0), c.key);
        EXPECT_EQ(Get(p, c.key), c.value);
    }
}

TEST_F(PropertyFile, CommentsAndBlankLinesAreIgnored) {
    Properties p;
    Load(p,
         "# key=1\n"
         "! key=2\n"
         "   # indented comment\n"
         "\t! indented comment\n"
         "\n"
         " \t \r\n"
         "\f\n"
         "real = 3\n");
    EXPECT_EQ(Entries(p), (std::vector<std::string>{"real=3"}));
}

// Lines of a whole file go in file order; a later line or file overrides an
// earlier value; keys match without regard to case and keep their first
// spelling.
TEST_F(PropertyFile, FileOrderOverridingAndCase) {
    Properties p;
    ASSERT_TRUE(p.setProperty("OutMaxData", "2048", 1));
    Load(p, "zeta=1\nalpha=2\nOUTMAXDATA = 100\nZETA=3\n");
    Load(p, "Alpha: 4\n");
    EXPECT_EQ(Entries(p), (std::vector<std::string>{"OutMaxData=100", "zeta=3", "alpha=4"}));
    EXPECT_EQ(Get(p, "outmaxdata"), "100");
    EXPECT_EQ(Get(p, "ALPHA"), "4");
}

// Escape sequences are processed for a key that is new, but an existing
// key takes the value as written: the same line stores different texts.
TEST_F(PropertyFile, EscapesApplyToNewKeysOnly) {
    Properties p;
    ASSERT_TRUE(p.setProperty("old", "x", 1));
    Load(p, "old=a\\tb\\\\c\nnew=a\\tb\\\\c\n");
    EXPECT_EQ(Get(p, "old"), "a\\tb\\\\c");
    EXPECT_EQ(Get(p, "new"), "a\tb\\c");

    // Escape flag 0 stores a new value unchanged (directory paths).
    ASSERT_TRUE(p.setProperty("dir", "C:\\temp", 0));
    EXPECT_EQ(Get(p, "dir"), "C:\\temp");
}

TEST_F(PropertyFile, ProtectedKeysAreRefused) {
    Properties p;
    ASSERT_TRUE(p.setProperty("system", "Linux", 1));
    p.protectProperty("SYSTEM");
    EXPECT_FALSE(p.setProperty("System", "other", 1));
    Load(p, "system = from file\nsystem2 = ok\n");
    EXPECT_EQ(Entries(p), (std::vector<std::string>{"system=Linux", "system2=ok"}));

    // Protecting an absent key creates it with the empty value, for good.
    p.protectProperty("zbl4home");
    EXPECT_EQ(Get(p, "zbl4home"), "");
    EXPECT_FALSE(p.setProperty("zbl4home", "/tmp", 0));
    Load(p, "ZBL4HOME=/tmp\n");
    EXPECT_EQ(Get(p, "zbl4home"), "");
    p.protectProperty("zbl4home");  // protecting twice changes nothing
    EXPECT_EQ(p.length(), 3);
}

TEST_F(PropertyFile, RefusalsAndAbsentKeys) {
    Properties p;
    EXPECT_FALSE(p.setProperty("k", nullptr, 1));
    EXPECT_FALSE(p.setProperty(nullptr, "v", 1));
    EXPECT_EQ(p.length(), 0);
    EXPECT_EQ(Get(p, "k"), std::nullopt);
    EXPECT_EQ(Get(p, nullptr), std::nullopt);

    ASSERT_TRUE(p.setProperty("k", "v", 1));
    EXPECT_FALSE(p.setProperty("K", nullptr, 1));
    EXPECT_EQ(Get(p, "k"), "v");
    EXPECT_EQ(p.propertyName(-1), nullptr);
    EXPECT_EQ(p.propertyName(1), nullptr);

    // A file that cannot be opened leaves the store as it was.
    p.load((testing::TempDir() + "zbl_property_no_such_file.ini").c_str());
    p.load(nullptr);
    EXPECT_EQ(Entries(p), (std::vector<std::string>{"k=v"}));
}

// A line longer than 1022 characters is read in pieces, each parsed as a line
// of its own.
TEST_F(PropertyFile, LongLinesAreReadInPieces) {
    const std::string a = "k1=" + std::string(1019, 'a');  // 1022 characters
    const std::string b = "k2=" + std::string(1019, 'b');
    const std::string c = "k3=" + std::string(953, 'c');  // 956 characters
    Properties p;
    Load(p, a + b + c);  // 3000 characters, no line end
    ASSERT_EQ(p.length(), 3);
    EXPECT_EQ(Get(p, "k1"), std::string(1019, 'a'));
    EXPECT_EQ(Get(p, "k2"), std::string(1019, 'b'));
    EXPECT_EQ(Get(p, "k3"), std::string(953, 'c'));

    // A line of exactly 1022 characters leaves its line end as an empty piece.
    Properties q;
    Load(q, a + "\n" + "next=1\n");
    EXPECT_EQ(Entries(q), (std::vector<std::string>{a, "next=1"}));

    // dump formats entries of any length (its lines go to the trace log).
    p.dump();
}

// The output format settings are printf formats that scripts may change; a
// value is stored only when its conversions match what the printers pass.
TEST_F(PropertyFile, OutputFormatsAreValidated) {
    struct Case {
        const char* key;
        const char* value;
        bool accepted;
    } cases[] = {
        {"outheadline", "Object %s:\n", true},
        {"outheadline", "%-20s|", true},
        {"outheadline", "no conversion", false},
        {"outheadline", "%s %s", false},
        {"outheadline", "%d", false},
        {"outheadline", "%s%n", false},
        {"outheadline", "100%% of %s", true},
        {"outlineno", "[%*li,] ", true},
        {"outlineno", "%5d: ", true},
        {"outlineno", "%*s", false},
        {"outlineno", "%*d%d", false},
        {"outlineno", "%li %li", false},
        {"outlineno", "%f", false},
        {"outlayerline", "%li %li %li %li %li %li\n", true},
        {"outlayerline", "%li %li %li %li %li\n", false},
        {"outlayerline", "%li %li %li %li %li %li %li\n", false},
        {"outlayerline", "%li %li %li %li %li %s\n", false},
        {"outputformat", "%12.5g", true},
        {"outputformat", "%e", true},
        {"outputformat", "%d", false},
        {"outputformat", "%s", false},
        {"outputformat", "%g %g", false},
        {"outputformat", "%*g", false},
        {"outputformat", "%n", false},
        {"outputstringformat", "'%s'", true},
        {"outputstringformat", "%s%s", false},
        {"outputstringformat", "%d", false},
        {"OutputFormat", "%d", false},  // keys match without regard to case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << testing::PrintToString(c.value));
        Properties p;
        StoreOutputDefaults(p);
        const std::optional<std::string> before = Get(p, c.key);
        EXPECT_EQ(p.setProperty(c.key, c.value, 1), c.accepted);
        EXPECT_EQ(Get(p, c.key), c.accepted ? std::optional<std::string>(c.value) : before);

        // A refused value creates no new entry either.
        Properties empty;
        EXPECT_EQ(empty.setProperty(c.key, c.value, 1), c.accepted);
        EXPECT_EQ(empty.length(), c.accepted ? 1 : 0);
    }

    // From a settings file: the refused line is skipped, the rest applies;
    // other keys take any text.
    Properties p;
    StoreOutputDefaults(p);
    Load(p, "outputformat = %s%n\noutheadline = >> %s <<\nother = %n%s%d\n");
    EXPECT_EQ(Get(p, "outputformat"), kNumber);
    EXPECT_EQ(Get(p, "outheadline"), ">> %s <<");
    EXPECT_EQ(Get(p, "other"), "%n%s%d");
}

TEST(Property, ConstructedFromPairs) {
    const char* names[] = {"a", "B", nullptr, "a"};
    const char* values[] = {"1", "2", "3", "4"};
    Properties p(4, names, values);
    EXPECT_EQ(p.length(), 3);  // the pair without a name is skipped
    EXPECT_STREQ(p.propertyName(2), "a");
    EXPECT_EQ(p.getProperty("A"), "1");  // the first of two equal keys is found
    EXPECT_EQ(p.getProperty("b"), "2");
}

// A file of many keys: every key is found in any case, the insertion order
// is kept, and a later line overrides the entry of its key.
TEST_F(PropertyFile, ManyKeysKeepOrderAndAreFoundByName) {
    constexpr int kKeys = 40000;
    std::string text;
    for (int i = 0; i < kKeys; ++i)
        text += "Key" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    text += "KEY17 = changed\n";
    Properties p;
    Load(p, text);
    ASSERT_EQ(p.length(), kKeys);
    EXPECT_STREQ(p.propertyName(0), "Key0");
    EXPECT_STREQ(p.propertyName(kKeys - 1), ("Key" + std::to_string(kKeys - 1)).c_str());
    EXPECT_EQ(Get(p, "key39999"), "39999");
    EXPECT_EQ(Get(p, "key17"), "changed");
    EXPECT_EQ(Get(p, "key40000"), std::nullopt);
}

// Devices and the process's own input are no settings files: loading them
// leaves the store as it was and returns at once.
TEST_F(PropertyFile, OnlyRegularFilesAreLoaded) {
    Properties p;
    ASSERT_TRUE(p.setProperty("a", "1", 1));
    for (const char* path : {"/dev/zero", "/dev/null", "/proc/self/fd/0", "/"}) {
        p.load(path);
        EXPECT_EQ(Entries(p), (std::vector<std::string>{"a=1"})) << path;
    }
}
