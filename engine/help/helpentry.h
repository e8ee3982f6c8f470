// Help converter: help entries, the keyword index, the run log and the state
// of one run.
//
// One run of the converter (helpconv.h: dodud2izuz) owns one HelpRun. The
// readers add entries in name order (InsertEntry), the linker fills the
// keyword index, the writers only read both, and the run frees everything at
// its end (DeleteAll). Entries are owned by the run; see-also targets and
// keyword entries are plain pointers into the run's own entries.
//
// Texts of an entry are absent (nullopt) until a reader sets them; an absent
// text and an empty one are different things (the writers leave out the block
// of an absent text, the dump prints "(null)").
//
// Every entry in the list has a name: a reader never inserts an entry without
// one, because the name order needs it.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zbltypes.h"

namespace zbl::help {

using HelpText = std::optional<std::string>;

// One parameter (name and definition) or one example (source and result).
struct HelpItem {
    HelpText first;
    HelpText second;
};

// One help page's worth of text.
struct HelpEntry {
    HelpText group;        // group title (help source) or library name (script)
    HelpText subgroup;     // topic title
    HelpText name;         // command or tavel name; the sort key
    HelpText seealsotext;  // raw see-also section; consumed by the linker
    HelpText notes;
    HelpText linktext;
    HelpText description;
    HelpText author;
    HelpText usage;
    HelpText program;  // no reader fills it; the dump prints it
    HelpText references;
    HelpText keywords;  // comma- or line-separated keywords
    HelpText filename;  // base name of the source, names the page files
    HelpText groupid;   // "0" followed by the group token
    HelpText subgroupid;
    HelpText linktarget;
    signed char type = 0;  // 0 help source, 1 script file
    zbllong nseealso = 0;
    // Group-page state while the HTML pages are written: 0 not listed yet,
    // 1 listed on a group page, 2 representative of a written group page not
    // yet listed in the group index.
    zbllong ingroup = 0;
    std::vector<HelpEntry*> seealso;        // resolved targets, null where unresolved
    std::vector<std::string> seealsonames;  // the see-also names as written
    std::vector<HelpItem> input;
    std::vector<HelpItem> output;
    std::vector<HelpItem> example;
};

// One keyword with its entries in insertion order (an entry listed twice
// under one keyword is there twice).
struct HelpKeyword {
    std::string name;
    std::vector<HelpEntry*> objects;
};

// The name order of all sorting: position by position, ASCII letters and
// digits compare without regard to case, other characters (the end of the
// text included) compare as signed bytes and sort before letters and digits.
// A text sorts before every longer text that it begins.
bool NameLess(std::string_view a, std::string_view b);

// "0" followed by s: group page ids and letter page names ("0A" for "A").
std::string name2number(std::string_view s);

// True when the path ends in ".zbl" (script file) or ".hlp2" (help source),
// compared without regard to case.
bool ismacro(std::string_view path);
bool ishelp2(std::string_view path);

// Today's date and the build date shown by a run; fixed values make the
// output reproducible.
struct HelpDates {
    std::string buildDate;  // the converter's build date, as the compiler writes it
    // Fixed day, month and year; all 0 means today's date in universal time.
    int day = 0;
    int month = 0;
    int year = 0;
};

// The build date of the converter and today's date in universal time.
HelpDates CurrentHelpDates();

// The state of one run.
class HelpRun {
  public:
    HelpRun();
    ~HelpRun();
    HelpRun(const HelpRun&) = delete;
    HelpRun& operator=(const HelpRun&) = delete;

    // ---- entries ----
    const std::vector<std::unique_ptr<HelpEntry>>& entries() const { return entries_; }
    // Places the entry before the first entry whose name does not sort before
    // its own (so before entries of an equal name). An entry without a name
    // is refused (returns false and drops it).
    bool InsertEntry(std::unique_ptr<HelpEntry> entry);
    // The first entry in list order whose name equals name exactly, or null.
    HelpEntry* FindByName(std::string_view name) const;
    // To be called after names of listed entries were changed in place.
    void NamesChanged() { indexValid_ = false; }

    // ---- keyword index ----
    const std::vector<HelpKeyword>& keywords() const { return keywords_; }
    // Adds entry under the keyword, creating it in name order; keywords equal
    // apart from the case of ASCII letters share one node named as first seen.
    void InsertKeyword(std::string_view name, HelpEntry* entry);

    // Frees every entry and empties the keyword index.
    void DeleteAll();

    // ---- run log ----
    // Creates the log anew; false when it cannot be created.
    bool OpenLog(const char* path);
    // Flushes and closes the log; false when no log was open.
    bool CloseLog();
    bool logOpen() const { return log_ != nullptr; }
    // Level 1 keeps msg as the pending heading; level 0 writes the pending
    // heading (if any) and then msg; level 2 drops the pending heading and
    // writes msg. Nothing is written while the log is not open.
    void Print(int level, std::string_view msg);
    void ClearHeading() { heading_.reset(); }

    // ---- output files ----
    // Logs msg at level 0 (nothing when it is empty) for an output file that
    // could not be created or written, and counts the file.
    void NotWritten(std::string_view msg);
    int notWritten() const { return notWritten_; }

    // ---- switches and result ----
    bool m3 = false;
    bool simple = false;
    // Writers create their output directory (with the directories above it)
    // when it is missing, instead of failing on every page.
    bool makeDirs = false;
    int ret = 0;  // 0 success, 1 log not created, 2 an entry without file name

    HelpDates dates;
    // Today's date (fixed by dates, or the clock's).
    void Today(int* day, int* month, int* year) const;

  private:
    std::vector<std::unique_ptr<HelpEntry>> entries_;
    std::vector<HelpKeyword> keywords_;
    // Name to first entry in list order, built on demand.
    mutable std::unordered_map<std::string, HelpEntry*> index_;
    mutable bool indexValid_ = false;
    std::FILE* log_ = nullptr;
    std::optional<std::string> heading_;
    int notWritten_ = 0;
};

}  // namespace zbl::help
