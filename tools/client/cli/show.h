// What zbl shows of the engine's display commands and dialogs.
//
// Display commands (displays, plotted data with their colours, styles and
// sizes, lines, labels, plot options, window size) become bracketed lines in
// a readable form. Dialogs (selectitem, readvalue, slidevalue) are shown and
// answered with lines the person types, or with their defaults.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "zblclient.h"

namespace zblcli {

// Lines that show a display command to a person; empty for what shows nothing.
std::string Readable(const zblclient::Event& ev);

// Where dialog answers come from: read(prompt) shows the prompt and returns
// the line typed, without its line end; nullopt at the end of input. Without
// a reader every dialog takes its defaults.
struct Answers {
    std::function<std::optional<std::string>(const std::string& prompt)> read;
    // Show what was read (input that the terminal did not echo).
    bool echo = true;
    // Standard output is a terminal: the texts of a dialog (title, items,
    // labels, defaults, what was read) show their control bytes as \xHH, as
    // printed text data does (VisibleControls), so that they cannot act on
    // the terminal.
    bool terminalOutput = false;
    // True when the person ended the dialog (the interrupt key): its other
    // fields are no longer asked for. Null: never.
    std::function<bool()> interrupted;
    // Set once the running dialog was ended; its remaining fields then take
    // their defaults unasked (the engine drops that answer).
    bool ended = false;

    // The next answer; nullopt for an empty line or none (the default). The
    // prompt and the answer, or "(default)", are shown on standard output;
    // nothing is read or shown once the dialog has ended.
    std::optional<std::string> line(const std::string& prompt);
};

// Shows a dialog on standard output, asks for its answers and returns them
// as stuffed answer bytes. A dialog that the person ended is answered too,
// with what was typed before and the defaults, so that the engine, which
// drops that answer, stays in step.
std::string AnswerDialog(Answers& in, const zblclient::Event& ev);

}  // namespace zblcli
