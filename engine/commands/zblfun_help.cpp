/*
 * Flattens the option and path arrays into one word list, runs the help converter on it and maps
 * the converter's result code to a recorded error.
 */
#include "zblfun_help.h"

#include <string>
#include <vector>

#include "handler.h"
#include "helpconv.h"
#include "xchar.h"
#include "zblerror.h"

namespace zbl {

namespace {

// Appends the elements of a text array in storage order, each behind prefix;
// a null element reads as the empty text.
void AppendWords(const ZblChar& t, const char* prefix, std::vector<std::string>& words) {
    // An array without a block counts as empty, so size() is not asked. With the prefix "-",
    // "html" becomes "-html" and a null element a lone "-".
    const zblstring* p = t.getptr();
    const zbllong n = p == nullptr ? 0 : t.size();
    for (zbllong i = 0; i < n; ++i) {
        std::string w = prefix;
        if (!p[i].zblisnull()) w += p[i].view();
        words.push_back(std::move(w));
    }
}

}  // namespace

ZblObject* xaMakehelp(Liste<ZblObject*>* list) {
    CommandArgs args(list, "makehelp");
    if (!args.Count(2, 3)) return nullptr;
    const ZblChar* options = args.Text(0);
    if (options == nullptr) return nullptr;
    const ZblChar* paths = args.Text(1);
    if (paths == nullptr) return nullptr;
    // A third argument must be text, but its content is not read.
    if (args.has(2) && args.Text(2) == nullptr) return nullptr;

    // The list starts with one empty word, so the options begin at index 1.
    std::vector<std::string> words{std::string()};
    AppendWords(*options, "-", words);
    AppendWords(*paths, "", words);
    switch (help::dodud2izuz(words)) {
        case help::kHelpOk:
            break;
        case help::kHelpNoLog:
            args.Fail(kErrInternal, "could not open 'makehelp.log'");
            break;
        case help::kHelpNoFilename:
            args.Fail(kErrInternal, "serious errors, please check 'makehelp.log'");
            break;
        default:
            args.Fail(kErrInternal, "unknown error, please check 'makehelp.log'");
    }
    // Success also returns null; only the recorded error tells a failed run apart.
    return nullptr;
}

}  // namespace zbl
