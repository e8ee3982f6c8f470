// The line zbl adds under an error that names no command or procedure: a new
// user who types sd(x) learns that there is none and which help pages know
// the word.
//
// The engine says "Can not find tavel" (a tavel is a command or procedure)
// with the name on the text's last line, or, when it checks a procedure
// before running it, "\tCannot find tavel" with the name on the next line.
#pragma once

#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "helppage.h"

namespace zblcli {

// The name an error text says is no command or procedure; empty for other
// texts and for what is no plain name (a file name, a message).
std::string UnknownName(std::string_view errorText);

// The line (with its line end) about name, which is no command or
// procedure: the help pages that hold the word, or that none does (index
// empty: the pages are not there, and the line says nothing of them).
std::string UnknownNameHint(const std::string& name, const std::vector<HelpIndexEntry>& index);

// The line (with its line end) under "Index is 0", the error of x[x > 0] in
// R's sense: a mask is no index, paf selects with it; empty for other
// texts. The help page is named only where the pages are (pages).
std::string IndexZeroHint(std::string_view errorText, bool pages);

// UnknownName and UnknownNameHint over the help pages of a directory, its
// index read once, when first needed; IndexZeroHint beside them.
class NameHints {
  public:
    explicit NameHints(std::string helpDir) : dir_(std::move(helpDir)) {}
    // The line to add under errorText; empty when it names no unknown name
    // and is no "Index is 0".
    std::string hint(std::string_view errorText);

  private:
    void load();

    std::string dir_;
    bool loaded_ = false;
    std::vector<HelpIndexEntry> index_;
};

}  // namespace zblcli
