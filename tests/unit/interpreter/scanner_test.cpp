// The scanner: every lexical rule, the longest-match and priority choices
// between them, the numbers against the C library's conversion, the words
// that end the process, and the recording of procedure source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "macrotext.h"
#include "scanner.h"
#include "tokenlist.h"
#include "tokens.h"
#include "z4start.h"
#include "zblerror.h"

namespace zbl {
namespace {

// The result is printable ASCII, so a failing comparison can be read in a log: a line feed becomes
// \n, other control bytes and bytes from 127 up become \x and two hex digits. Quotes and
// backslashes pass through unchanged, and the text ends at its first null byte.
std::string Escaped(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        // Without the unsigned cast, a platform with signed char would turn byte 0x80 into -128,
        // and the %02x below would print ffffff80 instead of 80.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            out += "\\n";
        } else if (c < 32 || c >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// One token in a short readable form: the grammar's name, and the value where
// the token has one.
std::string Render(const TokenElement& t) {
    // Fifteen significant digits keep the expected strings short: 0.3 prints as 0.3, where
    // seventeen digits would give 0.29999999999999999. Render therefore can't tell neighbouring
    // doubles apart; NumbersMatchTheLibraryConversion compares the exact bits.
    char buf[64];
    switch (t.type) {
        case tok::kEnd:
            return "END";
        case tok::kNewline:
            return "NL";
        case tok::kNewString:
            return "id:" + Escaped(t.value.text);
        case tok::kRefMac:
            return "ref:" + Escaped(t.value.text);
        case tok::kStrConst:
            return "str:\"" + Escaped(t.value.text) + "\"";
        case tok::kUnknownInput:
            return "?" + Escaped(t.value.text);
        case tok::kConstant:
            std::snprintf(buf, sizeof buf, "num:%.15g", t.value.number);
            return buf;
        // The list calls this bracket by another name; the short form A{ sets it beside the plain
        // { that the character rule below prints.
        case tok::kAssignBracket:
            return "A{";
        default:
            break;
    }
    // Types from 1 to 255 that the switch did not take are the character itself, such as = or a
    // parenthesis, and need no name.
    if (t.type > 0 && t.type < 256) return std::string(1, static_cast<char>(t.type));
    std::string name;
#define ZBL_RENDER_NAME(name_, grammarName, number, listing) \
    if (t.type == number) name = #grammarName;
    // Expands to one if per row of the token list, so a token added there gets its printed name
    // here with no further edit. Only the grammar name and the number of each row are used.
    ZBL_TOKEN_LIST(ZBL_RENDER_NAME)
#undef ZBL_RENDER_NAME
    if (tok::IsOperator(t.type)) name += "/" + std::to_string(t.value.code);
    // A type that is in neither the switch nor the list still prints, as # and its number, so it
    // shows up in the comparison instead of vanishing.
    return name.empty() ? "#" + std::to_string(t.type) : name;
}

// The token vector of a text, as "L<line>" marks and rendered tokens.
std::string Build(const std::string& text) {
    // The input has to be set before BuildTokenList, which takes its tokens from it up to the end.
    ScanFromText(text);
    GlobalList list;
    BuildTokenList(&list, tok::kEnd);
    std::string out;
    zbllong line = 0;
    for (zbllong i = 0; i < list.size(); ++i) {
        const TokenElement& t = list[i];
        if (t.line != line) {
            line = t.line;
            out.append(out.empty() ? "L" : " L").append(std::to_string(line));
        }
        out.append(" ").append(Render(t));
    }
    return out;
}

// The scanner's own tokens (comments included), without lines.
std::string Raw(const std::string& text) {
    // Reading the scanner directly shows what Build hides. Text inside a block comment comes out
    // as ordinary tokens here; skipping it, and matching nested pairs, happens while the token
    // list is built.
    Scanner scanner(text);
    std::string out;
    TokenValue value;
    for (;;) {
        const int type = scanner.Next(value);
        // At this level a quit word is only a return value, so the process goes on. The test comes
        // before Render, which has no form for it.
        if (type == kQuitWord) return out + " QUIT";
        std::string piece;
        if (type == tok::kComment) {
            piece = "COMMENT";
        } else if (type == tok::kComBegin) {
            piece = "/*";
        } else if (type == tok::kComEnd) {
            piece = "*/";
        } else {
            // Render does not look at the line, so 0 will do.
            piece = Render(TokenElement{value, type, 0});
        }
        out += (out.empty() ? "" : " ") + piece;
        if (type == tok::kEnd) return out;
    }
}

// Every test on this fixture also asserts that scanning recorded no error. A test that leaves one
// on purpose must clear globalError before it ends.
class ScannerTest : public zbl_test::ErrorRecordTest {
  protected:
    void TearDown() override {
        // Checked before the base class's TearDown, so the record is seen as the test left it.
        EXPECT_FALSE(globalError.isSet) << ErrorText();
        ErrorRecordTest::TearDown();
    }
};

// One table row: a label for the failure message, the input, and the expected output in the form
// of Build or Raw, depending on the test.
struct Case {
    const char* what;
    std::string text;
    std::string tokens;
};

TEST_F(ScannerTest, TokenTable) {
    // Some rows rest on rules that are easy to break. A point or exponent joins a number only when
    // digits follow: 1.5.3 is 1.5 and .3, and 1e+ is 1, the name e and a plus. A brace right after
    // a name is {, but A{ after a blank or at a line start. An underscore is not part of a name,
    // so A_b is A and a reference to b. A ; or // comment needs its line end; without one, the
    // characters are scanned singly.
    const Case cases[] = {
        {"assignment", "x = 1\n", "L1 id:x = num:1 NL L2 END END"},
        {"numbers", "1 12.5 .5 3e2 4E-2 5e+1 6.25e1 007\n",
         "L1 num:1 num:12.5 num:0.5 num:300 num:0.04 num:50 num:62.5 num:7 NL L2 END END"},
        {"points and exponents that do not continue a number", "1. 2.x 1.5.3 1e 1e+ 2.e3\n",
         "L1 num:1 DOT num:2 DOT id:x num:1.5 num:0.3 num:1 id:e num:1 id:e OP_PM/100 num:2 DOT "
         "id:e3 NL L2 END END"},
        {"strings keep everything between the quotes", "s = \"a;b//c /*\" + \"\"\n",
         "L1 id:s = str:\"a;b//c /*\" OP_PM/100 str:\"\" NL L2 END END"},
        {"a string runs over lines, which are counted", "\"one\ntwo\" x\ny\n",
         "L1 str:\"one\\ntwo\" L2 id:x NL L3 id:y NL L4 END END"},
        {"no escapes: a backslash ends nothing", "\"a\\t\\\" b \"\n",
         "L1 str:\"a\\t\\\" id:b ?\" NL L2 END END"},
        {"comment lines, ';' and '//' comments", "; whole line\nx ; rest\ny // rest\n  ; more\nz\n",
         "L2 id:x NL L3 id:y NL L5 id:z NL L6 END END"},
        {"block comments count their lines", "a /* one\n; two\nthree */ b\n/* x /* y */ z */ c\n",
         "L1 id:a L3 id:b NL L4 id:c NL L5 END END"},
        {"operators in all written forms",
         "+ .+ - .- .* / ./ * == .== .= < .< > .> <= .<= >= .>= && || != .!= <> .<> : | ~ ' '* ^ "
         ".^ ! % .%\n",
         "L1 OP_PM/100 OP_PM/100 OP_PM/101 OP_PM/101 OP_MD/102 OP_MD/103 OP_MD/103 OP_MD/104 "
         "OP_EQ/105 OP_EQ/105 OP_EQ/105 OP_REL/106 OP_REL/106 OP_REL/107 OP_REL/107 OP_REL/108 "
         "OP_REL/108 OP_REL/109 OP_REL/109 OP_AND/110 OP_OR/111 OP_EQ/112 OP_EQ/112 OP_EQ/112 "
         "OP_EQ/112 OP_SEQ/113 OP_CON/114 OP_CON/115 SINGLE_OPN/116 OP_TMD/117 OP_P/118 "
         "OP_P/118 SINGLE_OPV/119 OP_MD/120 OP_MD/120 NL L2 END END"},
        {"operators written without blanks", "a.*b a.b a..b x.!y a.!=b ||| a'*b a==b c=-d\n",
         "L1 id:a OP_MD/102 id:b id:a DOT id:b id:a DOT DOT id:b id:x DOT SINGLE_OPV/119 id:y "
         "id:a OP_EQ/112 id:b OP_OR/111 OP_CON/114 id:a OP_TMD/117 id:b id:a OP_EQ/105 id:b "
         "id:c = OP_PM/101 id:d NL L2 END END"},
        {"names, underscores and '#'", "ab1 A_b x_1 _f _ #() Z9z\n",
         "L1 id:ab1 id:A ref:b id:x ?_ num:1 ref:f ?_ id:## ( ) id:Z9z NL L2 END END"},
        {"keywords in lower and upper case",
         "if IF else ELSE endif ENDIF while WHILE endo ENDO do DO repeat REPEAT until UNTIL "
         "switch SWITCH case CASE break BREAK default DEFAULT endsw ENDSW\n",
         "L1 IF IF ELSE ELSE ENDIF ENDIF WHILE WHILE ENDO ENDO REPEAT REPEAT REPEAT REPEAT UNTIL "
         "UNTIL SWITCH SWITCH CASE CASE BREAK BREAK DEFAULT DEFAULT ENDSW ENDSW NL L2 END END"},
        {"other spellings of keywords are names", "Else eLSE doo Do QUIT Bye quitx bye2 Proc\n",
         "L1 id:Else id:eLSE id:doo id:Do id:QUIT id:Bye id:quitx id:bye2 id:Proc NL L2 END END"},
        {"line ends: CR, CR LF; a backslash ends a statement, not its line", "a\r\nb\\c\rd\n",
         "L1 id:a NL L2 NL L3 id:b NL id:c NL L4 id:d NL L5 END END"},
        {"braces", "{a} = x\n  {b} = y\nz{1}\nw {2}\n",
         "L1 A{ id:a } = id:x NL L2 A{ id:b } = id:y NL L3 id:z { num:1 } NL L4 id:w A{ num:2 } "
         "NL L5 END END"},
        {"blanks and tabs", "\tx\t=\t[1,2]\n", "L1 id:x = [ num:1 , num:2 ] NL L2 END END"},
        {"unknown characters", std::string("$?@`&\x01\x80\x0c\n"),
         "L1 ?$ ?? ?@ ?` ?& ?\\x01 ?\\x80 ?\\x0c NL L2 END END"},
        {"';' and '//' without a line end", "x ;c", "L1 id:x ?; id:c END END"},
        {"'//' without a line end", "x //c", "L1 id:x OP_MD/103 OP_MD/103 id:c END END"},
        {"procedure lines become NOP", "proc(r) = f(a)\n  r = a\nendp\nx\n",
         "L1 XPROC ( id:r ) = id:f ( id:a ) NOP L2 id:r = id:a NOP L3 ENDP NL L4 id:x NL L5 END "
         "END"},
        {"upper-case procedure keywords", "PROC() = g()\nENDP\n",
         "L1 XPROC ( ) = id:g ( ) NOP L2 ENDP NL L3 END END"},
        {"quit and bye in strings and comments", "\"quit\" ; bye\n// quit\nbye2\n",
         "L1 str:\"quit\" NL L2 NL L3 id:bye2 NL L4 END END"},
        {"empty input", "", "L1 END END"},
    };
    for (const Case& c : cases) {
        // EXPECT, not ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(Build(c.text), c.tokens) << c.what;
    }
}

TEST_F(ScannerTest, LineStartDecidesCommentsAndBraces) {
    // These rows use Raw because the difference lies in tokens that the list drops. A comment line
    // is one COMMENT that takes its line feed along, with no NL, while a later ; gives NL. Only
    // the start of the input or a line feed outside a string makes a line start: in "\r; x\n{\r{"
    // the first brace follows a line feed and is A{, the second follows a carriage return and is
    // {.
    const Case cases[] = {
        {"';' at the start is a comment line, later a line end", "; a\nx; b\n",
         "COMMENT id:x NL END"},
        {"blanks before ';' at the start", "  \t; a\n", "COMMENT END"},
        {"a block comment then ';': not at line start", "/* */ ; d\n", "/* */ NL END"},
        {"a carriage return is no line start", "\r; x\n{\r{", "NL NL A{ NL { END"},
        {"a backslash is no line start", "\\; x\n", "NL NL END"},
        {"a string ending in a line feed is no line start", "\"a\n\"{", "str:\"a\\n\" { END"},
        {"comment without its line end", "; x", "?; id:x END"},
        {"'*/' and '/*' pairs", "*/*/ /*/", "*/ */ /* OP_MD/103 END"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Raw(c.text), c.tokens) << c.what;
    }
    // The end of input repeats.
    Scanner scanner("x");
    TokenValue v;
    EXPECT_EQ(scanner.Next(v), tok::kNewString);
    EXPECT_EQ(scanner.Next(v), tok::kEnd);
    EXPECT_EQ(scanner.Next(v), tok::kEnd);
}

// The number of every literal must be the C library's decimal conversion of
// its text, bit for bit.
TEST_F(ScannerTest, NumbersMatchTheLibraryConversion) {
    // The fixed literals sit on the edges of double conversion. 9007199254740993 is 2^53 + 1, a
    // tie that rounds to the even neighbour ending in 992. 18446744073709551617 is 2^64 + 1, too
    // large for a 64-bit integer. 1e22 is exact and 1e23 is not. 1.7976931348623159e308 rounds to
    // infinity, and 2.4703282292062327e-324 lies just under half the smallest subnormal and rounds
    // to zero. The eleven-digit exponents would overflow a 32-bit counter.
    std::vector<std::string> literals = {"0",
                                         "0.0",
                                         ".0",
                                         "000123",
                                         "0.1",
                                         "0.3",
                                         "1.1",
                                         "2.675",
                                         "123.456e-5",
                                         "9007199254740991",
                                         "9007199254740993",
                                         "18446744073709551617",
                                         "123456789012345678901234567890",
                                         "0.30000000000000004",
                                         "1e22",
                                         "1e23",
                                         "1e-22",
                                         "4.35e-23",
                                         "1.7976931348623157e308",
                                         "1.7976931348623159e308",
                                         "1e309",
                                         "2e400",
                                         "2.2250738585072011e-308",
                                         "4.9e-324",
                                         "2.4703282292062327e-324",
                                         "1e-400",
                                         "0e99999999999",
                                         "1e-99999999999",
                                         "1e99999999999",
                                         ".000000000000000000001234",
                                         "3.14159265358979323846264338327950288"};
    // With a fixed seed this generator gives the same sequence everywhere, so a failing literal
    // comes back on the next run.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        std::string s;
        // Up to 19 digits on each side of the point give as many as 38, well beyond the 17 that
        // identify a double, so rounding of long tails is covered.
        const int intDigits = static_cast<int>(random() % 20);
        const int fracDigits = static_cast<int>(random() % 20);
        for (int k = 0; k < intDigits; ++k) s += static_cast<char>('0' + random() % 10);
        // A point is written only with a digit behind it, since 12. would scan as 12 and DOT. When
        // both counts are 0, one fraction digit is forced, giving for example .7, because an empty
        // literal is no number.
        if (fracDigits > 0 || intDigits == 0) {
            s += '.';
            for (int k = 0; k < std::max(fracDigits, 1); ++k)
                s += static_cast<char>('0' + random() % 10);
        }
        if (random() % 2) {
            s += random() % 2 ? 'e' : 'E';
            // No sign, plus and minus are equally likely. Digits from 0 to 39 always follow, so
            // the exponent belongs to the number.
            const int r = static_cast<int>(random() % 3);
            if (r == 1) s += '+';
            if (r == 2) s += '-';
            s += std::to_string(random() % 40);
        }
        literals.push_back(s);
    }
    for (const std::string& literal : literals) {
        Scanner scanner(literal);
        TokenValue value;
        // ASSERT, because value.number means nothing if the token is not a number.
        ASSERT_EQ(scanner.Next(value), tok::kConstant) << literal;
        const double expected = std::strtod(literal.c_str(), nullptr);
        std::uint64_t got = 0;
        std::uint64_t want = 0;
        // Comparing the bits also separates 0.0 from -0.0, which == would treat as equal.
        std::memcpy(&got, &value.number, sizeof got);
        std::memcpy(&want, &expected, sizeof want);
        EXPECT_EQ(got, want) << literal << " gives " << value.number << ", not " << expected;
        // Proves that the whole literal was one token. The value alone could not: 0e99999999999
        // would still compare equal if the scanner stopped after the first 0.
        EXPECT_EQ(scanner.Next(value), tok::kEnd) << literal;
    }
}

TEST_F(ScannerTest, TextsAreInternedAndSharedByEveryCopy) {
    ScanFromText("abc \"abc\" _abc abc\n");
    GlobalList list;
    BuildTokenList(&list, tok::kEnd);
    ASSERT_GE(list.size(), 4);
    // The checks on this pointer compare addresses, not characters. The name, the string constant
    // and the reference all share one stored text, and the reference's text leaves out its
    // underscore.
    const char* text = list[0].value.text;
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(list[1].value.text, text);
    EXPECT_EQ(list[2].value.text, text);
    EXPECT_EQ(list[3].value.text, text);
    // The argument is put together at run time, so an equal address can't come from the compiler
    // merging two literals; it must be found by content.
    EXPECT_EQ(InternText(std::string("ab") + "c"), text);
    EXPECT_NE(InternText("abd"), text);
    // Texts outlive the lists that were built with them.
    GlobalList copy(list.tokens);
    // Emptying the first list before reading the copy shows that the characters belong to neither
    // list.
    list.Clear();
    EXPECT_STREQ(copy[0].value.text, "abc");
}

// The source of a definition is kept exactly as written, from "proc"
// through "endp"; text outside definitions is not kept anywhere.
TEST_F(ScannerTest, ProcedureSourceIsRecorded) {
    // A name of 3000 characters makes the recording long, so a recorder limited to a short buffer
    // would fail here.
    const std::string body(3000, 'b');
    const std::string definition =
        "proc(r) = f(a)  ; note\n  r = \"s\" /* c */ + a //x\n\t" + body + "\nENDP";
    // Text is placed before proc and after ENDP, on the same line too, so recording too early or
    // too long changes the result.
    ScanFromText("x = 1\n" + definition + " y\nz\n");
    GlobalList list;
    BuildTokenList(&list, tok::kEnd);
    // Stays at -1 if no definition is found, which the ASSERT_GE below catches before the list is
    // indexed.
    zbllong at = -1;
    for (zbllong i = 0; i < list.size(); ++i) {
        if (list[i].type == tok::kXProc) at = i;
    }
    ASSERT_GE(at, 0);
    // The token that opens a definition carries its recorder as its value, which is how the source
    // stays reachable from the token list.
    const MacroText* recorder = list[at].value.recorder;
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(std::string(recorder->Text()), definition);
    EXPECT_EQ(recorder->length, static_cast<zbllong>(definition.size()));
    EXPECT_EQ(recorder->recording, 0);
    // Once endp is reached, text goes to the idle recorder; its zero length shows that " y" and
    // "z" were not stored there either.
    EXPECT_EQ(IdleRecorder()->length, 0);
    EXPECT_EQ(IdleRecorder()->recording, 0);

    // A second "proc" before "endp" starts a new recorder: the first keeps
    // what came before it.
    ScanFromText("proc() = f()\nproc() = g()\nendp\n");
    // The list still holds the first definition here. The count of exactly 2 below holds only if
    // building replaces the old tokens instead of adding to them.
    BuildTokenList(&list, tok::kEnd);
    std::vector<const MacroText*> recorders;
    for (zbllong i = 0; i < list.size(); ++i) {
        if (list[i].type == tok::kXProc) recorders.push_back(list[i].value.recorder);
    }
    ASSERT_EQ(recorders.size(), 2u);
    // The first recording includes the line feed before the second proc, while the second one
    // stops right at endp, without the line feed that follows.
    EXPECT_STREQ(recorders[0]->Text(), "proc() = f()\n");
    EXPECT_STREQ(recorders[1]->Text(), "proc() = g()\nendp");

    // A definition left open by one input does not record the next one.
    ScanFromText("proc() = h()\n");
    BuildTokenList(&list, tok::kEnd);
    ASSERT_EQ(list[0].type, tok::kXProc);
    const MacroText* open = list[0].value.recorder;
    EXPECT_STREQ(open->Text(), "proc() = h()\n");
    // A second list leaves the first one, and the token that refers to the open recorder,
    // untouched during the next scan.
    GlobalList other;
    ScanFromText("more text\n");
    BuildTokenList(&other, tok::kEnd);
    EXPECT_STREQ(open->Text(), "proc() = h()\n");
    // TearDown fails on a set error record, so anything the unfinished definition recorded is
    // dropped here.
    globalError.Clear();
}

// The words quit and bye end the process while the text is scanned, before
// anything of it could run, and remove the parse file.
TEST(ScannerDeathTest, QuitAndByeEndTheProcess) {
    // The word counts wherever the scanner meets it as a token: without a line end, inside a block
    // comment, before an underscore (quit_x) or after a point (y.bye). Line comments and strings
    // are single tokens and shield it, and in bye2 or quitx the longer name wins.
    const char* texts[] = {"x = 1\nquit\n", "bye", "a /* quit */ b\n", "quit_x\n", "y.bye\n"};
    for (const char* text : texts) {
        // mkstemp overwrites the X characters in place, so the array has to be a fresh, writable
        // copy on each pass.
        char name[] = "/tmp/zbl-scan-test-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        // Set before EXPECT_EXIT, whose statement runs in a child process that must know the path.
        zbl4parsefile = name;
        // The child must leave with code 0 and print the ExitZbl message to stderr. If the scan
        // returns instead, it exits with 3, which can't be taken for success.
        EXPECT_EXIT(
            {
                ScanFromText(text);
                GlobalList list;
                BuildTokenList(&list, tok::kEnd);
                std::exit(3);
            },
            ::testing::ExitedWithCode(0), "ExitZbl \\.\\.\\.")
            << text;
        // The child's memory is gone, but the file system is shared, so the parent can see that
        // the file was removed.
        EXPECT_NE(access(name, F_OK), 0) << "parse file left behind for " << text;
        // Cleans up after a failed check; when the child has already removed the file, this call
        // fails without effect.
        std::remove(name);
        zbl4parsefile.clear();
    }
    // Text before the word was scanned, not run: nothing is recorded.
    EXPECT_FALSE(globalError.isSet);
}

}  // namespace
}  // namespace zbl
