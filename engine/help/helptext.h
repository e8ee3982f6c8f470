// Help converter: text transforms used by the linker and the page writers.
//
// Every transform takes its text by value or view and returns a new text, so
// a writer never changes an entry while it writes it. Results grow as needed;
// no help text is cut.
//
// Markers inside help texts: "&nl;" line break (two in a row a paragraph
// break), "&val;" and "&means;" a list of values and their meanings, "&rem;"
// a line break in an example result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zbl::help {

// The words of s, split at any of the separator characters.
std::vector<std::string_view> SplitWords(std::string_view s, std::string_view separators);

// Number of words of a see-also text (separators blank, comma, tab, CR, LF).
int numberoflinks(std::string_view s);
inline constexpr std::string_view kLinkSeparators = " ,\t\n\r";

// Cuts s at its first carriage return or line feed.
std::string cutnewline(std::string_view s);
// Removes every line feed.
void deletenewline(std::string& s);
// Removes the leading and trailing blanks; inner blanks stay.
void trim(std::string& s);
// A copy of s with every line feed replaced by a blank.
std::string ignorenewline(std::string_view s);

// s with every occurrence of from replaced by to, scanning from the left and
// continuing behind each replaced occurrence. An empty from changes nothing.
std::string replace2(std::string_view s, std::string_view from, std::string_view to);
// s with ins inserted in front of every position at which before begins
// (occurrences may overlap).
std::string insertchar(std::string_view s, std::string_view before, std::string_view ins);

// Example source re-indented by the block words of the language (proc/endp,
// if/else/endif, while/endo, do/until, switch/case/default/endsw).
std::string exampblanks1(std::string_view src);
// Example result with the leading blanks and tabs of every line removed.
std::string exampblanks2(std::string_view res);

// A parameter definition with its value markers turned into an HTML
// definition list, closed at the end of the text. The text itself is taken as it stands (see
// HtmlDefinition for the escaped form that the pages use).
std::string replace1(std::string_view def);

// Text escaped for HTML outside markup: &, <, > and the double quote.
std::string EscapeHtml(std::string_view s);
// A parameter definition for an HTML page: escaped, with the value markers
// turned into a definition list (replace1).
std::string HtmlDefinition(std::string_view def);

// Help text escaped for HTML with its line-break markers as markup: "&nl;"
// gives <BR>, two give <P>, and <P> goes in front of each pair of line feeds.
std::string correcttext1(std::string_view s);

// Help text escaped for LaTeX (backslashes as \textbackslash{}, the special
// characters quoted, "&nl;" and paragraph breaks as \newline), each in the
// frame of its use: correcttext2 a slanted middle table cell, correcttext3
// the text alone, correcttext4 the large bold name that closes the name box.
// correcttext2 and correcttext3 turn the value markers into table rows and
// cells.
std::string correcttext2(std::string_view s);
std::string correcttext3(std::string_view s);
std::string correcttext4(std::string_view s);

}  // namespace zbl::help
