// Readers of help sources and script help headers. Both formats share one
// section machinery: a tag (help source) or keyword (script header) starts a
// section, the text lines that follow are accumulated, and the section's text
// is stored into its field when a section of another kind starts or the file
// ends.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "helpconv.h"
#include "helpfiles.h"
#include "helptext.h"
#include "z4dir.h"
#include "z4textfile.h"

namespace zbl::help {

namespace {

constexpr std::string_view kWordSeparators = " \t\r\n";

enum class Section {
    kNone,
    kCmd,       // the entry name; collects nothing
    kGroup,     // group title (help source)
    kLibrary,   // group id and title at once (script); collects nothing
    kSubgroup,  // topic title
    kSee,
    kDesc,
    kUsage,
    kInput,   // chooses the input list; collects nothing
    kOutput,  // chooses the output list; collects nothing
    kVar,
    kDef,
    kExSource,
    kExResult,
    kLink,
    kNote,
    kAuthor,
    kRefer,
    kKeywords,
    kSeparator,  // a "---" line of a script header; collects nothing
};

bool Collects(Section s) {
    switch (s) {
        case Section::kNone:
        case Section::kCmd:
        case Section::kLibrary:
        case Section::kInput:
        case Section::kOutput:
        case Section::kSeparator:
            return false;
        default:
            return true;
    }
}

bool IsExample(Section s) {
    return s == Section::kExSource || s == Section::kExResult;
}

struct Tag {
    std::string_view word;
    Section section;
};

constexpr Tag kHlp2Tags[] = {
    {"&cmd;", Section::kCmd},           {"&group;", Section::kGroup},
    {"&subgrp;", Section::kSubgroup},   {"&see;", Section::kSee},
    {"&desc;", Section::kDesc},         {"&usage;", Section::kUsage},
    {"&xin;", Section::kInput},         {"&nin;", Section::kInput},
    {"&xout;", Section::kOutput},       {"&nout;", Section::kOutput},
    {"&var;", Section::kVar},           {"&def;", Section::kDef},
    {"&exsource;", Section::kExSource}, {"&exresult;", Section::kExResult},
    {"&link;", Section::kLink},         {"&note;", Section::kNote},
    {"&author;", Section::kAuthor},     {"&refer;", Section::kRefer},
    {"&keywords;", Section::kKeywords},
};

constexpr Tag kZblKeywords[] = {
    {"Library", Section::kLibrary},   {"Sublibrary", Section::kSubgroup},
    {"See_also", Section::kSee},      {"Macro", Section::kCmd},
    {"Description", Section::kDesc},  {"Usage", Section::kUsage},
    {"Input", Section::kInput},       {"Output", Section::kOutput},
    {"Parameter", Section::kVar},     {"Definition", Section::kDef},
    {"Example", Section::kExSource},  {"Result", Section::kExResult},
    {"Link", Section::kLink},         {"Notes", Section::kNote},
    {"Author", Section::kAuthor},     {"Reference", Section::kRefer},
    {"Keywords", Section::kKeywords},
};

template <std::size_t N>
const Tag* FindTag(const Tag (&tags)[N], std::string_view word) {
    for (const Tag& t : tags) {
        if (t.word == word) return &t;
    }
    return nullptr;
}

// The state of reading one file.
class SectionReader {
  public:
    SectionReader(HelpRun& run, signed char type)
        : run_(run), entry_(std::make_unique<HelpEntry>()) {
        entry_->type = type;
    }

    HelpEntry& entry() { return *entry_; }
    Section current() const { return current_; }

    // A tag line: the fields named on the line are set by the caller; this
    // ends the current section when the kind changes.
    void Begin(Section s) {
        if (s == Section::kInput) list_ = &entry_->input;
        if (s == Section::kOutput) list_ = &entry_->output;
        if (s != current_) {
            Store();
            acc_.clear();
            current_ = s;
        }
    }
    // Words of an ordinary section, each followed by a blank, then a line feed.
    void AddWords(const std::vector<std::string_view>& words, std::size_t from) {
        for (std::size_t i = from; i < words.size(); ++i) {
            acc_.append(words[i]);
            acc_ += ' ';
        }
        acc_ += '\n';
    }
    void AddRaw(std::string_view raw) { acc_.append(raw); }

    // Ends the file: stores the last section, checks the entry and inserts it.
    void Finish(const std::string& name);

  private:
    void Store();
    void CheckItems(const std::vector<HelpItem>& items, const char* const (&messages)[3]);

