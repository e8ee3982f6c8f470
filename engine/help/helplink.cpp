// The linker: prepares every entry after reading and before writing.
#include <string>

#include "helpconv.h"
#include "helptext.h"

namespace zbl::help {

namespace {

void DeleteNewline(HelpText& t) {
    if (t) deletenewline(*t);
}

}  // namespace

// Works in two passes, because a link may name an entry further on: the names are cleaned in all
// entries before the first lookup. Call it once, after reading. It uses up seealsotext, so a
// second call would set nseealso to 0.
void linkall(HelpRun& run) {
    run.Print(2, "\r\nChecking link(s)\r\n");
    for (const auto& entry : run.entries()) {
        HelpEntry& e = *entry;
        e.ingroup = 0;
        DeleteNewline(e.name);
        DeleteNewline(e.filename);
        DeleteNewline(e.group);
        DeleteNewline(e.groupid);
        DeleteNewline(e.subgroup);
        DeleteNewline(e.subgroupid);
    }
    run.NamesChanged();

    for (const auto& entry : run.entries()) {
        HelpEntry& e = *entry;
        run.Print(1, "  " + *e.name + "\r\n");
        if (e.seealsotext && e.nseealso > 0) {
            const auto words = SplitWords(*e.seealsotext, kLinkSeparators);
            // The slots follow nseealso, counted in SectionReader::Finish, not the words split
            // here. With 3 slots and 2 words the last slot keeps null and an empty name; words
            // beyond the slots are dropped.
            e.seealso.assign(static_cast<std::size_t>(e.nseealso), nullptr);
            e.seealsonames.assign(static_cast<std::size_t>(e.nseealso), std::string());
            for (std::size_t i = 0; i < words.size() && i < e.seealso.size(); ++i) {
                e.seealsonames[i] = std::string(words[i]);
                e.seealso[i] = run.FindByName(words[i]);
                // A link that is not found keeps its name beside the null pointer, so code that
                // walks seealso must test each slot.
                if (e.seealso[i] == nullptr) {
                    run.Print(0, "    warning: link " + e.seealsonames[i] + " not found\r\n");
                }
            }
        } else {
            e.nseealso = 0;
        }
        e.seealsotext.reset();

        for (HelpItem& ex : e.example) {
            if (ex.first) ex.first = exampblanks1(*ex.first);
            if (ex.second) ex.second = exampblanks2(*ex.second);
        }

        if (e.keywords) {
            // Blanks do not split, so "time series,plot" gives the two keywords "time series" and
            // "plot".
            for (std::string_view piece : SplitWords(*e.keywords, ",\r\n")) {
                std::string k(piece);
                trim(k);
                if (!k.empty()) run.InsertKeyword(k, &e);
            }
        }
    }
}

}  // namespace zbl::help
