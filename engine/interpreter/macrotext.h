// Recorder of procedure source text.
//
// A procedure keeps its definition's text exactly as written, from "proc"
// through "endp", blanks and comments included. The scanner appends the text
// of every match to the current recorder (mtp); a recorder stores text only
// while its recording flag is on. At "proc" the scanner starts a new, recording
// recorder, which travels as the value of the XPROC token; at "endp" it stops
// recording. The idle recorder (origmtp) never records: it is current outside
// definitions, so text there is dropped.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "zbltypes.h"

namespace zbl {

class MacroText {
  public:
    // Size of the recorders made by the scanner and of the idle recorder.
    static constexpr zbllong kDefaultSize = 1024;
    // Characters added beyond the need when the buffer grows.
    static constexpr zbllong kGrowth = 1024;

    // A buffer for size - 1 characters and the terminator, empty and not
    // recording. A size of 0 or less, or one that cannot be allocated, ends
    // the process (message on standard error, exit code 1).
    explicit MacroText(zbllong size);
    ~MacroText();

    MacroText(const MacroText&) = delete;
    MacroText& operator=(const MacroText&) = delete;

    // Appends text while recording; does nothing otherwise. When the text
    // does not fit, the capacity becomes the needed length plus kGrowth.
    void AppendText(std::string_view s) {
        if (!recording || s.empty()) return;
        if (static_cast<std::size_t>(capacity - length) >= s.size()) {
            std::memcpy(text.get() + length, s.data(), s.size());
            length += static_cast<zbllong>(s.size());
            text[length] = '\0';
        } else {
            Append(s.data(), s.size());
        }
    }
    void AppendText(const char* s);

    // Empties the text.
    void SetNewText();

    // A copy of the text, zero-terminated, made kTextBlock bytes at a time
    // with a question of the interrupt between blocks; null when the
    // interrupt stopped the copy or stopped an append (the text is cut:
    // what it holds is no whole definition). The interrupt stays pending.
    std::unique_ptr<char[]> CopyOfText() const;

    // The recorded text, zero-terminated.
    const char* Text() const { return text.get(); }
    std::string_view View() const { return {text.get(), static_cast<std::size_t>(length)}; }

    std::unique_ptr<char[]> text;  // zero-terminated; capacity + 1 characters or more
    zbllong length;                // characters stored
    zbllong capacity;              // characters the buffer takes before it grows
    zbllong recording;             // 1: AppendText records; 0: it does nothing
    zbllong cut = 0;               // 1: an interrupt stopped an append (recording then ends)

    // Bytes copied between two questions of the interrupt (a few tenths of
    // a millisecond when the memory is fresh).
    static constexpr std::size_t kTextBlock = std::size_t{1} << 20;

  private:
    void Append(const char* s, std::size_t n);
    // Marks the text cut and stops recording.
    void Cut();
};

// The idle recorder made at start-up; it never records. Created on first use
// when start-up has not made it (for instance in tests).
extern MacroText* origmtp;
MacroText* IdleRecorder();

// The scanner's current recorder.
extern MacroText* mtp;

}  // namespace zbl
