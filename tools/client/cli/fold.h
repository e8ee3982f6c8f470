// Repeated lines folded into a count, so that a deep recursion gone wrong
// shows its cause and how deep it went instead of hundreds of like lines.
//
// An error that leaves procedures carries one "<name> frame: <depth>" line
// per level, each with what the level added; the engine's standard error
// carries one "Error in assignment" line per level. FoldFrames keeps the first
// of a run of like levels and counts the others; RepeatFolder does the same
// for identical lines of a stream.
#pragma once

#include <string>
#include <string_view>

namespace zblcli {

// Runs of at least this many like items are folded; shorter runs are shown.
inline constexpr int kFoldRun = 3;

// text with each run of kFoldRun or more like levels (the same procedure
// adding the same lines, or a cycle of up to four procedures calling each
// other that repeats) reduced to its first level (or cycle) and the line
// "... and <n> more of <names>, frames <first> to <last>".
std::string FoldFrames(std::string_view text);

// Folds runs of identical lines of a stream that arrives in pieces: the
// first line of a run is shown at once, the rest becomes one line
// "... and <n> more" when the run ends (a different line, or flush()).
class RepeatFolder {
  public:
    // Takes complete lines (each with its line end); returns what to show.
    std::string feed(std::string_view lines);
    // Ends the run in progress; returns what it leaves to show.
    std::string flush();

  private:
    std::string last_;  // the line of the run in progress, with its line end
    long repeats_ = 0;  // its repeats after the first, not shown yet
};

}  // namespace zblcli
