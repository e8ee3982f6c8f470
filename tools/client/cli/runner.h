// Runs script texts through the engine and prints what comes back as it
// arrives: text output on standard output, errors on standard error, display
// commands and dialogs in a readable form, the engine's diagnostics on
// standard error (-q hides them), status texts and other events only with -v.
// Nothing is kept once printed: a script of any length runs in flat memory.
#pragma once

#include <string>
#include <string_view>

#include "diagnostics.h"
#include "show.h"
#include "zblclient.h"

namespace zblcli {

// The engine's start-up word that switches its error marks on.
inline constexpr const char kEngineErrorMarksWord[] = "-errormarks";

struct RunOptions {
    bool quiet = false;    // hide the engine's diagnostics
    bool verbose = false;  // show status texts and other protocol events
};

struct Outcome {
    enum class Ending {
        Done,         // the completion code came
        EngineEnded,  // the engine closed its output (quit, bye, or it died)
        Failed        // timeout or a malformed stream (failure says which)
    };
    Ending ending = Ending::Done;
    bool error = false;   // an error text was shown
    bool output = false;  // the engine sent anything before its completion or its end
    std::string failure;
};

class Runner {
  public:
    // The engine must have been started with the error marks on.
    Runner(zblclient::Engine& engine, RunOptions options, Answers& answers);

    // Sends text, which starts at line firstLine of the file name, and prints
    // everything up to its completion code; locations are shown as the
    // files' lines (see Locations).
    Outcome run(std::string_view text, const std::string& name, int firstLine);
    // Shows what the engine wrote to standard error after the last text
    // (call after the engine has ended); always when force is set, otherwise
    // unless diagnostics are hidden.
    void finish(bool force);

  private:
    void takeDiagnostics(bool all);
    // Prints a text output; true when it was an error.
    bool showText(const zblclient::Event& ev);
    void showEvent(const zblclient::Event& ev);

    zblclient::Engine& engine_;
    RunOptions options_;
    DiagnosticStream diagnostics_;
    Locations locations_;
};

}  // namespace zblcli