    HelpRun& run_;
    std::unique_ptr<HelpEntry> entry_;
    Section current_ = Section::kNone;
    std::vector<HelpItem>* list_ = nullptr;  // the chosen parameter list
    HelpItem* param_ = nullptr;              // the current parameter item
    std::size_t example_ = 0;                // 1 + index of the current example
    std::string acc_;
};

void SectionReader::Store() {
    HelpEntry& e = *entry_;
    switch (current_) {
        case Section::kGroup:
            e.group = acc_;
            break;
        case Section::kSubgroup:
            e.subgroup = acc_;
            break;
        case Section::kSee:
            e.seealsotext = acc_;
            break;
        case Section::kDesc:
            e.description = acc_;
            break;
        case Section::kUsage:
            e.usage = acc_;
            break;
        case Section::kLink:
            e.linktext = acc_;
            break;
        case Section::kNote:
            e.notes = acc_;
            break;
        case Section::kAuthor:
            e.author = acc_;
            break;
        case Section::kRefer:
            e.references = acc_;
            break;
        case Section::kKeywords:
            e.keywords = acc_;
            break;
        case Section::kVar:
            if (list_ == nullptr) {
                run_.Print(0, "    warning: variable without input/output\r\n");
            } else {
                list_->push_back(HelpItem{cutnewline(acc_), std::nullopt});
                param_ = &list_->back();
            }
            break;
        case Section::kDef:
            if (param_ == nullptr) {
                run_.Print(0, "    warning: variable definiton without variable name\r\n");
            } else {
                param_->second = acc_;
            }
            break;
        case Section::kExSource:
            e.example.push_back(HelpItem{acc_, std::nullopt});
            example_ = e.example.size();
            break;
        case Section::kExResult:
            if (example_ == 0) {
                run_.Print(0, "    warning: example result without source\r\n");
            } else {
                e.example[example_ - 1].second = acc_;
            }
            break;
        default:
            break;
    }
}

void SectionReader::CheckItems(const std::vector<HelpItem>& items,
                               const char* const (&messages)[3]) {
    for (const HelpItem& item : items) {
        if (!item.first && item.second) run_.Print(0, messages[0]);
        if (item.first && !item.second) run_.Print(0, messages[1]);
        if (!item.first && !item.second) run_.Print(0, messages[2]);
    }
}

void SectionReader::Finish(const std::string& name) {
    Begin(Section::kNone);  // stores the last section
    HelpEntry& e = *entry_;
    e.nseealso = e.seealsotext ? numberoflinks(*e.seealsotext) : 0;

    // The file name: the name before its last ".", without directories.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        std::string base = name.substr(0, dot);
        const std::size_t slash = base.find_last_of("/\\");
        if (slash != std::string::npos) base.erase(0, slash + 1);
        if (!base.empty()) e.filename = std::move(base);
    }

    if (!e.filename) {
        // An entry without file name has no page; it is reported and dropped.
        run_.Print(0, "    error: no filename found\r\n");
        run_.ret = kHelpNoFilename;
        return;
    }
    if (!e.groupid) run_.Print(0, "    warning: no group/library found\r\n");
    if (!e.name) {
        run_.Print(0, "    warning: no name found\r\n");
        e.name = e.filename;
    }
    if (!e.group) run_.Print(0, "    warning: no group/library name found\r\n");
    if (!e.seealsotext) run_.Print(0, "    warning: no see/see also found\r\n");
    static const char* const kInput[3] = {
        "    warning: Input parameter found without explanation\r\n",
        "    warning: Input definition found without explanation\r\n",
        "    warning: Input parameter and definition found without explanation\r\n"};
    static const char* const kOutput[3] = {
        "    warning: Output parameter found without explanation\r\n",
        "    warning: Output definition found without explanation\r\n",
        "    warning: Output parameter and definition found without explanation\r\n"};
    static const char* const kExample[3] = {
        "    warning: Example found without explanation\r\n",
        "    warning: Example result found without explanation\r\n",
        "    warning: Example and result found without explanation\r\n"};
    CheckItems(e.input, kInput);
    CheckItems(e.output, kOutput);
    CheckItems(e.example, kExample);
    run_.InsertEntry(std::move(entry_));
}

// The lines of a file, each with its line feed when it has one. A zero byte
// ends its line's text, as it ends a C string.
template <class F>
void ForEachLine(const std::string& text, F f) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lf = text.find('\n', pos);
        const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        std::string_view line(text.data() + pos, end - pos);
        const std::size_t nul = line.find('\0');
        if (nul != std::string_view::npos) line = line.substr(0, nul);
        f(line);
        pos = end;
    }
}

// The text after the first occurrence of word in line (the whole line when
// the word does not occur).
std::string_view After(std::string_view line, std::string_view word) {
    const std::size_t at = line.find(word);
    return at == std::string_view::npos ? line : line.substr(at + word.size());
}

