// Readers of help sources and script help headers: sections, text
// normalisation, examples, parameters, and the warnings of the run log.
#include <gtest/gtest.h>

#include <string>

#include "help_fixture.h"
#include "helpconv.h"

namespace zbl::help {
namespace {

// Runs the help source reader, the script header reader and the two directory scans on small files
// written by each test, then compares the stored entries and the exact log text. ReadOne writes
// one file, opens the log, prints the file heading, calls the reader and closes the log before
// reading it back; Only then hands out the single entry. All reads of a test share run_, so
// entries pile up until DeleteAll empties it.
class HelpReader : public testing_help::HelpDirTest {
  protected:
    // Reads one file as a help source (or script) and returns the run's log.
    std::string ReadOne(const std::string& name, const std::string& text, bool script = false) {
        Put(name, text);
        run_.OpenLog("makehelp.log");
        // A heading reaches the log only once a message follows it, so a clean file gives an empty
        // log and a faulty one starts with a line such as "  f.hlp2".
        run_.Print(1, "  " + name + "\r\n");
        if (script) {
            readzblfile(run_, name, name);
        } else {
            readhlp2file(run_, name, name);
        }
        run_.CloseLog();
        return Slurp("makehelp.log");
    }
    const HelpEntry& Only() {
        // ASSERT cannot be used in a function that returns a value, so a wrong count is recorded
        // and the code goes on; front() needs at least one entry.
        EXPECT_EQ(run_.entries().size(), 1u);
        return *run_.entries().front();
    }
    HelpRun run_;
};

// Supplies the group and see sections whose absence would be logged, so that a test need only add
// the sections it is about.
constexpr const char* kCleanTail = "&group; grp Basic\n&see; x\n";

TEST_F(HelpReader, SectionsNormaliseWordsAndLines) {
    const std::string log = ReadOne("mean.hlp2",
                                    "&cmd; mean ignored words\n"
                                    "&group; stat Basic   statistics\n"
                                    "&subgrp; desc\n"
                                    "&desc;\n"
                                    "The   arithmetic\t mean\n"
                                    "\n"
                                    "of  x\n"
                                    "&see; median, var\n"
                                    "&link; http://x.example/a Home page\n");
    const HelpEntry& e = Only();
    EXPECT_EQ(*e.name, "mean");
    EXPECT_EQ(*e.filename, "mean");
    // The group id is the first word after the tag with a "0" put in front; the subgroup id below
    // gets no such prefix.
    EXPECT_EQ(*e.groupid, "0stat");
    // The words after the id form the title: runs of blanks shrink to one, and the line end
    // becomes a blank and a line feed.
    EXPECT_EQ(*e.group, "Basic statistics \n");
    EXPECT_EQ(*e.subgroupid, "desc");
    EXPECT_EQ(*e.subgroup, "\n");  // present, with an empty title
    // The tag line gives the first line feed; an empty line a line feed alone.
    EXPECT_EQ(*e.description, "\nThe arithmetic mean \n\nof x \n");
    EXPECT_EQ(*e.seealsotext, "median, var \n");
    // Counts the names, not the commas: "median, var" has one comma and gives 2.
    EXPECT_EQ(e.nseealso, 2);
    // The first word is the target and the remaining words are the link text.
    EXPECT_EQ(*e.linktarget, "http://x.example/a");
    EXPECT_EQ(*e.linktext, "Home page \n");
    EXPECT_EQ(e.type, 0);
    EXPECT_EQ(log, "");  // nothing wrong: not even the heading
}

TEST_F(HelpReader, RepeatedAndLaterSections) {
    ReadOne("a.hlp2", std::string(kCleanTail) +
                          "&desc; one\n&desc; two\n&usage; u\n&desc; three\n"
                          "&xin;\n&var; x\n&var; y\n&def; first\n&var; z\n&def; second\n"
                          "&nout;\n&var; r\n&def; result\nline two\n");
    const HelpEntry& e = Only();
    EXPECT_EQ(*e.name, "a");                // no "&cmd;": the file name
    EXPECT_EQ(*e.description, "three \n");  // a later section replaces the earlier text
    // Three "&var;" tags make two pairs: x opens the first, y is dropped, "first" completes it,
    // and z with "second" forms the next.
    ASSERT_EQ(e.input.size(), 2u);
    EXPECT_EQ(*e.input[0].first, "x ");  // two "&var;" in a row: the second name is lost
    EXPECT_EQ(*e.input[0].second, "first \n");
    EXPECT_EQ(*e.input[1].first, "z ");
    ASSERT_EQ(e.output.size(), 1u);
    // A line without a tag continues the open section, here the definition of r.
    EXPECT_EQ(*e.output[0].second, "result \nline two \n");
}

// Example text skips the blank-squeezing of other sections, because indentation and inner spacing
// matter in code. Even the blank between tag and text stays, hence " x = 1".
TEST_F(HelpReader, ExamplesKeepTheirSpacing) {
    ReadOne("ex.hlp2", std::string(kCleanTail) +
                           "&exsource; x = 1\n"
                           "    y =  x + 1\n"
                           "   \n"
                           "&exresult;\n"
                           "  2\n"
                           "&exsource; z\n");
    const HelpEntry& e = Only();
    ASSERT_EQ(e.example.size(), 2u);
    EXPECT_EQ(*e.example[0].first, " x = 1\n    y =  x + 1\n");  // the blank line is dropped
    // The rest of a tag line is kept even when empty, which gives the leading line feed; the blank
    // line within the source above is dropped instead.
    EXPECT_EQ(*e.example[0].second, "\n  2\n");
    EXPECT_EQ(*e.example[1].first, " z\n");
    // A further "&exsource;" starts a new pair, and without a result its second half stays unset
    // rather than empty.
    EXPECT_FALSE(e.example[1].second);
}

// Messages found while reading come first, in source order; the checks of the whole entry follow
// in a fixed order. An empty "&group;" gives only "no group/library found", while a file without
// that tag also gets "no group/library name found".
TEST_F(HelpReader, WarningsOfMalformedSources) {
    struct Case {
        const char* text;
        const char* log;
    } cases[] = {
        {"&var; x\n&def; d\n",
         "  f.hlp2\r\n"
         "    warning: variable without input/output\r\n"
         "    warning: variable definiton without variable name\r\n"
         "    warning: no group/library found\r\n"
         "    warning: no name found\r\n"
         "    warning: no group/library name found\r\n"
         "    warning: no see/see also found\r\n"},
        {"&cmd; f\n&group;\n&see; a\n&exresult; 1\n&exsource; 2\n&xin;\n&def; d\n&xout;\n&var; o\n",
         "  f.hlp2\r\n"
         "    warning: example result without source\r\n"
         "    warning: variable definiton without variable name\r\n"
         "    warning: no group/library found\r\n"
         "    warning: Output definition found without explanation\r\n"
         "    warning: Example result found without explanation\r\n"},
        {"",  // an empty file
         "  f.hlp2\r\n"
         "    warning: no group/library found\r\n"
         "    warning: no name found\r\n"
         "    warning: no group/library name found\r\n"
         "    warning: no see/see also found\r\n"},
        {"&cmd;\n&group; g\n&see; \n&desc; \x01\xff <b>\n",  // odd bytes are only text
         "  f.hlp2\r\n"
         "    warning: no name found\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadOne("f.hlp2", c.text), c.log) << c.text;
        ASSERT_EQ(run_.entries().size(), 1u) << c.text;
        // The warning about a missing name does not leave the entry nameless: the file name stands
        // in. Only the second case takes "f" from its "&cmd;".
        EXPECT_EQ(*run_.entries()[0]->name, "f");
        // Without this the next case would find two entries and stop at the size check.
        run_.DeleteAll();
    }
}

TEST_F(HelpReader, NamelessFileIsReportedAndNotListed) {
    // Nothing stands before the extension, so there is no file name to use; a valid "&cmd;" does
    // not make up for it.
    const std::string log = ReadOne(".hlp2", "&cmd; x\n&group; g G\n&see; y\n");
    EXPECT_EQ(log, "  .hlp2\r\n    error: no filename found\r\n");
    EXPECT_TRUE(run_.entries().empty());
    EXPECT_EQ(run_.ret, kHelpNoFilename);
}

TEST_F(HelpReader, LongLinesCrLfAndEndOfData) {
    const std::string word(3000, 'w');
    // The "&" after \x1A is no hex digit and so ends the escape; a letter from a to f there would
    // become part of the character code.
    ReadOne("l.hlp2",
            std::string(kCleanTail) + "&desc; " + word + " end\r\n&usage; u(x)\x1A&note; lost\n");
    const HelpEntry& e = Only();
    EXPECT_EQ(*e.description, word + " end \n");  // read whole, CR of CR LF dropped
    // The line cut short by the end mark is still closed with a blank and a line feed.
    EXPECT_EQ(*e.usage, "u(x) \n");               // 0x1A ends the data
    EXPECT_FALSE(e.notes);
}

TEST_F(HelpReader, ScriptHeaders) {
    // A header keyword needs a blank after the semicolon, so ";Macro notaheader" names nothing.
    // The file is called smooth, which shows that the name ksmooth comes from the Macro line.
    const std::string log = ReadOne("smooth.zbl",
                                    "; Library    smoother\n"
                                    "; dropped library text\n"
                                    "; Sublibrary kern Kernel methods\n"
                                    ";Macro notaheader\n"
                                    "; Macro ksmooth\n"
                                    "; Description  Kernel\n"
                                    "proc(y)=ksmooth(x)\n"  // code keeps the section open
                                    ";   smoothing   of x\n"
                                    "; ------------------\n"
                                    "; dropped after the separator\n"
                                    "; See_also lpsmooth\n"
                                    "; Input\n"
                                    "; Parameter x\n"
                                    "; Definition n x 2 data\n"
                                    "; Example  y = ksmooth(x)\n"
                                    ";    z = 1\n"
                                    ";\n"
                                    "; Result  NaN\n"
                                    "endp\n",
                                    true);
    EXPECT_EQ(log, "");
    const HelpEntry& e = Only();
    EXPECT_EQ(e.type, 1);
    EXPECT_EQ(*e.name, "ksmooth");
    // For a script the library word serves as both id and title, without a line feed, and the line
    // following it is not added.
    EXPECT_EQ(*e.group, "smoother");
    EXPECT_EQ(*e.groupid, "0smoother");
    EXPECT_EQ(*e.subgroupid, "kern");
    EXPECT_EQ(*e.subgroup, "Kernel methods \n");
    // The code line between the two comment lines neither ends the section nor adds text; the
    // dashed separator ends it, so the line after that is lost.
    EXPECT_EQ(*e.description, "Kernel \nsmoothing of x \n");
    EXPECT_EQ(*e.seealsotext, "lpsmooth \n");
    ASSERT_EQ(e.input.size(), 1u);
    EXPECT_EQ(*e.input[0].first, "x ");
    EXPECT_EQ(*e.input[0].second, "n x 2 data \n");
    ASSERT_EQ(e.example.size(), 1u);
    // Only the semicolon is taken off a continued line, which keeps the four blanks before z; a
    // lone semicolon adds no line.
    EXPECT_EQ(*e.example[0].first, "  y = ksmooth(x)\n    z = 1\n");
    EXPECT_EQ(*e.example[0].second, "  NaN\n");
}

TEST_F(HelpReader, ScriptWithoutHeader) {
    // Neither line is a header, yet the script still gets an entry, with the four warnings an
    // empty help source gets.
    const std::string log = ReadOne("plain.zbl", "x = 1\n;x\n", true);
    EXPECT_EQ(log,
              "  plain.zbl\r\n"
              "    warning: no group/library found\r\n"
              "    warning: no name found\r\n"
              "    warning: no group/library name found\r\n"
              "    warning: no see/see also found\r\n");
    EXPECT_EQ(*Only().name, "plain");
}

TEST_F(HelpReader, DirectoryScanInByteOrderSkipsOtherKinds) {
    // Written before a.hlp2, so the order of names checked below comes from sorting and not from
    // creation. This file is clean, so its heading is absent from the log.
    Put("tree/hlp2/b.hlp2", std::string("&cmd; b\n") + kCleanTail);
    Put("tree/hlp2/a.hlp2", "&cmd; a\n");
    Put("tree/hlp2/c.zbl.hlp2", "x\n");  // ends in .hlp2: read
    Put("tree/hlp2/notes.txt", "&cmd; no\n");
    Put("tree/lib/s.zbl", "; Macro s\n");
    run_.OpenLog("makehelp.log");
    readhlp2(run_, "tree");
    readzbl(run_, "tree");
    run_.CloseLog();
    EXPECT_EQ(Slurp("makehelp.log"),
              "\r\nLooking for tree/hlp2/*.hlp2\r\n"
              "  a.hlp2\r\n"
              "    warning: no group/library found\r\n"
              "    warning: no group/library name found\r\n"
              "    warning: no see/see also found\r\n"
              "  c.zbl.hlp2\r\n"
              "    warning: no group/library found\r\n"
              "    warning: no name found\r\n"
              "    warning: no group/library name found\r\n"
              "    warning: no see/see also found\r\n"
              "\r\n"
              "\r\nLooking for tree/lib/*.zbl\r\n"
              "  s.zbl\r\n"
              "    warning: no group/library found\r\n"
              "    warning: no group/library name found\r\n"
              "    warning: no see/see also found\r\n"
              "\r\n");
    std::string names;
    for (const auto& e : run_.entries()) names += *e->name + " ";
    // Only the last extension is cut, leaving "c.zbl"; s comes last because the library is scanned
    // second.
    EXPECT_EQ(names, "a b c.zbl s ");
    // A missing directory: only the search lines.
    HelpRun other;
    other.OpenLog("other.log");
    readhlp2(other, "absent");
    other.CloseLog();
    EXPECT_EQ(Slurp("other.log"), "\r\nLooking for absent/hlp2/*.hlp2\r\n\r\n");
}

}  // namespace
}  // namespace zbl::help
