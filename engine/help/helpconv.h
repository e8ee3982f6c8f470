// Help converter: reads help sources ("*.hlp2") and the help headers of
// script files ("*.zbl"), links them and writes HTML pages with alphabetical,
// group and keyword indexes, text pages, a LaTeX overview ("overview.tex"), a
// verification script ("vertestn.zbl") and a field dump ("dud2izuz.dmp"),
// recording every step in the run log "makehelp.log".
//
// A run (dodud2izuz) takes option words and at most one directory argument:
// a help tree with the subdirectories "hlp2", "lib" and "help", a single help
// source, or a single script. Without one, the current directory's layout is
// used. The log, the dump and (without a directory) the other outputs go to
// the current directory; pages of a single given file go to the directory of
// the setting ZBL4OUTHELP.
//
// File names of pages come from the sources (the source file's base name, the
// group token); a page whose name would hold a directory separator is never
// created, and every output file is created anew in place of whatever bore
// its name (a symbolic link is replaced, never followed), so nothing is
// written outside the output directory. Texts placed
// into HTML are escaped. Nothing is written to standard output.
//
// Errors never stop a run: unreadable files are skipped, files that cannot be
// created are logged, and malformed sources give warnings in the log.
#pragma once

#include <string>
#include <vector>

#include "helpentry.h"

namespace zbl::help {

// ---- readers ----

// Reads the help sources named by dir: a directory (its "hlp2"
// subdirectory), a single help source, a script path (nothing is read), or
// null (the current directory's "hlp2", or with -m3 the current directory).
void readhlp2(HelpRun& run, const char* dir);
// Reads one help source file at path into a new entry (type 0) and inserts
// it; name (the listed name, or the path as given) gives the entry's file name.
void readhlp2file(HelpRun& run, const std::string& path, const std::string& name);

// Reads the help headers of the script files named by dir: a directory (its
// "lib" subdirectory), a single script path, or null (the current
// directory's "lib", or with -m3 the current directory).
void readzbl(HelpRun& run, const char* dir);
// Reads one script file's help header into a new entry (type 1).
void readzblfile(HelpRun& run, const std::string& path, const std::string& name);

// Resolves the see-also names, re-indents examples and fills the keyword index.
void linkall(HelpRun& run);

// ---- writers ----

void generatehtml(HelpRun& run, const char* dir, bool full);
void generatertf(HelpRun& run);
void generatelatex(HelpRun& run, const char* dir);
void generateascii(HelpRun& run, const char* dir);
void generatevertest(HelpRun& run, const char* dir);
void generatedump(HelpRun& run);

// One page's text (the writers create the files from these).
std::string HtmlEntryPage(const HelpRun& run, const HelpEntry& e, bool full);
std::string AsciiPage(const HelpRun& run, const HelpEntry& e);
std::string LatexEntry(const HelpEntry& e);

// ---- a run ----

// Result of a run.
enum : int { kHelpOk = 0, kHelpNoLog = 1, kHelpNoFilename = 2 };

// What a caller may ask of a run beyond its words, and what it learns of the
// outputs.
struct HelpRunControl {
    bool makeDirs = false;  // create missing output directories (HelpRun::makeDirs)
    int notWritten = 0;     // set by the run: output files not created or written
};

// One converter run over the words of a command line; words[0] is not looked
// at. Options: "-html", "-fullhtml", "-ascii", "-latex", "-rtf", "-vertest",
// "-dump", "-m3", "-simple"; other words beginning with "-" are ignored; an
// empty word is no argument; any other word is the directory argument (the
// last one counts). dates fixes the build date and today's date shown in the
// output (null: the real ones). Output files that cannot be written are
// logged and do not change the result; control (when given) counts them.
int dodud2izuz(const std::vector<std::string>& words, const HelpDates* dates = nullptr,
               HelpRunControl* control = nullptr);
int dodud2izuz(int argc, char** argv);

}  // namespace zbl::help
