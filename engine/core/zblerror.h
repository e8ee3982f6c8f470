// Error and warning records.
//
// The engine reports failures by codes, never by exceptions. Code that fails
// records the failure with globalError.Set(...) and returns normally with an
// empty, unchanged or scalar result; callers test globalError.isSet after each
// call that may fail. While an error is pending every further Set is ignored.
// Warnings go to globalWarning, stop nothing, and at most six are kept
// between two showings.
//
// Both records carry a catalogue of code texts (codes and texts are declared
// in zblcatalog.h and registered at start-up); the catalogue text of the code
// is put in front of the recorded text when an error is shown.
#pragma once

#include "liste.h"
#include "zblcatalog.h"
#include "zbltypes.h"

namespace zbl {

// A code with an owned text.
class ZblError {
  public:
    zbllong code;  // error or warning code; 0 means none
    char* text;    // owned NUL-terminated text; null when there is none

    constexpr explicit ZblError(zbllong c) noexcept : code(c), text(nullptr) {}
    ZblError(zbllong c, const char* t);
    ~ZblError();

    ZblError(const ZblError&) = delete;
    ZblError& operator=(const ZblError&) = delete;

    // Adds line to the text: a record without text takes a copy of it,
    // otherwise the text becomes old text + '\n' + line.
    void AppendText(const char* line);
    // The same, but only when c equals the record's code.
    void AppendText(zbllong c, const char* line);
};

// The process's error record: keeps the first error until it is shown.
class ZblGlobalError : public ZblError {
  public:
    int isSet;                   // 1 while an error is pending
    Liste<ZblError*> catalogue;  // one entry per code, in registration order

    constexpr ZblGlobalError() noexcept : ZblError(0), isSet(0), catalogue() {}

    // Records code without a text, unless an error is pending.
    void Set(zbllong c);
    // Records code with the note "\nin <procedure> line: <line>\n<text>",
    // unless an error is pending.
    void Set(zbllong c, const char* t);
    // The same at a line of the running code that the caller gives (the
    // scan of a text that the parser's cursor does not stand in yet).
    void SetAtLine(zbllong c, const char* t, zbllong line);
    // The same with procedure and line given by the caller; the note is
    // "\n<procedure> line: <line>\n<text>".
    void Set(zbllong c, const char* t, const char* procedure, zbllong line);

    // Sends catalogue text, a blank and the recorded text to the client and
    // clears the record; nothing happens when no error is pending. With a
    // client, the diagnostic line "zorbelsrv: error <code> shown" goes to
    // standard error as well: the protocol marks no text as an error, and a
    // client that reads the diagnostics can tell an error from output by it.
    void ShowError();
    // Clears the record without showing it.
    void Clear();
    // Catalogue entry of the current code, or null.
    ZblError* GetZblError() const;
    // Adds an entry at the end of the catalogue; it stays for the process.
    void append(ZblError* entry);

  protected:
    ZblError* Lookup(zbllong c) const;
};

// The process's warning record: collects up to six warnings between two
// showings.
class ZblGlobalWarning : public ZblGlobalError {
  public:
    constexpr ZblGlobalWarning() noexcept = default;

    // Records a warning (t may be null): catalogue text of the code, then the
    // note "\nin <procedure> line: <line>\n<text>\n".
    void Set(zbllong c, const char* t);
    void Set(zbllong c, const char* t, const char* procedure, zbllong line);

    // Writes the collected warnings to standard error, resets the warning
    // counter and clears the record; nothing happens when none is pending.
    void ShowError();
};

// The two process-wide records. They are usable at any time of the process,
// also from static constructors and destructors of other translation units:
// see zblerror.cpp.
extern ZblGlobalError& globalError;
extern ZblGlobalWarning& globalWarning;

// Number of warnings set since the warnings were last shown.
extern int warnCounter;

}  // namespace zbl
