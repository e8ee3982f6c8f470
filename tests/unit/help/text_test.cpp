// Text transforms of the help converter and the linker.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "help_fixture.h"
#include "helpconv.h"
#include "helptext.h"

namespace zbl::help {
namespace {

// Checks the string transforms on literal input and output: example indentation, replacement,
// definition lists, and HTML and LaTeX escapes. The last test builds entries in memory and passes
// them to linkall, which applies some of these transforms, resolves see-also names to entries and
// gathers the keywords of the run. Only that test needs a directory, for its log.
TEST(HelpText, ExampleIndentation) {
    struct Case {
        const char* src;
        const char* out;
    } cases[] = {
        {"proc(y)=f(x)\n  if (x)\ny = 1\n   endif\n endp\n",
         "proc(y)=f(x)\n  if (x)\n    y = 1\n  endif\nendp\n\n"},
        {"while (i)\nif (a)\nb\nelse\nc\nendif\nendo\n;comment\n",
         "while (i)\n  if (a)\n    b\n  else\n    c\n  endif\nendo\n;comment\n"},
        {"switch (k)\ncase 1\nx\ndefault\ny\nendsw\n",
         "switch (k)\ncase 1\n  x\ndefault\n  y\nendsw\n"},
        {"do\n// note\nx\nuntil (x)\nprocedure\n",  // "procedure" is no "proc"
         "do\n// note\n  x\nuntil (x)\nprocedure\n"},
        {"  \t last line without end", "last line without end"},
    };
    // Indentation is computed afresh from the block words, two blanks a level: after "proc" and
    // "if", y = 1 moves to four. "else", "case" and the closing words step back for their own
    // line, comments start at column 0, and "endp" is followed by an empty line.
    for (const Case& c : cases) EXPECT_EQ(exampblanks1(c.src), c.out) << c.src;
    // Results only lose the blanks and tabs at line starts; the blank within "2 3" stays.
    EXPECT_EQ(exampblanks2("  1\n\t 2 3\n4"), "1\n2 3\n4");
}

TEST(HelpText, ReplaceAndInsert) {
    EXPECT_EQ(replace2("aXbXX", "X", "yy"), "ayybyyyy");  // an occurrence at the end too
    EXPECT_EQ(replace2("aaa", "aa", "b"), "ba");          // the scan continues behind
    EXPECT_EQ(replace2("abc", "", "x"), "abc");
    // The text is kept and the mark goes before each match: three line feeds hold two overlapping
    // pairs, so two marks appear.
    EXPECT_EQ(insertchar("a\n\n\nb", "\n\n", "<P>"), "a<P>\n<P>\n\nb");  // overlapping
}

TEST(HelpText, DefinitionLists) {
    EXPECT_EQ(replace1("plain text"), "plain text");
    // The first "&val;" opens the list, a later one first closes the running description, and the
    // end of the text closes whatever is open.
    EXPECT_EQ(replace1("kind &val; 1 &means; one &val; 2 &means; two"),
              "kind <DL><DT> 1 </DT><DD> one </DD><DT> 2 </DT><DD> two</DD></DL>");
    EXPECT_EQ(replace1("&val; 1 &means; a &val; 2"),
              "<DL><DT> 1 </DT><DD> a </DD><DT> 2</DT></DL>");
    // The page form escapes the text but keeps the markers as markup.
    EXPECT_EQ(HtmlDefinition("x<3 & y &val; \"a\" &means; b"),
              "x&lt;3 &amp; y <DL><DT> &quot;a&quot; </DT><DD> b</DD></DL>");
}

TEST(HelpText, HtmlEscapes) {
    // A doubled "&nl;" must be taken as one paragraph mark before single ones become line breaks,
    // and neither marker may have its "&" escaped.
    EXPECT_EQ(correcttext1("a < b & \"c\" > d&nl;e&nl;&nl;f\n\ng"),
              "a &lt; b &amp; &quot;c&quot; &gt; d<BR>e<P>f<P>\n\ng");
    EXPECT_EQ(EscapeHtml("<a href='x'>&amp;\""), "&lt;a href='x'&gt;&amp;amp;&quot;");
}

TEST(HelpText, LatexEscapes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a_b & c", "a\\_b \\& c"},
        {"x-y", "x $-$y"},
        {"50% {#1}", "50\\% \\{\\#1\\}"},
        {"a\\b", "a\\textbackslash{}b"},  // the backslash stays visible
        {"\\{", "\\textbackslash{}\\{"},
        {"x^2 ~ y < z > w", "x $\\hat{ }$2  $\\sim$ y  $<$ z  $>$ w"},
        {"a||b|c", "a $\\parallel$b $\\mid$c"},
        {"one&nl;two\n\nthree", "one \\newline two \\newline three"},
        {"k &val; 1 &means; one", "k \\\\ &    1 \\\\ &  \\hspace{0.8cm} one"},
        {"\x01", ""},
    };
    // Each input character is escaped once: in the case of a backslash before a brace, the braces
    // added by \textbackslash{} must not be escaped in turn.
    for (const Case& c : cases) EXPECT_EQ(correcttext3(c.in), c.out) << c.in;
    EXPECT_EQ(correcttext2("x_1"), " & \\sl{ x\\_1 } & \n");
    // In this form "&nl;" still breaks the line, but "&val;" is plain text and has its "&"
    // escaped.
    EXPECT_EQ(correcttext4("a&nl;&val;"), " {\\rm\\bf\\Large a \\newline \\&val; }}}} \\\\ \n ");
}

class HelpLink : public testing_help::HelpDirTest {};

std::unique_ptr<HelpEntry> Entry(const char* name, const char* seealso, const char* keywords) {
    auto e = std::make_unique<HelpEntry>();
    e->name = name;
    e->filename = name;
    e->group = "Basic\n";
    // A null argument leaves the field unset, like a source without that section.
    if (seealso != nullptr) {
        e->seealsotext = seealso;
        e->nseealso = numberoflinks(seealso);
    }
    if (keywords != nullptr) e->keywords = keywords;
    return e;
}

TEST_F(HelpLink, SeeAlsoExamplesAndKeywords) {
    HelpRun run;
    // The whitespace-only keyword line must yield no keyword, and "average" must join the
    // "Average" of the next entry.
    run.InsertEntry(Entry("mean", "median, Var\n", "average, central tendency\n  \n"));
    run.InsertEntry(Entry("median", nullptr, "Average"));
    run.entries()[0]->example.push_back(HelpItem{" if (a)\nb\nendif\n", "  1\n   2\n"});
    run.OpenLog("makehelp.log");
    linkall(run);
    run.CloseLog();
    const HelpEntry& mean = *run.entries()[0];
    EXPECT_EQ(*mean.group, "Basic");
    ASSERT_EQ(mean.seealso.size(), 2u);
    EXPECT_EQ(mean.seealso[0], run.entries()[1].get());
    // An unresolved name keeps its place as a null pointer, so seealso and seealsonames stay
    // parallel.
    EXPECT_EQ(mean.seealso[1], nullptr);  // case matters for links
    EXPECT_EQ(mean.seealsonames[1], "Var");
    EXPECT_FALSE(mean.seealsotext);
    // The source is indented by block as exampblanks1 does, while the result only loses its
    // leading blanks.
    EXPECT_EQ(*mean.example[0].first, "if (a)\n  b\nendif\n");
    EXPECT_EQ(*mean.example[0].second, "1\n2\n");
    ASSERT_EQ(run.keywords().size(), 2u);
    EXPECT_EQ(run.keywords()[0].name, "average");
    EXPECT_EQ(run.keywords()[0].objects.size(), 2u);
    EXPECT_EQ(run.keywords()[1].name, "central tendency");
    EXPECT_EQ(Slurp("makehelp.log"),
              "\r\nChecking link(s)\r\n  mean\r\n    warning: link Var not found\r\n");
}

}  // namespace
}  // namespace zbl::help