// The names of a directory that match the pattern, in byte order, so that a
// run reads the same tree the same way on every file system.
std::vector<std::string> ListDirectory(const std::string& dir, const char* pattern) {
    std::vector<std::string> names;
    for (const char* n = z4findfirst(dir.c_str(), pattern); n != nullptr; n = z4findnext()) {
        names.emplace_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The directory searched for one kind of file.
std::string SearchDirectory(const HelpRun& run, const char* dir, const char* sub) {
    if (dir == nullptr) return run.m3 ? std::string(".") : std::string(sub);
    return SlashedDir(dir) + "/" + sub;
}

template <class ReadFile>
void ReadDirectory(HelpRun& run, const std::string& searched, const char* pattern, ReadFile read) {
    run.Print(2, "\r\nLooking for " + searched + '/' + pattern + "\r\n");
    const std::string dir = searched + '/';
    for (const std::string& name : ListDirectory(searched, pattern)) {
        run.Print(1, "  " + name + "\r\n");
        read(run, dir + name, name);
    }
    run.Print(2, "\r\n");
}

}  // namespace

void readhlp2file(HelpRun& run, const std::string& path, const std::string& name) {
    if (ismacro(name)) return;
    std::string text;
    if (!z4textreadfile(path.c_str(), text)) return;  // skipped without a message

    SectionReader r(run, 0);
    HelpEntry& e = r.entry();
    ForEachLine(text, [&](std::string_view line) {
        const std::vector<std::string_view> words = SplitWords(line, kWordSeparators);
        if (words.empty()) {
            if (Collects(r.current()) && !IsExample(r.current())) r.AddWords(words, 0);
            return;
        }
        const Tag* tag = FindTag(kHlp2Tags, words[0]);
        if (tag == nullptr) {
            if (IsExample(r.current())) {
                r.AddRaw(line);
            } else if (Collects(r.current())) {
                r.AddWords(words, 0);
            }
            return;
        }
        std::size_t next = 1;
        const bool hasWord = words.size() > 1;
        switch (tag->section) {
            case Section::kCmd:
                if (hasWord) e.name = std::string(words[1]);
                next = words.size();
                break;
            case Section::kGroup:
                if (hasWord) e.groupid = name2number(words[1]);
                next = 2;
                break;
            case Section::kSubgroup:
                if (hasWord) e.subgroupid = std::string(words[1]);
                next = 2;
                break;
            case Section::kLink:
                if (hasWord) e.linktarget = std::string(words[1]);
                next = 2;
                break;
            default:
                break;
        }
        r.Begin(tag->section);
        if (IsExample(tag->section)) {
            r.AddRaw(After(line, tag->word));
        } else if (Collects(tag->section)) {
            r.AddWords(words, std::min(next, words.size()));
        }
    });
    r.Finish(name);
}

void readzblfile(HelpRun& run, const std::string& path, const std::string& name) {
    if (ishelp2(name)) return;
    std::string text;
    if (!z4textreadfile(path.c_str(), text)) return;

    SectionReader r(run, 1);
    HelpEntry& e = r.entry();
    ForEachLine(text, [&](std::string_view line) {
        const std::vector<std::string_view> words = SplitWords(line, kWordSeparators);
        // Only comment lines count: a lone ";" as the first word.
        if (words.empty() || words[0] != ";") return;
        const std::string_view rest = line.substr(line.find(';') + 1);
        if (words.size() == 1) {
            if (Collects(r.current()) && !IsExample(r.current())) r.AddWords(words, 1);
            return;
        }
        const std::string_view keyword = words[1];
        const Tag* tag = FindTag(kZblKeywords, keyword);
        const bool separator = tag == nullptr && keyword.substr(0, 3) == "---";
        if (tag == nullptr && !separator) {
            if (IsExample(r.current())) {
                r.AddRaw(rest);
            } else if (Collects(r.current())) {
                r.AddWords(words, 1);
            }
            return;
        }
        const Section section = separator ? Section::kSeparator : tag->section;
        std::size_t next = 2;
        const bool hasWord = words.size() > 2;
        switch (section) {
            case Section::kLibrary:
                if (hasWord) {
                    e.groupid = name2number(words[2]);
                    e.group = std::string(words[2]);
                }
                break;
            case Section::kSubgroup:
                if (hasWord) e.subgroupid = std::string(words[2]);
                next = 3;
                break;
            case Section::kCmd:
                if (hasWord) e.name = std::string(words[2]);
                break;
            case Section::kLink:
                if (hasWord) e.linktarget = std::string(words[2]);
                next = 3;
                break;
            default:
                break;
        }
        r.Begin(section);
        if (IsExample(section)) {
            r.AddRaw(After(rest, keyword));
        } else if (Collects(section)) {
            r.AddWords(words, std::min(next, words.size()));
        }
    });
    r.Finish(name);
}

void readhlp2(HelpRun& run, const char* dir) {
    if (dir != nullptr && ismacro(dir)) return;
    if (dir != nullptr && ishelp2(dir)) {
        const std::string path = SlashedDir(dir);
        run.Print(1, "  " + path + "\r\n");
        readhlp2file(run, path, path);
        return;
    }
    ReadDirectory(run, SearchDirectory(run, dir, "hlp2"), "*.hlp2", readhlp2file);
}

void readzbl(HelpRun& run, const char* dir) {
    if (dir != nullptr && ismacro(dir)) {
        const std::string path = SlashedDir(dir);
        run.Print(1, "  " + path + "\r\n");
        readzblfile(run, path, path);
        return;
    }
    ReadDirectory(run, SearchDirectory(run, dir, "lib"), "*.zbl", readzblfile);
}

}  // namespace zbl::help
