// zbl's help pages: a page found by its name whatever the case, or the pages
// whose name or keywords hold a word as a whole word.
//
// The pages are plain text files <dir>/<name>.txt made by the build, listed
// in <dir>/index.tsv, one line per page: its name, a tab and its keywords
// separated by ", ". Only names that the index lists are opened, so a word
// typed by the user never becomes part of a path.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zblcli {

struct HelpIndexEntry {
    std::string name;
    std::vector<std::string> keywords;
};

// The entries of an index text; lines without a name are skipped.
std::vector<HelpIndexEntry> ParseHelpIndex(std::string_view text);

// The name of the page called word, compared without regard to case; empty
// when there is none.
std::string FindHelpPage(const std::vector<HelpIndexEntry>& index, std::string_view word);

// The pages whose name or one of whose keywords holds the words of word,
// whole and in a row (letters and digits make a word; case is ignored), in
// index order, each with what holds it: "name" or the keyword.
struct HelpMatch {
    std::string name;
    std::string where;
};
std::vector<HelpMatch> SearchHelp(const std::vector<HelpIndexEntry>& index, std::string_view word);

// word as it can be shown on a terminal: a control byte, or a byte of no
// well-formed UTF-8 character, becomes \xHH; a C1 control in UTF-8 too.
// The control bytes in keep pass as they are (line feeds and tabs, for the
// lines of a message).
std::string Visible(std::string_view word, std::string_view keep = {});
// text as Visible shows it, but for the bytes from 0xA0 up that form no
// UTF-8 character, which pass as they are (text in another encoding, such
// as Latin-1, which acts on no terminal): only the control bytes (C0, DEL,
// C1 as bytes or in UTF-8) that are not in keep become \xHH.
std::string VisibleControls(std::string_view text, std::string_view keep = {});

// `zbl --help word` over the pages in dir: the page on out and 0; else the
// pages that hold the word (or that there are none) on err and 1.
int ShowHelp(const std::string& dir, const std::string& word, std::ostream& out, std::ostream& err);

}  // namespace zblcli
