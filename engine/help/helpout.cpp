// The further outputs: text pages (usage cards), the LaTeX overview, the
// verification script and the field dump.
#include <cstdio>
#include <string>

#include "helpconv.h"
#include "helpfiles.h"
#include "helptext.h"
#include "xctype.h"
#include "z4tmp.h"

namespace zbl::help {

namespace {

const std::string& OrNull(const HelpText& t) {
    static const std::string kNull = "(null)";
    return t ? *t : kNull;
}

// Definitions start after 25 characters: 2 blanks, the name padded to 22, and 1 blank. A name of 5
// characters gets 17 blanks of padding. One of 30 is not cut and pushes its first definition line
// to the right, while the continuation lines stay at 25. The three numbers have to change
// together.
void AsciiItems(std::string& f, const std::vector<HelpItem>& items) {
    for (const HelpItem& item : items) {
        if (!item.first) continue;
        std::string name = *item.first;
        if (name.size() < 22) name.append(22 - name.size(), ' ');
        f += "\n  " + name + " ";
        if (!item.second) continue;
        // Continuation lines line up under the first line of the definition.
        for (const char c : *item.second) {
            f += c;
            if (c == '\n') f.append(25, ' ');
        }
    }
}

// Ends a table row and adds an empty one as spacing. It is laid out for the two-column tables; the
// parameter rows of the three-column table end without it.
const char* const kRow = "\\\\ \n & \\\\ \n";

}  // namespace

// Builds the page in memory and leaves the file to generateascii. A part the entry lacks leaves no
// heading, while the rule and the date line close the page in every case.
std::string AsciiPage(const HelpRun& run, const HelpEntry& e) {
    std::string f;
    if (e.usage) f += " Usage:  " + ignorenewline(*e.usage) + "\n";
    if (!e.input.empty()) {
        f += " \n Input:\n";
        AsciiItems(f, e.input);
    }
    if (!e.output.empty()) {
        f += "\n Output:\n";
        AsciiItems(f, e.output);
    }
    f += "\n" + std::string(62, '-') + "\n";
    f += "Zorbel help converter, " + DateText(run) + "\n";
    return f;
}

// The first match decides: m3 selects the current directory whatever dir is, a single file goes by
// ZBL4OUTHELP, and a tree "a\b" gives "a/b/help/text". A page that cannot be written is reported
// and the loop goes on with the next.
void generateascii(HelpRun& run, const char* dir) {
    std::string out;
    if (run.m3) {
        out = ".";
    } else if (IsSingleFile(dir)) {
        out = OutHelpDirectory();
    } else if (dir != nullptr) {
        out = SlashedDir(dir) + "/help/text";
    } else {
        out = "help/text";
    }
    run.Print(2, "\r\nWriting ASCII page(s) to " + out + "\r\n");
    PrepareOutputDirectory(run, out);
    for (const auto& e : run.entries()) {
        // filename can be dereferenced because SectionReader::Finish drops an entry without one
        // before InsertEntry.
        run.Print(1, "  " + *e->filename + ".txt\r\n");
        if (!WriteFileIn(out, *e->filename + ".txt", AsciiPage(run, *e))) {
            run.NotWritten("    can not open file\r\n");
        }
    }
}

// Lays an entry out as four tables: heading data, parameters in three columns, notes with
// examples, and references. The pagebreak[0] commands merely permit a break before the third and
// fourth, while the closing pagebreak[4] forces one, so the next entry starts on a new page.
std::string LatexEntry(const HelpEntry& e) {
    std::string f;
    if (e.keywords) {
        for (std::string_view piece : SplitWords(*e.keywords, ",")) {
            f += "\\index{" + ignorenewline(piece) + "} \n";
        }
    }
    f += "\\begin{longtable}{lp{13.0cm}} \n";
    if (e.group) {
        // type is 0 for an entry from readhlp2file and 1 for one from readzblfile.
        f += e.type == 0 ? "{\\rm\\bf Group:} & " : "{\\rm\\bf Library:} &  ";
        f += correcttext3(*e.group) + kRow;
    }
    if (e.subgroup) f += "{\\rm\\bf Subgroup:} &  " + correcttext3(*e.subgroup) + kRow;
    // Both variants leave the same three braces open, so a change to the nesting of one has to be
    // made in the other.
    f += e.type == 1
             ? "\\multicolumn{2}{l}{\\setlength{\\fboxsep}{4pt}\\setlength{\\fboxrule}{1pt}"
               "\\fcolorbox{red}{white}{\\parbox{17cm}{{\\rm\\bf Tavel:}\\hspace{11mm}   "
             : "\\multicolumn{2}{l}{\\setlength{\\fboxsep}{4pt}\\setlength{\\fboxrule}{1pt}"
               "\\fcolorbox{blue}{white}{\\parbox{17cm}{{\\rm\\bf Function:}\\hspace{7mm}  ";
    f += correcttext4(e.name ? *e.name : std::string()) + kRow;
    // The reader counts nseealso but linkall fills seealso, so linkall has to run first; otherwise
    // this row would have a label and no names.
    if (e.nseealso > 0) {
        f += "{\\rm\\bf See also:} & ";
        for (std::size_t i = 0; i < e.seealso.size(); ++i) {
            if (e.seealso[i] == nullptr) continue;
            if (i > 0) f += ", ";
            f += correcttext3(*e.seealso[i]->name);
        }
        f += kRow;
    }
    if (e.linktext) f += "{\\rm\\bf Link(s):} & " + correcttext3(*e.linktext) + kRow;
    if (e.description) f += "{\\rm\\bf Description:}  & " + correcttext3(*e.description) + kRow;
    if (e.usage) f += "{\\rm\\bf Usage:} & {\\sl  " + correcttext3(*e.usage) + "} \\\\ \n";
    f += "\\end{longtable} \n";
    f += "\\begin{longtable}{llp{10.0cm}} \n";
    const auto items = [&](const std::vector<HelpItem>& list) {
        for (const HelpItem& item : list) {
            if (!item.first) continue;
            f += correcttext2(*item.first);
            if (item.second) f += correcttext3(*item.second);
            f += "\\\\ \n";
        }
    };
    if (!e.input.empty()) {
        f += "{\\rm\\bf Input:}\\hspace{11mm}";
        items(e.input);
        f += " & & \\\\ \n";
    }
    if (!e.output.empty()) {
        f += "{\\rm\\bf Output:}\\hspace{6.0mm}";
        items(e.output);
    }
    f += "\\end{longtable} \n\\pagebreak[0] \n\\begin{longtable}{lp{13.0cm}} \n";
    if (e.notes) f += "{\\rm\\bf Note:} \\hspace{12.03mm} & " + correcttext3(*e.notes) + kRow;
    for (const HelpItem& ex : e.example) {
        if (ex.first) {
            // The source goes in without correcttext3, because verbatim prints LaTeX's special
            // characters as they stand.
            f += "{\\rm\\bf Example:}& \\begin{verbatim}\n" + *ex.first +
                 " \n\\end{verbatim} \\\\ \n";
        }
        if (ex.second) {
            // The marker becomes a real line break: "1&nl;2" is shown on two lines.
            f += "{\\rm\\bf Result:}& \\begin{verbatim}\n" + replace2(*ex.second, "&nl;", "\n") +
                 " \n\\end{verbatim} \\\\ \n";
        }
    }
    f += "\\end{longtable} \n\\pagebreak[0] \n\\begin{longtable}{lp{13.0cm}} \n";
    if (e.references) f += "{\\rm\\bf References:} & " + correcttext3(*e.references) + "\\\\";
    f += "\\end{longtable} \n\n\\pagebreak[4] \n";
    return f;
}

void generatelatex(HelpRun& run, const char* dir) {
    const std::string path =
        dir == nullptr ? std::string("overview.tex") : SlashedDir(dir) + "/overview.tex";
    run.Print(2, "\r\nWriting " + path + "\r\n");
    std::string f = "\\chapter{Zorbel: Tavels \\& Functions} \n\n";
    char previous = 0;
    bool firstEntry = true;
    for (const auto& e : run.entries()) {
        const char c = e->name->empty() ? '\0' : (*e->name)[0];
        // Adds a contents line where the first letter differs from that of the entry before:
        // "abs", "acf", "bar" give one line, for b, ahead of "bar". Just neighbours are compared,
        // and case counts, so the result depends on the order of entries().
        if (!firstEntry && c != previous && IsAsciiLetter(c)) {
            f += std::string("\\addcontentsline{toc}{subsection}{") + c + "} \n";
        }
        firstEntry = false;
        previous = c;
        f += LatexEntry(*e);
    }
    std::FILE* file = z4fcreate(path.c_str());
    // The null test has to come first, as WriteAndClose uses the stream unchecked.
    if (file == nullptr || !WriteAndClose(file, f))
        run.NotWritten("         can not open file\r\n");
}

// Writes each name in quotes, followed by the sources of its examples; the results are left out.
// An entry without examples still leaves its name.
void generatevertest(HelpRun& run, const char* dir) {
    const std::string path =
        dir == nullptr ? std::string("vertestn.zbl") : SlashedDir(dir) + "/vertestn.zbl";
    run.Print(2, "\r\nWriting " + path + "\r\n");
    std::string f;
    for (const auto& e : run.entries()) {
        f += "\n\"" + *e->name + "\" \n";
        for (const HelpItem& ex : e->example) {
            if (ex.first) f += "\n     " + *ex.first;
        }
    }
    std::FILE* file = z4fcreate(path.c_str());
    if (file == nullptr || !WriteAndClose(file, f))
        run.NotWritten("         can not open file\r\n");
}

void generatedump(HelpRun& run) {
    std::FILE* file = z4fcreate("dud2izuz.dmp");
    if (file == nullptr) {
        run.NotWritten("");
        return;
    }
    for (const auto& entry : run.entries()) {
        const HelpEntry& e = *entry;
        run.Print(2, "Dump: " + *e.name + "\r\n");
        std::string f;
        f += "Name        : " + OrNull(e.name) + " " + OrNull(e.filename) + "\n";
        f += "Group       : " + OrNull(e.group) + " " + OrNull(e.groupid) + "\n";
        f += "Subgroup    : " + OrNull(e.subgroup) + " " + OrNull(e.subgroupid) + "\n";
        f += "Usage       : " + OrNull(e.usage) + "\n";
        f += "Program     : " + OrNull(e.program) + "\n";
        f += "Author      : " + OrNull(e.author) + "\n";
        f += "Reference   : " + OrNull(e.references) + "\n";
        f += "Keyowrd(s)  : " + OrNull(e.keywords) + "\n";
        f += "Link        : " + OrNull(e.linktext) + " " + OrNull(e.linktarget) + "\n";
        f += "Type/Ingroup: " + std::to_string(e.type) + " " + std::to_string(e.ingroup) + "\n";
        f += "Description :\n" + OrNull(e.description) + "\n";
        f += "Notes       :\n" + OrNull(e.notes) + "\n";
        f += "See also    :\n";
        // A link that linkall could not resolve appears as "(null)", so one found and one missing
        // link give "abs, (null), ".
        for (const HelpEntry* t : e.seealso) f += (t != nullptr ? *t->name : "(null)") + ", ";
        f += "\n";
        f += "Input       :\n";
        for (const HelpItem& i : e.input) f += OrNull(i.first) + "\n" + OrNull(i.second) + "\n";
        f += "Output      :\n";
        for (const HelpItem& i : e.output) f += OrNull(i.first) + "\n" + OrNull(i.second) + "\n";
        f += "Example      :\n";
        for (const HelpItem& i : e.example) f += OrNull(i.first) + "\n" + OrNull(i.second) + "\n";
        f += std::string(64, '-') + "\n";
        std::fwrite(f.data(), 1, f.size(), file);
        // Flushed before the next entry is formatted, so a run that breaks off leaves the finished
        // entries in the file.
        std::fflush(file);
    }
    // ferror has to be read before fclose ends the stream. It gathers a failure from any write in
    // the loop, where the results are not tested.
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) run.NotWritten("");
}

void generatertf(HelpRun& run) {
    run.Print(2, "\r\nWriting RTF page(s) not yet implemented\r\n");
}

}  // namespace zbl::help
